// Runs the media side's main-thread hand-overs (MainThread::Synchronize and Post) from the Qt event
// loop of the calling thread.
#pragma once

#include <chrono>
#include <functional>

// Makes the calling thread the media side's main thread and has every queued hand-over wake the
// Qt event loop, which then runs it. Needs a QCoreApplication for the wake to land; before one
// exists, queued calls wait for the next CheckSynchronize.
void HandMainThreadCallsToQt();

// Runs the Qt event loop until `done` returns true; `tick` runs every `interval` before `done` is
// asked. For a program without a window of its own that waits for a worker while windows of the
// media side are shown.
void RunEventsUntil(const std::function<bool()>& done, const std::function<void()>& tick,
                    std::chrono::milliseconds interval = std::chrono::milliseconds(50));
