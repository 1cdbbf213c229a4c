// Target presets: the norm chosen from the names or the inputs' frame rates, and the option state
// each preset leaves for the output opened next.
#include "EngineOptionsFixture.h"

#include "Libraries/FFmpegFunctions.h"
#include "FileNames/WideText.h"

namespace {

// One target preset case: the input opened first, the value given to "target", the norm message
// expected, and the geometry, frame rate and muxer name the preset must leave.
struct TTargetCase {
    const char* Input; // empty: no input opened
    // Passed to the option exactly as written, so the last case checks that spaces around the name
    // are accepted.
    const char* Value;
    std::string Logged; // empty: no norm is assumed
    int Width, Height;
    // Numerator and denominator are compared one by one, so an equal but differently written
    // fraction, such as 60000/2002 for 30000/1001, would fail.
    AVRational Rate;
    const char* Muxer;
};

// gtest prints a case by its input and value; an empty Input prints as nothing before the value.
void PrintTo(const TTargetCase& c, std::ostream* os) {
    *os << c.Input << " " << c.Value;
}

class EngineTarget : public EngineOptions, public ::testing::WithParamInterface<TTargetCase> {};

TEST_P(EngineTarget, PresetFollowsTheNorm) {
    const TTargetCase& c = GetParam();
    // An empty Input fails this first-character test, so no file is opened and the preset has only
    // its name to go on.
    if (*c.Input) {
        ASSERT_TRUE(Engine.OpenInput(FixturePathW(WideText::FromUtf8(c.Input)))) << Engine.LastError();
    }
    // The result of ParseOption is not checked; the expectations read the engine state the preset
    // left behind.
    Engine.ParseOption("target", c.Value);
    EXPECT_EQ(Engine.FrameWidth, c.Width);
    EXPECT_EQ(Engine.FrameHeight, c.Height);
    EXPECT_EQ(Engine.FrameRate.num, c.Rate.num);
    EXPECT_EQ(Engine.FrameRate.den, c.Rate.den);
    ASSERT_NE(Engine.OutputFormat, nullptr);
    EXPECT_STREQ(Engine.OutputFormat->name, c.Muxer);
    // Any log line containing "for target." counts as an assumed norm, so one search covers both
    // the PAL and the NTSC message.
    const bool assumed = std::any_of(Lines.begin(), Lines.end(), [](const TLogLine& l) {
        return l.Text.find("for target.") != std::string::npos;
    });
    // Cases with no expected message must log no assumption at all; the others must have logged
    // their exact message.
    if (c.Logged.empty())
        EXPECT_FALSE(assumed);
    else
        EXPECT_TRUE(Logged(1, c.Logged));
}

// With plain names the input decides: the 25 fps AVI gives PAL and ntsc.mp4 gives NTSC. Names that
// carry a norm (ntsc-, film-, pal-) log nothing, even when an input is open.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineTarget,
    ::testing::Values(
        TTargetCase{"mpeg4_mp3.avi", "vcd", "Assuming PAL for target.", 352, 288, {25, 1}, "vcd"},
        TTargetCase{"ntsc.mp4", "svcd", "Assuming NTSC for target.", 480, 480, {30000, 1001}, "svcd"},
        // 15 fps is no norm's rate: the default norm decides
        TTargetCase{"fps15.mkv", "dvd", "Assuming NTSC for target.", 720, 480, {30000, 1001}, "dvd"},
        TTargetCase{"mpeg4_mp3.avi", "ntsc-dvd", "", 720, 480, {30000, 1001}, "dvd"},
        TTargetCase{"", "film-dv", "", 720, 480, {24000, 1001}, "dv"},
        TTargetCase{"", "  pal-dv50 ", "", 720, 576, {25, 1}, "dv"}));

// The channel count set before the target is replaced by the preset's two channels.
TEST_F(EngineOptions, TargetAudioAndAspectDefaults) {
    Engine.ParseOption("ac", "1");
    Engine.ParseOption("target", "pal-dvd");
    EXPECT_EQ(Engine.AudioChannels, 2);
    EXPECT_EQ(Engine.AudioSampleRate, 48000);
    // 16/9 is 1.777…; the tolerance absorbs the floating-point form the engine stores.
    EXPECT_NEAR(Engine.FrameAspectRatio, 16.0 / 9.0, 1e-6);
    EXPECT_TRUE(Logged(1, "Assuming 16:9 for aspect ratio"));
    EXPECT_STREQ(Engine.AudioCodecName->c_str(), "ac3");
    EXPECT_STREQ(Engine.VideoCodecName->c_str(), "mpeg2video");
}

// An SVCD preset puts scan_offset=1 among the private encoder options and sets the video maximum
// rate in the video codec context.
TEST_F(EngineOptions, SvcdScanOffsetBecomesTheEncoderOption) {
    Engine.ParseOption("target", "pal-svcd");
    const auto& options = Engine.OptionContexts.PrivateOptions;
    EXPECT_NE(
        std::find(options.begin(), options.end(), std::pair<std::string, std::string>("scan_offset", "1")),
        options.end());
    EXPECT_EQ(Engine.OptionContexts.CodecOptions[AVMEDIA_TYPE_VIDEO]->rc_max_rate, 2516000);
}

// A second target on the same engine overwrites the pixel format: NTSC DV uses 4:1:1 and PAL DV
// uses 4:2:0.
TEST_F(EngineOptions, DvPixelFormatFollowsTheNorm) {
    Engine.ParseOption("target", "ntsc-dv");
    EXPECT_EQ(Engine.FramePixFmt, AV_PIX_FMT_YUV411P);
    Engine.ParseOption("target", "pal-dv");
    EXPECT_EQ(Engine.FramePixFmt, AV_PIX_FMT_YUV420P);
}

// Plain vcd with no input open is refused with the frame-rate message, while film-dv and pal-dv50
// work without an input. A norm prefix the engine does not know is refused as an unknown type.
TEST_F(EngineOptions, TargetFailures) {
    EXPECT_EQ(Rejection("target", "vcd"), "frame_rate is invalid.");
    EXPECT_EQ(Rejection("target", "pal-laserdisc"), "Unknown target type");
}

} // namespace
