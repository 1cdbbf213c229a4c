// What the generated pictures and sounds contain, for tests that compare frames or listen for
// tones: a bright square moving four pixels per frame, a sine tone per audio stream, and the
// subtitle cues at their times.
#include "MediaDecoding.h"
#include "MediaTestSupport.h"
#include "FileNames/UnicodeProtocol.h"
#include "FileNames/WideText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;

namespace {

constexpr int SquareStep = 4;          // pixels per frame
constexpr int BrightLevel = 220;       // the square is white; the brightest bar is at 75%
constexpr double CrossingMargin = 0.1; // the tones peak at 0.5

std::string FixtureURL(const std::string& name) {
    return FileNameToURL(FixturePathW(WideText::FromUtf8(name)));
}

// Brightness of one pixel: luma of YUV pictures, green of RGB ones.
int Brightness(const AVFrame& frame, int x, int y) {
    const uint8_t* row = frame.data[0] + y * frame.linesize[0];
    return frame.format == AV_PIX_FMT_RGB24 ? row[3 * x + 1] : row[x];
}

// Left edge of the square on the middle row, or -1 when no pixel there is bright.
int SquareLeftEdge(const AVFrame& frame) {
    for (int x = 0; x < frame.width; ++x)
        if (Brightness(frame, x, frame.height / 2) > BrightLevel) return x;
    return -1;
}

class FixtureContent : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_MEDIA_LIBRARIES(); }
};

TEST_F(FixtureContent, TheSquareMovesOneStepPerFrameInEveryVideoCodec) {
    const char* fixtures[] = {"mpeg4_mp3.avi",  "h264_aac.mp4", "mpeg2_mp2.mpg", "ntsc.mp4",
                              "video_only.mkv", "odd_size.mkv", "seq%03d.png",   "bframes.mp4"};
    for (const char* name : fixtures) {
        SCOPED_TRACE(name);
        std::vector<int> edges;
        const TDecodeReport report = DecodeMedia(FixtureURL(name), [&](int, const AVFrame& frame) {
            if (frame.width > 0) edges.push_back(SquareLeftEdge(frame));
        });
        ASSERT_TRUE(report.Opened);
        ASSERT_FALSE(edges.empty());
        // lossy coding may soften the edge by a pixel or two
        for (size_t k = 0; k < edges.size(); ++k)
            EXPECT_NEAR(edges[k], static_cast<int>(k) * SquareStep, 2) << "frame " << k;
    }
}

// The pictures between the reference pictures are B-frames, which a decoder gives out of the
// order it reads them in.
TEST_F(FixtureContent, TheBFramesFixtureHoldsBFrames) {
    int bFrames = 0;
    int frames = 0;
    const TDecodeReport report =
        DecodeMedia(FixtureURL("bframes.mp4"), [&](int stream, const AVFrame& frame) {
            if (stream != 0) return;
            ++frames;
            if (frame.pict_type == AV_PICTURE_TYPE_B) ++bFrames;
        });
    ASSERT_TRUE(report.Opened);
    EXPECT_EQ(frames, 50);
    EXPECT_GE(bFrames, 25);
}

TEST_F(FixtureContent, EachAudioStreamCarriesItsTone) {
    const struct {
        const char* Name;
        int Stream;
        double Hz;
    } cases[] = {
        {"audio.wav", 0, 440.0},    {"audio.mp3", 0, 440.0}, {"mpeg4_mp3.avi", 1, 440.0},
        {"h264_aac.mp4", 1, 440.0}, {"v1a2.mkv", 1, 440.0},  {"v1a2.mkv", 2, 880.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " stream " + std::to_string(c.Stream));
        int64_t samples = 0;
        int64_t upwardCrossings = 0;
        int sampleRate = 0;
        bool wasLow = false;
        const TDecodeReport report = DecodeMedia(FixtureURL(c.Name), [&](int stream, const AVFrame& frame) {
            if (stream != c.Stream) return;
            sampleRate = frame.sample_rate;
            for (int i = 0; i < frame.nb_samples; ++i) {
                // a margin around zero keeps coding noise and priming silence from counting
                const double value = SampleAt(frame, i);
                if (value < -CrossingMargin) wasLow = true;
                if (wasLow && value > CrossingMargin) {
                    ++upwardCrossings;
                    wasLow = false;
                }
            }
            samples += frame.nb_samples;
        });
        ASSERT_TRUE(report.Opened);
        ASSERT_GT(samples, 0);
        // priming silence at the start shortens the tone by a few percent at most
        EXPECT_NEAR(upwardCrossings * double(sampleRate) / samples, c.Hz, c.Hz * 0.05);
    }
}

TEST_F(FixtureContent, SubtitleCuesKeepTheirTextAndTimes) {
    const TDecodeReport report = DecodeMedia(FixtureURL("subtitle.mkv"));
    ASSERT_TRUE(report.Opened);
    ASSERT_EQ(report.Cues.size(), 2u);
    EXPECT_THAT(report.Cues[0].Text, HasSubstr("First cue"));
    EXPECT_NEAR(report.Cues[0].Start, 0.2, 0.001);
    EXPECT_THAT(report.Cues[1].Text, HasSubstr("Second cue"));
    EXPECT_NEAR(report.Cues[1].Start, 1.0, 0.001);
}

} // namespace
