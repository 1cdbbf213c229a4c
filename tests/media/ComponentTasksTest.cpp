// The conversion component's records and lists: defaults and what reaches the engine, the extra
// option text, hook ranges, the time-stamp conversion, the task list and the per-thread log list.
#include "Component/DUvuviZOD.h"

#include "FFmpeg/OptionValues.h"
#include "MediaTestSupport.h"
#include "FileNames/WideText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <future>
#include <thread>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Each test gets a task that has just been reinitialized, so options parsed in one test start from
// the task's initial state. SetUp skips the test unless the media libraries are present.
class TaskRecords : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_MEDIA_LIBRARIES();
        Task.Reinitialize();
    }
    TFFmpeg Task;
};

// The options are parsed straight into the task, and then a default output record is reset and
// applied. Rate, size, codec and crop keep their parsed values. The disables, sync methods, copyts
// and pad colour go back to neutral values, so a default record overwrites only those fields.
TEST_F(TaskRecords, DefaultOutputRecordAppliesOnlyTheAlwaysAppliedFieldsWithNeutralValues) {
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{{"ar", "22050"},
                                                                                      {"s", "160x120"},
                                                                                      {"vcodec", "mpeg4"},
                                                                                      {"croptop", "8"},
                                                                                      {"an", ""},
                                                                                      {"vn", ""},
                                                                                      {"async", "3"},
                                                                                      {"vsync", "2"},
                                                                                      {"copyts", ""},
                                                                                      {"padcolor", "255"}})
        Task.ParseOption(name, value);
    Task.SetHookTimeRanges({{0, 10}});
    Task.ResetOutputOptions();
    Task.ApplyOutputOptions();
    EXPECT_EQ(Task.AudioSampleRate, 22050);
    EXPECT_EQ(Task.FrameWidth, 160);
    EXPECT_EQ(Task.VideoCodecName, "mpeg4");
    EXPECT_EQ(Task.CropTop, 8);
    EXPECT_FALSE(Task.AudioDisable);
    EXPECT_FALSE(Task.VideoDisable);
    EXPECT_FALSE(Task.SubtitleDisable);
    EXPECT_EQ(Task.AudioSyncMethod, 0);
    EXPECT_EQ(Task.VideoSyncMethod, -1);
    EXPECT_FALSE(Task.CopyTs);
    EXPECT_EQ(Task.PadColor, OptionValues::PadColorFromRGB(0)) << "black";
    EXPECT_TRUE(Task.AudioLanguage.empty());
    EXPECT_EQ(Task.RecordingTime, INT64_MAX) << "a duration of -1 is not applied";
}

// The record's fields and its extra text meet here. AudioSync 1 wins over the text's async=5,
// while ar=8000 comes from the text because no field sets it. A zero StartTime or Duration is
// ignored, and DurationUS 1500000 becomes the recording time.
TEST_F(TaskRecords, FieldsOverrideTheExtraOptionsAndZeroTimesAreIgnored) {
    TOutputOptions r;
    InitOutputOptions(r);
    r.ExtOptions = "async=5\r\nar=8000";
    r.AudioSync = 1;
    r.StartTime = 0;
    r.Duration = 0;
    r.DurationUS = 1500000;
    r.Volume = 512;
    Task.SetOutputOptions(r);
    Task.ApplyOutputOptions();
    EXPECT_EQ(Task.AudioSyncMethod, 1);
    EXPECT_EQ(Task.AudioSampleRate, 8000);
    EXPECT_EQ(Task.StartTime, 0);
    EXPECT_EQ(Task.RecordingTime, 1500000);
    EXPECT_EQ(Task.AudioVolume, 512);
}

// The first line is trimmed to "vn=1". The third line splits at its first '=' into metadata and
// "title=x=y", that value splits again at its first '=' into title and "x=y", and the trailing
// space is dropped.
TEST_F(TaskRecords, ExtraOptionLinesSplitAtTheFirstEqualsSign) {
    Task.ApplyExtOptions("  vn=1\nnewaudio=\nmetadata=title=x=y \n", false);
    EXPECT_TRUE(Task.VideoDisable);
    ASSERT_EQ(Task.Metadata.size(), 1u);
    EXPECT_EQ(Task.Metadata[0], (std::pair<std::string, std::string>{"title", "x=y"}));
}

// The stream line newaudio is ignored on input. StartTimeUS 2500000 wins over both StartTime 2000
// and the text's ss=3. A ProgramID of 0 still reaches ProgramId.
TEST_F(TaskRecords, AnInputRecordIgnoresStreamLinesAndAppliesItsFieldsInOrder) {
    TInputOptions r;
    InitInputOptions(r);
    r.ExtOptions = "newaudio=\nss=3";
    r.StartTime = 2000;
    r.StartTimeUS = 2500000;
    r.ProgramID = 0;
    Task.SetInputOptions(r);
    Task.ApplyInputOptions();
    EXPECT_EQ(Task.StartTime, 2500000) << "the microsecond field wins";
    EXPECT_EQ(Task.ProgramId, 0);
}

// Hook range text with the millisecond ranges it should give, already in microseconds.
struct THookRangeCase {
    std::string Text;
    std::vector<THookTimeRange> Ranges;
};

void PrintTo(const THookRangeCase& c, std::ostream* os) {
    *os << "\"" << c.Text << "\"";
}

class HookRanges : public ::testing::TestWithParam<THookRangeCase> {};

// Examples from the cases: "2000-3000" gives 2000000-3000000 (times 1000), and the reversed
// "5000-1000" is dropped. Spaces are allowed, and the result is sorted by start. Empty text or a
// single number gives no range.
TEST_P(HookRanges, ParseIntoSortedMicrosecondRanges) {
    EXPECT_EQ(ParseHookRanges(GetParam().Text), GetParam().Ranges);
}

INSTANTIATE_TEST_SUITE_P(Cases, HookRanges,
                         ::testing::Values(THookRangeCase{"5000-1000,2000-3000", {{2000000, 3000000}}},
                                           THookRangeCase{"x-2000", {{-1000, 2000000}}},
                                           THookRangeCase{" 10000 - 12000 , 0-500 ",
                                                          {{0, 500000}, {10000000, 12000000}}},
                                           THookRangeCase{"", {}}, THookRangeCase{"7", {}}));

// tm_isdst -1 lets mktime decide daylight saving for the local date, and the one-hour tolerance
// covers a difference in that choice.
TEST(TimeStamps, LocalDateTimesBecomeSecondsSince1970) {
    std::tm local{};
    local.tm_year = 2009 - 1900;
    local.tm_mon = 5;
    local.tm_mday = 1;
    local.tm_hour = 12;
    local.tm_isdst = -1;
    const std::time_t expected = std::mktime(&local);
    // 2009-06-01 12:00 is day 39965.5 counted from 1899-12-30.
    EXPECT_NEAR(static_cast<double>(DateTimeToUnixSeconds(39965.5)), static_cast<double>(expected), 3600)
        << "within the daylight-saving hour";
}

// Delete shifts the later items down and rewrites their Index. The pointer to the last item stays
// valid across the delete, and an index past the end throws out_of_range.
TEST(TaskList, RemovingATaskRenumbersTheOnesAfterIt) {
    TFFmpegList list;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list.Add(std::make_unique<TFFmpeg>()), i);
    // The address is kept so the test can show that the same object moved to position 1.
    TFFmpeg* last = &list.Items(2);
    list.Delete(1);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0).Index, 0);
    EXPECT_EQ(&list.Items(1), last);
    EXPECT_EQ(last->Index, 1);
    EXPECT_THROW(list.Items(2), std::out_of_range);
    last->ThreadID = std::this_thread::get_id();
    // FindByThreadID finds a task by the thread id stored in it.
    EXPECT_EQ(list.FindByThreadID(std::this_thread::get_id()), last);
}

// The first thread seen takes the first item, and each later new thread's item is inserted right
// after it. So after ids 0, 1, 2 the chain reads first, third, second.
TEST(LogList, AThirdThreadsItemGoesRightAfterTheFirst) {
    // Three threads alive at once, so that their ids differ.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::thread first([released] { released.wait(); });
    std::thread second([released] { released.wait(); });
    const std::thread::id ids[3] = {first.get_id(), second.get_id(), std::this_thread::get_id()};
    TLogList list;
    EXPECT_EQ(&list.Find(ids[0]), &list.First());
    TLogItem& secondItem = list.Find(ids[1]);
    TLogItem& thirdItem = list.Find(ids[2]);
    EXPECT_EQ(list.First().Next.get(), &thirdItem);
    EXPECT_EQ(thirdItem.Next.get(), &secondItem);
    EXPECT_EQ(&list.Find(ids[1]), &secondItem);
    list.Clear();
    EXPECT_EQ(list.First().Next, nullptr);
    // Clear drops the chain behind the first item and frees that item for whichever thread asks
    // next.
    EXPECT_EQ(&list.Find(ids[2]), &list.First()) << "a cleared list gives its first item to any thread";
    // The waiting threads are released only after every Find, so their ids stay distinct for the
    // whole test.
    release.set_value();
    first.join();
    second.join();
}

} // namespace
