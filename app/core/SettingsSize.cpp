/*
 * Moves a settings file larger than MaxSettingsFileBytes aside under a free name, and returns the
 * text to tell the user. A file that is missing, not regular, or whose size cannot be read gives
 * an empty message.
 */
#include "SettingsSize.h"

#include "Platform.h"

#include <filesystem>

namespace fs = std::filesystem;

std::string SetAsideOversizedSettings(const std::wstring& settingsFile) {
    const fs::path file = Platform::NativePath(settingsFile);
    std::error_code error;
    const std::uintmax_t size = fs::is_regular_file(file, error) ? fs::file_size(file, error) : 0;
    if (error || size <= MaxSettingsFileBytes) return {};
    fs::path aside = file.string() + ".too-large";
    // symlink_status counts even a dangling link as taken, so the loop tries ".too-large.1",
    // ".too-large.2" and so on until a name is free.
    for (int n = 1; fs::exists(fs::symlink_status(aside, error)); ++n)
        aside = file.string() + ".too-large." + std::to_string(n);
    // Adding 2^19 bytes rounds to the nearest megabyte: a file of 5.6 MB shows as "6 MB".
    const std::string megabytes = std::to_string((size + (1u << 19)) >> 20) + " MB";
    fs::rename(file, aside, error);
    if (error)
        return "The settings file " + file.string() + " is " + megabytes +
               ", far larger than any settings file, and could not be moved aside (" + error.message() +
               "); remove or move it, then start again.";
    return "The settings file " + file.string() + " was " + megabytes +
           ", far larger than any settings file. It was moved to " + aside.string() +
           " and the program starts with its default settings.";
}
