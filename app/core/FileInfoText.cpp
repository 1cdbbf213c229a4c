/*
 * Formats the values that the file information and watermark windows show, each function standing
 * alone: names cut to a label width, durations and frame counts from microseconds and a rational
 * rate, and the audio codec picked out of a probe's text. Unknown inputs, negative or zero, come
 * back as an empty string or -1 rather than as a number.
 */
#include "FileInfoText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

std::wstring ShortenedSourceName(const std::wstring& name, size_t wholeBelow, size_t keep) {
    if (name.size() < wholeBelow) return name;
    const size_t dot = name.rfind(L'.');
    const size_t slash = name.rfind(L'/');
    // Only a dot after the last '/' starts an extension, so "/a.b/clip" has none; e.g. a
    // 60-character ".../clip.mp4" with keep 50 becomes its first 50 characters, "..", ".mp4" and
    // two blanks.
    const bool hasExtension = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
    return name.substr(0, keep) + L".." + (hasExtension ? name.substr(dot) : std::wstring()) + L"  ";
}

std::wstring WaterMarkSourceName(const std::wstring& name) {
    return ShortenedSourceName(name, 56, 50);
}

std::wstring FileInfoSourceName(const std::wstring& name) {
    return ShortenedSourceName(name, 46, 40);
}

std::string DurationText(int64_t microseconds) {
    if (microseconds < 0) return {};
    char text[48];
    // Both parts truncate: 1,234,567 µs gives "1.234 Second", and %.3d pads 5,000 µs to "0.005".
    std::snprintf(text, sizeof text, "%lld.%.3d Second", static_cast<long long>(microseconds / 1000000),
                  static_cast<int>(microseconds % 1000000 / 1000));
    return text;
}

std::string AudioFormatOf(const std::string& infoText) {
    // Only the stream lines count: the file name and the tags may hold the same words.
    static const std::string Stream = "Stream #";
    static const std::string Marker = "Audio: ";
    size_t line = 0;
    while (line < infoText.size()) {
        size_t lineEnd = infoText.find_first_of("\r\n", line);
        if (lineEnd == std::string::npos) lineEnd = infoText.size();
        // A line must begin with "Stream #"; a CR LF pair leaves an empty line between the two
        // characters, which is skipped.
        if (infoText.compare(line, Stream.size(), Stream) == 0) {
            const size_t start = infoText.find(Marker, line);
            if (start < lineEnd) {
                const size_t from = start + Marker.size();
                const size_t comma = std::min(infoText.find(',', from), lineEnd);
                // The codec name only: the libraries add the decoder, profile and tag in brackets.
                const size_t bracket = infoText.find(" (", from);
                // e.g. "Stream #0:1: Audio: aac (LC), 44100 Hz" gives "aac", cut at the bracket
                // that comes before the comma.
                return infoText.substr(from, std::min(comma, bracket) - from);
            }
        }
        line = lineEnd + 1;
    }
    return {};
}

std::string RecordNumberText(int64_t value) {
    return value > 0 ? std::to_string(value) : std::string();
}

int RoundedFrameRate(int num, int den) {
    if (num <= 0 || den <= 0) return -1;
    return static_cast<int>(std::lround(static_cast<double>(num) / den));
}

int64_t TotalFrames(int64_t microseconds, int num, int den) {
    if (microseconds < 0 || num <= 0 || den <= 0) return -1;
    // e.g. 10,000,000 µs at 30000/1001 is 299.7 frames, rounded to 300.
    return std::llround(static_cast<double>(microseconds) * num / den / 1e6);
}

std::string ContainerText(const std::string& shortName, const std::string& longName) {
    if (longName.empty() || longName == shortName) return shortName;
    return shortName + " (" + longName + ")";
}
