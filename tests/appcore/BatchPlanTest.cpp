// The planner's parts that need no media: the names a run would write, the length of media a task
// converts, and the refusal of a start after the end.
#include "AppCoreTestSupport.h"
#include "BatchPlan.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Every location points into the scratch folder and every folder counts as writable. Format 500
// writes mkv, and the output folder is a subfolder that does not exist yet.
TEST(BatchPlan, PlannedNamesTakeTheTickedRowsFirstAndCreateNothing) {
    TScratchFolder folder;
    TAppLocations locations;
    locations.ExecutableFolder = folder.Wide();
    locations.Home = folder.Wide();
    locations.FolderWritable = [](const std::wstring&) { return true; };
    TGlobalObject global(locations);
    WriteText(global.FormatFile(), "[formatInfo500]\nFileExt=mkv\n");
    const std::string out = folder.Path().string() + "/not yet";
    WriteText(global.SettingsFile(), "[settings]\nOutPutDir=" + out + "\n");
    const std::vector<std::wstring> sources{L"/one/a.avi", L"/two/a.avi", L"/two/b.avi", L"/three/a.avi"};
    const auto planned = [&](const std::vector<bool>& ticked) {
        std::vector<std::string> names;
        for (const std::wstring& name : PlannedOutputNames(global, 500, sources, ticked))
            names.push_back(std::filesystem::path(name).filename().string());
        return names;
    };
    // All four rows ticked: the three sources named a get _(new), _(new_1) and _(new_2) in row
    // order, while b gets its own _(new).
    EXPECT_EQ(planned({true, true, true, true}),
              (std::vector<std::string>{"a_(new).mkv", "a_(new_1).mkv", "b_(new).mkv", "a_(new_2).mkv"}));
    // an unticked row is named as if it alone joined the ticked ones
    EXPECT_EQ(planned({false, true, true, false}),
              (std::vector<std::string>{"a_(new_1).mkv", "a_(new).mkv", "b_(new).mkv", "a_(new_1).mkv"}));
    // A planned name joins the output folder and the new file name.
    EXPECT_EQ(PlannedOutputNames(global, 500, {L"/one/a.avi"}, {true})[0],
              folder.File("not yet/a_(new).mkv"));
    EXPECT_FALSE(std::filesystem::exists(out)) << "showing names creates no folder";
}

TEST(BatchPlan, TaskLengthIsTheFilesRestUpToTheTrimmedLength) {
    struct TCase {
        int64_t DurationUs;
        int StartMs, LengthMs;
        int64_t Expected;
    };
    // The duration is in microseconds, and the start, length and result are in milliseconds. From
    // 4 s in a 10 s file: no length gives 6 s, 2 s gives 2 s, and 9 s is capped to the remaining 6
    // s. An unknown -1 duration gives -1 unless a length is given, and a start past the end gives
    // 0.
    const TCase cases[] = {
        {10'000'000, 0, 0, 10'000},
        {10'000'000, 4'000, 0, 6'000},
        {10'000'000, 4'000, 2'000, 2'000},
        {10'000'000, 4'000, 9'000, 6'000},
        {-1, 0, 0, -1},
        {-1, 4'000, 2'000, 2'000},
        {10'000'000, 12'000, 0, 0},
    };
    // The trace names the failing case's inputs.
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.DurationUs) + " " + std::to_string(c.StartMs) + " " +
                     std::to_string(c.LengthMs));
        EXPECT_EQ(TaskLengthMs(c.DurationUs, c.StartMs, c.LengthMs), c.Expected);
    }
}

// Times are shown in seconds: 2'040'000 µs reads 2.04 s and 3'000 ms reads 3 s. A start equal to
// the end is refused, while 1'999 ms, a zero start and an unknown duration give an empty text.
TEST(BatchPlan, AStartAtOrAfterTheEndIsRefusedWithBothTimes) {
    EXPECT_EQ(StartAfterEndText(2'040'000, 3'000, "trim start"),
              "trim start 3 s is at or after the end of the file (2.04 s)");
    EXPECT_EQ(StartAfterEndText(2'000'000, 2'000, "trim start"),
              "trim start 2 s is at or after the end of the file (2 s)");
    EXPECT_EQ(StartAfterEndText(2'000'000, 1'999, "trim start"), "");
    EXPECT_EQ(StartAfterEndText(-1, 3'000, "trim start"), "") << "an unknown length refuses nothing";
    EXPECT_EQ(StartAfterEndText(2'000'000, 0, "trim start"), "");
}

} // namespace
