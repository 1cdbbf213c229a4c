// Frame access of the probe: which frame a position gives, the one-frame cache, the end state,
// forward decoding after a backward seek, still-image sequences, attached contexts and the
// picture's colours.
#include "Probe/AVProbe.h"
#include "MediaDecoding.h"
#include "MediaTestSupport.h"
#include "FileNames/UnicodeProtocol.h"
#include "FileNames/WideText.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

constexpr int SquareStep = 4;      // pixels per frame
constexpr int BrightLevel = 220;   // the square is white; the brightest bar is at 75%
constexpr int64_t FrameUs = 40000; // one frame at 25 fps
constexpr int64_t PastTheEnd = 5000000;

// Left edge of the square on the middle row (green of the BGR pixels), or -1.
int SquareLeftEdge(const TBitmap& bitmap) {
    if (bitmap.Height() == 0) return -1;
    const uint8_t* row = bitmap.ScanLine(bitmap.Height() / 2);
    for (int x = 0; x < bitmap.Width(); ++x)
        if (row[3 * x + 1] > BrightLevel) return x;
    return -1;
}

int ExpectedEdge(int64_t frameTimeUs) {
    return static_cast<int>(frameTimeUs / FrameUs) * SquareStep;
}

bool IsBlack(const TBitmap& bitmap) {
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width() * 3; ++x)
            if (bitmap.ScanLine(y)[x] != 0) return false;
    return true;
}

bool SamePixels(const TBitmap& a, const TBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), static_cast<size_t>(a.Width()) * 3) != 0) return false;
    return true;
}

class ProbeFrames : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_MEDIA_LIBRARIES(); }

    void Load(const std::string& fixture, const std::string& format = "") {
        ASSERT_TRUE(Probe.LoadFile(FixturePathW(WideText::FromUtf8(fixture)), format)) << Probe.LastErrMsg();
    }

    // The frame at the position, which must decode.
    const TBitmap& FrameAt(int64_t position) {
        const TBitmap& bitmap = Probe.GetFrameBitmap(-1, position);
        EXPECT_TRUE(Probe.CacheValid()) << Probe.LastErrMsg();
        return bitmap;
    }

    TAVProbe Probe;
};

TEST_F(ProbeFrames, APositionGivesTheFrameShowingThatTime) {
    // A seek lands on the first key frame at or after the position: the fixtures have one every
    // 12 frames (0.48 s), the H.264 one only at the start. Where no key frame follows, the probe
    // seeks backward and decodes up to the first frame at or after the position.
    const struct {
        const char* Fixture;
        int64_t Position;
        int64_t FrameTime;
    } cases[] = {
        {"video_only.mkv", 0, 0},
        {"video_only.mkv", 400000, 480000},
        {"video_only.mkv", 1000000, 1440000},
        {"video_only.mkv", 1960000, 1960000},
        {"h264_aac.mp4", 0, 0},
        {"h264_aac.mp4", 360000, 360000},
        {"h264_aac.mp4", 1010000, 1040000},
        {"v1a2.mkv", 480000, 480000},
        {"mpeg4_mp3.avi", 300000, 480000},
        {"mpeg4_mp3.avi", 1940000, 1960000},
        {"mpeg2_mp2.mpg", 1000000, 1440000},
        {"odd_size.mkv", 1200000, 1440000},
        {"bgr24.nut", 200000, 200000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Fixture) + " at " + std::to_string(c.Position));
        Load(c.Fixture);
        const TBitmap& bitmap = FrameAt(c.Position);
        EXPECT_EQ(Probe.FramePTS(), c.FrameTime);
        EXPECT_NEAR(SquareLeftEdge(bitmap), ExpectedEdge(c.FrameTime), 2);
        EXPECT_EQ(Probe.LastPosition(), c.Position);
        EXPECT_EQ(Probe.LastStream(), Probe.FirstVideoStream());
        EXPECT_TRUE(SamePixels(bitmap, Probe.LastFrame()));
    }
}

TEST_F(ProbeFrames, TheSamePositionAgainIsAnsweredFromTheCacheWithoutReading) {
    Load("v1a2.mkv");
    const TBitmap& first = FrameAt(480000);
    const int edge = SquareLeftEdge(first);
    const TFrameAccessCounts before = Probe.FrameAccessCounts();
    ASSERT_GT(before.PacketReads, 0);

    const TBitmap& again = Probe.GetFrameBitmap(Probe.FirstVideoStream(), 480000);
    EXPECT_TRUE(Probe.CacheValid());
    EXPECT_EQ(Probe.FrameAccessCounts().PacketReads, before.PacketReads);
    EXPECT_EQ(Probe.FrameAccessCounts().Seeks, before.Seeks);
    EXPECT_EQ(SquareLeftEdge(again), edge);

    // another position is no cache hit
    FrameAt(960000);
    EXPECT_GT(Probe.FrameAccessCounts().PacketReads, before.PacketReads);
    EXPECT_NEAR(SquareLeftEdge(Probe.LastFrame()), ExpectedEdge(960000), 2);
}

// Any time from the last picture's on shows the last picture: the end a trim keeps, the file's
// duration, and past it. The fixtures have their last key frame before the last picture (the
// H.264 one only at the start); the program stream seeks by time stamps alone; "bframes.mp4"
// holds its last picture in the decoder until the end of the file, and its sound runs a little
// past the pictures.
TEST_F(ProbeFrames, ATimeAtOrAfterTheLastPictureGivesTheLastPicture) {
    for (const char* fixture :
         {"video_only.mkv", "mpeg4_mp3.avi", "h264_aac.mp4", "mpeg2_mp2.mpg", "bframes.mp4"}) {
        SCOPED_TRACE(fixture);
        // the last picture, decoded one after the other from the start
        Load(fixture);
        TBitmap last;
        int64_t lastTime = -1;
        for (FrameAt(0); Probe.CacheValid(); Probe.NextFrame(-1)) {
            last.Assign(Probe.LastFrame());
            lastTime = Probe.FramePTS();
        }
        ASSERT_EQ(lastTime, 2000000 - FrameUs);
        ASSERT_NEAR(SquareLeftEdge(last), ExpectedEdge(lastTime), 2);
        TFileStreamInfo info;
        ASSERT_TRUE(Probe.GetFileStreamInfo(info));
        // the time the editors ask for at the end of the file
        const int64_t duration = info.Duration;
        ASSERT_GT(duration, lastTime + 1);

        for (const int64_t position : {lastTime, lastTime + 1, duration - 1, duration, PastTheEnd}) {
            SCOPED_TRACE(position);
            Load(fixture); // nothing decoded yet: the probe has to seek
            const TBitmap& bitmap = FrameAt(position);
            EXPECT_EQ(Probe.FramePTS(), lastTime);
            EXPECT_TRUE(SamePixels(bitmap, last));
            EXPECT_FALSE(Probe.AtEnd());
        }

        // one request after another, decoding on where the probe can: the picture's own time,
        // then later ones once the decoder has given up all it had; the same one again is
        // answered from the cache
        Load(fixture);
        FrameAt(lastTime - 10 * FrameUs);
        EXPECT_TRUE(SamePixels(FrameAt(lastTime), last));
        EXPECT_TRUE(SamePixels(FrameAt(lastTime + 1), last));
        EXPECT_TRUE(SamePixels(FrameAt(duration - 1), last));
        const TFrameAccessCounts before = Probe.FrameAccessCounts();
        EXPECT_TRUE(SamePixels(FrameAt(duration - 1), last));
        EXPECT_EQ(Probe.FrameAccessCounts().PacketReads, before.PacketReads);
        EXPECT_EQ(Probe.FrameAccessCounts().Seeks, before.Seeks);
        EXPECT_TRUE(SamePixels(FrameAt(PastTheEnd), last));
        EXPECT_EQ(Probe.FramePTS(), lastTime);
    }
}

// After the last picture the next frame is the end: a black bitmap and the end state, which
// answers another request for the next frame without reading.
TEST_F(ProbeFrames, TheNextFrameAfterTheLastPictureIsTheEnd) {
    for (const char* fixture : {"h264_aac.mp4", "video_only.mkv", "bframes.mp4"}) {
        SCOPED_TRACE(fixture);
        Load(fixture);
        FrameAt(PastTheEnd);
        TLibraryLogCapture log;
        const TBitmap& end = Probe.NextFrame(-1);
        EXPECT_FALSE(Probe.CacheValid());
        EXPECT_TRUE(Probe.AtEnd());
        EXPECT_EQ(Probe.LastErrMsg(), "stream eof reached.");
        EXPECT_TRUE(log.Contains(AV_LOG_DEBUG, "stream eof reached.\n"));
        EXPECT_EQ(end.Width(), 320);
        EXPECT_EQ(end.Height(), 240);
        EXPECT_TRUE(IsBlack(end));
        EXPECT_EQ(Probe.FramePTS(), -1);

        const TFrameAccessCounts before = Probe.FrameAccessCounts();
        EXPECT_TRUE(IsBlack(Probe.NextFrame(-1)));
        EXPECT_EQ(Probe.FrameAccessCounts().PacketReads, before.PacketReads);
        EXPECT_EQ(Probe.FrameAccessCounts().Seeks, before.Seeks);
        EXPECT_EQ(Probe.LastErrMsg(), "stream eof reached.");
        EXPECT_TRUE(Probe.AtEnd());

        // a position inside the file seeks again and clears the end state
        EXPECT_NEAR(SquareLeftEdge(FrameAt(0)), 0, 2);
        EXPECT_FALSE(Probe.AtEnd());
    }
}

TEST_F(ProbeFrames, AfterABackwardSeekALaterPositionDecodesOnAndAnEarlierOneSeeksAgain) {
    // one key frame at the start: a forward seek finds none and falls back
    Load("h264_aac.mp4");
    FrameAt(400000);
    ASSERT_TRUE(Probe.SeekedBackward());
    const TFrameAccessCounts afterFirst = Probe.FrameAccessCounts();

    const TBitmap& later = FrameAt(800000);
    EXPECT_EQ(Probe.FrameAccessCounts().Seeks, afterFirst.Seeks);
    EXPECT_GT(Probe.FrameAccessCounts().PacketReads, afterFirst.PacketReads);
    EXPECT_EQ(Probe.FramePTS(), 800000);
    EXPECT_NEAR(SquareLeftEdge(later), ExpectedEdge(800000), 2);

    const TFrameAccessCounts afterLater = Probe.FrameAccessCounts();
    const TBitmap& earlier = FrameAt(200000);
    EXPECT_GT(Probe.FrameAccessCounts().Seeks, afterLater.Seeks);
    EXPECT_EQ(Probe.FramePTS(), 200000);
    EXPECT_NEAR(SquareLeftEdge(earlier), ExpectedEdge(200000), 2);
}

TEST_F(ProbeFrames, NextFrameGivesConsecutiveFramesWithoutSeeking) {
    for (const char* fixture : {"h264_aac.mp4", "mpeg4_mp3.avi", "mpeg2_mp2.mpg"}) {
        SCOPED_TRACE(fixture);
        Load(fixture);
        FrameAt(0);
        int64_t time = Probe.FramePTS();
        int edge = SquareLeftEdge(Probe.LastFrame());
        const int64_t seeks = Probe.FrameAccessCounts().Seeks;
        for (int k = 1; k <= 5; ++k) {
            const TBitmap& next = Probe.NextFrame(-1);
            ASSERT_TRUE(Probe.CacheValid()) << Probe.LastErrMsg();
            EXPECT_EQ(Probe.FramePTS(), time + FrameUs) << "frame " << k;
            EXPECT_NEAR(SquareLeftEdge(next), edge + SquareStep, 1) << "frame " << k;
            EXPECT_EQ(Probe.LastPosition(), -1);
            time = Probe.FramePTS();
            edge = SquareLeftEdge(next);
        }
        EXPECT_EQ(Probe.FrameAccessCounts().Seeks, seeks);
    }
}

TEST_F(ProbeFrames, NextFrameRunsToTheEndOfTheStreamAndStaysThere) {
    Load("video_only.mkv");
    int frames = 0;
    while (Probe.NextFrame(-1), Probe.CacheValid())
        ++frames;
    EXPECT_EQ(frames, 50);
    EXPECT_TRUE(Probe.AtEnd());
    EXPECT_EQ(Probe.LastErrMsg(), "stream eof reached.");
    EXPECT_TRUE(IsBlack(Probe.NextFrame(-1)));
    EXPECT_EQ(Probe.FrameAccessCounts().Seeks, 0);
}

TEST_F(ProbeFrames, PicturesThatChangeSizeMidwayGiveBitmapsOfTheirOwnSize) {
    // three joined pieces: 320x240, 176x144, and 320x240 again with 4:2:2 chroma
    Load("size_change.m2v");
    std::vector<std::pair<int, int>> sizes;
    int frames = 0;
    for (const TBitmap* bitmap = &FrameAt(0); Probe.CacheValid(); bitmap = &Probe.NextFrame(-1)) {
        ++frames;
        const std::pair<int, int> size{bitmap->Width(), bitmap->Height()};
        if (sizes.empty() || sizes.back() != size) sizes.push_back(size);
        // the brightest bar stays at the left edge of every picture, whatever its size
        EXPECT_GT(bitmap->ScanLine(bitmap->Height() / 8)[1], 150) << "frame " << frames;
    }
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{320, 240}, {176, 144}, {320, 240}}));
    EXPECT_GT(frames, 40);
}

TEST_F(ProbeFrames, TimesCountFromTheStreamsStart) {
    Load("start_time.mkv"); // its streams start at 2 s
    FrameAt(0);
    EXPECT_EQ(Probe.FramePTS(), 0);
    EXPECT_NEAR(SquareLeftEdge(Probe.LastFrame()), 0, 2);
    FrameAt(480000);
    EXPECT_EQ(Probe.FramePTS(), 480000);
    EXPECT_NEAR(SquareLeftEdge(Probe.LastFrame()), ExpectedEdge(480000), 2);
    Probe.NextFrame(-1);
    EXPECT_EQ(Probe.FramePTS(), 480000 + FrameUs);
    // past the stream's end (from the file's start it would be 0.4 s): its last picture
    FrameAt(2 * 1000000 + 10 * FrameUs);
    EXPECT_EQ(Probe.FramePTS(), 2 * 1000000 - FrameUs);
    EXPECT_NEAR(SquareLeftEdge(Probe.LastFrame()), ExpectedEdge(2 * 1000000 - FrameUs), 2);
}

TEST_F(ProbeFrames, AFileWithANameOutsideTheLocaleEncodingDecodes) {
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    Load("vidéo ñ 测试.mkv");
    ASSERT_TRUE(IsWideURL(FileNameToURL(Probe.FileName())));
    const TBitmap& bitmap = FrameAt(960000);
    EXPECT_EQ(Probe.FramePTS(), 960000);
    EXPECT_NEAR(SquareLeftEdge(bitmap), ExpectedEdge(960000), 2);
}

TEST_F(ProbeFrames, AStillImageSequenceKeepsShowingItsFirstPicture) {
    Load("seq%03d.png");
    ASSERT_EQ(Probe.FormatName(), "image2");
    TLibraryLogCapture log;
    EXPECT_EQ(SquareLeftEdge(FrameAt(80000)), 0); // the third picture's time: no seek possible
    EXPECT_TRUE(log.Contains(AV_LOG_INFO, "\"image2\" format cannot to be seeked.\n"));
    EXPECT_TRUE(Probe.IsImage2());
    const int64_t reads = Probe.FrameAccessCounts().PacketReads;
    for (int64_t position : {int64_t{-1}, int64_t{40000}, int64_t{0}}) {
        EXPECT_EQ(SquareLeftEdge(Probe.GetFrameBitmap(-1, position)), 0) << position;
        EXPECT_TRUE(Probe.CacheValid());
    }
    EXPECT_EQ(Probe.FrameAccessCounts().PacketReads, reads);
    EXPECT_EQ(Probe.FrameAccessCounts().Seeks, 0);
    EXPECT_TRUE(Probe.Seek(-1, 40000)); // nothing to do, and no error
}

TEST_F(ProbeFrames, TheBitmapHoldsBGRPixelsOfThePicture) {
    const struct {
        const char* Fixture;
        const char* Format;
        int Tolerance; // lossless RGB pictures come back exactly; YUV 4:2:0 rounds
    } cases[] = {
        {"still.png", "image2", 0},
        {"bgr24.nut", "", 0}, // the decoder's rows are copied as they are
        {"video_only.mkv", "", 6},
        {"odd_size.mkv", "", 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Fixture);
        Load(c.Fixture, c.Format);
        const TBitmap& bitmap = FrameAt(0);
        const int w = bitmap.Width();
        struct TArea {
            int X, Y;
            int B, G, R;
        };
        // first frame: 75% colour bars, the white square at the left edge of the middle band
        const TArea areas[] = {
            {w * 3 / 16, 20, 0, 191, 191}, // yellow
            {w * 5 / 16, 20, 191, 191, 0}, // cyan
            {w * 9 / 16, 20, 191, 0, 191}, // magenta
            {w * 13 / 16, 20, 191, 0, 0},  // blue
            {30, bitmap.Height() / 2, 255, 255, 255},
        };
        for (const TArea& a : areas) {
            const uint8_t* pixel = bitmap.ScanLine(a.Y) + 3 * a.X;
            EXPECT_NEAR(pixel[0], a.B, c.Tolerance) << a.X << "," << a.Y;
            EXPECT_NEAR(pixel[1], a.G, c.Tolerance) << a.X << "," << a.Y;
            EXPECT_NEAR(pixel[2], a.R, c.Tolerance) << a.X << "," << a.Y;
        }
    }
}

TEST_F(ProbeFrames, RequestsThatCannotBeServedLeaveTheirReason) {
    const struct {
        const char* Fixture; // empty: no file
        int Stream;
        std::string Text;
        int Level;
    } cases[] = {
        {"", -1, "file not loaded.", AV_LOG_ERROR},
        {"audio.wav", -1, "no video stream.", AV_LOG_ERROR},
        {"v1a2.mkv", 7, "stream index #7 is invalid.", AV_LOG_ERROR},
        {"v1a2.mkv", 1, "stream #1 is not video stream.", AV_LOG_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        if (*c.Fixture)
            Load(c.Fixture);
        else
            Probe.Close();
        TLibraryLogCapture log;
        const TBitmap& bitmap = Probe.GetFrameBitmap(c.Stream, 0);
        EXPECT_EQ(Probe.LastErrMsg(), c.Text);
        EXPECT_TRUE(log.Contains(c.Level, c.Text + "\n"));
        EXPECT_FALSE(Probe.CacheValid());
        EXPECT_EQ(bitmap.Width(), 0);
        EXPECT_EQ(Probe.FrameAccessCounts().PacketReads, 0);
    }
}

TEST_F(ProbeFrames, SeekMovesTheReadPositionForTheNextFrame) {
    Load("v1a2.mkv");
    ASSERT_TRUE(Probe.Seek(-1, 960000)) << Probe.LastErrMsg();
    Probe.NextFrame(-1);
    EXPECT_EQ(Probe.FramePTS(), 960000);
    EXPECT_NEAR(SquareLeftEdge(Probe.LastFrame()), ExpectedEdge(960000), 2);

    ASSERT_TRUE(Probe.Seek(-1, 0));
    Probe.NextFrame(-1);
    EXPECT_EQ(Probe.FramePTS(), 0);
}

TEST_F(ProbeFrames, SeekFailuresSayWhy) {
    TLibraryLogCapture log;
    EXPECT_FALSE(Probe.Seek(-1, 0));
    EXPECT_EQ(Probe.LastErrMsg(), "file not loaded.");
    EXPECT_TRUE(log.Contains(AV_LOG_INFO, "file not loaded.\n"));

    Load("v1a2.mkv");
    EXPECT_FALSE(Probe.Seek(9, 0));
    EXPECT_EQ(Probe.LastErrMsg(), "stream index #9 is invalid.");

    // a plain seek has no backward fallback: past the last key frame it fails
    Load("h264_aac.mp4");
    EXPECT_FALSE(Probe.Seek(-1, 1500000));
    EXPECT_EQ(Probe.LastErrMsg(), "could not seek to position 1.500");
    EXPECT_TRUE(log.Contains(AV_LOG_ERROR, "could not seek to position 1.500\n"));
    EXPECT_FALSE(Probe.SeekedBackward());
}

TEST_F(ProbeFrames, AnAttachedContextCanBeNeitherSeekedNorRead) {
    TMediaInput input(FileNameToURL(FixturePathW(L"v1a2.mkv")));
    ASSERT_TRUE(input.Ok());
    Probe.AttachContext(input.Context());
    TLibraryLogCapture log;
    try {
        Probe.Seek(-1, 0);
        ADD_FAILURE() << "Seek did not raise";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "file cannot be seeked, handle is readonly.");
    }
    EXPECT_EQ(Probe.LastErrMsg(), "file cannot be seeked, handle is readonly.");
    EXPECT_TRUE(log.Contains(AV_LOG_INFO, "file cannot be seeked, handle is readonly.\n"));
    try {
        Probe.GetFrameBitmap(-1, 0);
        ADD_FAILURE() << "GetFrameBitmap did not raise";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "frame cannot be read, handle is readonly.");
    }
    EXPECT_TRUE(log.Contains(AV_LOG_INFO, "frame cannot be read, handle is readonly.\n"));
    Probe.Close();
    EXPECT_EQ(input.Context()->nb_streams, 3u); // the owner's context is untouched
}

TEST_F(ProbeFrames, CloseForgetsTheFrameStateAndAnotherFileStartsFresh) {
    Load("video_only.mkv");
    FrameAt(400000);
    Probe.Close();
    EXPECT_EQ(Probe.LastFrame().Width(), 0);
    EXPECT_EQ(Probe.GetFrameBitmap(-1, 400000).Width(), 0); // file not loaded
    EXPECT_EQ(Probe.FramePTS(), -1);
    EXPECT_EQ(Probe.LastPosition(), -1);
    EXPECT_FALSE(Probe.CacheValid());

    Load("video_only.mkv");
    FrameAt(400000);
    // LoadFile closes too: the same request on another file must decode that file
    Load("odd_size.mkv");
    const TBitmap& other = FrameAt(400000);
    EXPECT_GT(Probe.FrameAccessCounts().PacketReads, 0);
    EXPECT_EQ(other.Width(), 322);
    EXPECT_EQ(other.Height(), 242);
}

} // namespace
