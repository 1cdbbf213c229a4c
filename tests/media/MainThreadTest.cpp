/*
 * Checks the queue that hands calls from worker threads to the thread registered as main:
 * Synchronize waits for its call to finish, Post returns at once, and queued calls run in the
 * order they were queued, but only when the main thread calls CheckSynchronize. The fixture
 * registers the test thread as main and installs a wake hook that counts queued calls under a
 * mutex and signals a condition variable. A test therefore starts workers, blocks until the
 * expected wake count is reached without sleeping, then checks on the main thread and joins.
 */
#include "Common/MainThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The test thread is the main thread; the wake hook tells it how many calls were queued, so it
// can wait for a worker's call without sleeping.
class MainThreadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        MainThread::SetMainThreadId(std::this_thread::get_id());
        // The hook can run on a worker thread, so the count is changed under the mutex and every
        // waiter is woken.
        MainThread::SetWakeHook([this] {
            std::lock_guard<std::mutex> lock(WakeMutex);
            ++Wakes;
            WakeChanged.notify_all();
        });
    }
    // Clears the hook so that no later call reaches this fixture once it is destroyed.
    void TearDown() override { MainThread::SetWakeHook(nullptr); }

    void WaitForWakes(int count) {
        std::unique_lock<std::mutex> lock(WakeMutex);
        // Blocks until at least count calls have been queued since SetUp, with no timeout.
        WakeChanged.wait(lock, [&] { return Wakes >= count; });
    }
    int WakeCount() {
        std::lock_guard<std::mutex> lock(WakeMutex);
        return Wakes;
    }

    std::mutex WakeMutex;
    std::condition_variable WakeChanged;
    int Wakes = 0;
};

TEST_F(MainThreadTest, AWorkerCallRunsOnTheMainThreadWhenItChecks) {
    const std::thread::id mainId = std::this_thread::get_id();
    std::atomic<bool> ran{false};
    std::thread::id ranOn;
    int value = 0;
    int seenByWorker = 0;
    std::thread worker([&] {
        EXPECT_FALSE(MainThread::IsMainThread());
        MainThread::Synchronize([&] {
            ranOn = std::this_thread::get_id();
            value = 42;
            ran = true;
        });
        seenByWorker = value; // Synchronize returns only after the call has run
    });
    // The wake proves the call is queued, so ran still being false shows that queuing alone does
    // not run it.
    WaitForWakes(1);
    EXPECT_FALSE(ran) << "queued calls run only inside CheckSynchronize";
    // Returns true because it ran a queued call; the final check returns false because the queue
    // is empty.
    EXPECT_TRUE(MainThread::CheckSynchronize());
    worker.join();
    EXPECT_TRUE(ran);
    EXPECT_EQ(ranOn, mainId);
    EXPECT_EQ(seenByWorker, 42);
    EXPECT_EQ(WakeCount(), 1);
    EXPECT_FALSE(MainThread::CheckSynchronize());
}

TEST_F(MainThreadTest, AnExceptionReachesTheWaitingWorker) {
    std::string caught;
    std::thread worker([&] {
        try {
            MainThread::Synchronize([] { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
    });
    WaitForWakes(1);
    // The exception travels back to the worker's Synchronize instead of escaping CheckSynchronize.
    EXPECT_NO_THROW(EXPECT_TRUE(MainThread::CheckSynchronize()));
    worker.join();
    EXPECT_EQ(caught, "boom");
}

// On the main thread Synchronize runs the call itself: nothing is queued, no wake occurs, and an
// exception reaches the caller directly.
TEST_F(MainThreadTest, OnTheMainThreadTheCallRunsDirectly) {
    int calls = 0;
    MainThread::Synchronize([&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(WakeCount(), 0);
    EXPECT_FALSE(MainThread::CheckSynchronize());
    EXPECT_THROW(MainThread::Synchronize([] { throw std::logic_error("direct"); }), std::logic_error);
}

TEST_F(MainThreadTest, OnlyTheMainThreadRunsQueuedCalls) {
    std::atomic<bool> ran{false};
    std::thread worker([&] { MainThread::Synchronize([&] { ran = true; }); });
    WaitForWakes(1);
    bool otherRan = true;
    // A thread that is not the main one gets false and runs nothing; the call stays queued for the
    // main thread.
    std::thread other([&] { otherRan = MainThread::CheckSynchronize(); });
    other.join();
    EXPECT_FALSE(otherRan);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(MainThread::CheckSynchronize());
    worker.join();
    EXPECT_TRUE(ran);
}

TEST_F(MainThreadTest, ACallThatChecksAgainRunsTheCallsBehindIt) {
    std::vector<std::string> order; // touched on the main thread only
    std::thread first([&] {
        MainThread::Synchronize([&] {
            order.push_back("first begins");
            // a main-thread wait of the media side keeps checking while it waits
            EXPECT_TRUE(MainThread::CheckSynchronize());
            order.push_back("first ends");
        });
    });
    WaitForWakes(1);
    std::thread second([&] { MainThread::Synchronize([&] { order.push_back("second"); }); });
    // The second call must be queued before the main thread checks, so it is already waiting when
    // the first call's nested check runs, and it lands between that call's two steps.
    WaitForWakes(2);
    EXPECT_TRUE(MainThread::CheckSynchronize());
    first.join();
    second.join();
    EXPECT_EQ(order, (std::vector<std::string>{"first begins", "second", "first ends"}));
    EXPECT_FALSE(MainThread::CheckSynchronize());
}

TEST_F(MainThreadTest, APostedCallDoesNotHoldUpTheWorkerAndRunsInTurn) {
    std::vector<std::string> order;
    // the worker posts and goes on at once; only then does the main thread check
    std::thread([&] {
        MainThread::Post(this, [&] { order.push_back("posted first"); });
        MainThread::Post(this, [&] { order.push_back("posted second"); });
    }).join();
    std::thread waiting([&] { MainThread::Synchronize([&] { order.push_back("waited for"); }); });
    // Three wakes: one for each posted call and one for the waited call.
    WaitForWakes(3);
    EXPECT_TRUE(order.empty()) << "posted calls run only inside CheckSynchronize";
    EXPECT_TRUE(MainThread::CheckSynchronize());
    waiting.join();
    EXPECT_EQ(order, (std::vector<std::string>{"posted first", "posted second", "waited for"}));
    EXPECT_FALSE(MainThread::CheckSynchronize());

    // on the main thread a posted call runs at once
    MainThread::Post(this, [&] { order.push_back("on main"); });
    EXPECT_EQ(order.back(), "on main");
}

TEST_F(MainThreadTest, CancelDropsOnlyTheOwnersPostedCalls) {
    const int owner = 0;
    // Both hold 0 but are distinct objects, so Cancel(&owner) must not touch the call posted for
    // &other.
    const int other = 0;
    std::vector<std::string> ran;
    // what a dropped call holds is released when it is dropped
    auto held = std::make_shared<int>(7);
    std::thread([&] {
        MainThread::Post(&owner, [&, held] { ran.push_back("owner"); });
        MainThread::Post(&other, [&] { ran.push_back("other"); });
        MainThread::Post(&owner, [&] { ran.push_back("owner again"); });
    }).join();
    std::thread waiting([&] { MainThread::Synchronize([&] { ran.push_back("waited for"); }); });
    WaitForWakes(4);
    // One reference is held here and one by the copy captured in the first posted call; after
    // Cancel only the local one remains.
    EXPECT_EQ(held.use_count(), 2);
    MainThread::Cancel(&owner);
    EXPECT_EQ(held.use_count(), 1);
    EXPECT_TRUE(MainThread::CheckSynchronize());
    waiting.join();
    EXPECT_EQ(ran, (std::vector<std::string>{"other", "waited for"}));
}

TEST_F(MainThreadTest, APostedCallThatThrowsLeavesTheCallsBehindItQueued) {
    bool later = false;
    std::thread([&] {
        MainThread::Post(this, [] { throw std::runtime_error("handler failed"); });
        MainThread::Post(this, [&] { later = true; });
    }).join();
    WaitForWakes(2);
    // Unlike a waited call, a throwing posted call lets the exception escape CheckSynchronize, and
    // the call behind it stays queued until the next check runs it.
    EXPECT_THROW(MainThread::CheckSynchronize(), std::runtime_error);
    EXPECT_FALSE(later);
    EXPECT_TRUE(MainThread::CheckSynchronize());
    EXPECT_TRUE(later);
}

// A fresh process, so that no earlier test has chosen the main thread.
TEST(MainThreadDeathTest, TheFirstThreadToAskBecomesTheMainThread) {
    // The threadsafe style runs the death test's code in a freshly started child process, where no
    // main thread has been chosen yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool workerIsMain = false;
            std::thread([&] { workerIsMain = MainThread::IsMainThread(); }).join();
            std::exit(workerIsMain && !MainThread::IsMainThread() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
