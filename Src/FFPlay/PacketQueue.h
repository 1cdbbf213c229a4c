// The thread-safe FIFO of compressed packets between the player's read thread and one decoder.
#pragma once

#include "Libraries/MediaHeaders.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

// What one queued packet costs the queue beyond its payload: the node that holds it. Kept at the
// historical node size so that the read thread's queue limits keep their meaning.
inline constexpr int PacketNodeOverhead = 72;

// The marker queued after every seek; a decoder that gets it flushes its buffers. Recognised by
// its data pointer alone.
bool IsFlushPacket(const AVPacket* packet);
// Points the packet's data at the marker text; the packet owns no buffer then.
void MakeFlushPacket(AVPacket* packet);

class TPacketQueue {
  public:
    TPacketQueue() = default;
    TPacketQueue(const TPacketQueue&) = delete;
    TPacketQueue& operator=(const TPacketQueue&) = delete;
    ~TPacketQueue() { Flush(); }

    // Takes a reference to the packet's payload (copying it when it is not reference-counted);
    // the caller keeps its packet. The flush marker is queued as it is. -1 when memory runs out.
    int Put(const AVPacket* packet);
    // Moves the oldest packet into *packet: 1 when one was taken, 0 when none is queued and
    // block is false, -1 once the queue is aborted.
    int Get(AVPacket* packet, bool block);
    void Flush();
    // Wakes every waiting Get and makes every later Get fail.
    void Abort();

    int Count() const;
    int Size() const;
    bool Aborted() const;

  private:
    struct TNode {
        AVPacket* Packet;
        TNode* Next;
    };

    mutable std::mutex FMutex;
    std::condition_variable FCond;
    TNode* FFirst = nullptr;
    TNode* FLast = nullptr;
    int FCount = 0;
    int FSize = 0;
    bool FAbort = false;
};
