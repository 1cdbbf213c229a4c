// The seven themes of the program: their captions in menu order, the job list's odd-row colours,
// and the palette and style sheet that make up each one's look on the Fusion style.
#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

namespace Themes {

inline constexpr int ThemeCount = 7;

// "Default", "Gray", "Orange", "Purple", "Red", "Green", "Light blue"; "" outside 0..6.
const char* ThemeCaption(int index);

// The background of the job list's odd rows; theme 0's outside 0..6.
QColor OddRowColor(int index);

// The theme's main colour (filled buttons, slider, progress, menu selection); theme 0's outside 0..6.
QColor AccentColor(int index);

// Every role of every colour group is set, so that the palette replaces another theme's completely.
// Theme 0's outside 0..6.
QPalette Palette(int index);

// Rules for the window's controls. Text boxes, spin boxes and combo boxes are left to the style and
// the palette, and lists and trees get only a frame: a style sheet rule on a line edit paints over
// its palette Base, and the windows keep their own fixed colours there (read-only boxes, the job
// and format lists).
// Two dynamic properties select variants, and are read when the theme is applied:
//   QPushButton[primary="true"]  the large filled button of a window (accent, white bold text)
//   QToolButton[toolRow="true"]  a flat button of the main tool row, icon above its caption
// Theme 0's outside 0..6.
QString StyleSheet(int index);

} // namespace Themes
