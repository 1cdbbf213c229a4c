// The player's user events on SDL's event queue: pushed by the refresh timers, the read and
// video threads and the main thread; taken by the player's event loop.
#pragma once

#include <SDL.h>

#include <cstdint>

struct TPlayContext;

// The user events of the player's event loop, as offsets from the registered base.
enum TPlayEvent : int {
    peAllocatePicture = 0,
    peRefresh = 1,
    peQuit = 2,
    peRedisplay = 3,
    PlayEventCount = 4,
};

// The first of the player's event numbers; SDL hands them out for the whole process and never
// takes them back, so they are registered once. (uint32_t)-1 when SDL has none left.
uint32_t PlayEventBase();
// The event carries the context's address only: timers may still fire after it was freed, and
// the event loop compares the address with the open context before using it.
bool PushPlayEvent(TPlayContext* ctx, TPlayEvent event);
// Takes the next event from SDL's queue, waiting up to timeoutMs for one; false when none came.
// SDL's own timed wait looks at the queue every millisecond when no video subsystem runs; this
// one sleeps until a push wakes it. Events SDL raises by itself (the quit on a signal) are seen
// at the latest when the timeout ends.
bool WaitPlayEvent(SDL_Event& event, int timeoutMs);
