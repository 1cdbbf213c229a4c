// The trim editor's arithmetic: reading the time fields, the checks on leaving them, and the record
// fields and column text Ok stores.
#include "TrimEditing.h"

#include <gtest/gtest.h>

namespace {

// Each row gives a field's text and the hours, minutes, seconds and milliseconds ReadTimeField
// must yield. Blanks and letters count as zero, so "a1b2c3" reads as 1, 2, 3. A part is not
// carried over: "007500" stays 75 minutes, 4500000 ms. Text of one or two characters reads as
// seconds. With 99 in every part, the total is 99*3600000 + 99*60000 + 99000 = 362439000.
TEST(TrimEditing, FieldsReadAsHoursMinutesSecondsWithBlanksAsZero) {
    const struct {
        const char* Text;
        int Hours, Minutes, Seconds;
        int64_t Ms;
    } cases[] = {
        {"000010", 0, 0, 10, 10000},  {"010205", 1, 2, 5, 3725000},
        {"      ", 0, 0, 0, 0},       {"0001  ", 0, 1, 0, 60000},
        {"00 1 5", 0, 1, 5, 65000},   {"1", 0, 0, 1, 1000},
        {"12", 0, 0, 12, 12000},      {"007500", 0, 75, 0, 4500000},
        {"a1b2c3", 1, 2, 3, 3723000}, {"99999999", 99, 99, 99, 362439000},
    };
    // Every expectation streams the text, so a failing row names itself.
    for (const auto& c : cases) {
        const TFieldTime t = ReadTimeField(c.Text);
        EXPECT_EQ(t.Hours, c.Hours) << c.Text;
        EXPECT_EQ(t.Minutes, c.Minutes) << c.Text;
        EXPECT_EQ(t.Seconds, c.Seconds) << c.Text;
        EXPECT_EQ(t.Ms(), c.Ms) << c.Text;
    }
}

// Milliseconds become whole seconds with the fraction dropped, so 59999 gives 59 s, and a negative
// value reads as zero. 360000000 ms is 100 hours and runs to seven digits instead of wrapping.
TEST(TrimEditing, FieldTextIsSixDigitsOfWholeSeconds) {
    EXPECT_EQ(TimeFieldText(3725000), "010205");
    EXPECT_EQ(TimeFieldText(2400000), "004000");
    EXPECT_EQ(TimeFieldText(0), "000000");
    EXPECT_EQ(TimeFieldText(59999), "000059");
    EXPECT_EQ(TimeFieldText(-5), "000000");
    EXPECT_EQ(TimeFieldText(360000000), "1000000");
}

// A minutes or seconds part above 59 is Incorrect even inside the file, as "000075" is against a
// 120 s end. A start past the duration or past the end (90 s against 60 s) is Incorrect too. A
// start of 60 s against an end of 60.5 s counts as Equal. A zero start, end and duration is Quiet,
// and both Accepted and Quiet give an empty message.
TEST(TrimEditing, LeavingTheStartField) {
    const struct {
        const char* Field;
        int64_t End, Duration;
        TTrimCheck Check;
        const char* Message;
    } cases[] = {
        {"000010", 60000, 120000, TTrimCheck::Accepted, ""},
        {"000000", 120000, 120000, TTrimCheck::Accepted, ""},
        {"007500", 120000, 10000000, TTrimCheck::Incorrect, "Incorrect start time!"},
        {"000075", 120000, 120000, TTrimCheck::Incorrect, "Incorrect start time!"},
        {"000300", 120000, 120000, TTrimCheck::Incorrect, "Incorrect start time!"},
        {"000130", 60000, 120000, TTrimCheck::Incorrect, "Incorrect start time!"},
        {"000100", 60500, 120000, TTrimCheck::Equal, "The start time cannot equal to the end time!"},
        // an empty file: start and end both 0 say nothing
        {"000000", 0, 0, TTrimCheck::Quiet, ""},
    };
    for (const auto& c : cases) {
        const TFieldTime field = ReadTimeField(c.Field);
        // Both the parsed parts and their total in milliseconds go in, which lets a part above 59
        // be rejected while the total lies inside the file.
        const TTrimCheck check = CheckStart(field, field.Ms(), c.End, c.Duration);
        EXPECT_EQ(check, c.Check) << c.Field;
        EXPECT_EQ(StartCheckMessage(check), c.Message) << c.Field;
    }
}

// An end at or before the start reads as Equal, not Incorrect: a 20 s start with a 10 s end is
// Equal. An end one second past the duration is Incorrect, and so is a minutes part of 60 inside a
// long file. An end equal to the duration is accepted, and a zero end is Quiet.
TEST(TrimEditing, LeavingTheEndField) {
    const struct {
        int64_t Start;
        const char* Field;
        int64_t Duration;
        TTrimCheck Check;
        const char* Message;
    } cases[] = {
        {10000, "000100", 120000, TTrimCheck::Accepted, ""},
        {0, "000200", 120000, TTrimCheck::Accepted, ""},
        {0, "000201", 120000, TTrimCheck::Incorrect, "Incorrect end time!"},
        {0, "006000", 100000000, TTrimCheck::Incorrect, "Incorrect end time!"},
        {10000, "000010", 120000, TTrimCheck::Equal, "The end time cannot equal to the start time!!"},
        {20000, "000010", 120000, TTrimCheck::Equal, "The end time cannot equal to the start time!!"},
        {0, "000000", 120000, TTrimCheck::Quiet, ""},
    };
    for (const auto& c : cases) {
        const TFieldTime field = ReadTimeField(c.Field);
        const TTrimCheck check = CheckEnd(field, c.Start, field.Ms(), c.Duration);
        EXPECT_EQ(check, c.Check) << c.Start << " " << c.Field;
        EXPECT_EQ(EndCheckMessage(check), c.Message) << c.Start << " " << c.Field;
    }
}

// The column holds the whole seconds kept, (End - Start) / 1000 with the fraction dropped: 10000
// to 60000 gives "50", and 0 to 119500 gives "119". A TrimLength of 0 marks a part that runs to
// the end of the file. An empty column with both numbers 0 means no trim, for an empty part, a
// reversed one, or one outside 0..Duration.
TEST(TrimEditing, OkStoresThePartOrTheWholeFile) {
    const struct {
        int64_t Start, End, Duration;
        int64_t TrimStart, TrimLength;
        const char* Column;
    } cases[] = {
        {10000, 60000, 120000, 10000, 50000, "50"},
        // a second left out is still a trim
        {1000, 120000, 120000, 1000, 119000, "119"},
        {0, 120000, 120000, 0, 0, "120"},
        // less than a second left out, or under a second kept: to the end of the file
        {500, 120000, 120000, 500, 0, "119"},
        {10000, 10900, 120000, 10000, 0, "0"},
        {0, 119500, 120000, 0, 0, "119"},
        // nothing or outside the file: not trimmed
        {60000, 60000, 120000, 0, 0, ""},
        {70000, 60000, 120000, 0, 0, ""},
        {0, 130000, 120000, 0, 0, ""},
        {-1000, 60000, 120000, 0, 0, ""},
        {0, 0, 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        const TTrimResult r = TrimResult(c.Start, c.End, c.Duration);
        EXPECT_EQ(r.TrimStart, c.TrimStart) << c.Start << "-" << c.End;
        EXPECT_EQ(r.TrimLength, c.TrimLength) << c.Start << "-" << c.End;
        EXPECT_EQ(r.Column, c.Column) << c.Start << "-" << c.End;
    }
}

// Names of up to 50 characters stay whole. A longer one keeps its first 44 characters, then "..",
// its extension with the dot, and two spaces, so 64 characters become 52.
TEST(TrimEditing, LongSourceNamesKeepTheirStartAndExtension) {
    const std::wstring fifty(50, L'a');
    EXPECT_EQ(EditorSourceName(fifty), fifty);
    const std::wstring longName = std::wstring(60, L'b') + L".mkv";
    EXPECT_EQ(EditorSourceName(longName), std::wstring(44, L'b') + L"...mkv  ");
    // a name without an extension keeps only its start
    EXPECT_EQ(EditorSourceName(std::wstring(51, L'c')), std::wstring(44, L'c') + L"..  ");
}

} // namespace
