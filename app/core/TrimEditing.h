// The trim editor's arithmetic: the HH:MM:SS fields, the checks made on leaving them, the part a
// trim keeps and the record fields and column text it becomes.
#pragma once

#include <cstdint>
#include <string>

// A time field's six characters (colons left out) read as hours, minutes and seconds; every
// character that is not a digit counts as 0.
struct TFieldTime {
    int Hours = 0;
    int Minutes = 0;
    int Seconds = 0;
    int64_t Ms() const { return Hours * 3600000LL + Minutes * 60000LL + Seconds * 1000LL; }
};
// Shorter texts are right-aligned to six characters first.
TFieldTime ReadTimeField(const std::string& digits);

// The six digits a field shows for a time in milliseconds (whole seconds, "010205" for 3725 s).
std::string TimeFieldText(int64_t ms);

// What leaving a field found; the texts of the warnings are fixed.
enum class TTrimCheck { Accepted, Incorrect, Equal, Quiet };
// Leaving the start field with `start` read from it; `startField` carries the minutes and seconds.
TTrimCheck CheckStart(const TFieldTime& startField, int64_t startMs, int64_t endMs, int64_t durationMs);
// Leaving the end field with `end` read from it.
TTrimCheck CheckEnd(const TFieldTime& endField, int64_t startMs, int64_t endMs, int64_t durationMs);
// The warnings: empty for Accepted and Quiet.
std::string StartCheckMessage(TTrimCheck check);
std::string EndCheckMessage(TTrimCheck check);

// Ok: the record's fields for a start and end. A length that is not positive, or a part that is
// not inside the file, stores 0/0; a length under a second, or one that leaves less than a second
// of the file out, or the whole file, stores the length 0 (to the end). `Column` is the
// "Trimmed Length" text, empty when nothing is trimmed (the column shows the whole duration).
struct TTrimResult {
    int64_t TrimStart = 0;
    int64_t TrimLength = 0;
    std::string Column;
};
TTrimResult TrimResult(int64_t startMs, int64_t endMs, int64_t durationMs);

// The source file's name as the editors' "Source Name" label shows it: up to 50 characters as it
// is, a longer one as its first 44 characters, "..", its extension and two blanks.
std::wstring EditorSourceName(const std::wstring& file);
