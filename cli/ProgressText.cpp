/*
 * Turns the progress values into the pieces of a progress line. ProgressLine joins those pieces
 * and leaves out the percentage and the ETA when they cannot be told yet.
 */
#include "ProgressText.h"

#include "Common/MediaTexts.h"

#include <cmath>

std::string PercentText(const TProgressValues& v) {
    if (v.TotalMs <= 0) return {};
    const double percent =
        std::min(100.0, 100.0 * static_cast<double>(v.DoneMs) / static_cast<double>(v.TotalMs));
    return Format("%.1f %%", percent);
}

double RemainingSeconds(const TProgressValues& v) {
    if (v.TotalMs <= 0 || v.DoneMs <= 0 || v.ElapsedSeconds <= 0) return -1;
    const double left = static_cast<double>(std::max<int64_t>(v.TotalMs - v.DoneMs, 0));
    // Assumes the speed so far stays the same. For example, 20000 of 40000 ms done in 10 s leaves
    // 10 × 20000 / 20000 = 10 s.
    return v.ElapsedSeconds * left / static_cast<double>(v.DoneMs);
}

std::string ClockText(double seconds) {
    // Negative input becomes 0, and the rest is rounded to whole seconds: 3725.4 gives 01:02:05.
    const auto total = static_cast<int64_t>(std::llround(std::max(seconds, 0.0)));
    return Format("%02d:%02d:%02d", static_cast<int>(total / 3600), static_cast<int>(total / 60 % 60),
                  static_cast<int>(total % 60));
}

std::string ProgressLine(const TProgressValues& v) {
    std::string line;
    if (v.Frame >= 0) line += Format("frame=%5d fps=%3d ", v.Frame, v.Fps);
    line += "time=" + TimeToText(v.DoneMs * 1000) + " ";
    line += "size=" + FormatFileSize(v.Size) + " ";
    line += Format("bitrate=%6.1fkbits/s", v.BitRate);
    const std::string percent = PercentText(v);
    if (!percent.empty()) line += " " + percent;
    const double left = RemainingSeconds(v);
    if (left >= 0) line += " ETA " + ClockText(left);
    return line;
}
