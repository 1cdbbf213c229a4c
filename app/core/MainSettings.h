// What the main window reads from the settings file when it starts and shows, with the rules for
// stored values that are out of range.
#pragma once

#include "IniFile.h"

#include <optional>
#include <string>

// The theme index of skinIndex; -1 when it is outside 0..6 (the design-time theme stays and the
// Skin menu marks no entry).
int StoredThemeIndex(const TIniFile& settings);

// The preview volume slider's position (0..128): a stored value outside that range shows as 64.
int StoredVolume(const TIniFile& settings);

// The Mute box: "1" ticks it, "0" clears it, anything else leaves it as it is.
std::optional<bool> StoredMute(const TIniFile& settings);

// The output folder shown in the folder box; the default when none is stored.
std::string StoredOutputFolder(const TIniFile& settings, const std::string& defaultFolder);
