/*
 * Keeps a window's normal area and maximised flag in a settings section, and fits a remembered
 * area back onto the current screens. Reading and writing share the Keys order, so values[i] is
 * the same key in both. Placing looks for the first screen where the top edge can be grabbed, then
 * shrinks and clamps the window onto it, or centres it on the first screen when none qualifies.
 */
#include "WindowGeometry.h"

#include <algorithm>

namespace {

const char* const Keys[] = {"Left", "Top", "Width", "Height"};

// How much of the window's top edge must show on a screen for the user to grab it.
constexpr int GrabWidth = 64;
constexpr int GrabHeight = 24;

// Length of the overlap of two spans, or zero when they do not meet: spans 0+100 and 80+50 give
// min(100,130)-max(0,80)=20.
int Overlap(int start1, int length1, int start2, int length2) {
    return std::max(0, std::min(start1 + length1, start2 + length2) - std::max(start1, start2));
}

// A window narrower than GrabWidth must show its whole width. A window whose Top is 10 pixels
// above the screen's top shows only 14 of the 24 rows and fails.
bool TopEdgeShows(const TArea& window, const TArea& screen) {
    return Overlap(window.Left, window.Width, screen.Left, screen.Width) >=
               std::min(GrabWidth, window.Width) &&
           Overlap(window.Top, GrabHeight, screen.Top, screen.Height) >= GrabHeight;
}

} // namespace

std::optional<TWindowGeometry> ReadWindowGeometry(const TIniFile& settings, const std::string& section) {
    int values[4];
    for (int i = 0; i < 4; ++i) {
        // a value that is missing or not a number reads as the fallback either way
        values[i] = settings.ReadInteger(section, Keys[i], -1);
        // A second read with a different fallback tells a stored -1 from an absent value. A real
        // -1 reads as -1 both times, so only an absent or unreadable value returns none.
        if (values[i] == -1 && settings.ReadInteger(section, Keys[i], -2) == -2) return std::nullopt;
    }
    TWindowGeometry geometry;
    geometry.Normal = {values[0], values[1], values[2], values[3]};
    // A zero or negative size counts as no stored geometry.
    if (geometry.Normal.Width <= 0 || geometry.Normal.Height <= 0) return std::nullopt;
    geometry.Maximized = settings.ReadBool(section, "Maximized", false);
    return geometry;
}

void WriteWindowGeometry(TIniFile& settings, const std::string& section, const TWindowGeometry& geometry) {
    const int values[] = {geometry.Normal.Left, geometry.Normal.Top, geometry.Normal.Width,
                          geometry.Normal.Height};
    for (int i = 0; i < 4; ++i)
        settings.WriteInteger(section, Keys[i], values[i]);
    settings.WriteBool(section, "Maximized", geometry.Maximized);
}

TArea PlaceOnScreens(TArea wanted, int minimumWidth, int minimumHeight, const std::vector<TArea>& screens) {
    wanted.Width = std::max(wanted.Width, minimumWidth);
    wanted.Height = std::max(wanted.Height, minimumHeight);
    if (screens.empty()) return wanted;
    const auto home = std::find_if(screens.begin(), screens.end(),
                                   [&](const TArea& screen) { return TopEdgeShows(wanted, screen); });
    const TArea& screen = home != screens.end() ? *home : screens.front();
    // never larger than the screen, unless the window cannot be that small
    wanted.Width = std::max(std::min(wanted.Width, screen.Width), minimumWidth);
    wanted.Height = std::max(std::min(wanted.Height, screen.Height), minimumHeight);
    // The max() keeps the clamp's upper bound from falling below the screen's start when the
    // minimum size leaves the window larger than the screen; std::clamp needs low <= high.
    if (home == screens.end()) {
        // A window made wider than its screen by the minimum gets a negative offset, so the
        // overflow splits evenly: a screen 800 wide and a window 1000 wide give Left = screen.Left
        // - 100.
        wanted.Left = screen.Left + (screen.Width - wanted.Width) / 2;
        wanted.Top = screen.Top + (screen.Height - wanted.Height) / 2;
    } else {
        // wholly on its screen where it fits
        wanted.Left = std::clamp(wanted.Left, screen.Left,
                                 std::max(screen.Left, screen.Left + screen.Width - wanted.Width));
        wanted.Top = std::clamp(wanted.Top, screen.Top,
                                std::max(screen.Top, screen.Top + screen.Height - wanted.Height));
    }
    return wanted;
}
