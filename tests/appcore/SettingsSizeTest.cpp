// A settings file of many megabytes is moved aside, never deleted, and a sane one is left alone.
#include "AppCoreTestSupport.h"
#include "SettingsSize.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using ::testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

// Whole 41-byte lines are written until the size is reached, so the file can end up to 40 bytes
// longer than asked.
void WriteBytes(const fs::path& file, std::uintmax_t size) {
    std::ofstream out(file, std::ios::binary);
    const std::string line = "[settings]\nOutPutDir=/somewhere/far/away\n";
    for (std::uintmax_t written = 0; written < size; written += line.size())
        out << line;
}

TEST(SettingsSize, AnOversizedFileIsMovedAsideAndKept) {
    TScratchFolder folder;
    const fs::path settings = folder.Path() / "settings.ini";
    WriteBytes(settings, MaxSettingsFileBytes + 1024);
    // The size is taken from disk because WriteBytes overshoots the requested size.
    const std::uintmax_t size = fs::file_size(settings);
    // The file is renamed with a ".too-large" suffix, and the returned message names both paths.
    const std::string message = SetAsideOversizedSettings(settings.wstring());
    EXPECT_THAT(message, HasSubstr(settings.string() + " was 4 MB"));
    EXPECT_THAT(message, HasSubstr(settings.string() + ".too-large"));
    EXPECT_FALSE(fs::exists(settings)) << "the program starts with its defaults";
    EXPECT_EQ(fs::file_size(settings.string() + ".too-large"), size) << "nothing of it is lost";

    // a second one does not replace the first one set aside
    WriteBytes(settings, MaxSettingsFileBytes + 1024);
    // The first name is already taken, so the second file gets a numbered suffix instead.
    EXPECT_THAT(SetAsideOversizedSettings(settings.wstring()), HasSubstr(".too-large.1"));
    EXPECT_TRUE(fs::exists(settings.string() + ".too-large"));
}

TEST(SettingsSize, ASaneOrMissingFileIsLeftAlone) {
    TScratchFolder folder;
    const fs::path settings = folder.Path() / "settings.ini";
    // An empty message means nothing was done; a missing file is not an error.
    EXPECT_EQ(SetAsideOversizedSettings(settings.wstring()), "");
    // 64 KiB lies below the limit, so the file stays where it is.
    WriteBytes(settings, 64 * 1024);
    EXPECT_EQ(SetAsideOversizedSettings(settings.wstring()), "");
    EXPECT_TRUE(fs::exists(settings));
}

} // namespace
