// What the output profile editor checks and reads besides the profile mapping itself: the keys its
// editable boxes take, the values they may be left with, and the selections stored for a format.
#pragma once

#include "FormatProfile.h"
#include "IniFile.h"

#include <optional>
#include <string>

// The frame size box: anything while it is empty, then digits, backspace and one "x".
bool FrameSizeKeyAccepted(const std::string& text, char key);
// The bit-rate and sample-rate boxes: digits and backspace.
bool NumberKeyAccepted(char key);

struct TFrameSizeCheck {
    enum TKind { Valid, NotValid, NotEven } Kind = Valid;
    std::string Corrected; // NotEven: each value rounded down to an even number, 0 becoming 2
};
// The frame size box's text when it is left: "as source", or width "x" height (split at the last
// "x") as two positive even integers.
TFrameSizeCheck CheckFrameSize(const std::string& text);
// The bit-rate and sample-rate boxes' text when they are left: a whole number or "as source".
bool NumberBoxValid(const std::string& text);

// The selections stored for a format: the positions of the lists (0 when none is stored; the
// catalogue's default for the quality and compression lists, which older profiles lack);
// with `typedText`, a negative position of an editable box brings back the text typed for it. A
// format without a stored profile shows the catalogue's defaults (its choices), the profile that a
// conversion of it uses.
TProfileSelection StoredSelection(const TIniFile& settings, int code, const TProfileChoices& choices,
                                  bool typedText);
// The stored zoom: true for "full", false for "lbox", nothing for any other text.
std::optional<bool> StoredFullScreen(const TIniFile& settings, int code);

// Whether the video bit rate is used with the quality at this position: always for a format without
// quality levels, otherwise only for the "Bit rate" item (no selection is the constant quality the
// conversion falls back on).
bool VideoBitRateApplies(const TProfileChoices& choices, int qualityPosition);

// Whether a list is one of the four editable boxes (frame size, the bit rates, sample rate).
bool IsEditableList(int list);
