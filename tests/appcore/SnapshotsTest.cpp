// Snapshots of the preview: which files one snapshot writes, the panel-sized copy, the folder with
// its fallback, and the whole save decoded back.
#include "Snapshots.h"

#include "AppCoreTestSupport.h"
#include "Platform.h"
#include "SnapshotWriter.h"

#include <QImage>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Each pixel holds its own coordinates: blue = x, green = y, red = 99.
void PaintCoordinates(TBitmap& bitmap, int width, int height) {
    // Values are cast to one byte, so coordinates above 255 would wrap; the sizes used here stay
    // below that.
    bitmap.SetSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = bitmap.ScanLine(y) + 3 * x;
            pixel[0] = static_cast<uint8_t>(x);
            pixel[1] = static_cast<uint8_t>(y);
            pixel[2] = 99;
        }
}

// The source coordinates (x, y) each target pixel took.
std::vector<std::vector<std::pair<int, int>>> Taken(const TBitmap& bitmap) {
    // Blue is read as x and green as y; the red byte is ignored.
    std::vector<std::vector<std::pair<int, int>>> rows;
    for (int y = 0; y < bitmap.Height(); ++y) {
        rows.emplace_back();
        for (int x = 0; x < bitmap.Width(); ++x)
            rows.back().emplace_back(bitmap.ScanLine(y)[3 * x], bitmap.ScanLine(y)[3 * x + 1]);
    }
    return rows;
}

TEST(Snapshots, BothSwitchesOfAFileMustBeOn) {
    using C = TSnapshotCopy;
    // Each file pairs a name with the copy it is made from.
    const TSnapshotFile fullBmp{"Snapshot_full.bmp", C::Full}, smallBmp{"Snapshot_small.bmp", C::Small},
        fullJpg{"Snapshot_full.jpg", C::Full}, smallJpg{"Snapshot_small.jpg", C::Small};
    // SnapshotFiles lists a file only when its size switch and its format switch are both on. BMP
    // files come before JPG files, and full comes before small within each format.
    const struct {
        bool Full, Small, Bmp, Jpg;
        std::vector<TSnapshotFile> Files;
    } cases[] = {
        {true, true, true, true, {fullBmp, smallBmp, fullJpg, smallJpg}},
        {true, false, true, true, {fullBmp, fullJpg}},
        {false, true, false, true, {smallJpg}},
        {true, true, false, false, {}},
        {false, false, true, true, {}},
    };
    for (const auto& c : cases) {
        TSnapshotSettings settings;
        settings.FullSize = c.Full;
        settings.SmallSize = c.Small;
        settings.Bmp = c.Bmp;
        settings.Jpg = c.Jpg;
        EXPECT_EQ(SnapshotFiles(settings), c.Files) << c.Full << c.Small << c.Bmp << c.Jpg;
    }
}

TEST(Snapshots, TheStretchedCopyCoversTheWholeTargetWithoutKeepingTheAspect) {
    TBitmap source;
    PaintCoordinates(source, 4, 2);
    TBitmap target;
    // The expected pixels fit taking the source pixel under each target pixel's centre. Column x
    // maps to (x+0.5)*4/8, so columns 0 and 1 give 0 and columns 2 and 3 give 1. Row y maps to
    // (y+0.5)*2/3, so rows 0, 1 and 2 give 0, 1 and 1.
    StretchBitmap(source, target, 8, 3);
    ASSERT_EQ(target.Width(), 8);
    ASSERT_EQ(target.Height(), 3);
    const std::vector<std::pair<int, int>> row0 = {{0, 0}, {0, 0}, {1, 0}, {1, 0},
                                                   {2, 0}, {2, 0}, {3, 0}, {3, 0}};
    EXPECT_EQ(Taken(target)[0], row0);
    // the middle row's centre lies in the second source row
    EXPECT_EQ(Taken(target)[1][7], std::make_pair(3, 1));
    EXPECT_EQ(Taken(target)[2][0], std::make_pair(0, 1));
    // The red byte is copied along with the other two.
    EXPECT_EQ(target.ScanLine(2)[3 * 5 + 2], 99);

    // The same rule on a 2 x 1 target: columns 0.5*2=1 and 1.5*2=3, and row 0.5*2=1.
    StretchBitmap(source, target, 2, 1);
    EXPECT_EQ(Taken(target), (std::vector<std::vector<std::pair<int, int>>>{{{1, 1}, {3, 1}}}));
}

TEST(Snapshots, NothingToStretchLeavesABlackTarget) {
    TBitmap empty;
    TBitmap target;
    PaintCoordinates(target, 3, 3);
    // The old 3 x 3 paint must not survive: the target takes the new size, and every byte of each
    // 15-byte row is zero.
    StretchBitmap(empty, target, 5, 4);
    ASSERT_EQ(target.Width(), 5);
    ASSERT_EQ(target.Height(), 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 15; ++x)
            ASSERT_EQ(target.ScanLine(y)[x], 0);
}

// The empty folder holds no settings file, so the second argument comes back as the folder, with
// every switch on and quality 30.
TEST(Snapshots, TheStoredSwitchesAreReadAsTheyAre) {
    TScratchFolder folder;
    TIniFile settings(folder.File("settings.ini"));
    const TSnapshotSettings defaults = ReadSnapshotSettings(settings, "/default");
    EXPECT_EQ(defaults.Folder, "/default");
    EXPECT_TRUE(defaults.FullSize && defaults.SmallSize && defaults.Bmp && defaults.Jpg);
    EXPECT_EQ(defaults.JpgQuality, 30);
    // unlike the preferences window, a file may switch every format off
    WriteText(folder.File("settings.ini"),
              "[settings]\nSnapOutPutDir=/snaps\nsnapBmp=0\nsnapJpg=0\nsnapSmallSize=2\njpgCmp=400\n");
    // Both formats stay off, and "2" for small size reads as off. Full size keeps its default, and
    // 400 is cut to 100.
    const TSnapshotSettings off = ReadSnapshotSettings(settings, "/default");
    EXPECT_EQ(off.Folder, "/snaps");
    EXPECT_FALSE(off.Bmp || off.Jpg || off.SmallSize);
    EXPECT_TRUE(off.FullSize);
    EXPECT_EQ(off.JpgQuality, 100);
}

// A program folder whose home holds the default folder, and a snapshot folder of its own.
class SnapshotSaving : public ::testing::Test {
  protected:
    // Only bin is created here; home and the default snapshot folder inside it are not.
    TAppLocations Locations() {
        std::filesystem::create_directories(Folder.Path() / "bin");
        TAppLocations locations;
        locations.ExecutableFolder = Folder.File("bin");
        locations.Home = Folder.File("home");
        return locations;
    }
    std::string SnapFolder() const { return Folder.Path().string() + "/snaps"; }
    std::string DefaultFolder() const { return Folder.Path().string() + "/home/videoconverter"; }
    // The snapshot folder comes first in the section, then any extra lines.
    void Store(const std::string& lines) const {
        WriteText(Global.SettingsFile(), "[settings]\nSnapOutPutDir=" + SnapFolder() + "\n" + lines);
    }

    // Members are built in declaration order, so Folder exists before Global calls Locations()
    // with its paths.
    TScratchFolder Folder;
    TGlobalObject Global{Locations()};
    TRecordingPrompts Prompts;
};

TEST_F(SnapshotSaving, EverySwitchOnWritesFourFilesOfTheirSizes) {
    // No switch is stored, so all four default to on. The small copy is made beforehand by
    // StretchBitmap and passed in.
    Store("");
    TBitmap full;
    PaintCoordinates(full, 64, 48);
    TBitmap small;
    StretchBitmap(full, small, 22, 18);
    // SaveSnapshots returns the folder it wrote to, as a wide name.
    EXPECT_EQ(SaveSnapshots(Global, Prompts, full, small), Platform::WideName(SnapFolder()));
    EXPECT_THAT(Prompts.Warnings, IsEmpty());
    const struct {
        const char* Name;
        QSize Size;
    } files[] = {{"Snapshot_full.bmp", {64, 48}},
                 {"Snapshot_small.bmp", {22, 18}},
                 {"Snapshot_full.jpg", {64, 48}},
                 {"Snapshot_small.jpg", {22, 18}}};
    for (const auto& f : files) {
        const QImage image(QString::fromStdString(SnapFolder() + "/" + f.Name));
        EXPECT_EQ(image.size(), f.Size) << f.Name;
    }
    // the BMP holds the pixels exactly: blue = x, green = y
    const QImage bmp(QString::fromStdString(SnapFolder() + "/Snapshot_full.bmp"));
    // qRgb takes red, green and blue: 99, then y = 20, then x = 10.
    EXPECT_EQ(bmp.pixel(10, 20), qRgb(99, 20, 10));
}

TEST_F(SnapshotSaving, NoFormatSwitchedOnWritesNothing) {
    Store("snapBmp=0\nsnapJpg=0\n");
    TBitmap full;
    PaintCoordinates(full, 8, 8);
    // The folder is still created even though no file goes in it.
    EXPECT_EQ(SaveSnapshots(Global, Prompts, full, full), Platform::WideName(SnapFolder()));
    EXPECT_TRUE(std::filesystem::is_directory(SnapFolder()));
    EXPECT_TRUE(std::filesystem::is_empty(SnapFolder()));
}

TEST_F(SnapshotSaving, AnUnusableFolderFallsBackToTheDefaultAndStoresIt) {
    WriteText(Folder.File("plain-file"), "");
    // A path below a plain file can never be a directory, so creating it fails with "Not a
    // directory".
    const std::string unusable = Folder.Path().string() + "/plain-file/snaps";
    WriteText(Global.SettingsFile(),
              "[settings]\nSnapOutPutDir=" + unusable + "\nOutPutDir=/keep\nsnapJpg=0\n");
    TBitmap full;
    PaintCoordinates(full, 8, 8);
    // The return value, the warning and the stored setting all switch to the default folder.
    // OutPutDir, the other key in the section, is left as it was.
    EXPECT_EQ(SaveSnapshots(Global, Prompts, full, full), Platform::WideName(DefaultFolder()));
    EXPECT_THAT(Prompts.Warnings,
                ElementsAre("Cannot create output directory:" + unusable +
                            " (Not a directory).It will create default directory " + DefaultFolder() + "!"));
    // this snapshot already goes there, and so do the next ones
    EXPECT_TRUE(std::filesystem::exists(DefaultFolder() + "/Snapshot_full.bmp"));
    EXPECT_EQ(Global.Settings().ReadString("settings", "SnapOutPutDir", ""), DefaultFolder());
    EXPECT_EQ(Global.Settings().ReadString("settings", "OutPutDir", ""), "/keep");
}

TEST_F(SnapshotSaving, AFileThatCannotBeWrittenIsReported) {
    Store("snapJpg=0\nsnapSmallSize=0\n");
    // A directory in the place of the only file switched on makes that write fail.
    std::filesystem::create_directories(SnapFolder() + "/Snapshot_full.bmp");
    TBitmap full;
    PaintCoordinates(full, 8, 8);
    // The return value is not checked; only the single warning naming the file is.
    SaveSnapshots(Global, Prompts, full, full);
    ASSERT_EQ(Prompts.Warnings.size(), 1u);
    EXPECT_THAT(Prompts.Warnings[0], ::testing::HasSubstr("Snapshot_full.bmp"));
}

} // namespace
