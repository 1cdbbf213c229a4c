// The texts the watermark editor and the file information window show: shortened source names,
// the duration, the audio format cut from the probe's information text, and the frame numbers.
#pragma once

#include <cstdint>
#include <string>

// A name shorter than `wholeBelow` characters as it is; a longer one as its first `keep`
// characters, "..", its extension (with the dot) and two blanks.
std::wstring ShortenedSourceName(const std::wstring& name, size_t wholeBelow, size_t keep);
// The watermark editor's source label: 55 characters whole, longer names cut to 50.
std::wstring WaterMarkSourceName(const std::wstring& name);
// The file information window's name label: 45 characters whole, longer names cut to 40.
std::wstring FileInfoSourceName(const std::wstring& name);

// Whole seconds and three-digit milliseconds with " Second" ("95.200 Second" for 95,200,000 µs);
// empty for an unknown (negative) duration.
std::string DurationText(int64_t microseconds);

// The audio format of a probe information text: in the first stream line with "Audio: ", the codec
// name that follows it, up to the next comma, bracket or the line's end; empty when no stream is
// audio.
std::string AudioFormatOf(const std::string& infoText);

// The container field: the short name with the descriptive one beside it, "mov,mp4,m4a,3gp,3g2,mj2
// (QuickTime / MOV)"; the short name alone when there is no other.
std::string ContainerText(const std::string& shortName, const std::string& longName);

// A count or rate of a stream record as the window shows it: the decimal number, or nothing when
// the record does not know it (0 or negative).
std::string RecordNumberText(int64_t value);

// The frame rate rounded to a whole number; -1 when the rate is unknown.
int RoundedFrameRate(int num, int den);
// The number of frames in `microseconds` at num/den frames per second, rounded; -1 when the
// duration or the rate is unknown.
int64_t TotalFrames(int64_t microseconds, int num, int den);
