/*
 * Turns option value texts into typed values. Integers and floats must fill the whole text or
 * ConversionError is thrown; the map readers built on strtol clamp instead, skip one separator
 * after each number, and read missing numbers as 0. The map readers move one char pointer through
 * ReadInt and SkipSeparator, so the order of the calls decides which field gets which number. The
 * remaining helpers convert aspect ratios, pad colours, quantiser matrices, four-character codes
 * and codec aliases.
 */
#include "OptionValues.h"

#include "Engine.h"
#include "Libraries/FFmpegFunctions.h"
#include "Common/MediaTexts.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>

namespace OptionValues {

namespace {

// from_chars takes a leading minus but no plus, so one plus is stripped first. A plus then a
// minus, as in "+-5", is refused rather than read as -5. Empty text, a lone "+", out-of-range
// values, leading blanks (" 12") and trailing characters ("12a") all throw.
template <typename T> T ParseInteger(const std::string& text) {
    std::string_view digits = text;
    const bool plus = !digits.empty() && digits.front() == '+';
    if (plus) digits.remove_prefix(1);
    T value{};
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    const bool twoSigns = plus && !digits.empty() && digits.front() == '-';
    if (twoSigns || digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        throw ConversionError("\"" + text + "\" is not a valid integer");
    return value;
}

// Lenient reader for ParseAspectRatio: any text ParseInt refuses, including empty or blank-padded
// text, counts as 0.
int IntOrZero(const std::string& text) {
    try {
        return ParseInt(text);
    } catch (const ConversionError&) {
        return 0;
    }
}

float FloatOrZero(const std::string& text) {
    try {
        return ParseFloat(text);
    } catch (const ConversionError&) {
        return 0;
    }
}

// strtol that clamps to the int range, advancing Text past the number.
int ReadInt(const char*& text, int base) {
    char* end = nullptr;
    // On overflow strtol returns LONG_MIN or LONG_MAX, and the clamp then brings them to the int
    // range. With no digits, strtol leaves end at text, so the pointer stays put and 0 is
    // returned.
    const long value = std::strtol(text, &end, base);
    text = end;
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

// After each number one separator character is skipped, whatever it is.
void SkipSeparator(const char*& text) {
    // At the terminating null the pointer stays, so later reads return 0 and never pass the end.
    if (*text) ++text;
}

// c * 1024 + 0.5 rounded to the nearest integer, ties to even, in single precision.
int FixedPoint(float c) {
    // For 0.5: 512 + 0.5 = 512.5, which ties to even and gives 512. For 0.299: 306.176 + 0.5 =
    // 306.676, which gives 307.
    return static_cast<int>(std::nearbyint(c * 1024.0f + 0.5f));
}

} // namespace

int ParseInt(const std::string& text) {
    return ParseInteger<int>(text);
}

int64_t ParseInt64(const std::string& text) {
    return ParseInteger<int64_t>(text);
}

float ParseFloat(const std::string& text) {
    // strtof skips leading white space itself, so the blank is checked separately to keep the
    // whole-text rule. errno is cleared first because strtof only ever sets it. "1.5x", " 1.5" and
    // "1e50" (out of float range) all throw.
    const bool blankStart = !text.empty() && std::isspace(static_cast<unsigned char>(text.front()));
    char* end = nullptr;
    errno = 0;
    const float value = std::strtof(text.c_str(), &end);
    if (text.empty() || blankStart || errno == ERANGE || end != text.c_str() + text.size())
        throw ConversionError("\"" + text + "\" is not a valid number");
    return value;
}

std::optional<int64_t> ParseTime(const std::string& text, bool isDuration) {
    int64_t value = 0;
    // A nonzero flag makes av_parse_time read a duration, zero a date; a negative result means the
    // text was not of that kind.
    if (ff::av_parse_time(&value, text.c_str(), isDuration ? 1 : 0) < 0) return std::nullopt;
    return value;
}

TStreamMap ParseStreamMap(const std::string& text) {
    const char* p = text.c_str();
    TStreamMap map;
    // For "0:1" the first read stops at ':' after 0, skips it, reads 1 and reaches the end, so the
    // sync pair copies 0 and 1. Any single character separates, so "0.1" reads like "0:1".
    map.FileIndex = ReadInt(p, 0);
    SkipSeparator(p);
    map.StreamIndex = ReadInt(p, 0);
    // Only text left after the stream index selects the explicit sync form; otherwise the stream
    // syncs to itself.
    if (*p) {
        SkipSeparator(p);
        map.SyncFileIndex = ReadInt(p, 0);
        SkipSeparator(p);
        map.SyncStreamIndex = ReadInt(p, 0);
    } else {
        map.SyncFileIndex = map.FileIndex;
        map.SyncStreamIndex = map.StreamIndex;
    }
    return map;
}

TMetaDataMap ParseMetaDataMap(const std::string& text) {
    const char* p = text.c_str();
    TMetaDataMap map;
    // Output file first, then input file; a missing number reads as 0.
    map.OutFile = ReadInt(p, 0);
    SkipSeparator(p);
    map.InFile = ReadInt(p, 0);
    return map;
}

float ParseAspectRatio(const std::string& text) {
    // "16:9" gives about 1.778. A zero or negative height, as in "4:0", gives 0 instead of
    // dividing. Text without a colon is read whole as a float, so "1.333" works and "abc" gives 0.
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return FloatOrZero(text);
    const int width = IntOrZero(text.substr(0, colon));
    const int height = IntOrZero(text.substr(colon + 1));
    return height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 0.0f;
}

std::array<uint8_t, 3> PadColorFromRGB(int rgb) {
    // Coefficients are scaled by 1024 and computed once, on the first call.
    static const int YR = FixedPoint(0.299f), YG = FixedPoint(0.587f), YB = FixedPoint(0.114f);
    static const int UR = FixedPoint(0.16874f), UG = FixedPoint(0.33126f), UB = FixedPoint(0.5f);
    static const int VR = FixedPoint(0.5f), VG = FixedPoint(0.41869f), VB = FixedPoint(0.08131f);
    const int r = rgb & 0xFF;
    const int g = (rgb >> 8) & 0xFF;
    const int b = (rgb >> 16) & 0xFF;
    // The sums are shifted back by 10 bits. For white (0xFFFFFF) the luma weights 307 + 602 + 117
    // = 1026 give (1026*255 + 512) >> 10 = 255.
    const int y = (YR * r + YG * g + YB * b + 512) >> 10;
    const int u = ((-UR * r - UG * g + UB * b + 511) >> 10) + 128;
    const int v = ((VR * r - VG * g - VB * b + 511) >> 10) + 128;
    return {static_cast<uint8_t>(y), static_cast<uint8_t>(u), static_cast<uint8_t>(v)};
}

int ParseQuantMatrix(const std::string& text, TQuantMatrix& matrix) {
    const char* p = text.c_str();
    // Each coefficient is read by strtol at the current position, then the pointer jumps past the
    // next comma. A value that is not a number stores 0, and values are cut to 16 bits. For "8,16"
    // the loop stores 8 and 16, finds no further comma and returns 1, leaving entries 2 to 63
    // unchanged.
    for (int i = 0; i < 64; ++i) {
        matrix[static_cast<size_t>(i)] = static_cast<uint16_t>(std::strtol(p, nullptr, 10));
        // The 64th value needs no comma after it, so the loop stops before searching; any text
        // after it is ignored.
        if (i == 63) break;
        p = std::strchr(p, ',');
        if (!p) return i;
        ++p;
    }
    return -1;
}

uint32_t FourCC(const std::string& tag) {
    // Byte i goes to bits 8*i, so "mp4v" gives 0x7634706D, with 'm' in the lowest byte.
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(tag[i])) << (8 * i);
    return value;
}

std::string DefaultVStatsFileName() {
    // A slash is added only when the folder lacks one; an empty folder gives a bare name. At
    // 09:05:07 local time the name ends in vstats_090507.log.
    std::string folder = ProgramFolder();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char clock[16];
    std::strftime(clock, sizeof clock, "%H%M%S", &local);
    return folder + "vstats_" + clock + ".log";
}

const char* CodecAlias(const std::string& name) {
    static const struct {
        const char* Stored;
        const char* Present;
    } aliases[] = {
        {"libfaac", "aac"},
        {"libflac", "flac"},
        // The native encoder is experimental and refuses to open without an explicit request.
        {"vorbis", "libvorbis"},
    };
    // Exact, case-sensitive match; names not in the table give null.
    for (const auto& alias : aliases)
        if (name == alias.Stored) return alias.Present;
    return nullptr;
}

std::string Trim(const std::string& text) {
    // Every byte up to and including space counts as blank, so tabs, newlines and control bytes go
    // too. Bytes above 0x7F stay because the comparison is unsigned. All-blank text gives an empty
    // string.
    size_t first = 0;
    size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ')
        --last;
    return text.substr(first, last - first);
}

} // namespace OptionValues
