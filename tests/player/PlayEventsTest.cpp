#include "FFPlay/PlayEvents.h"

#include "../media/MediaTestSupport.h"
#include "Libraries/FFmpegFunctions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <thread>

namespace {

// Counts how often the wait looks at SDL's queue, through the function table it calls.
std::atomic<int> LookCount{0};
decltype(ff::SDL_PeepEvents) RealPeepEvents = nullptr;

int CountingPeepEvents(SDL_Event* events, int count, SDL_eventaction action, Uint32 first, Uint32 last) {
    ++LookCount;
    return RealPeepEvents(events, count, action, first, last);
}

class PlayEventsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_MEDIA_LIBRARIES();
        ASSERT_EQ(ff::SDL_Init(SDL_INIT_EVENTS), 0) << ff::SDL_GetError();
        ASSERT_NE(PlayEventBase(), static_cast<uint32_t>(-1));
        RealPeepEvents = ff::SDL_PeepEvents;
        ff::SDL_PeepEvents = CountingPeepEvents;
        LookCount = 0;
    }
    void TearDown() override {
        if (RealPeepEvents) ff::SDL_PeepEvents = RealPeepEvents;
        ff::SDL_Quit();
    }
};

auto* const FirstContext = reinterpret_cast<TPlayContext*>(0x1000);
auto* const SecondContext = reinterpret_cast<TPlayContext*>(0x2000);

TEST_F(PlayEventsTest, EventsComeOutInOrderWithTheirContext) {
    ASSERT_TRUE(PushPlayEvent(FirstContext, peRefresh));
    ASSERT_TRUE(PushPlayEvent(SecondContext, peQuit));
    SDL_Event event{};
    ASSERT_TRUE(WaitPlayEvent(event, 1000));
    EXPECT_EQ(event.type, PlayEventBase() + peRefresh);
    EXPECT_EQ(event.user.data1, FirstContext);
    ASSERT_TRUE(WaitPlayEvent(event, 1000));
    EXPECT_EQ(event.type, PlayEventBase() + peQuit);
    EXPECT_EQ(event.user.data1, SecondContext);
}

TEST_F(PlayEventsTest, AnIdleWaitSleepsUntilItsTimeoutInsteadOfPolling) {
    SDL_Event event{};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(WaitPlayEvent(event, 300));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    // one look before the wait and one after it; a polling wait looks hundreds of times
    EXPECT_LE(LookCount.load(), 4);
}

TEST_F(PlayEventsTest, TheQuitSDLRaisesOnASignalIsSeenWhenTheWaitEnds) {
    // SDL takes SIGINT when nobody else has; the quit it makes of it comes without a wake-up
    struct sigaction current {};
    ASSERT_EQ(sigaction(SIGINT, nullptr, &current), 0);
    if (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN)
        GTEST_SKIP() << "SDL left SIGINT alone";
    ASSERT_EQ(raise(SIGINT), 0);
    SDL_Event event{};
    ASSERT_TRUE(WaitPlayEvent(event, 200));
    EXPECT_EQ(event.type, static_cast<uint32_t>(SDL_QUIT));
}

TEST_F(PlayEventsTest, APushFromAnotherThreadEndsTheWait) {
    // pushes land before the wait, during it and between its looks; none may be slept through
    for (int round = 0; round < 50; ++round) {
        std::thread pusher([round] {
            if (round % 2) std::this_thread::sleep_for(std::chrono::microseconds(50 * round));
            PushPlayEvent(FirstContext, peRedisplay);
        });
        SDL_Event event{};
        // a wake-up slept through shows as a wait that lasted its whole timeout
        const auto start = std::chrono::steady_clock::now();
        const bool got = WaitPlayEvent(event, 10000);
        const auto waited = std::chrono::steady_clock::now() - start;
        pusher.join();
        ASSERT_TRUE(got) << "round " << round;
        ASSERT_LT(waited, std::chrono::milliseconds(10000)) << "round " << round;
        EXPECT_EQ(event.type, PlayEventBase() + peRedisplay);
    }
}

} // namespace
