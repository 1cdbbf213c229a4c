// Hands a call to the main thread and waits for it, or posts it without waiting. The main thread
// runs queued calls in CheckSynchronize; a wake hook lets the application schedule that call from
// its event loop.
// Every main-thread wait of the media side keeps calling CheckSynchronize, so a worker that waits
// for the main thread cannot deadlock against it.
#pragma once

#include <functional>
#include <thread>

namespace MainThread {

// The thread that counts as the main thread; by default the first thread that asks.
void SetMainThreadId(std::thread::id id);
bool IsMainThread();

// Runs fn on the main thread: directly when called there, otherwise queued, and waits until it
// has run. An exception thrown by fn is re-thrown in the caller.
void Synchronize(std::function<void()> fn);

// Runs fn on the main thread without waiting for it: directly when called there, otherwise queued
// behind the calls already waiting. `owner` names whom the call belongs to, for Cancel.
void Post(const void* owner, std::function<void()> fn);

// Drops the posted calls of `owner` that have not run yet (an owner about to go away calls it on
// the main thread, so none of its calls is running then).
void Cancel(const void* owner);

// Runs every queued call; returns whether any ran. Only the main thread runs calls.
bool CheckSynchronize();

// Called (on the queuing thread) whenever a call is queued.
void SetWakeHook(std::function<void()> hook);

} // namespace MainThread
