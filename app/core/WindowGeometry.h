// Where a resizable window opens: the size, position and maximised state it had when it closed,
// kept in the settings file, and brought back onto a screen when the screens have changed since.
#pragma once

#include "IniFile.h"

#include <optional>
#include <string>
#include <vector>

struct TArea {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const TArea&) const = default;
};

struct TWindowGeometry {
    TArea Normal; // the frame-less client area when not maximised
    bool Maximized = false;
    bool operator==(const TWindowGeometry&) const = default;
};

// The geometry stored under `section`; none when a value is missing or not a number.
std::optional<TWindowGeometry> ReadWindowGeometry(const TIniFile& settings, const std::string& section);
void WriteWindowGeometry(TIniFile& settings, const std::string& section, const TWindowGeometry& geometry);

// The area to open at: `wanted` no smaller than `minimum` and no larger than the screen it lands
// on; a window whose top edge (where its title bar is) shows on no screen's free area goes to the
// middle of the primary screen (the first one).
TArea PlaceOnScreens(TArea wanted, int minimumWidth, int minimumHeight, const std::vector<TArea>& screens);
