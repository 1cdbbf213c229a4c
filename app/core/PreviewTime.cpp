/*
 * Turns microsecond positions into h:mm:ss labels, and maps between a playback position and a bar
 * value by integer proportion.
 */
#include "PreviewTime.h"

#include <algorithm>
#include <cstdio>

std::string PreviewTimeText(int64_t seconds) {
    seconds = std::max<int64_t>(seconds, 0);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}

int64_t RoundedSeconds(int64_t microseconds) {
    // Rounding the magnitude keeps the two signs symmetric: 1,500,000 gives 2, -1,500,000 gives -2
    // and 499,999 gives 0.
    return microseconds >= 0 ? (microseconds + 500000) / 1000000 : -((-microseconds + 500000) / 1000000);
}

std::string PreviewTimeLabel(int64_t microseconds) {
    return PreviewTimeText(RoundedSeconds(microseconds));
}

int SelectionEnd(int maximum, int64_t pts, int64_t duration) {
    if (maximum <= 0 || pts <= 0 || duration <= 0) return 0;
    if (pts >= duration) return maximum;
    // The product is formed in 64 bits before dividing: maximum 1000 with pts 30 s of a 120 s
    // duration gives 250.
    return static_cast<int>(maximum * pts / duration);
}

int64_t BarSeekTarget(int64_t duration, int value, int maximum) {
    if (maximum <= 0 || value <= 0 || duration <= 0) return 0;
    return duration * std::min(value, maximum) / maximum;
}
