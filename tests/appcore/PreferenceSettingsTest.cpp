// What the preferences window reads and writes in section "settings".
#include "PreferenceSettings.h"

#include "AppCoreTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// Each test gets its own scratch folder, and all three helpers name the same settings.ini in it.
// Text put there by Write is what Settings() opens, and after a write Text() returns what was
// stored. Settings() builds a new TIniFile on every call.
class PreferenceSettingsTest : public ::testing::Test {
  protected:
    TIniFile Settings() const { return TIniFile(Folder.File("settings.ini")); }
    void Write(const std::string& text) const { WriteText(Folder.File("settings.ini"), text); }
    std::string Text() const { return ReadText(Folder.File("settings.ini")); }

    TScratchFolder Folder;
    // Passed as the default snapshot folder: it comes back when nothing is stored, and it is
    // written in place of an empty folder.
    const std::string DefaultFolder = "/home/user/videoconverter";
};

TEST_F(PreferenceSettingsTest, AMissingFileReadsTheDefaults) {
    // The fresh folder holds no settings.ini. The last argument is the upper bound for
    // Simultaneous, as the range test below shows.
    const TPreferences p = ReadPreferences(Settings(), DefaultFolder, 8);
    EXPECT_EQ(p.SnapFolder, DefaultFolder);
    EXPECT_TRUE(p.FullSize && p.SmallSize && p.Bmp && p.Jpg);
    EXPECT_EQ(p.JpgQuality, 30);
    EXPECT_EQ(p.Priority, 1);
    EXPECT_EQ(p.Simultaneous, 1);
}

TEST_F(PreferenceSettingsTest, StoredValuesAreReadWithoutRegardToKeyCase) {
    // The section is spelt "[Settings]" and the keys mix their cases, yet every value is still
    // found.
    Write("[Settings]\nsnapoutputdir=/snaps\nSNAPFULLSIZE=0\nsnapSmallSize=1\nsnapBmp=0\nsnapJpg=1\n"
          "JPGCMP=75\nPriority=3\nSimultaneous=2\n");
    const TPreferences p = ReadPreferences(Settings(), DefaultFolder, 8);
    EXPECT_EQ(p.SnapFolder, "/snaps");
    EXPECT_FALSE(p.FullSize);
    EXPECT_TRUE(p.SmallSize);
    EXPECT_FALSE(p.Bmp);
    EXPECT_TRUE(p.Jpg);
    EXPECT_EQ(p.JpgQuality, 75);
    EXPECT_EQ(p.Priority, 3);
    EXPECT_EQ(p.Simultaneous, 2);
}

TEST_F(PreferenceSettingsTest, ValuesOutsideTheirRangesAreKeptIn) {
    // Quality is kept in 1..100, so 0 gives 1 and 250 gives 100, and unreadable text gives the
    // default 30. A priority outside 0..3 gives 1, not the nearer end. Simultaneous is kept in
    // 1..the bound: with a bound of 4, a stored 9 gives 4, and 0 or an empty value gives 1.
    const struct {
        const char* Stored;
        int Quality;
        int Priority;
        int Simultaneous;
    } cases[] = {
        {"jpgCmp=0\npriority=4\nsimultaneous=0\n", 1, 1, 1},
        {"jpgCmp=250\npriority=-1\nsimultaneous=9\n", 100, 1, 4},
        {"jpgCmp=x\npriority=two\nsimultaneous=\n", 30, 1, 1},
        {"jpgCmp=1\npriority=0\nsimultaneous=4\n", 1, 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored);
        Write(std::string("[settings]\n") + c.Stored);
        const TPreferences p = ReadPreferences(Settings(), DefaultFolder, 4);
        EXPECT_EQ(p.JpgQuality, c.Quality);
        EXPECT_EQ(p.Priority, c.Priority);
        EXPECT_EQ(p.Simultaneous, c.Simultaneous);
        // The single-value readers must agree with ReadPreferences on every case.
        EXPECT_EQ(StoredPriority(Settings()), c.Priority);
        EXPECT_EQ(StoredSimultaneous(Settings(), 4), c.Simultaneous);
    }
    Write("[settings]\nsimultaneous=3\n");
    EXPECT_EQ(StoredSimultaneous(Settings(), 0), 1); // a machine that reports no threads still runs one
}

TEST_F(PreferenceSettingsTest, OnlyOneTicksABoxAndOneSizeAndFormatAlwaysStay) {
    // Both sizes are stored off and BMP is stored as "2". The reader puts back full size and BMP,
    // so one size and one format stay ticked.
    Write("[settings]\nsnapFullSize=0\nsnapSmallSize=0\nsnapBmp=2\nsnapJpg=0\n");
    const TPreferences p = ReadPreferences(Settings(), DefaultFolder, 8);
    EXPECT_TRUE(p.FullSize);
    EXPECT_FALSE(p.SmallSize);
    EXPECT_TRUE(p.Bmp); // "2" is no tick; with JPG off the default format takes its place
    EXPECT_FALSE(p.Jpg);
}

TEST_F(PreferenceSettingsTest, OkWritesEveryKeyWithItsSpelling) {
    Write("[settings]\nSnapOutPutDir=/old\nPriority=0\n; kept\n");
    // DefaultPreferences differs from what a missing file reads: the expected text shows small
    // size and JPG off, with quality 20.
    TPreferences p = DefaultPreferences(DefaultFolder);
    p.SnapFolder = "/new snaps";
    p.Simultaneous = 2;
    TIniFile settings = Settings();
    ASSERT_TRUE(WritePreferences(settings, p, DefaultFolder));
    // existing entries keep their place and spelling; new ones are spelt as the program writes them
    EXPECT_EQ(Text(), "[settings]\nSnapOutPutDir=/new snaps\nPriority=1\nsnapFullSize=1\nsnapSmallSize=0\n"
                      "snapBmp=1\nsnapJpg=0\njpgCmp=20\nsimultaneous=2\n; kept\n");
    const TPreferences back = ReadPreferences(Settings(), DefaultFolder, 8);
    EXPECT_EQ(back.SnapFolder, "/new snaps");
    EXPECT_EQ(back.JpgQuality, 20);
    EXPECT_EQ(back.Simultaneous, 2);
}

TEST_F(PreferenceSettingsTest, AnEmptyFolderIsStoredAsTheDefaultFolder) {
    // The file does not exist yet, so the writer creates the section and spells the key its own
    // way.
    TPreferences p = DefaultPreferences(DefaultFolder);
    p.SnapFolder.clear();
    TIniFile settings = Settings();
    ASSERT_TRUE(WritePreferences(settings, p, DefaultFolder));
    EXPECT_THAT(Text(), ::testing::StartsWith("[settings]\nsnapOutPutDir=" + DefaultFolder + "\n"));
}

} // namespace
