// Where a batch of conversions stands: how much media every task holds and how much of it is
// converted, and from that the batch's speed (media seconds per wall second, paused time left out)
// and the time it still needs. Times are seconds on any steady clock the caller chooses.
#pragma once

#include <cstdint>
#include <vector>

class TBatchProgress {
  public:
    // One entry per task: its media duration in milliseconds, or -1 when not known.
    TBatchProgress(std::vector<int64_t> totalsMs, double startSeconds);

    int TaskCount() const { return static_cast<int>(FTasks.size()); }
    int EndedCount() const;
    // A progress report of a running task. A reported total is taken only when none was known:
    // the caller's estimate may account for trimming that the reported total does not. A report
    // below an earlier one leaves the task's converted time as it was.
    void Update(int task, int64_t doneMs, int64_t totalMs);
    // The task ended. A converted task counts its whole duration as done (or what it converted,
    // when that is more); any other leaves what it did not convert out of the batch.
    void End(int task, bool converted);

    void Pause(double now);
    void Resume(double now);
    bool Paused() const { return FPausedAt >= 0; }

    // Seconds since the start without the paused spans.
    double ActiveSeconds(double now) const;
    // Media seconds converted per active second; -1 before anything is converted.
    double Speed(double now) const;
    // Percent of the batch's media converted (0..100); a task without a known duration counts
    // what it converted so far.
    int Percent() const;
    // Active seconds until every task has ended at the speed so far; -1 while there is no speed
    // yet or a task still to end has no known duration.
    double RemainingSeconds(double now) const;

  private:
    struct TTask {
        int64_t DoneMs = 0;
        int64_t TotalMs = -1;
        bool Ended = false;
    };
    std::vector<TTask> FTasks;
    double FStart;
    double FPausedSeconds = 0;
    double FPausedAt = -1;
};
