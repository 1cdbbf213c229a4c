// The times and position bar of the windows that play (the preview pane, the trim editor): the
// elapsed and total time texts, the selection that shows how far playback got, and the position a
// bar value asks for.
#pragma once

#include <cstdint>
#include <string>

// Hours, two-digit minutes and two-digit seconds, the hours not padded ("0:01:05", "12:00:00");
// a negative count reads as 0.
std::string PreviewTimeText(int64_t seconds);

// Microseconds as whole seconds, rounded to the nearest (halves away from zero).
int64_t RoundedSeconds(int64_t microseconds);

// A position or duration in microseconds as the time labels of the windows that play show it:
// the nearest whole second as PreviewTimeText writes it.
std::string PreviewTimeLabel(int64_t microseconds);

// What those labels read while nothing plays (a stop, the end of a file).
inline constexpr const char* StoppedTimeText = "00:00:00";

// The selection end of a bar of `maximum` for a position: maximum × pts div duration, at most
// `maximum`; 0 while the position or the duration is not positive.
int SelectionEnd(int maximum, int64_t pts, int64_t duration);

// The position a bar value asks for: duration × value div maximum; 0 (no seek) for a bar without
// a range or a value of 0.
int64_t BarSeekTarget(int64_t duration, int value, int maximum);
