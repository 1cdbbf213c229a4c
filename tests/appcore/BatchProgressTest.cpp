// TBatchProgress: the batch's speed and time left from the tasks' media durations.
#include "BatchProgress.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(BatchProgress, TheTimeLeftIsTheMediaLeftAtTheSpeedSoFar) {
    TBatchProgress batch({10000, 10000, 20000}, 100.0);
    EXPECT_EQ(batch.Speed(102.0), -1) << "nothing converted yet";
    EXPECT_EQ(batch.RemainingSeconds(102.0), -1);
    // two tasks side by side: 6 s of media in 3 s is speed 2, and 34 s of media are left
    batch.Update(0, 4000, 10000);
    batch.Update(1, 2000, 10000);
    EXPECT_DOUBLE_EQ(batch.Speed(103.0), 2.0);
    EXPECT_DOUBLE_EQ(batch.RemainingSeconds(103.0), 17.0);
}

TEST(BatchProgress, PausedTimeCountsNeitherForTheSpeedNorForTheTimeLeft) {
    TBatchProgress batch({10000}, 0.0);
    batch.Update(0, 2000, 10000);
    batch.Pause(2.0);
    EXPECT_DOUBLE_EQ(batch.Speed(50.0), 1.0) << "the clock stands while paused";
    batch.Resume(62.0);
    batch.Update(0, 4000, 10000);
    EXPECT_DOUBLE_EQ(batch.ActiveSeconds(64.0), 4.0);
    EXPECT_DOUBLE_EQ(batch.RemainingSeconds(64.0), 6.0);
    // pauses add up; a second pause or resume in a row changes nothing
    batch.Pause(64.0);
    batch.Pause(70.0);
    batch.Resume(74.0);
    batch.Resume(80.0);
    EXPECT_DOUBLE_EQ(batch.ActiveSeconds(80.0), 10.0);
}

TEST(BatchProgress, AnEndedTaskLeavesNoMediaToConvert) {
    TBatchProgress batch({10000, 10000, 10000}, 0.0);
    batch.Update(0, 9800, 10000);
    batch.End(0, true);
    batch.Update(1, 3000, 10000);
    batch.End(1, false);
    batch.Update(1, 5000, 10000);
    EXPECT_EQ(batch.EndedCount(), 2);
    // done: all of the converted task and what the failed one converted, 13 s in 13 s;
    // left: only the third task, since the failed task's rest will never be converted
    EXPECT_DOUBLE_EQ(batch.Speed(13.0), 1.0);
    EXPECT_DOUBLE_EQ(batch.RemainingSeconds(13.0), 10.0);
}

TEST(BatchProgress, ATaskToComeWithoutDurationLeavesTheTimeLeftUnknownUntilItReportsOne) {
    TBatchProgress batch({10000, -1, 0}, 0.0);
    batch.Update(0, 5000, 10000);
    EXPECT_EQ(batch.RemainingSeconds(5.0), -1);
    batch.Update(1, 0, 4000);
    EXPECT_EQ(batch.RemainingSeconds(5.0), -1) << "a zero duration is not known either";
    batch.End(2, false);
    EXPECT_DOUBLE_EQ(batch.RemainingSeconds(5.0), 9.0);
}

TEST(BatchProgress, AKnownDurationIsNotReplacedByTheReportedTotal) {
    // The caller's estimate accounts for a trimmed conversion; the task still reports the file's
    // whole length as its total.
    TBatchProgress batch({3000}, 0.0);
    batch.Update(0, 1000, 10000);
    EXPECT_DOUBLE_EQ(batch.RemainingSeconds(1.0), 2.0);
}

// The run's percent only grows while its tasks run and end: a report below an earlier one, or a
// task that converted more than the estimate of its duration, takes nothing back.
TEST(BatchProgress, ThePercentNeverRunsBackwards) {
    struct TStep {
        int Task;
        int64_t DoneMs; // -1: the task ends converted
        int Percent;
    };
    const struct {
        const char* Name;
        std::vector<int64_t> Totals;
        std::vector<TStep> Steps;
    } cases[] = {
        {"a lower report", {10000, 10000}, {{0, 5000, 25}, {0, 3000, 25}, {0, 6000, 30}, {0, -1, 50}}},
        {"a task longer than its estimate",
         {5000, 10000},
         {{0, 4000, 26}, {0, 5900, 37}, {0, -1, 37}, {1, 1000, 43}, {1, -1, 100}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TBatchProgress batch(c.Totals, 0.0);
        for (size_t i = 0; i < c.Steps.size(); ++i) {
            const TStep& step = c.Steps[i];
            if (step.DoneMs < 0)
                batch.End(step.Task, true);
            else
                batch.Update(step.Task, step.DoneMs, c.Totals[static_cast<size_t>(step.Task)]);
            EXPECT_EQ(batch.Percent(), step.Percent) << "step " << i;
        }
    }
}

} // namespace
