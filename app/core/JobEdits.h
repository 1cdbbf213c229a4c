// The edits a job carries as text (a trimmed part, crop margins): what the trim and crop dialogs
// and the command line's --trim and --crop accept.
#pragma once

#include "OutputOptionsBuilder.h"

#include <cstdint>
#include <string>

// Seconds ("12.5") or [HH:]MM:SS(.fff) to milliseconds; -1 when the text is neither or the time
// is negative or not finite.
int64_t ParseTimeMs(const std::string& text);

// "START-END", each a time ParseTimeMs takes, END after START and within the job record's
// millisecond range. False with what the text should look like in error.
bool ParseTrimRange(const std::string& text, int& startMs, int& lengthMs, std::string& error);

// The largest crop margin a job keeps: beyond the side of any picture the encoders take, and
// small enough that sums of margins and sizes cannot overflow.
inline constexpr int MaxCropMargin = 65536;

// "TOP,BOTTOM,LEFT,RIGHT" in pixels, none negative nor above MaxCropMargin, into the job's crop
// fields; false (the job untouched) when the text is not four such numbers.
bool ParseCropMargins(const std::string& text, TlvFilesRecord& job);
