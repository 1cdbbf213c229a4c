// The output formats: their codes and captions, the choices the catalogue offers for each, and
// the user's profile of a format in the settings file (what the profile editor's "Ok" writes).
#pragma once

#include "IniFile.h"

#include <array>
#include <string>
#include <vector>

struct TFormatEntry {
    int Code;        // category * 100 + position; a header's code is its category
    bool IsCategory; // a header row of the format list
    const char* Caption;
};

// The headers and entries in list order.
const std::vector<TFormatEntry>& FormatEntries();
// The caption of a format code ("Apple iPod Video MPEG-4 Movie (*.mp4)" for the default code 1),
// empty for an unknown code.
std::string FormatCaption(int code);
std::string FormatSection(int code); // "formatInfo" + code

// The lists of a format: the nine every format has, in the catalogue's key order, then the two
// that only the modern formats offer (catalogue keys "Quality" and "Compression"): the video
// quality (named constant-quality levels, or "Bit rate") and the lossless compression level.
enum TProfileList {
    plVideoSize,
    plVideoBitRate,
    plFrameRate,
    plVideoEncoder,
    plSampleRate,
    plAudioBitRate,
    plAudioEncoder,
    plChannel,
    plVolume,
    plQuality,
    plCompression,
    ProfileListCount
};

// Whether a list is one of the two the modern formats add: a format whose catalogue does not
// offer it keeps it empty and disabled, and its profile holds no keys for it.
bool IsModernList(int list);
// The catalogue's key of a list ("VideoSize", ..., "Quality", "Compression") and of its default
// position ("iVideoSize", ...), which is also the settings file's key of the chosen position.
const char* ListKey(int list);
const char* PositionKey(int list);

struct TProfileChoices {
    std::array<std::vector<std::string>, ProfileListCount> Items;
    std::array<bool, ProfileListCount> Enabled = {};
    std::array<int, ProfileListCount> Defaults = {}; // the catalogue's default positions
};

// A list value split at every ","; a trailing "," gives a last empty item.
std::vector<std::string> SplitChoices(const std::string& value);
TProfileChoices LoadChoices(const TIniFile& catalogue, int code);

// What the user picked: a position per list (-1 for a typed value that is not an item) and the
// texts of the editable boxes (frame size, the bit rates, frame rate, sample rate).
struct TProfileSelection {
    std::array<int, ProfileListCount> Position = {};
    std::array<std::string, ProfileListCount> Text;
    bool FullScreen = false; // zoom "Full screen", else "Letterbox"
};

// The catalogue's defaults, as "Default" selects them.
TProfileSelection DefaultSelection(const TProfileChoices& choices);

// Writes the format's section of the settings file as the profile editor's "Ok" does (without
// making the format the current one). A catalogue H.264 extra that is not a number throws
// std::invalid_argument naming the key and the format; what was written before stays.
void SaveProfile(TIniFile& settings, const TIniFile& catalogue, int code, const std::string& caption,
                 const TProfileChoices& choices, const TProfileSelection& selection);

// A format the user never saved reads as if "Default" and then "Ok" had been pressed, so a fresh
// installation converts every format with its catalogue defaults.
void EnsureProfile(TIniFile& settings, const TIniFile& catalogue, int code);

// The stored quality of a quality item ("High" -> "high", "Balanced" -> "balanced", "Small" ->
// "small", "Bit rate" -> "bitrate", compared without case); empty for any other item.
std::string QualityValue(const std::string& item);

// The engine codec names a format's catalogue defaults stand for (empty when the format has no
// such stream).
struct TDefaultCodecs {
    std::string Video;
    std::string Audio;
};
TDefaultCodecs DefaultCodecs(const TIniFile& catalogue, int code);
