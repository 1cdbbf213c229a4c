// A settings file holds a few kilobytes; one of many megabytes is not one the program wrote (a file
// copied over it, say), and every read and write of it would cost seconds. Such a file is moved
// aside, never deleted, and the program starts with its defaults.
#pragma once

#include <cstdint>
#include <string>

// Larger than any settings file the program writes, by far.
inline constexpr std::uintmax_t MaxSettingsFileBytes = 4u << 20;

// Moves the file to "<name>.too-large" (numbered when that exists) when it is larger than
// MaxSettingsFileBytes. The message for the user when it did (or when it could not be moved);
// empty when the file is of a sane size or missing.
std::string SetAsideOversizedSettings(const std::wstring& settingsFile);
