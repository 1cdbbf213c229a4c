// The preferences the preferences window edits, as they are read from and written to section
// "settings": the snapshot folder, sizes, formats and JPEG quality, the work priority, and how many
// conversions run at once.
#pragma once

#include "IniFile.h"

#include <string>

// Key "simultaneous" (section "settings"): how many conversions Start runs at once, the
// component's thread count; 1 to the number of processor threads, 1 when missing.
constexpr const char* SimultaneousKey = "simultaneous";

// The snapshot keys as stored: a size or format is on only for a stored 1, so a file may switch
// every size or format off; the JPEG quality is kept within 1..100 (default 30).
struct TSnapshotSettings {
    std::string Folder;
    bool FullSize = true;
    bool SmallSize = true;
    bool Bmp = true;
    bool Jpg = true;
    int JpgQuality = 30;
};

// `defaultFolder` stands in for a missing "SnapOutPutDir".
TSnapshotSettings ReadSnapshotSettings(const TIniFile& settings, const std::string& defaultFolder);

struct TPreferences {
    std::string SnapFolder;
    bool FullSize = true;
    bool SmallSize = true;
    bool Bmp = true;
    bool Jpg = true;
    int JpgQuality = 30;
    // 0 Idle, 1 Normal, 2 Lower, 3 Lowest (the order of the window's radio buttons)
    int Priority = 1;
    int Simultaneous = 1;
};

// What the window shows when opened; `defaultFolder` stands in for a missing snapshot folder and
// `cores` bounds the simultaneous conversions. A box is ticked only for a stored 1; at least one
// size and one format are always ticked; the quality is kept within 1..100.
TPreferences ReadPreferences(const TIniFile& settings, const std::string& defaultFolder, int cores);
// What "Default" puts into the window: BMP only, full size only, quality 20, Normal priority,
// one conversion at a time.
TPreferences DefaultPreferences(const std::string& defaultFolder);
// What "Ok" writes; an empty folder is stored as `defaultFolder`, a quality below 1 is not stored.
// False when the file could not be written.
bool WritePreferences(TIniFile& settings, const TPreferences& preferences, const std::string& defaultFolder);

// The work priority index 0..3; a missing or unknown value reads as 1 (Normal).
int StoredPriority(const TIniFile& settings);
// The stored number of simultaneous conversions, kept within 1..cores (cores below 1 count as 1).
int StoredSimultaneous(const TIniFile& settings, int cores);
// The processor threads of this machine, the upper bound of simultaneous conversions.
int ProcessorThreads();
