// The preview pane's time texts and position bar arithmetic.
#include "PreviewTime.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(PreviewTime, HoursAreNotPadded) {
    const struct {
        int64_t Seconds;
        const char* Text;
    } cases[] = {{0, "0:00:00"},        {65, "0:01:05"},   {3599, "0:59:59"},
                 {3600, "1:00:00"},     {3725, "1:02:05"}, {43200, "12:00:00"},
                 {360000, "100:00:00"}, {-5, "0:00:00"},   {INT64_MIN, "0:00:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(PreviewTimeText(c.Seconds), c.Text) << c.Seconds;
}

TEST(PreviewTime, MicrosecondsRoundToTheNearestSecond) {
    EXPECT_EQ(RoundedSeconds(0), 0);
    EXPECT_EQ(RoundedSeconds(499999), 0);
    EXPECT_EQ(RoundedSeconds(500000), 1);
    EXPECT_EQ(RoundedSeconds(2000000), 2);
    EXPECT_EQ(RoundedSeconds(3724600000), 3725);
    EXPECT_EQ(RoundedSeconds(-1500000), -2);
}

TEST(PreviewTime, LabelsShowTheNearestWholeSecond) {
    const struct {
        int64_t Microseconds;
        const char* Text;
    } cases[] = {{0, "0:00:00"},
                 {499999, "0:00:00"},
                 {500000, "0:00:01"},
                 {2037000, "0:00:02"},
                 // an hour less a few tenths rounds up into the hours
                 {3599600000, "1:00:00"},
                 // a report before the start (a negative pts) reads as the start
                 {-1600000, "0:00:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(PreviewTimeLabel(c.Microseconds), c.Text) << c.Microseconds;
    // the stopped text is not one a position can give: the user tells a stopped file from one at 0
    EXPECT_NE(PreviewTimeLabel(0), StoppedTimeText);
}

TEST(PreviewTime, TheSelectionFollowsThePositionWithinTheBar) {
    const struct {
        int Maximum;
        int64_t Pts;
        int64_t Duration;
        int End;
    } cases[] = {
        {225, 1000000, 2000000, 112},
        {225, 1999999, 2000000, 224},
        {225, 2000000, 2000000, 225},
        // a report past the duration stays at the bar's end
        {225, 2500000, 2000000, 225},
        // nothing to show: no position yet, or a stream without a duration
        {225, 0, 2000000, 0},
        {225, -40000, 2000000, 0},
        {225, 1000000, 0, 0},
        // ten hours in microseconds times the bar's width fits 64 bits
        {225, 35999000000, 36000000000, 224},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SelectionEnd(c.Maximum, c.Pts, c.Duration), c.End) << c.Pts << "/" << c.Duration;
}

TEST(PreviewTime, ABarValueAsksForItsShareOfTheDuration) {
    EXPECT_EQ(BarSeekTarget(2000000, 45, 225), 400000);
    EXPECT_EQ(BarSeekTarget(2000000, 225, 225), 2000000);
    EXPECT_EQ(BarSeekTarget(36000000000, 1, 225), 160000000);
    // position 0 never seeks, nor does a bar without a range or a file without a duration
    EXPECT_EQ(BarSeekTarget(2000000, 0, 225), 0);
    EXPECT_EQ(BarSeekTarget(2000000, 10, 0), 0);
    EXPECT_EQ(BarSeekTarget(0, 10, 225), 0);
}

} // namespace
