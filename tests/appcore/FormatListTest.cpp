// The rows of the format list: headers, expanding and collapsing, caption lookup, the stored
// collapsed state and the main window's height rule.
#include "AppCoreTestSupport.h"
#include "FormatList.h"

#include <gtest/gtest.h>

namespace {

// A format row gives its code and a header gives -1 minus its code, so header 0 reads -1 and
// header 3 reads -4; one vector then shows the whole order, both kinds included.
std::vector<int> Codes(const TFormatListRows& rows) {
    std::vector<int> codes;
    for (const TFormatRow& row : rows.Rows())
        codes.push_back(row.Info.IsCategory ? -1 - row.Info.Code : row.Info.Code);
    return codes;
}

} // namespace

// Settings with no lstformat entries leave each of the four categories collapsed, so only the
// headers are rows.
TEST(FormatListRows, FreshSettingsGiveFourCollapsedHeaders) {
    TScratchFolder folder;
    TFormatListRows rows;
    rows.Fill(TIniFile(folder.File("settings.ini")));
    EXPECT_EQ(Codes(rows), (std::vector<int>{-1, -2, -3, -4}));
    for (const TFormatRow& row : rows.Rows())
        EXPECT_TRUE(row.Info.IsCategory && row.Info.Collapsed && !row.Info.IsFormat);
    EXPECT_EQ(rows.Rows()[1].Caption, "General Video formates");
    EXPECT_EQ(rows.Rows()[3].Caption, "Modern formats");
}

TEST(FormatListRows, ToggleExpandsAndCollapsesOnlyItsOwnRows) {
    TScratchFolder folder;
    TFormatListRows rows;
    rows.Fill(TIniFile(folder.File("settings.ini")));
    // While everything is collapsed, row 2 is the third header; expanding it first means the later
    // Toggle(1) must insert codes 100 to 109 before it without touching its 200 to 206.
    EXPECT_TRUE(rows.Toggle(2));
    EXPECT_TRUE(rows.Toggle(1));
    EXPECT_EQ(Codes(rows), (std::vector<int>{-1,  -2, 100, 101, 102, 103, 104, 105, 106, 107, 108,
                                             109, -3, 200, 201, 202, 203, 204, 205, 206, -4}));
    EXPECT_FALSE(rows.Rows()[1].Info.Collapsed);
    EXPECT_FALSE(rows.Toggle(2)); // a format row is no header
    // Toggle reports false for indexes below zero or at Count(), since they are out of range.
    EXPECT_FALSE(rows.Toggle(-1));
    EXPECT_FALSE(rows.Toggle(rows.Count()));
    EXPECT_TRUE(rows.Toggle(1));
    EXPECT_EQ(Codes(rows), (std::vector<int>{-1, -2, -3, 200, 201, 202, 203, 204, 205, 206, -4}));
    EXPECT_TRUE(rows.Rows()[1].Info.Collapsed);
    EXPECT_TRUE(rows.Toggle(0));
    EXPECT_EQ(Codes(rows)[1], 0);
    EXPECT_EQ(rows.Rows()[1].Caption, "MKV - Matroska Video (*.mkv)");
    // Here the last row is the fourth header, so its formats must be appended after it.
    EXPECT_TRUE(rows.Toggle(rows.Count() - 1));
    const std::vector<int> codes = Codes(rows);
    EXPECT_EQ(std::vector<int>(codes.end() - 8, codes.end()),
              (std::vector<int>{-4, 300, 301, 302, 303, 304, 305, 306}))
        << "the modern formats after their header, at the end of the list";
}

TEST(FormatListRows, CollapsedStateRoundTripsThroughTheSettings) {
    TScratchFolder folder;
    TIniFile settings(folder.File("settings.ini"));
    // The section is written as LstFormat and read as lstformat, which relies on the case-blind
    // lookup; key 2 expanded and key 0 unreadable give 4 headers plus the 7 formats of category 2.
    settings.WriteString("LstFormat", "2", "0");
    settings.WriteString("lstformat", "0", "garbage"); // not a number: the default, collapsed
    TFormatListRows rows;
    rows.Fill(settings);
    EXPECT_EQ(rows.Count(), 4 + 7);
    // Row 1 is the second header because category 0 is collapsed; SaveCollapsed then stores each
    // category's state as a boolean.
    rows.Toggle(1);
    rows.SaveCollapsed(settings);
    EXPECT_TRUE(settings.ReadBool("lstformat", "0", false));
    EXPECT_FALSE(settings.ReadBool("lstformat", "1", true));
    EXPECT_FALSE(settings.ReadBool("lstformat", "2", true));
    TFormatListRows again;
    again.Fill(settings);
    EXPECT_EQ(again.Count(), 4 + 10 + 7);
}

TEST(FormatListRows, FindCaptionIgnoresCaseAndOuterBlanks) {
    TScratchFolder folder;
    TIniFile settings(folder.File("settings.ini"));
    settings.WriteBool("lstformat", "1", false);
    TFormatListRows rows;
    rows.Fill(settings);
    // With only category 1 expanded, row 5 is its fourth format; the search trims, ignores case
    // and looks only at visible rows.
    EXPECT_EQ(rows.FindCaption("  h.264/mpeg-4 avc video (*.mp4) "), 5);
    EXPECT_EQ(rows.FindCaption("Apple iPod Video MPEG-4 Movie (*.mp4)"), -1);
    EXPECT_EQ(rows.FindCaption("MP3 MPEG Layer-3 Audio (*.mp3)"), -1); // collapsed: not a row
    EXPECT_EQ(rows.FindCaption(""), -1);
}

TEST(FormatListRows, UnavailableFormatsCarryTheirReason) {
    TScratchFolder folder;
    TIniFile settings(folder.File("settings.ini"));
    settings.WriteBool("lstformat", "1", false);
    TFormatListRows rows;
    // Every row, headers included, must take its reason from this check, and an empty reason marks
    // an available format.
    rows.SetAvailability([](int code) { return code == 107 ? std::string("no xvid") : std::string(); });
    rows.Fill(settings);
    for (const TFormatRow& row : rows.Rows())
        EXPECT_EQ(row.Unavailable, row.Info.Code == 107 ? "no xvid" : "") << row.Caption;
}

// Rows are 20 pixels. While count*20 is below 398 the list gets count+1 rows, so 13 gives 280;
// otherwise it is held at 397.
TEST(FormatListHeight, OneSpareRowUpTo397Pixels) {
    // 19 rows: 380 is below 398, so the spare row takes the list past 397
    const std::pair<int, int> cases[] = {{0, 20}, {3, 80}, {13, 280}, {19, 400}, {20, 397}, {21, 397}};
    for (const auto& [count, height] : cases)
        EXPECT_EQ(FormatListHeight(count), height) << count;
}
