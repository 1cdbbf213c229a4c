/*
 * Reads the main window's stored settings, turning out-of-range values into fallbacks.
 */
#include "MainSettings.h"

int StoredThemeIndex(const TIniFile& settings) {
    const int index = settings.ReadInteger("settings", "skinIndex", 0);
    // A value outside 0..6 gives -1, while a missing key reads as 0, the first theme.
    return index >= 0 && index <= 6 ? index : -1;
}

int StoredVolume(const TIniFile& settings) {
    const int volume = settings.ReadInteger("settings", "volume", 0);
    // A value outside 0..128, such as 200, falls back to 64.
    return volume >= 0 && volume <= 128 ? volume : 64;
}

std::optional<bool> StoredMute(const TIniFile& settings) {
    const int mute = settings.ReadInteger("settings", "mute", 0);
    if (mute == 1) return true;
    // Any value other than 0 or 1 gives none.
    if (mute == 0) return false;
    return std::nullopt;
}

std::string StoredOutputFolder(const TIniFile& settings, const std::string& defaultFolder) {
    return settings.ReadString("settings", "OutPutDir", defaultFolder);
}
