// Opening input files: the option state taken from the streams, the consumed input options, the
// timestamp offsets, the decoder contexts and the failure texts.
#include "EngineOptionsFixture.h"

#include "Libraries/FFmpegFunctions.h"
#include "FileNames/WideText.h"

#include <cmath>

namespace {

// Fixture that opens a test file by its UTF-8 name, converted to wide text, so every open goes
// through the engine's wide-name path.
class EngineInput : public EngineOptions {
  protected:
    // Returns the engine's own success flag. On false the reason is in Engine.LastError(), which
    // the tests stream into their assertion messages.
    bool Open(const std::string& fixture) {
        return Engine.OpenInput(FixturePathW(WideText::FromUtf8(fixture)));
    }
};

// One input file and the state the engine must hold after opening it. It covers frame size, pixel
// format and rate from video, rate, channels and sample format from audio, the stream count, and
// the duration in milliseconds.
struct TInputCase {
    const char* File;
    int Width, Height;
    AVPixelFormat PixFmt;
    AVRational Rate;
    int SampleRate, Channels;
    AVSampleFormat SampleFmt;
    size_t Streams;
    int DurationMs;
};

// Names the case by its file alone in gtest's output, instead of a byte dump of the struct.
void PrintTo(const TInputCase& c, std::ostream* os) {
    *os << c.File;
}

class EngineInputStreams : public EngineInput, public ::testing::WithParamInterface<TInputCase> {};

TEST_P(EngineInputStreams, StateTakesTheParametersOfTheLastStreamOfEachType) {
    const TInputCase& c = GetParam();
    // The pixel format must still be none before the open, so the values checked below can only
    // come from the file.
    ASSERT_EQ(Engine.FramePixFmt, AV_PIX_FMT_NONE);
    ASSERT_TRUE(Open(c.File)) << Engine.LastError();
    EXPECT_EQ(Engine.FrameWidth, c.Width);
    EXPECT_EQ(Engine.FrameHeight, c.Height);
    EXPECT_EQ(Engine.FramePixFmt, c.PixFmt);
    // Numerator and denominator are compared separately, so 30000/1001 must come back as exactly
    // that fraction.
    EXPECT_EQ(Engine.FrameRate.num, c.Rate.num);
    EXPECT_EQ(Engine.FrameRate.den, c.Rate.den);
    EXPECT_FLOAT_EQ(Engine.FrameAspectRatio, 4.0f / 3.0f); // square pixels at 320x240
    EXPECT_EQ(Engine.AudioSampleRate, c.SampleRate);
    EXPECT_EQ(Engine.AudioChannels, c.Channels);
    EXPECT_EQ(Engine.AudioSampleFmt, c.SampleFmt);
    ASSERT_EQ(Engine.InputFiles.size(), 1u);
    ASSERT_EQ(Engine.InputStreamContexts.size(), 1u);
    // There is one stream context per stream, in the file's order. The loop checks that each
    // context got the codec id of the stream at the same index.
    ASSERT_EQ(Engine.InputStreamContexts[0].size(), c.Streams);
    for (size_t i = 0; i < c.Streams; ++i)
        EXPECT_EQ(Engine.InputStreamContexts[0][i]->codec_id,
                  Engine.InputFiles[0]->streams[i]->codecpar->codec_id);
    // InputCodecs also holds one entry per stream, whether null or not.
    EXPECT_EQ(Engine.InputCodecs.size(), c.Streams);
    // Durations are allowed 100 ms either way. For still.png, a single frame at 25 fps gives 1000
    // / 25 = 40 ms.
    EXPECT_NEAR(static_cast<double>(Engine.TotalDurationMs), c.DurationMs, 100);
}

// The still image has no audio stream, so its sample format must stay none while rate and channels
// are expected at 44100 and 2. Its single stream gives Streams 1.
INSTANTIATE_TEST_SUITE_P(
    Files, EngineInputStreams,
    ::testing::Values(
        TInputCase{
            "mpeg4_mp3.avi", 320, 240, AV_PIX_FMT_YUV420P, {25, 1}, 44100, 2, AV_SAMPLE_FMT_FLTP, 2, 2000},
        TInputCase{
            "ntsc.mp4", 320, 240, AV_PIX_FMT_YUV420P, {30000, 1001}, 48000, 2, AV_SAMPLE_FMT_FLTP, 2, 2000},
        // the second audio stream (44100 Hz stereo) overwrites the first (22050 Hz mono)
        TInputCase{"v1a2.mkv", 320, 240, AV_PIX_FMT_YUV420P, {25, 1}, 44100, 2, AV_SAMPLE_FMT_FLTP, 3, 2000},
        TInputCase{"still.png", 320, 240, AV_PIX_FMT_RGB24, {25, 1}, 44100, 2, AV_SAMPLE_FMT_NONE, 1, 40}),
    [](const auto& info) {
        // gtest accepts only letters, digits and underscores in parameter names, so
        // "mpeg4_mp3.avi" becomes "mpeg4_mp3_avi".
        std::string name = info.param.File;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// -s sets 640x480 before an audio-only file opens. No video stream overwrites it and the pixel
// format stays none, while the stereo stream sets the channel layout.
TEST_F(EngineInput, AudioOnlyInputLeavesTheFrameSizeAndTakesTheChannelLayout) {
    Engine.ParseOption("s", "640x480");
    ASSERT_TRUE(Open("audio.mp3")) << Engine.LastError();
    EXPECT_EQ(Engine.FrameWidth, 640);
    EXPECT_EQ(Engine.FrameHeight, 480);
    EXPECT_EQ(Engine.FramePixFmt, AV_PIX_FMT_NONE);
    EXPECT_EQ(Engine.ChannelLayout, static_cast<uint64_t>(AV_CH_LAYOUT_STEREO));
}

// start_time.mkv begins at 2 s, as the failure messages below state.
TEST_F(EngineInput, StartTimeSeeksPastTheFileStartAndIsConsumed) {
    Engine.ParseOption("ss", "1");
    ASSERT_TRUE(Open("start_time.mkv")) << Engine.LastError();
    // The open uses up -ss, so StartTime returns to 0 and cannot shift the next input.
    EXPECT_EQ(Engine.StartTime, 0);
    // the offset moves the file's start time plus the skipped second to 0
    ASSERT_EQ(Engine.InputTsOffsets.size(), 1u);
    // Offsets are in microseconds. The file's start of 2 s plus the 1 s skipped gives 3000000,
    // which is stored negated.
    EXPECT_EQ(Engine.InputTsOffsets[0], -3000000);
    // The pass reads first what the seek read to check its landing.
    AVFormatContext* ic = Engine.InputFiles[0];
    ASSERT_EQ(Engine.InputReadAhead.size(), 1u);
    ASSERT_FALSE(Engine.InputReadAhead[0].empty());
    // This is the first packet the seek read ahead. Its pts times its stream's time base gives
    // seconds, e.g. pts 72 at 1/25 gives 2.88 s, inside the accepted (2.4, 3.0].
    const AVPacket* packet = Engine.InputReadAhead[0].front().get();
    const double seconds =
        static_cast<double>(packet->pts) * av_q2d(ic->streams[packet->stream_index]->time_base);
    EXPECT_GT(seconds, 2.4) << "reading starts near 3 s, not at the file's start of 2 s";
    EXPECT_LE(seconds, 3.0) << "and not after the start point";

    // the next input starts from its own beginning
    ASSERT_TRUE(Open("mpeg4_mp3.avi"));
    // No seek remains for the second open, and its offset must be 0.
    EXPECT_EQ(Engine.InputTsOffsets[1], 0);
}

// Expected offsets in microseconds for the two inputs, with and without -copyts.
struct TOffsetCase {
    bool CopyTs;
    int64_t FirstOffset;
    int64_t SecondOffset;
};

void PrintTo(const TOffsetCase& c, std::ostream* os) {
    *os << (c.CopyTs ? "copyts" : "no copyts");
}

class EngineInputOffsets : public EngineInput, public ::testing::WithParamInterface<TOffsetCase> {};

// -itsoffset 0.5 becomes 500000 µs. Unlike -ss, it is kept and applied to both opens.
TEST_P(EngineInputOffsets, InputTsOffsetAppliesToEveryLaterInput) {
    Engine.ParseOption("itsoffset", "0.5");
    if (GetParam().CopyTs) Engine.ParseOption("copyts", "");
    ASSERT_TRUE(Open("start_time.mkv"));
    ASSERT_TRUE(Open("mpeg4_mp3.avi"));
    EXPECT_EQ(Engine.InputTsOffset, 500000);
    ASSERT_EQ(Engine.InputTsOffsets.size(), 2u);
    EXPECT_EQ(Engine.InputTsOffsets[0], GetParam().FirstOffset);
    EXPECT_EQ(Engine.InputTsOffsets[1], GetParam().SecondOffset);
}

// Without -copyts the first file's 2 s start is subtracted: 500000 - 2000000 = -1500000, while the
// avi keeps 500000. With -copyts no start is subtracted, so both offsets are 500000.
INSTANTIATE_TEST_SUITE_P(CopyTs, EngineInputOffsets,
                         ::testing::Values(TOffsetCase{false, 500000 - 2000000, 500000},
                                           TOffsetCase{true, 500000, 500000}));

// -vn and -an mark every video and audio stream of subtitle.mkv AVDISCARD_ALL and leave the
// subtitle stream at index 2 readable. Both switches remain set after the open.
TEST_F(EngineInput, DisabledTypesAreDiscardedAndTheFlagsStay) {
    Engine.ParseOption("vn", "");
    Engine.ParseOption("an", "");
    ASSERT_TRUE(Open("subtitle.mkv"));
    const AVFormatContext* ic = Engine.InputFiles[0];
    ASSERT_EQ(ic->nb_streams, 3u);
    EXPECT_EQ(ic->streams[0]->discard, AVDISCARD_ALL);
    EXPECT_EQ(ic->streams[1]->discard, AVDISCARD_ALL);
    EXPECT_NE(ic->streams[2]->discard, AVDISCARD_ALL);
    EXPECT_TRUE(Engine.VideoDisable);
    EXPECT_TRUE(Engine.AudioDisable);
}

// The forced decoder lands in InputCodecs only at the video stream's index 0, and the audio stream
// at 1 gets null. The open consumes the codec name and the format set by -f, so neither carries
// over to the next file.
TEST_F(EngineInput, ForcedDecoderIsRecordedAndTheNamesAreConsumed) {
    Engine.ParseOption("vcodec", "mpeg4");
    Engine.ParseOption("f", "avi");
    ASSERT_TRUE(Open("mpeg4_mp3.avi")) << Engine.LastError();
    ASSERT_EQ(Engine.InputCodecs.size(), 2u);
    ASSERT_NE(Engine.InputCodecs[0], nullptr);
    EXPECT_STREQ(Engine.InputCodecs[0]->name, "mpeg4");
    EXPECT_EQ(Engine.InputCodecs[1], nullptr);
    EXPECT_FALSE(Engine.VideoCodecName);
    EXPECT_EQ(Engine.InputFormat, nullptr);
    EXPECT_EQ(Engine.OutputFormat, nullptr);
}

// TotalDurationMs keeps the longest input seen: 1 s, then 2 s, and a later 1 s file leaves it at 2
// s.
TEST_F(EngineInput, LongestInputGivesTheTotalDuration) {
    ASSERT_TRUE(Open("fps15.mkv"));
    EXPECT_NEAR(static_cast<double>(Engine.TotalDurationMs), 1000, 100);
    ASSERT_TRUE(Open("mpeg4_mp3.avi"));
    EXPECT_NEAR(static_cast<double>(Engine.TotalDurationMs), 2000, 100);
    ASSERT_TRUE(Open("fps15.mkv"));
    EXPECT_NEAR(static_cast<double>(Engine.TotalDurationMs), 2000, 100);
}

// The wide literal, with characters outside ASCII, goes straight to OpenInput and bypasses the
// UTF-8 helper. The 320-pixel width shows the file was really read.
TEST_F(EngineInput, NonAsciiNameOpens) {
    ASSERT_TRUE(Engine.OpenInput(FixturePathW(L"vidéo ñ 测试.mkv"))) << Engine.LastError();
    EXPECT_EQ(Engine.FrameWidth, 320);
}

// One failing open: the file, an option to set first (empty for none) with its value, and the
// exact text LastError must return.
struct TFailureCase {
    const char* File;
    const char* Option;
    const char* Value;
    std::string Expected; // "%s" stands for the full path of the file
};

void PrintTo(const TFailureCase& c, std::ostream* os) {
    *os << c.File << " " << c.Option << " " << c.Value;
}

class EngineInputFailures : public EngineInput, public ::testing::WithParamInterface<TFailureCase> {};

TEST_P(EngineInputFailures, FailureLeavesTheMessageAndNoInput) {
    const TFailureCase& c = GetParam();
    // An empty option name means no option is set before the open.
    if (*c.Option) Engine.ParseOption(c.Option, c.Value);
    EXPECT_FALSE(Open(c.File));
    std::string expected = c.Expected;
    const size_t at = expected.find("%s");
    // Only the first "%s" is replaced, with the narrow full path that FixturePath builds.
    if (at != std::string::npos) expected.replace(at, 2, FixturePath(c.File));
    EXPECT_EQ(Engine.LastError(), expected);
    EXPECT_TRUE(Engine.InputFiles.empty());
    EXPECT_TRUE(Engine.InputStreamContexts.empty());
    // Codec names set before a failed open are consumed just as on success, so they cannot leak
    // into the retry below.
    EXPECT_FALSE(Engine.VideoCodecName);
    EXPECT_FALSE(Engine.AudioCodecName);
    // the engine stays usable
    EXPECT_TRUE(Open("mpeg4_mp3.avi")) << Engine.LastError();
}

// The missing and garbage files fail in the library and their texts carry the path. The two codec
// cases fail on the decoder lookup, so their texts name only the codec.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineInputFailures,
    ::testing::Values(TFailureCase{"missing.avi", "", "", "%s: no such file or directory"},
                      TFailureCase{"garbage.mkv", "", "", "%s: Error while parsing header"},
                      TFailureCase{"mpeg4_mp3.avi", "vcodec", "nosuch", "Unknown decoder 'nosuch'"},
                      TFailureCase{"mpeg4_mp3.avi", "acodec", "mpeg4", "Invalid decoder type 'mpeg4'"}));

} // namespace
