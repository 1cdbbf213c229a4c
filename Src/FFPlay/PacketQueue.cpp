/*
 * Keeps a singly linked list of owned packet copies under one mutex. Put appends and wakes
 * waiters, Get pops the head or waits on the condition, Flush frees every node, and Abort makes
 * every Get fail. Size counts each packet's payload plus PacketNodeOverhead.
 */
#include "PacketQueue.h"

#include "Libraries/FFmpegFunctions.h"

namespace {
// The marker is recognised by this array's address, never by its contents.
const char FlushText[] = "FLUSH";

int PacketCost(const AVPacket* packet) {
    return packet->size + PacketNodeOverhead;
}
} // namespace

bool IsFlushPacket(const AVPacket* packet) {
    return packet->data == reinterpret_cast<const uint8_t*>(FlushText);
}

void MakeFlushPacket(AVPacket* packet) {
    ff::av_packet_unref(packet);
    packet->data = reinterpret_cast<uint8_t*>(const_cast<char*>(FlushText));
    packet->size = 0;
}

int TPacketQueue::Put(const AVPacket* packet) {
    AVPacket* copy = ff::av_packet_alloc();
    if (!copy) return -1;
    // A reference to the marker would give the copy a data buffer of its own and lose the address,
    // so the marker is rebuilt in the copy instead.
    if (IsFlushPacket(packet)) {
        MakeFlushPacket(copy);
    } else if (ff::av_packet_ref(copy, packet) < 0) {
        ff::av_packet_free(&copy);
        return -1;
    }
    TNode* node = new TNode{copy, nullptr};
    {
        std::lock_guard<std::mutex> lock(FMutex);
        if (FLast)
            FLast->Next = node;
        else
            FFirst = node;
        FLast = node;
        ++FCount;
        FSize += PacketCost(copy);
    }
    FCond.notify_all();
    return 0;
}

int TPacketQueue::Get(AVPacket* packet, bool block) {
    std::unique_lock<std::mutex> lock(FMutex);
    for (;;) {
        // Abort is checked before the list, so packets still queued are not handed out once the
        // queue is aborted.
        if (FAbort) return -1;
        if (TNode* node = FFirst) {
            FFirst = node->Next;
            if (!FFirst) FLast = nullptr;
            --FCount;
            // The cost subtracted equals the one added in Put, because the node's packet is not
            // changed while it is queued.
            FSize -= PacketCost(node->Packet);
            ff::av_packet_unref(packet);
            ff::av_packet_move_ref(packet, node->Packet);
            ff::av_packet_free(&node->Packet);
            delete node;
            return 1;
        }
        if (!block) return 0;
        // The loop tests abort and the list again after every wake, so a wake with nothing queued
        // simply waits again.
        FCond.wait(lock);
    }
}

// The abort flag is left as it is and no waiter is woken.
void TPacketQueue::Flush() {
    std::lock_guard<std::mutex> lock(FMutex);
    while (TNode* node = FFirst) {
        FFirst = node->Next;
        ff::av_packet_free(&node->Packet);
        delete node;
    }
    FLast = nullptr;
    FCount = 0;
    FSize = 0;
}

void TPacketQueue::Abort() {
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FAbort = true;
    }
    FCond.notify_all();
}

int TPacketQueue::Count() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FCount;
}

int TPacketQueue::Size() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FSize;
}

bool TPacketQueue::Aborted() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FAbort;
}
