/*
 * Tracks the milliseconds converted for each task and the paused wall time, to derive a batch's
 * speed, remaining time and percentage. Update records reports while a task runs, End freezes a
 * task, and Pause and Resume take paused spans out of the active time that Speed divides by. A
 * total of -1 means unknown throughout.
 */
#include "BatchProgress.h"

#include <algorithm>

TBatchProgress::TBatchProgress(std::vector<int64_t> totalsMs, double startSeconds) : FStart(startSeconds) {
    FTasks.resize(totalsMs.size());
    for (size_t i = 0; i < totalsMs.size(); ++i)
        FTasks[i].TotalMs = totalsMs[i] > 0 ? totalsMs[i] : -1;
}

int TBatchProgress::EndedCount() const {
    return static_cast<int>(
        std::count_if(FTasks.begin(), FTasks.end(), [](const TTask& t) { return t.Ended; }));
}

// Ignored once the task has ended. A total from a report is adopted only while the task's own
// total is unknown.
void TBatchProgress::Update(int task, int64_t doneMs, int64_t totalMs) {
    TTask& t = FTasks.at(static_cast<size_t>(task));
    if (t.Ended) return;
    // what a task has converted stays converted, whatever a later report says
    t.DoneMs = std::max(t.DoneMs, doneMs);
    if (t.TotalMs < 0 && totalMs > 0) t.TotalMs = totalMs;
}

void TBatchProgress::End(int task, bool converted) {
    TTask& t = FTasks.at(static_cast<size_t>(task));
    // a task that ran past the estimate of its duration keeps all it converted
    if (converted && t.TotalMs > 0) t.DoneMs = std::max(t.DoneMs, t.TotalMs);
    // An ended task's total becomes what it converted, so a failed or cancelled task stops
    // counting toward what remains.
    t.TotalMs = t.DoneMs;
    t.Ended = true;
}

void TBatchProgress::Pause(double now) {
    if (!Paused()) FPausedAt = now;
}

void TBatchProgress::Resume(double now) {
    if (!Paused()) return;
    FPausedSeconds += std::max(now - FPausedAt, 0.0);
    // -1 marks the progress as not paused.
    FPausedAt = -1;
}

double TBatchProgress::ActiveSeconds(double now) const {
    // While paused, the clock stops at the moment of the pause.
    const double until = Paused() ? FPausedAt : now;
    return std::max(until - FStart - FPausedSeconds, 0.0);
}

double TBatchProgress::Speed(double now) const {
    int64_t doneMs = 0;
    for (const TTask& t : FTasks)
        doneMs += t.DoneMs;
    const double active = ActiveSeconds(now);
    if (doneMs <= 0 || active <= 0) return -1;
    return static_cast<double>(doneMs) / 1000.0 / active;
}

double TBatchProgress::RemainingSeconds(double now) const {
    const double speed = Speed(now);
    if (speed <= 0) return -1;
    int64_t leftMs = 0;
    for (const TTask& t : FTasks) {
        if (t.Ended) continue;
        // Any unended task with an unknown total makes the remaining time unknown.
        if (t.TotalMs < 0) return -1;
        leftMs += std::max<int64_t>(t.TotalMs - t.DoneMs, 0);
    }
    // For example, 30000 ms done in 10 active seconds gives a speed of 3; 60000 ms left then takes
    // 20 s.
    return static_cast<double>(leftMs) / 1000.0 / speed;
}

int TBatchProgress::Percent() const {
    int64_t done = 0;
    int64_t total = 0;
    for (const TTask& t : FTasks) {
        done += t.DoneMs;
        // A task past its estimate counts as full, and an unknown total counts only what was done.
        // For example, tasks of 10000 ms (5000 done) and unknown (2000 done) give 7000 / 12000 =
        // 58.
        total += t.TotalMs > 0 ? std::max(t.TotalMs, t.DoneMs) : t.DoneMs;
    }
    return total > 0 ? static_cast<int>(std::min<int64_t>(done * 100 / total, 100)) : 0;
}
