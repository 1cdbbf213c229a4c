// The trim and crop texts a job takes: times in seconds or HH:MM:SS, START-END ranges and the four
// crop margins.
#include "JobEdits.h"

#include <gtest/gtest.h>

namespace {

// Each text gives a time in milliseconds, or -1 when it is refused. "1:02" is 1 minute 2 seconds,
// so 62000, and "01:00:00.250" is 3600 s plus 250 ms, so 3600250. "0.0004" is 0.4 ms and comes
// back as 0, not -1, so a fraction below a millisecond is dropped. A unit suffix, a sign, an empty
// or fourth field, and non-finite or oversized numbers all give -1.
TEST(JobEdits, TimesReadAsSecondsOrClockTimes) {
    const struct {
        const char* Text;
        int64_t Ms;
    } cases[] = {
        {"12.5", 12500}, {"0", 0},     {"1:02", 62000}, {"01:00:00.250", 3600250},
        {"0.0004", 0},   {"", -1},     {"abc", -1},     {"-1", -1},
        {"1:-2", -1},    {"1::2", -1}, {"1:2:3:4", -1}, {"12s", -1},
        {"inf", -1},     {"nan", -1},  {"1e300", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseTimeMs(c.Text), c.Ms) << c.Text;
}

// Both values come out in milliseconds. "0.5-1.5" runs from 500 to 1500, a length of 1000. The
// clock range runs from 60000 to 90500, a length of 30500. The same variables serve both calls, so
// the second call must overwrite them.
TEST(JobEdits, ATrimRangeGivesTheStartAndTheLength) {
    int start = -1, length = -1;
    std::string error;
    ASSERT_TRUE(ParseTrimRange("0.5-1.5", start, length, error)) << error;
    EXPECT_EQ(start, 500);
    EXPECT_EQ(length, 1000);
    ASSERT_TRUE(ParseTrimRange("00:01:00-00:01:30.5", start, length, error)) << error;
    EXPECT_EQ(start, 60000);
    EXPECT_EQ(length, 30500);
}

// Here the texts with no dash get the short message and every other text gets the one with "END
// after START". "-5" counts as a range with an empty start. "0-2147484" ends at 2147484000 ms,
// past the int limit of 2147483647.
TEST(JobEdits, ABadTrimRangeSaysWhatItShouldLookLike) {
    const struct {
        const char* Text;
        const char* Error;
    } cases[] = {
        {"5", "START-END in seconds or HH:MM:SS"},
        {"", "START-END in seconds or HH:MM:SS"},
        {"2-1", "START-END in seconds or HH:MM:SS, END after START"},
        {"1-1", "START-END in seconds or HH:MM:SS, END after START"},
        {"-5", "START-END in seconds or HH:MM:SS, END after START"},
        {"1-x", "START-END in seconds or HH:MM:SS, END after START"},
        {"1-2-3", "START-END in seconds or HH:MM:SS, END after START"},
        // the job record keeps milliseconds in an int: 2^31 ms is about 596 hours
        {"0-2147484", "START-END in seconds or HH:MM:SS, END after START"},
    };
    for (const auto& c : cases) {
        // Starting both at 7 shows that a refused text writes neither of them, not even a start
        // that was read before END failed.
        int start = 7, length = 7;
        std::string error;
        EXPECT_FALSE(ParseTrimRange(c.Text, start, length, error)) << c.Text;
        EXPECT_EQ(error, c.Error) << c.Text;
        EXPECT_EQ(start, 7) << c.Text;
        EXPECT_EQ(length, 7) << c.Text;
    }
}

// 65536 is accepted here and 65537 is refused in the next test. The all-zero call checks that
// zeros overwrite the margins set earlier.
TEST(JobEdits, CropMarginsComeTopBottomLeftRight) {
    TlvFilesRecord job;
    ASSERT_TRUE(ParseCropMargins("1,2,3,4", job));
    EXPECT_EQ(job.CropTop, 1);
    EXPECT_EQ(job.CropBottom, 2);
    EXPECT_EQ(job.CropLeft, 3);
    EXPECT_EQ(job.CropRight, 4);
    ASSERT_TRUE(ParseCropMargins("0,0,0,65536", job));
    EXPECT_EQ(job.CropRight, 65536) << "the largest margin kept";
    ASSERT_TRUE(ParseCropMargins("0,0,0,0", job));
    EXPECT_EQ(job.CropTop + job.CropBottom + job.CropLeft + job.CropRight, 0);
}

TEST(JobEdits, BadCropMarginsLeaveTheJobAsItWas) {
    for (const char* text : {"1,2,3", "1,2,3,4,5", "1,2,-3,4", "1,,3,4", "a,b,c,d", "1,2,3,4 ", "",
                             "1.5,2,3,4", "99999999999,0,0,0", "2147483647,0,0,0", "65537,0,0,0"}) {
        TlvFilesRecord job;
        // Nine in every margin shows that nothing is written unless the whole text passes,
        // whatever the fault: wrong count, sign, empty field, trailing blank, fraction or a value
        // above 65536.
        job.CropTop = job.CropBottom = job.CropLeft = job.CropRight = 9;
        EXPECT_FALSE(ParseCropMargins(text, job)) << text;
        EXPECT_EQ(job.CropTop, 9) << text;
        EXPECT_EQ(job.CropBottom, 9) << text;
        EXPECT_EQ(job.CropLeft, 9) << text;
        EXPECT_EQ(job.CropRight, 9) << text;
    }
}

} // namespace
