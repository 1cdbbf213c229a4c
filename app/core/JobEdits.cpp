/*
 * Turns the text forms of a job's edits into numbers. ParseTimeMs reads one time. ParseTrimRange
 * splits a range at its first dash and reads both ends with ParseTimeMs. ParseCropMargins writes
 * four comma-separated margins into a job record, and only once all four are valid.
 */
#include "JobEdits.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

int64_t ParseTimeMs(const std::string& text) {
    double seconds = 0;
    std::stringstream parts(text);
    std::string part;
    int count = 0;
    // Each part shifts the earlier total by 60, so "1:30" gives 90 seconds and "1:02:03.5" gives
    // 3723.5. A part with a fraction or above 59 is taken as it is.
    while (std::getline(parts, part, ':')) {
        char* end = nullptr;
        const double value = std::strtod(part.c_str(), &end);
        // strtod must use the whole part; "1e3" and "0x10" are numbers to it. The finiteness check
        // refuses "inf" and "nan".
        if (part.empty() || *end != 0 || !std::isfinite(value) || value < 0) return -1;
        seconds = seconds * 60 + value;
        ++count;
    }
    // beyond what 64-bit milliseconds hold
    if (count == 0 || count > 3 || seconds * 1000 >= 9.2e18) return -1;
    // Rounds to the nearest millisecond: "12.5" gives 12500.
    return std::llround(seconds * 1000);
}

bool ParseTrimRange(const std::string& text, int& startMs, int& lengthMs, std::string& error) {
    // The first dash splits, and no time can be negative, so the dash is never part of a number.
    // "1:30-2:00" gives start 90000 and length 30000.
    const size_t dash = text.find('-');
    if (dash == std::string::npos) {
        error = "START-END in seconds or HH:MM:SS";
        return false;
    }
    const int64_t start = ParseTimeMs(text.substr(0, dash));
    const int64_t end = ParseTimeMs(text.substr(dash + 1));
    // END must fit an int because both start and length are stored as int milliseconds.
    if (start < 0 || end <= start || end > std::numeric_limits<int>::max()) {
        error = "START-END in seconds or HH:MM:SS, END after START";
        return false;
    }
    startMs = static_cast<int>(start);
    lengthMs = static_cast<int>(end - start);
    return true;
}

bool ParseCropMargins(const std::string& text, TlvFilesRecord& job) {
    std::array<int, 4> margins{};
    std::stringstream parts(text);
    std::string part;
    for (int& margin : margins) {
        if (!std::getline(parts, part, ',')) return false;
        char* end = nullptr;
        // errno is cleared first because strtol only sets it on overflow, and a stale value would
        // refuse a valid number.
        errno = 0;
        const long value = std::strtol(part.c_str(), &end, 10);
        if (part.empty() || *end != 0 || value < 0 || errno == ERANGE || value > MaxCropMargin) return false;
        margin = static_cast<int>(value);
    }
    // A fifth part makes the whole text invalid. Nothing has been written to the job yet at this
    // point.
    if (std::getline(parts, part, ',')) return false;
    job.CropTop = margins[0];
    job.CropBottom = margins[1];
    job.CropLeft = margins[2];
    job.CropRight = margins[3];
    return true;
}
