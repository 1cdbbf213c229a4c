// Where the main window opens: its stored geometry read back, and a stored place brought onto the
// screens there are now.
#include "AppCoreTestSupport.h"
#include "WindowGeometry.h"

#include <gtest/gtest.h>

namespace {

// An absent section reads as none, and a stored geometry with a negative left reads back equal.
// Each row below damages one key of an otherwise good record, with a word, a zero height, an empty
// value or a lone minus. Any one of them makes the whole read none.
TEST(WindowGeometry, StoredGeometryReadsBackAndDamagedValuesReadAsNone) {
    TScratchFolder folder;
    TIniFile settings(folder.File("settings.ini"));
    EXPECT_FALSE(ReadWindowGeometry(settings, "mainwindow"));
    const TWindowGeometry stored{{-1200, 40, 1000, 700}, true};
    WriteWindowGeometry(settings, "mainwindow", stored);
    EXPECT_EQ(ReadWindowGeometry(settings, "mainwindow"), stored);

    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"Width", "wide"}, {"Height", "0"}, {"Left", ""}, {"Top", "-"}}) {
        // Each key gets its own file, so each read sees only that one bad value among three good
        // ones.
        TIniFile damaged(folder.File("damaged-" + key + ".ini"));
        WriteWindowGeometry(damaged, "mainwindow", stored);
        damaged.WriteString("mainwindow", key, value);
        EXPECT_FALSE(ReadWindowGeometry(damaged, "mainwindow")) << key << "=" << value;
    }
    // a stored -1 is a place like any other (left of the primary screen)
    TIniFile minusOne(folder.File("minus-one.ini"));
    WriteWindowGeometry(minusOne, "mainwindow", {{-1, -1, 800, 600}, false});
    EXPECT_EQ(ReadWindowGeometry(minusOne, "mainwindow"), (TWindowGeometry{{-1, -1, 800, 600}, false}));
}

// The minimum here is 754 by 517. A place on a listed screen stays where it is, grown to the
// minimum or shrunk to its screen. One hanging off the right edge is pulled in to 1920 - 900 =
// 1020. One off every screen, or with its top above the screen, is centred on the primary at (1920
// - 900) / 2 = 510 and (1050 - 600) / 2 = 225. The minimum wins over a smaller screen, and with no
// screens the place comes back unchanged.
TEST(WindowGeometry, AStoredPlaceIsBroughtOntoTheScreens) {
    const TArea primary{0, 0, 1920, 1050};
    const TArea left{-1280, 0, 1280, 1000};
    struct TCase {
        const char* Name;
        TArea Wanted;
        std::vector<TArea> Screens;
        TArea Expected;
    };
    const TCase cases[] = {
        {"on the primary screen, kept", {100, 80, 900, 600}, {primary, left}, {100, 80, 900, 600}},
        {"on the second screen, kept", {-1200, 50, 900, 600}, {primary, left}, {-1200, 50, 900, 600}},
        {"the second screen gone: the middle of the primary",
         {-1200, 50, 900, 600},
         {primary},
         {510, 225, 900, 600}},
        {"far below every screen", {100, 5000, 900, 600}, {primary}, {510, 225, 900, 600}},
        {"title bar above the screen", {100, -200, 900, 600}, {primary}, {510, 225, 900, 600}},
        {"hanging off the right edge: pulled in", {1500, 100, 900, 600}, {primary}, {1020, 100, 900, 600}},
        {"smaller than the minimum: grown", {100, 100, 300, 200}, {primary}, {100, 100, 754, 517}},
        {"larger than its screen: shrunk to it", {0, 0, 3000, 2000}, {primary}, {0, 0, 1920, 1050}},
        {"a screen smaller than the minimum keeps the minimum",
         {0, 0, 800, 600},
         {{0, 0, 640, 480}},
         {0, 0, 754, 517}},
        {"no screens known: as stored", {-5000, -5000, 800, 600}, {}, {-5000, -5000, 800, 600}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(PlaceOnScreens(c.Wanted, 754, 517, c.Screens), c.Expected) << c.Name;
}

} // namespace
