/*
 * Holds the trim editor's arithmetic. Field texts are read into hours, minutes and seconds, and
 * written back from milliseconds. CheckStart and CheckEnd sort a field that is left into a check,
 * whose warning the message functions give. TrimResult turns a start and end into the job record's
 * fields.
 */
#include "TrimEditing.h"

#include <cstdio>

namespace {

int DigitValue(char c) {
    return c >= '0' && c <= '9' ? c - '0' : 0;
}

int PairValue(const std::string& text, size_t at) {
    return DigitValue(text[at]) * 10 + DigitValue(text[at + 1]);
}

} // namespace

TFieldTime ReadTimeField(const std::string& digits) {
    std::string text = digits.substr(0, 6);
    // Left-padding with blanks makes "130" read as "   130", that is 1 minute 30 seconds, since
    // blanks count as 0.
    text.insert(0, 6 - text.size(), ' ');
    return {PairValue(text, 0), PairValue(text, 2), PairValue(text, 4)};
}

std::string TimeFieldText(int64_t ms) {
    const int64_t s = ms < 0 ? 0 : ms / 1000;
    char text[32];
    // %2.2lld pads to two digits, but 100 hours or more take three, giving seven characters.
    std::snprintf(text, sizeof text, "%2.2lld%2.2lld%2.2lld", static_cast<long long>(s / 3600),
                  static_cast<long long>((s / 60) % 60), static_cast<long long>(s % 60));
    return text;
}

TTrimCheck CheckStart(const TFieldTime& startField, int64_t startMs, int64_t endMs, int64_t durationMs) {
    if (startMs <= durationMs && startField.Minutes < 60 && startField.Seconds < 60 &&
        startMs / 1000 < endMs / 1000)
        return TTrimCheck::Accepted;
    // Only a start in the same whole second as the end gets past here. It is Equal unless either
    // time is 0, in which case it is Quiet and gives no warning.
    if (startMs / 1000 != endMs / 1000) return TTrimCheck::Incorrect;
    return endMs != 0 && startMs != 0 ? TTrimCheck::Equal : TTrimCheck::Quiet;
}

TTrimCheck CheckEnd(const TFieldTime& endField, int64_t startMs, int64_t endMs, int64_t durationMs) {
    if (endMs <= durationMs && endField.Minutes < 60 && endField.Seconds < 60 &&
        endMs / 1000 > startMs / 1000)
        return TTrimCheck::Accepted;
    if (startMs / 1000 < endMs / 1000) return TTrimCheck::Incorrect;
    return endMs != 0 && startMs != 0 ? TTrimCheck::Equal : TTrimCheck::Quiet;
}

std::string StartCheckMessage(TTrimCheck check) {
    if (check == TTrimCheck::Incorrect) return "Incorrect start time!";
    if (check == TTrimCheck::Equal) return "The start time cannot equal to the end time!";
    return {};
}

std::string EndCheckMessage(TTrimCheck check) {
    if (check == TTrimCheck::Incorrect) return "Incorrect end time!";
    if (check == TTrimCheck::Equal) return "The end time cannot equal to the start time!!";
    return {};
}

TTrimResult TrimResult(int64_t startMs, int64_t endMs, int64_t durationMs) {
    int64_t length = endMs - startMs;
    if (startMs < 0 || endMs <= 0 || startMs >= endMs || endMs > durationMs) length = 0;
    if (length <= 0) return {};
    TTrimResult result;
    result.TrimStart = startMs > 0 ? startMs : 0;
    // For a 60,000 ms file, start 500 and end 60,000 keep 59,500 ms and leave 500 ms out. The
    // length is therefore stored as 0, while TrimStart stays 500.
    result.TrimLength = length < 1000 || durationMs - length < 1000 || length == durationMs ? 0 : length;
    result.Column = std::to_string(length / 1000);
    return result;
}

std::wstring EditorSourceName(const std::wstring& file) {
    if (file.size() <= 50) return file;
    const size_t dot = file.rfind(L'.');
    const std::wstring extension = dot == std::wstring::npos ? std::wstring() : file.substr(dot);
    // A 60-character name ending ".mp4" shows as its first 44 characters, "..", ".mp4" and two
    // blanks, 52 characters in all.
    return file.substr(0, 44) + L".." + extension + L"  ";
}
