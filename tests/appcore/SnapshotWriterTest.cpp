// Snapshots: the file name's extension chooses JPEG, PNG or BMP, a JPEG or PNG holds the picture's
// colours (blue, green, red rows with padding, as the bitmap keeps them), and a BMP keeps the byte
// layout the hand-written writer before Qt's gave.
#include "SnapshotWriter.h"

#include "AppCoreTestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// Left half red, right half blue; 15 pixels make rows of 45 bytes padded to 48.
void PaintHalves(TBitmap& bitmap) {
    bitmap.SetSize(15, 8);
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) {
            uint8_t* pixel = bitmap.ScanLine(y) + 3 * x;
            pixel[0] = x < 7 ? 0 : 255;
            pixel[2] = x < 7 ? 255 : 0;
        }
}

class SnapshotWriter : public ::testing::Test {
  protected:
    std::string Path(const std::string& name) const { return (Folder.Path() / name).string(); }
    TScratchFolder Folder;
};

TEST_F(SnapshotWriter, TheExtensionChoosesTheFormat) {
    TBitmap bitmap;
    PaintHalves(bitmap);
    const std::string jpeg("\xFF\xD8\xFF", 3);
    const std::string png("\x89PNG\r\n", 6);
    const struct {
        const char* Name;
        std::string Magic;
    } cases[] = {{"a.bmp", "BM"}, {"b.jpg", jpeg}, {"c.JPEG", jpeg}, {"d.Jpg", jpeg}, {"e.png", png},
                 {"g.PNG", png},  {"f", "BM"},     {"jpg", "BM"},    {"h.gif", "BM"}};
    for (const auto& c : cases) {
        std::string error;
        ASSERT_TRUE(WriteSnapshot(Path(c.Name), bitmap, 75, &error)) << c.Name << ": " << error;
        EXPECT_EQ(ReadText(Folder.File(c.Name)).substr(0, c.Magic.size()), c.Magic) << c.Name;
    }
}

TEST_F(SnapshotWriter, OnlyTheKnownExtensionsNameAType) {
    EXPECT_EQ(SnapshotTypeOf("a.BMP"), TSnapshotType::Bmp);
    EXPECT_EQ(SnapshotTypeOf("dir.png/a.jpeg"), TSnapshotType::Jpeg);
    EXPECT_EQ(SnapshotTypeOf("a.Png"), TSnapshotType::Png);
    for (const char* name : {"a.gif", "a", "png", "a.png.txt", "a."})
        EXPECT_EQ(SnapshotTypeOf(name), std::nullopt) << name;
}

TEST_F(SnapshotWriter, APngKeepsTheExactColoursAndTheSize) {
    TBitmap bitmap;
    PaintHalves(bitmap);
    std::string error;
    ASSERT_TRUE(WriteSnapshot(Path("frame.png"), bitmap, 10, &error)) << error;
    const QImage image = QImage(QString::fromStdString(Path("frame.png")));
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.width(), 15);
    ASSERT_EQ(image.height(), 8);
    for (const int y : {0, 7}) {
        EXPECT_EQ(image.pixel(6, y), qRgb(255, 0, 0)) << std::hex << image.pixel(6, y);
        EXPECT_EQ(image.pixel(7, y), qRgb(0, 0, 255)) << std::hex << image.pixel(7, y);
    }
}

TEST_F(SnapshotWriter, AJpegKeepsTheColoursAndTheSize) {
    TBitmap bitmap;
    PaintHalves(bitmap);
    std::string error;
    ASSERT_TRUE(WriteSnapshot(Path("frame.jpg"), bitmap, 95, &error)) << error;
    const QImage image =
        QImage(QString::fromStdString(Path("frame.jpg"))).convertToFormat(QImage::Format_RGB888);
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.width(), 15);
    ASSERT_EQ(image.height(), 8);
    // JPEG blurs the edge between the halves; away from it the colours stay within a few steps
    const auto near = [](QRgb pixel, int red, int green, int blue) {
        return std::abs(qRed(pixel) - red) < 40 && std::abs(qGreen(pixel) - green) < 40 &&
               std::abs(qBlue(pixel) - blue) < 40;
    };
    for (const int y : {0, 7}) {
        EXPECT_TRUE(near(image.pixel(1, y), 255, 0, 0)) << std::hex << image.pixel(1, y);
        EXPECT_TRUE(near(image.pixel(13, y), 0, 0, 255)) << std::hex << image.pixel(13, y);
    }
}

TEST_F(SnapshotWriter, ABmpHasTheClassicLayoutByteForByte) {
    // 3 x 2 pixels: a red top row, a blue bottom row; the bitmap pads its rows to 12 bytes
    TBitmap bitmap(3, 2);
    for (int x = 0; x < 3; ++x) {
        const uint8_t red[] = {0, 0, 255}, blue[] = {255, 0, 0};
        std::copy(red, red + 3, bitmap.ScanLine(0) + 3 * x);
        std::copy(blue, blue + 3, bitmap.ScanLine(1) + 3 * x);
    }
    std::memset(bitmap.ScanLine(0) + 9, 0xEE, 3); // row padding never reaches the file
    std::string error;
    ASSERT_TRUE(WriteSnapshot(Path("3x2.bmp"), bitmap, 75, &error)) << error;

    const std::string header(
        "BM\x4e\0\0\0\0\0\0\0\x36\0\0\0"            // file size 78, pixels at 54
        "\x28\0\0\0\x03\0\0\0\x02\0\0\0"            // info header size 40, 3 x 2
        "\x01\0\x18\0\0\0\0\0\x18\0\0\0"            // 1 plane, 24 bits, no compression, 24 bytes of pixels
        "\x13\x0b\0\0\x13\x0b\0\0\0\0\0\0\0\0\0\0", // 72 dpi, no palette
        54);
    const std::string rows("\xff\0\0\xff\0\0\xff\0\0\0\0\0" // bottom (blue) row first, 3 bytes padding
                           "\0\0\xff\0\0\xff\0\0\xff\0\0\0",
                           24);
    EXPECT_EQ(ReadText(Folder.File("3x2.bmp")), header + rows);
}

TEST_F(SnapshotWriter, ANameThatIsNotUtf8KeepsItsBytes) {
    TBitmap bitmap;
    PaintHalves(bitmap);
    for (const std::string name : {"caf\xe9.png", "caf\xe9.jpg", "caf\xe9.bmp"}) {
        std::string error;
        ASSERT_TRUE(WriteSnapshot(Path(name), bitmap, 75, &error)) << error;
        EXPECT_TRUE(std::filesystem::is_regular_file(Folder.Path() / name)) << "written under another name";
    }
}

TEST_F(SnapshotWriter, TheJpegQualityReachesTheEncoder) {
    TBitmap bitmap(64, 64);
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Stride(); ++x)
            bitmap.ScanLine(y)[x] = static_cast<uint8_t>((x * 37 + y * 101) ^ (x * y));
    std::string error;
    ASSERT_TRUE(WriteSnapshot(Path("low.jpg"), bitmap, 5, &error)) << error;
    ASSERT_TRUE(WriteSnapshot(Path("high.jpg"), bitmap, 100, &error)) << error;
    EXPECT_LT(ReadText(Folder.File("low.jpg")).size() * 2, ReadText(Folder.File("high.jpg")).size());
}

TEST_F(SnapshotWriter, AFileThatCannotBeWrittenGivesItsNameAndReason) {
    TBitmap bitmap(2, 2);
    for (const std::string name : {"/nonexistent-folder/x.jpg", "/nonexistent-folder/x.bmp"}) {
        std::string error;
        EXPECT_FALSE(WriteSnapshot(name, bitmap, 75, &error));
        EXPECT_EQ(error.substr(0, name.size() + 2), name + ": ") << error;
        EXPECT_GT(error.size(), name.size() + 2) << "a reason follows the name";
    }
}

} // namespace
