/*
 * Checks TPacketQueue, a first-in first-out queue of packet references whose Size is each payload
 * plus 72 bytes a node. Get returns 1 for a packet, 0 for an empty queue when not blocking, and -1
 * once Abort has been called; the fixture's Packet receives every Get. The threaded tests need a
 * blocking Get to wake on Put or Abort from another thread.
 */
#include "FFPlay/PacketQueue.h"

#include "../media/MediaTestSupport.h"
#include "Libraries/FFmpegFunctions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class PacketQueueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_MEDIA_LIBRARIES();
        Packet = ff::av_packet_alloc();
        ASSERT_NE(Packet, nullptr);
    }
    void TearDown() override { ff::av_packet_free(&Packet); }

    // A packet with its own payload of size bytes, each byte the given value.
    void PutPayload(TPacketQueue& queue, int size, uint8_t value) {
        AVPacket* source = ff::av_packet_alloc();
        // A size of 0 gives a packet with no payload bytes, which the queue still counts as a
        // node.
        ASSERT_EQ(ff::av_new_packet(source, size), 0);
        std::fill(source->data, source->data + size, value);
        ASSERT_EQ(queue.Put(source), 0);
        // the queue holds its own reference: the payload outlives the caller's packet
        ff::av_packet_free(&source);
    }

    AVPacket* Packet = nullptr;
};

TEST_F(PacketQueueTest, KeepsOrderAndAccountsPayloadPlusNodeOverhead) {
    TPacketQueue queue;
    PutPayload(queue, 100, 1);
    PutPayload(queue, 0, 2);
    PutPayload(queue, 4000, 3);
    EXPECT_EQ(queue.Count(), 3);
    // 100 + 0 + 4000 payload bytes plus 3 * 72 node bytes gives 4316.
    EXPECT_EQ(queue.Size(), 100 + 0 + 4000 + 3 * 72);

    ASSERT_EQ(queue.Get(Packet, false), 1);
    EXPECT_EQ(Packet->size, 100);
    EXPECT_EQ(Packet->data[99], 1);
    EXPECT_EQ(queue.Count(), 2);
    // Taking the 100-byte packet removes its payload and one node: 4000 + 144.
    EXPECT_EQ(queue.Size(), 4000 + 2 * 72);

    ASSERT_EQ(queue.Get(Packet, false), 1);
    EXPECT_EQ(Packet->size, 0);
    ASSERT_EQ(queue.Get(Packet, true), 1);
    EXPECT_EQ(Packet->size, 4000);
    EXPECT_EQ(Packet->data[0], 3);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(queue.Size(), 0);
    // An empty queue with blocking off returns 0 at once instead of waiting.
    EXPECT_EQ(queue.Get(Packet, false), 0);
}

TEST_F(PacketQueueTest, FlushEmptiesAndTheQueueStaysUsable) {
    TPacketQueue queue;
    for (int i = 0; i < 5; ++i)
        PutPayload(queue, 1000, static_cast<uint8_t>(i));
    queue.Flush();
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(queue.Size(), 0);
    EXPECT_EQ(queue.Get(Packet, false), 0);
    PutPayload(queue, 10, 9);
    ASSERT_EQ(queue.Get(Packet, false), 1);
    EXPECT_EQ(Packet->data[0], 9);
}

TEST_F(PacketQueueTest, FlushMarkerIsRecognisedByItsDataPointer) {
    TPacketQueue queue;
    AVPacket* flush = ff::av_packet_alloc();
    MakeFlushPacket(flush);
    ASSERT_EQ(queue.Put(flush), 0);
    ff::av_packet_free(&flush);
    // Only the node overhead is counted, so the marker's payload adds nothing to Size.
    EXPECT_EQ(queue.Size(), 72);

    ASSERT_EQ(queue.Get(Packet, false), 1);
    EXPECT_TRUE(IsFlushPacket(Packet));

    // same text at another address is an ordinary packet
    PutPayload(queue, 6, 'F');
    ASSERT_EQ(queue.Get(Packet, false), 1);
    EXPECT_FALSE(IsFlushPacket(Packet));
}

TEST_F(PacketQueueTest, AbortWakesABlockedGetAndFailsEveryLaterGet) {
    TPacketQueue queue;
    std::atomic<int> result{99};
    // Abort may come before or after the consumer reaches Get; either way Get must return -1,
    // since the abort stays in force.
    std::thread consumer([&] {
        AVPacket* packet = ff::av_packet_alloc();
        result = queue.Get(packet, true);
        ff::av_packet_free(&packet);
    });
    queue.Abort();
    consumer.join();
    EXPECT_EQ(result, -1);

    PutPayload(queue, 10, 1);
    // The Put above still succeeds, but an aborted queue hands out nothing, blocking or not.
    EXPECT_EQ(queue.Get(Packet, false), -1);
    EXPECT_EQ(queue.Get(Packet, true), -1);
    EXPECT_TRUE(queue.Aborted());
}

TEST_F(PacketQueueTest, BlockedGetReceivesAPacketPutByAnotherThread) {
    TPacketQueue queue;
    std::atomic<int> size{-1};
    std::thread consumer([&] {
        AVPacket* packet = ff::av_packet_alloc();
        if (queue.Get(packet, true) == 1) size = packet->size;
        ff::av_packet_free(&packet);
    });
    // The Put may come before or during the consumer's blocking Get; in both cases it must get
    // this packet.
    PutPayload(queue, 321, 7);
    consumer.join();
    EXPECT_EQ(size, 321);
    EXPECT_EQ(queue.Count(), 0);
}

} // namespace
