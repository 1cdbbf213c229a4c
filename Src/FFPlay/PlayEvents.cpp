#include "FFPlay/PlayEvents.h"

#include "Libraries/FFmpegFunctions.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// Set by every push after the event is on SDL's queue; cleared by the waiter before it looks.
std::mutex WakeLock;
std::condition_variable WakeCondition;
bool WakePending = false;

} // namespace

uint32_t PlayEventBase() {
    static const uint32_t base = ff::SDL_RegisterEvents(PlayEventCount);
    return base;
}

bool PushPlayEvent(TPlayContext* ctx, TPlayEvent event) {
    SDL_Event e{};
    e.type = PlayEventBase() + event;
    e.user.code = event;
    e.user.data1 = ctx;
    if (ff::SDL_PushEvent(&e) != 1) return false;
    {
        std::lock_guard<std::mutex> lock(WakeLock);
        WakePending = true;
    }
    WakeCondition.notify_all();
    return true;
}

bool WaitPlayEvent(SDL_Event& event, int timeoutMs) {
    // SDL_PollEvent may answer "none" while an event waits behind the end-of-poll marker it keeps
    // in the queue; taking straight from the queue has no such marker.
    const auto take = [&event] {
        return ff::SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // cleared before looking: a push after the look sets it again and ends the wait below
        {
            std::lock_guard<std::mutex> lock(WakeLock);
            WakePending = false;
        }
        if (take()) return true;
        std::unique_lock<std::mutex> lock(WakeLock);
        if (!WakeCondition.wait_until(lock, deadline, [] { return WakePending; })) {
            lock.unlock();
            // lets SDL queue what it raises by itself, such as the quit on a signal
            ff::SDL_PumpEvents();
            return take();
        }
    }
}
