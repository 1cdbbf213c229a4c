// velmora-cli frame: the picture files it writes, their names, and its failures.
#include "CliRun.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using ::testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

// The square counts as found only where green is above this level; bars at 75% of 255 (about 191)
// stay below it, so they are never mistaken for the square.
constexpr int BrightLevel = 220; // the moving square is white; the bars are at 75%

// Reads four bytes at the offset as a little-endian unsigned number: the loop starts at the
// highest byte so it ends up shifted furthest, e.g. bytes 36 00 00 00 give 54; the caller must
// ensure at + 4 <= size.
uint32_t U32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

// Little-endian two-byte read, e.g. bytes 18 00 give 24; the caller must ensure at + 2 <= size.
uint16_t U16(const std::string& bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

// A 24-bit BMP file read back; Valid only when its headers are consistent with its size.
struct TBmp {
    explicit TBmp(const std::string& path) : Bytes(ReadAll(path)) {
        // A file shorter than the two fixed headers or without the "BM" tag leaves Valid false and
        // Width, Height and RowBytes at zero.
        if (Bytes.size() < 54 || Bytes.compare(0, 2, "BM") != 0) return;
        Width = static_cast<int>(U32(Bytes, 18));
        Height = static_cast<int>(U32(Bytes, 22));
        // Each pixel row is padded up to a multiple of 4 bytes, e.g. width 320 gives 960 bytes
        // with no padding.
        RowBytes = (Width * 3 + 3) / 4 * 4;
        // Valid requires the size field to match the real size, pixels to start right after the 54
        // header bytes, a 40-byte info header, one plane, 24 bits per pixel, no compression, and a
        // stored image size equal to RowBytes times Height.
        Valid = U32(Bytes, 2) == Bytes.size() && U32(Bytes, 10) == 54 && U32(Bytes, 14) == 40 &&
                U16(Bytes, 26) == 1 && U16(Bytes, 28) == 24 && U32(Bytes, 30) == 0 &&
                U32(Bytes, 34) == static_cast<uint32_t>(RowBytes * Height) &&
                Bytes.size() == 54 + static_cast<size_t>(RowBytes) * Height;
    }
    // Green of the pixel at (x, y) counted from the top; rows are stored bottom-up.
    int Green(int x, int y) const {
        // Pixels are stored blue, green, red, so green is at offset 1 within the three bytes; the
        // caller must keep x and y inside the picture and check Valid first.
        return static_cast<uint8_t>(Bytes[54 + static_cast<size_t>(Height - 1 - y) * RowBytes + 3 * x + 1]);
    }
    // Scans the middle row from the left and returns the first pixel brighter than BrightLevel, or
    // -1 when no pixel in that row is.
    int SquareLeftEdge() const {
        for (int x = 0; x < Width; ++x)
            if (Green(x, Height / 2) > BrightLevel) return x;
        return -1;
    }

    std::string Bytes;
    bool Valid = false;
    int Width = 0;
    int Height = 0;
    int RowBytes = 0;
};

class CliFrame : public ::testing::Test {
  protected:
    // mkdtemp fills in the XXXXXX in place, so pattern holds the created folder's name; if it
    // fails, the assertion stops the test before Folder is set.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velmora-cli-frame-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        Folder = pattern;
    }
    // Errors are swallowed so a folder that is already gone, or was never created, does not fail
    // the test.
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(Folder, ignored);
    }
    std::string Out(const std::string& name) const { return (Folder / name).string(); }

    fs::path Folder;
};

TEST_F(CliFrame, HelpNamesTheOptionsAndTheFilesOfTheFollowingFrames) {
    TRunResult r = RunCli("frame --help");
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_THAT(r.Out, HasSubstr("--at"));
    EXPECT_THAT(r.Out, HasSubstr("--next"));
    EXPECT_THAT(r.Out, HasSubstr("OUT-1.bmp"));
}

TEST_F(CliFrame, WritesTheFrameAtTheTimeAsABmpOfThePictureSize) {
    const struct {
        const char* Fixture;
        const char* At;
        int Width, Height;
        // Edge = seconds × 25 × 4, e.g. 0.48 s is frame 12, so the edge is at 48, and 1.2 s is
        // frame 30, so it is at 120; the check allows 2 pixels either way.
        int Edge; // the square moves 4 pixels per frame at 25 frames per second
    } cases[] = {
        {"video_only.mkv", "0.48", 320, 240, 48},
        {"h264_aac.mp4", "1.2", 320, 240, 120},
        {"odd_size.mkv", "0", 322, 242, 0}, // rows of 966 bytes padded to 968
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Fixture);
        // Every case writes to the same name, so each run replaces the previous case's picture.
        const std::string out = Out("frame.bmp");
        TRunResult r = RunCli("frame " + Quote(Fixture(c.Fixture)) + " --at " + c.At + " -o " + Quote(out));
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_EQ(r.Err, "");
        EXPECT_THAT(r.Out, HasSubstr(out + ": " + std::to_string(c.Width) + "x" + std::to_string(c.Height)));
        const TBmp bmp(out);
        ASSERT_TRUE(bmp.Valid);
        EXPECT_EQ(bmp.Width, c.Width);
        EXPECT_EQ(bmp.Height, c.Height);
        EXPECT_NEAR(bmp.SquareLeftEdge(), c.Edge, 2);
    }
}

// The files after the first take the stem plus -1, -2, -3; the missing shot-4 shows exactly three
// extra frames were written.
TEST_F(CliFrame, NextWritesTheFollowingFramesToNumberedFiles) {
    const std::string out = Out("shot.bmp");
    TRunResult r =
        RunCli("frame " + Quote(Fixture("video_only.mkv")) + " --at 0.48 --next 3 -o " + Quote(out));
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const std::string names[] = {"shot.bmp", "shot-1.bmp", "shot-2.bmp", "shot-3.bmp"};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(names[k]);
        const TBmp bmp(Out(names[k]));
        ASSERT_TRUE(bmp.Valid);
        // Each following frame moves the square 4 pixels, so file k has its edge near 48 + 4k.
        EXPECT_NEAR(bmp.SquareLeftEdge(), 48 + 4 * k, 2);
        EXPECT_THAT(r.Out, HasSubstr(Out(names[k]) + ": 320x240"));
    }
    EXPECT_FALSE(fs::exists(Out("shot-4.bmp")));
}

// The JPEG is read back through the probe (a still picture) to show that it holds the frame.
TEST_F(CliFrame, AJpegNameWritesAJpegOfTheFrame) {
    // The upper-case extension shows the extension is matched regardless of case.
    const std::string jpeg = Out("frame.JPG");
    TRunResult r =
        RunCli("frame " + Quote(Fixture("video_only.mkv")) + " --at 0.48 --quality 90 -o " + Quote(jpeg));
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_THAT(r.Out, HasSubstr(jpeg + ": 320x240"));
    EXPECT_EQ(ReadAll(jpeg).substr(0, 3), "\xFF\xD8\xFF");
    const std::string back = Out("back.bmp");
    // The written JPEG is used as the input of a second run, read at time 0 and turned back into a
    // BMP so its content can be checked.
    r = RunCli("frame " + Quote(jpeg) + " --at 0 -o " + Quote(back));
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const TBmp bmp(back);
    ASSERT_TRUE(bmp.Valid);
    EXPECT_EQ(bmp.Width, 320);
    EXPECT_EQ(bmp.Height, 240);
    EXPECT_NEAR(bmp.SquareLeftEdge(), 48, 2);

    // A quality of 0 must be refused with a message naming the option; only a nonzero exit is
    // required here.
    r = RunCli("frame " + Quote(Fixture("video_only.mkv")) + " --at 0 --quality 0 -o " + Quote(jpeg));
    EXPECT_NE(r.ExitCode, 0);
    EXPECT_THAT(r.Err, HasSubstr("--quality"));
}

TEST_F(CliFrame, FailuresExitWithTheProbesMessage) {
    const struct {
        std::string Arguments;
        std::string Err;
        std::vector<std::string> Written;
    } cases[] = {
        {Quote(Fixture("missing.avi")) + " --at 0",
         Fixture("missing.avi") + ": no such file or directory\n",
         {}},
        {Quote(Fixture("audio.wav")) + " --at 0", "no video stream.\n", {}},
        {Quote(Fixture("video_only.mkv")) + " --at 5",
         Fixture("video_only.mkv") + ": --at 5: a time that is not a finite time within the file (0 to "
                                     "00:00:02.000)\n",
         {}},
        // the frames up to the end are written, then the run fails naming the last picture
        {Quote(Fixture("video_only.mkv")) + " --at 1.92 --next 3",
         Fixture("video_only.mkv") +
             ": picture 2 of --next would come after the last picture (at 00:00:01.960)\n",
         {"out-1.bmp", "out.bmp"}}, // sorted by name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arguments);
        // The folder is emptied before each case so Written lists only the files from this run;
        // remove_all throws on error here.
        fs::remove_all(Folder);
        fs::create_directory(Folder);
        TRunResult r = RunCli("frame " + c.Arguments + " -o " + Quote(Out("out.bmp")));
        EXPECT_EQ(r.ExitCode, 1);
        EXPECT_EQ(r.Err, c.Err);
        std::vector<std::string> written;
        for (const auto& entry : fs::directory_iterator(Folder))
            written.push_back(entry.path().filename().string());
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, c.Written);
    }
}

TEST_F(CliFrame, AnOutputThatCannotBeWrittenIsReported) {
    const std::string out = Out("no-folder/frame.bmp");
    TRunResult r = RunCli("frame " + Quote(Fixture("video_only.mkv")) + " --at 0 -o " + Quote(out));
    EXPECT_EQ(r.ExitCode, 1);
    // The message is the path followed by the system's text for the missing parent folder.
    EXPECT_EQ(r.Err, out + ": No such file or directory\n");
}

// A time the probe cannot seek to used to give the first picture.
TEST_F(CliFrame, ATimeOutsideTheFileIsRefused) {
    // Non-finite values, a huge value and 2.5 (past the 2 s file) must all be refused with exit 1
    // and no file written.
    for (const std::string at : {"1e20", "nan", "inf", "-inf", "2.5"}) {
        SCOPED_TRACE(at);
        TRunResult r = RunCli("frame " + Quote(Fixture("video_only.mkv")) + " --at " + at + " -o " +
                              Quote(Out("f.bmp")));
        EXPECT_EQ(r.ExitCode, 1);
        EXPECT_THAT(r.Err, HasSubstr("a time that is not a finite time within the file"));
        EXPECT_FALSE(fs::exists(Out("f.bmp")));
    }
}

TEST_F(CliFrame, APngNameWritesAPngOfTheFrame) {
    const std::string png = Out("frame.png");
    TRunResult r = RunCli("frame " + Quote(Fixture("video_only.mkv")) + " --at 0.48 -o " + Quote(png));
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const std::string bytes = ReadAll(png);
    // 24 bytes cover the 8-byte signature, the chunk's length and type, and the width and height
    // checked below.
    ASSERT_GE(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
    // the header's width and height, big-endian
    EXPECT_EQ(bytes.substr(16, 8), std::string("\0\0\x01\x40\0\0\0\xF0", 8));
    const std::string back = Out("back.bmp");
    r = RunCli("frame " + Quote(png) + " --at 0 -o " + Quote(back));
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const TBmp bmp(back);
    ASSERT_TRUE(bmp.Valid);
    EXPECT_NEAR(bmp.SquareLeftEdge(), 48, 2);
}

TEST_F(CliFrame, AnExtensionWithoutAPictureTypeIsRefused) {
    // A name with no extension and one whose last extension is .txt are both refused, so only the
    // final extension chooses the type.
    for (const std::string name : {"f.gif", "f", "f.png.txt"}) {
        SCOPED_TRACE(name);
        TRunResult r = RunCli("frame " + Quote(Fixture("video_only.mkv")) + " --at 0 -o " + Quote(Out(name)));
        EXPECT_EQ(r.ExitCode, 2) << "a usage error";
        EXPECT_THAT(r.Err, HasSubstr("the extension chooses the picture type: .bmp, .png, .jpg or .jpeg"));
        EXPECT_FALSE(fs::exists(Out(name)));
    }
}

TEST_F(CliFrame, ANegativeTimeIsRefusedBeforeAnythingIsOpened) {
    TRunResult r = RunCli("frame " + Quote(Fixture("video_only.mkv")) + " --at -1 -o " + Quote(Out("f.bmp")));
    // Only a nonzero exit, a message naming --at and no output file are required.
    EXPECT_NE(r.ExitCode, 0);
    EXPECT_THAT(r.Err, HasSubstr("--at"));
    EXPECT_FALSE(fs::exists(Out("f.bmp")));
}

} // namespace
