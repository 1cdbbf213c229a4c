// The profile editor's input rules and the selections it reads back for a format.
#include "AppCoreTestSupport.h"
#include "ProfileEditing.h"

#include <gtest/gtest.h>

// An empty box takes any key. After that, only digits, one lower-case 'x' and backspace are let
// in; a second 'x', a capital 'X', a space or a further letter is refused.
TEST(ProfileEditing, FrameSizeKeys) {
    const struct {
        const char* Text;
        char Key;
        bool Accepted;
    } cases[] = {
        {"", 'a', true},       {"", '%', true},     {"a", 'b', false},
        {"64", '0', true},     {"640", 'x', true},  {"640x", 'x', false},
        {"640x4", '\b', true}, {"640", 'X', false}, {"640", ' ', false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrameSizeKeyAccepted(c.Text, c.Key), c.Accepted) << c.Text << " + " << c.Key;
    // Plain number boxes take digits and backspace; '.' and letters are refused.
    EXPECT_TRUE(NumberKeyAccepted('7'));
    EXPECT_TRUE(NumberKeyAccepted('\b'));
    EXPECT_FALSE(NumberKeyAccepted('.'));
    EXPECT_FALSE(NumberKeyAccepted('k'));
}

// An odd side is rounded down to even but never below 2, so 641 gives 640 and both 1 and 0 give 2.
// Spaces, a missing side, no 'x', letters, a minus sign or a number too long to hold make the text
// not valid, and no correction is offered.
TEST(ProfileEditing, FrameSizeWhenLeft) {
    const struct {
        const char* Text;
        TFrameSizeCheck::TKind Kind;
        const char* Corrected;
    } cases[] = {
        {"640x480", TFrameSizeCheck::Valid, ""},          {"As Source", TFrameSizeCheck::Valid, ""},
        {"641x481", TFrameSizeCheck::NotEven, "640x480"}, {"0x0", TFrameSizeCheck::NotEven, "2x2"},
        {"1x240", TFrameSizeCheck::NotEven, "2x240"},     {"320 x 240", TFrameSizeCheck::NotValid, ""},
        {"320x", TFrameSizeCheck::NotValid, ""},          {"640480", TFrameSizeCheck::NotValid, ""},
        {"axb", TFrameSizeCheck::NotValid, ""},           {"-2x4", TFrameSizeCheck::NotValid, ""},
        {"99999999999x2", TFrameSizeCheck::NotValid, ""},
    };
    for (const auto& c : cases) {
        const TFrameSizeCheck check = CheckFrameSize(c.Text);
        EXPECT_EQ(check.Kind, c.Kind) << c.Text;
        EXPECT_EQ(check.Corrected, c.Corrected) << c.Text;
    }
    // Unlike CheckFrameSize, only the lower-case "as source" passes here, and an empty box does
    // not.
    EXPECT_TRUE(NumberBoxValid("1500"));
    EXPECT_TRUE(NumberBoxValid("as source"));
    EXPECT_FALSE(NumberBoxValid("As Source"));
    EXPECT_FALSE(NumberBoxValid("1 500"));
    EXPECT_FALSE(NumberBoxValid(""));
}

TEST(ProfileEditing, StoredSelectionBringsBackTypedTexts) {
    TScratchFolder folder;
    TIniFile settings(folder.File("settings.ini"));
    // These are stored in section formatInfo102, the section StoredSelection reads for format 102.
    for (const auto& [key, value] :
         std::initializer_list<std::pair<const char*, const char*>>{{"iVideoSize", "-1"},
                                                                    {"paraVideoSize", "1000x562"},
                                                                    {"iVideoBitRate", "3"},
                                                                    {"iSampleRate", "-1"},
                                                                    {"iChannel", "2"},
                                                                    {"paraZoom", "full"}})
        settings.WriteString("formatInfo102", key, value);
    // With the last argument true, a position of -1 brings back the typed text from the matching
    // para key. Sample rate is stored as -1 with no text, so the editor's default text fills in. A
    // key not stored at all gives position 0.
    const TProfileSelection typed = StoredSelection(settings, 102, {}, true);
    EXPECT_EQ(typed.Position[plVideoSize], -1);
    EXPECT_EQ(typed.Text[plVideoSize], "1000x562");
    EXPECT_EQ(typed.Position[plVideoBitRate], 3);
    EXPECT_EQ(typed.Text[plSampleRate], "44100"); // nothing stored: the editor's default text
    EXPECT_EQ(typed.Position[plChannel], 2);
    EXPECT_EQ(typed.Position[plVolume], 0);
    EXPECT_TRUE(typed.FullScreen);
    // With false, the position still reads -1, but no typed text comes back.
    const TProfileSelection plain = StoredSelection(settings, 102, {}, false);
    EXPECT_EQ(plain.Position[plVideoSize], -1);
    EXPECT_EQ(plain.Text[plVideoSize], "");
    // "full" read as full screen above, and "cent" gives no answer. A format with no zoom stored
    // gives false.
    settings.WriteString("formatInfo102", "paraZoom", "cent");
    EXPECT_EQ(StoredFullScreen(settings, 102), std::nullopt);
    EXPECT_EQ(StoredFullScreen(settings, 5), std::optional<bool>(false));
}
