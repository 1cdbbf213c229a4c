// Whole conversions through the engine: containers and codecs, stream copy, stream choice and
// maps, set-up failures, limits, and the crop/scale/pad geometry checked on decoded pixels.
#include "TranscodeTestSupport.h"

#include "FFmpeg/OptionValues.h"
#include "FileNames/WideText.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

// One whole-conversion case: the command-line arguments, and the codec list, picture size and
// length the output must have.
struct TConversionCase {
    std::vector<std::string> Args;
    std::vector<std::string> Codecs; // of the output, stream by stream
    int Width;                       // 0: no video
    int Height;
    double Duration; // seconds the output lasts
};

// gtest names a case by its full argument list.
void PrintTo(const TConversionCase& c, std::ostream* os) {
    for (const std::string& a : c.Args)
        *os << a << " ";
}

class EngineConversions : public TranscodeTest, public ::testing::WithParamInterface<TConversionCase> {};

TEST_P(EngineConversions, TheOutputHoldsWhatTheOptionsAskForAndDecodesCleanly) {
    const TConversionCase& c = GetParam();
    ASSERT_TRUE(Convert(c.Args)) << Failure;
    // The last argument must be the output, written "OUT:name"; dropping its four-character prefix
    // gives the name that Out resolves.
    const std::string output = Out(c.Args.back().substr(4));
    const TOutputSummary summary = SummariseOutput(output);
    ASSERT_TRUE(summary.Report.Opened);
    // Reading the output must reach end of file, not stop on an error.
    EXPECT_EQ(summary.Report.ReadResult, AVERROR_EOF);
    EXPECT_EQ(summary.Report.LoggedErrors, 0);
    // The codecs must match in number and in stream order.
    EXPECT_THAT(summary.Codecs, ElementsAreArray(c.Codecs));
    EXPECT_EQ(summary.Width, c.Width);
    EXPECT_EQ(summary.Height, c.Height);
    // The 0.1 s tolerance covers the padding that encoders add at the ends of the streams.
    EXPECT_NEAR(summary.Duration, c.Duration, 0.1) << "within two frames of either stream";
    // Every stream must decode without errors and give at least one frame.
    for (const TDecodedStream& stream : summary.Report.Streams) {
        EXPECT_EQ(stream.Errors, 0);
        EXPECT_GT(stream.Frames, 0);
    }
}

// Cases without codec options rely on the container's defaults, such as h264 and vorbis for
// Matroska or mp2 audio for MPEG. They also cover an odd picture size kept as is, non-ASCII file
// names, a subtitle stream carried as ass, and a plain stream copy.
INSTANTIATE_TEST_SUITE_P(
    Containers, EngineConversions,
    ::testing::Values(
        TConversionCase{{"-i", "IN:mpeg4_mp3.avi", "OUT:out.mkv"}, {"h264", "vorbis"}, 320, 240, 2.0},
        TConversionCase{{"-i", "IN:h264_aac.mp4", "-vcodec", "mpeg4", "-acodec", "libmp3lame", "OUT:out.avi"},
                        {"mpeg4", "mp3"},
                        320,
                        240,
                        2.0},
        TConversionCase{{"-i", "IN:mpeg2_mp2.mpg", "-vcodec", "libx264", "-acodec", "aac", "OUT:out.mp4"},
                        {"h264", "aac"},
                        320,
                        240,
                        2.0},
        // WMA holds a block back: the silence that pushes the last sound out adds up to two blocks
        TConversionCase{{"-i", "IN:mpeg4_mp3.avi", "-vcodec", "wmv2", "-acodec", "wmav2", "OUT:out.wmv"},
                        {"wmv2", "wmav2"},
                        320,
                        240,
                        2.07},
        TConversionCase{{"-i", "IN:ntsc.mp4", "-s", "720x480", "-r", "30000/1001", "-pix_fmt", "yuv411p",
                         "-ar", "48000", "OUT:out.dv"},
                        {"dvvideo", "pcm_s16le"},
                        720,
                        480,
                        2.0},
        // DV needs every frame's samples in time: resampled 44.1 kHz sound with millisecond
        // timestamps and 25 pictures a second that become 29.97
        TConversionCase{{"-i", "IN:start_time.mkv", "-s", "720x480", "-r", "30000/1001", "-pix_fmt",
                         "yuv411p", "-ar", "48000", "-ac", "2", "OUT:out.dv"},
                        {"dvvideo", "pcm_s16le"},
                        720,
                        480,
                        2.0},
        TConversionCase{
            {"-i", "IN:v1a2.mkv", "-s", "720x576", "-r", "25", "-ar", "48000", "-ac", "2", "OUT:out.dv"},
            {"dvvideo", "pcm_s16le"},
            720,
            576,
            2.0},
        TConversionCase{{"-i", "IN:h264_aac.mp4", "-vcodec", "mpeg1video", "OUT:out.mpg"},
                        {"mpeg1video", "mp2"},
                        320,
                        240,
                        2.0},
        TConversionCase{{"-i", "IN:audio.wav", "OUT:out.mp3"}, {"mp3"}, 0, 0, 2.0},
        TConversionCase{
            {"-i", "IN:audio.mp3", "-acodec", "ac3", "-ar", "48000", "OUT:out.ac3"}, {"ac3"}, 0, 0, 2.0},
        TConversionCase{{"-i", "IN:h264_aac.mp4", "-vn", "OUT:out.wav"}, {"pcm_s16le"}, 0, 0, 2.0},
        TConversionCase{
            {"-i", "IN:mpeg4_mp3.avi", "-vn", "-acodec", "libvorbis", "OUT:out.ogg"}, {"vorbis"}, 0, 0, 2.0},
        TConversionCase{
            {"-i", "IN:odd_size.mkv", "-vcodec", "mpeg4", "OUT:out.avi"}, {"mpeg4"}, 322, 242, 2.0},
        TConversionCase{
            {"-i", "IN:vidéo ñ 测试.mkv", "-vcodec", "mpeg4", "-acodec", "mp2", "OUT:sortie é.mkv"},
            {"mpeg4", "mp2"},
            320,
            240,
            2.0},
        TConversionCase{{"-i", "IN:subtitle.mkv", "OUT:out.mkv"}, {"h264", "vorbis", "ass"}, 320, 240, 2.05},
        TConversionCase{{"-i", "IN:h264_aac.mp4", "-vcodec", "copy", "-acodec", "copy", "OUT:out.mkv"},
                        {"h264", "aac"},
                        320,
                        240,
                        2.0}));

// The DV muxer needs sound for every picture; a track that starts half a second late has none for
// the first ones. The refusal ends the run with the muxer's reason, the frames being encoded at
// that moment are released (the sanitizer build checks it), and the empty output is removed.
TEST_F(TranscodeTest, AMuxerThatRefusesAPacketEndsTheRunWithItsReason) {
    // The conversion must fail.
    EXPECT_FALSE(Convert({"-i", "IN:video_only.mkv", "-itsoffset", "0.5", "-i", "IN:audio.wav", "-s",
                          "720x576", "-r", "25", "-ar", "48000", "OUT:late.dv"}));
    // The failure message names the output file and the reason the muxer gave.
    EXPECT_EQ(Failure, "Could not write '" + Out("late.dv") + "': Invalid argument");
    EXPECT_FALSE(Engine.Finished());
    // The output file that received nothing is gone after the failure.
    EXPECT_FALSE(fs::exists(Out("late.dv")));
}

// In stream copy no encoder runs, so the reported quality is -1, and each packet must reach the
// output.
TEST_F(TranscodeTest, StreamCopyPassesEveryPacketOnAndReportsQualityMinusOne) {
    std::vector<TProgressEvent> events;
    Engine.OnProgress = [&](TCustomFFmpeg*, int frame, int fps, int ms, float q, float rate, int64_t size,
                            int total) {
        events.push_back({frame, fps, ms, q, rate, size, total});
    };
    ASSERT_TRUE(Convert({"-i", "IN:h264_aac.mp4", "-vcodec", "copy", "-acodec", "copy", "OUT:copy.mp4"}))
        << Failure;
    const TDecodeReport source = DecodeMedia(FixturePath("h264_aac.mp4"));
    const TDecodeReport copy = DecodeMedia(Out("copy.mp4"));
    ASSERT_EQ(copy.Streams.size(), 2u);
    // The copy must hold the same number of pictures and the same number of audio samples as the
    // source.
    EXPECT_EQ(copy.Streams[0].Frames, source.Streams[0].Frames);
    EXPECT_EQ(copy.Streams[1].Samples, source.Streams[1].Samples);
    ASSERT_FALSE(events.empty());
    // The last progress report must count all 50 pictures.
    EXPECT_EQ(events.back().Frame, 50);
    EXPECT_FLOAT_EQ(events.back().Quality, -1.0f);
}

TEST_F(TranscodeTest, TwoOutputAudioStreamsTakeTheInputsTwoAudioStreamsInOrder) {
    Engine.Verbose = 0;
    // -newaudio after the output name adds a second audio stream to that output, so it holds video
    // plus two audio streams.
    ASSERT_TRUE(
        Convert({"-i", "IN:v1a2.mkv", "-acodec", "mp2", "OUT:two.mkv", "-acodec", "mp2", "-newaudio"}))
        << Failure;
    // The mapping lines are still logged at verbosity 0.
    EXPECT_TRUE(Logged("  Stream #0.1 -> #0.1"));
    EXPECT_TRUE(Logged("  Stream #0.2 -> #0.2"));
    EXPECT_EQ(SummariseOutput(Out("two.mkv")).Codecs.size(), 3u);
}

// With -vn, the input's single audio stream (#0.1) feeds both output audio streams, #0.0 and #0.1.
TEST_F(TranscodeTest, ASecondOutputAudioStreamReusesTheOnlyInputAudioStream) {
    ASSERT_TRUE(Convert({"-i", "IN:mpeg4_mp3.avi", "-vn", "OUT:two.mkv", "-acodec", "mp2", "-newaudio"}))
        << Failure;
    EXPECT_EQ(CountLogged("  Stream #0.1 -> #0.0"), 1);
    EXPECT_EQ(CountLogged("  Stream #0.1 -> #0.1"), 1);
    const TOutputSummary summary = SummariseOutput(Out("two.mkv"));
    ASSERT_EQ(summary.Report.Streams.size(), 2u);
    // Both streams carry the same source samples; the tolerance of 1152 covers what each encoder
    // adds at the ends.
    EXPECT_NEAR(summary.Report.Streams[0].Samples, summary.Report.Streams[1].Samples, 1152)
        << "the same samples, whatever each encoder adds at the ends";
}

// "0.2:0.0" maps the second audio stream and names video stream #0.0 as its sync stream.
TEST_F(TranscodeTest, MapsChooseTheSourceAndTheSyncStream) {
    ASSERT_TRUE(
        Convert({"-i", "IN:v1a2.mkv", "-map", "0.0", "-map", "0.2:0.0", "-acodec", "mp2", "OUT:mapped.mkv"}))
        << Failure;
    EXPECT_TRUE(Logged("  Stream #0.2 -> #0.1"));
    EXPECT_TRUE(Logged(" [sync #0.0]"));
}

// One case where set-up fails: the arguments, the exact error message, and preview flags that
// default to none.
struct TSetupFailure {
    std::vector<std::string> Args;
    std::string Message;
    int PreviewFlags = 0;
};

void PrintTo(const TSetupFailure& c, std::ostream* os) {
    *os << c.Message;
}

class EngineSetupFailures : public TranscodeTest, public ::testing::WithParamInterface<TSetupFailure> {};

// Prepare accepts the arguments; the failure shows only when Start sets the output up.
TEST_P(EngineSetupFailures, TheRunFailsWithTheMessageAndLeavesNoOutput) {
    Engine.SetPreviewFlags(GetParam().PreviewFlags);
    ASSERT_TRUE(Prepare(GetParam().Args)) << Failure;
    // The run is started synchronously, so its error state can be read as soon as Start returns.
    Engine.Start(false);
    EXPECT_TRUE(Engine.ErrorOccurred());
    EXPECT_EQ(Engine.ErrorMessage(), GetParam().Message);
    EXPECT_FALSE(Engine.Finished());
    // Every case writes to out.mkv, so this one check covers all the cases.
    EXPECT_FALSE(fs::exists(Out("out.mkv"))) << "an output that received nothing is removed";
}

// The cases cover: a map count that differs from the output's stream count, an absent input file
// or sync stream, an audio stream mapped to a video slot, audio copy with -vol, video copy with
// preview bitmaps, a sample rate libmp3lame refuses, an output index beyond the outputs in
// -map_meta_data, and a crop wider than the picture it applies to.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineSetupFailures,
    ::testing::Values(
        TSetupFailure{{"-i", "IN:mpeg4_mp3.avi", "-map", "0.0", "OUT:out.mkv"},
                      "Number of stream maps must match number of output streams"},
        TSetupFailure{{"-i", "IN:mpeg4_mp3.avi", "-map", "1.0", "-map", "0.1", "OUT:out.mkv"},
                      "Could not find input stream #1.0"},
        TSetupFailure{{"-i", "IN:mpeg4_mp3.avi", "-map", "0.0:0.5", "-map", "0.1", "OUT:out.mkv"},
                      "Could not find sync stream #0.5"},
        TSetupFailure{{"-i", "IN:mpeg4_mp3.avi", "-map", "0.1", "-map", "0.0", "OUT:out.mkv"},
                      "Codec type mismatch for mapping #0.1 -> #0.0"},
        TSetupFailure{{"-i", "IN:mpeg4_mp3.avi", "-acodec", "copy", "-vol", "512", "OUT:out.mkv"},
                      "-acodec copy and -vol are incompatible (frames are not decoded)"},
        TSetupFailure{{"-i", "IN:mpeg4_mp3.avi", "-vcodec", "copy", "OUT:out.mkv"},
                      "-vcodec copy and PostHooks are incompatible (frames are not decoded)",
                      PreviewFlagBitmap},
        TSetupFailure{{"-i", "IN:mpeg4_mp3.avi", "-acodec", "libmp3lame", "-ar", "12345", "OUT:out.mkv"},
                      "Error while opening codec for output stream #0.1 - maybe incorrect parameters such as "
                      "bit_rate, rate, width or height (libmp3lame: Invalid argument)"},
        TSetupFailure{{"-i", "IN:mpeg4_mp3.avi", "-map_meta_data", "3:0", "OUT:out.mkv"},
                      "Invalid output file index 3 map_meta_data(3,0)"},
        // a size given first lets the crop pass where it is set; the whole 320 columns would go
        TSetupFailure{{"-i", "IN:mpeg4_mp3.avi", "-s", "640x240", "-cropleft", "160", "-cropright", "160",
                       "-vcodec", "mpeg4", "OUT:out.mkv"},
                      "Horizontal crop dimensions are outside the range of the original image.\n"
                      "Remember to crop first and scale second."}));

TEST_F(TranscodeTest, PassTwoWithoutTheFirstPassStatisticsFails) {
    // The statistics file name is the prefix followed by "-0.log", as the expected error message
    // shows.
    const std::string prefix = Out("stats");
    ASSERT_TRUE(Prepare({"-i", "IN:mpeg4_mp3.avi", "-an", "-vcodec", "mpeg4", "-pass", "2", "-passlogfile",
                         prefix, "OUT:out.mkv"}))
        << Failure;
    // The run is started synchronously, so the error message can be read right away.
    Engine.Start(false);
    EXPECT_EQ(Engine.ErrorMessage(), "Cannot read log file " + prefix + "-0.log for pass-2 encoding");
}

TEST_F(TranscodeTest, PassOneWritesTheStatisticsThatPassTwoReads) {
    const std::string prefix = Out("stats");
    ASSERT_TRUE(Convert({"-i", "IN:mpeg4_mp3.avi", "-an", "-vcodec", "mpeg4", "-b", "200000", "-pass", "1",
                         "-passlogfile", prefix, "OUT:pass1.avi"}))
        << Failure;
    // Pass 1 must leave a non-empty statistics file for pass 2 to read.
    ASSERT_TRUE(fs::exists(prefix + "-0.log"));
    EXPECT_GT(fs::file_size(prefix + "-0.log"), 0u);
    // A second engine runs pass 2 on the same input with the same prefix.
    TCustomFFmpeg second;
    second.Reinitialize();
    ASSERT_TRUE(second.OpenInput(FixturePathW(L"mpeg4_mp3.avi")));
    // An empty value is enough for a flag option such as "an".
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"an", ""}, {"vcodec", "mpeg4"}, {"b", "200000"}, {"pass", "2"}, {"passlogfile", prefix}})
        second.ParseOption(name, value);
    ASSERT_GT(second.OpenOutput(WideText::FromUtf8(Out("pass2.avi"))), 0);
    second.Start(false);
    // Pass 2 must finish and write all 50 pictures.
    EXPECT_TRUE(second.Finished()) << second.ErrorMessage();
    EXPECT_EQ(DecodeMedia(Out("pass2.avi")).Streams.at(0).Frames, 50);
}

// One case of a limit that ends the conversion loop early, with the picture count and length the
// output must have.
struct TLimitCase {
    std::vector<std::string> Args;
    int Frames;      // decoded pictures, -1: not checked
    double Duration; // seconds, -1: not checked
};

// Arguments 2 and 3 are the limit option and its value, which follow "-i" and the input; at()
// throws if a case has fewer than four arguments.
void PrintTo(const TLimitCase& c, std::ostream* os) {
    *os << c.Args.at(2) << " " << c.Args.at(3);
}

class EngineLimits : public TranscodeTest, public ::testing::WithParamInterface<TLimitCase> {};

// Every case writes limited.avi, and the output must read back with no logged errors.
TEST_P(EngineLimits, TheLoopEndsAtTheLimitAndTheOutputIsComplete) {
    ASSERT_TRUE(Convert(GetParam().Args)) << Failure;
    const TOutputSummary summary = SummariseOutput(Out("limited.avi"));
    EXPECT_EQ(summary.Report.LoggedErrors, 0);
    if (GetParam().Frames >= 0) {
        EXPECT_EQ(summary.Report.Streams.at(0).Frames, GetParam().Frames);
    }
    if (GetParam().Duration >= 0) {
        EXPECT_NEAR(summary.Duration, GetParam().Duration, 0.09);
    }
}

// -t 1 keeps 25 pictures, 1 s at 25 fps; -ss 1.2 leaves 2.0 − 1.2 = 0.8 s, which is 20 pictures.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineLimits,
    ::testing::Values(
        TLimitCase{{"-i", "IN:mpeg4_mp3.avi", "-vframes", "10", "-an", "OUT:limited.avi"}, 10, -1},
        TLimitCase{{"-i", "IN:mpeg4_mp3.avi", "-t", "1", "-an", "OUT:limited.avi"}, 25, 1.0},
        TLimitCase{{"-i", "IN:mpeg4_mp3.avi", "-ss", "1.2", "-an", "OUT:limited.avi"}, 20, 0.8}));

// Raw 4:2:0 pictures of 320×240 take 115200 bytes each, so the 200000-byte limit is crossed after
// a couple of pictures.
TEST_F(TranscodeTest, AFileSizeLimitEndsTheLoopOnceTheOutputIsLarger) {
    ASSERT_TRUE(
        Convert({"-i", "IN:mpeg4_mp3.avi", "-an", "-vcodec", "rawvideo", "-fs", "200000", "OUT:big.avi"}))
        << Failure;
    const auto size = fs::file_size(Out("big.avi"));
    EXPECT_GT(size, 200000u);
    // The output may overshoot the limit by at most two raw pictures plus 4096 bytes.
    EXPECT_LT(size, 200000u + 2 * 320 * 240 * 3 / 2 + 4096) << "stops right after crossing the limit";
    EXPECT_EQ(DecodeMedia(Out("big.avi")).LoggedErrors, 0);
}

// Geometry is checked on a lossless output so that the pixels are exact.
TEST_F(TranscodeTest, PadBandsCarryThePadColourAroundTheScaledPicture) {
    // Scaling to 160×120 and then padding gives 8 + 160 + 24 = 192 columns and 16 + 120 + 8 = 144
    // rows.
    ASSERT_TRUE(Convert({"-i",      "IN:mpeg4_mp3.avi", "-an", "-s",       "160x120",  "-padtop",
                         "16",      "-padbottom",       "8",   "-padleft", "8",        "-padright",
                         "24",      "-padcolor",        "255", "-vcodec",  "rawvideo", "-pix_fmt",
                         "yuv420p", "OUT:pad.avi"}))
        << Failure;
    const std::vector<TPlanes> pictures = DecodePictures(Out("pad.avi"));
    ASSERT_EQ(pictures.size(), 50u);
    const TPlanes& p = pictures[10];
    ASSERT_EQ(p.Width, 192);
    ASSERT_EQ(p.Height, 144);
    // The expected Y, U and V of the pad come from the same value, 255, that was given to
    // -padcolor.
    const std::array<uint8_t, 3> red = OptionValues::PadColorFromRGB(255);
    // The points are the top-left corner and one point in each band: rows 0–15 for the top,
    // columns 0–7 for the left, columns 168–191 for the right, and rows 136–143 for the bottom.
    for (const auto& [x, y] :
         std::vector<std::pair<int, int>>{{0, 0}, {100, 15}, {4, 70}, {180, 70}, {100, 140}}) {
        EXPECT_EQ(p.YAt(x, y), red[0]) << x << "," << y;
        EXPECT_EQ(p.UAt(x, y), red[1]) << x << "," << y;
        EXPECT_EQ(p.VAt(x, y), red[2]) << x << "," << y;
    }
    int inside = 0;
    // On row 70, across the 160 columns of the picture (8 to 167), more than 100 must differ from
    // the pad's V value.
    for (int x = 8; x < 168; ++x)
        inside += p.VAt(x, 70) != red[2];
    EXPECT_GT(inside, 100) << "the picture itself fills the inner rectangle";
}

TEST_F(TranscodeTest, CropRemovesTheBandsWithoutScaling) {
    // A lossless copy of the clip gives the cropper an exact reference to compare with.
    ASSERT_TRUE(Convert(
        {"-i", "IN:mpeg4_mp3.avi", "-an", "-vcodec", "rawvideo", "-pix_fmt", "yuv420p", "OUT:full.avi"}))
        << Failure;
    TCustomFFmpeg cropper;
    cropper.Reinitialize();
    ASSERT_TRUE(cropper.OpenInput(WideText::FromUtf8(Out("full.avi"))));
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{{"croptop", "20"},
                                                                                      {"cropbottom", "40"},
                                                                                      {"cropleft", "32"},
                                                                                      {"cropright", "16"},
                                                                                      {"vcodec", "rawvideo"}})
        cropper.ParseOption(name, value);
    ASSERT_GT(cropper.OpenOutput(WideText::FromUtf8(Out("crop.avi"))), 0) << cropper.LastError();
    cropper.Start(false);
    ASSERT_TRUE(cropper.Finished()) << cropper.ErrorMessage();
    const std::vector<TPlanes> full = DecodePictures(Out("full.avi"));
    const std::vector<TPlanes> crop = DecodePictures(Out("crop.avi"));
    ASSERT_EQ(crop.size(), full.size());
    // Cropping gives 320 − 32 − 16 = 272 columns and 240 − 20 − 40 = 180 rows.
    ASSERT_EQ(crop[5].Width, 272);
    ASSERT_EQ(crop[5].Height, 180);
    // Cropping moves the origin by the left and top bands, so output pixel (x,y) is source pixel
    // (x+32, y+20); the last point is the bottom-right corner.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {100, 50}, {271, 179}})
        EXPECT_EQ(crop[5].YAt(x, y), full[5].YAt(x + 32, y + 20)) << x << "," << y;
}

TEST_F(TranscodeTest, AFilterChainRunsBeforeTheEncoder) {
    // The chain flips the picture first and then scales it to 160×120.
    ASSERT_TRUE(Convert({"-i", "IN:mpeg4_mp3.avi", "-an", "-vfilters", "hflip,scale=160:120", "-vcodec",
                         "mpeg4", "OUT:filtered.avi"}))
        << Failure;
    const TOutputSummary summary = SummariseOutput(Out("filtered.avi"));
    EXPECT_EQ(summary.Width, 160);
    EXPECT_EQ(summary.Height, 120);
    EXPECT_EQ(summary.Report.Streams.at(0).Frames, 50);
}

TEST_F(TranscodeTest, APictureOfUnknownFormatFailsTheRunInsteadOfAbortingTheProcess) {
    // A PNG cut inside its header: the container knows the size, the pixel format stays unknown.
    std::ifstream whole(FixturePath("seq002.png"), std::ios::binary);
    // Only the first 82 bytes of the fixture are kept, and the read must deliver all of them.
    std::string bytes(82, '\0');
    ASSERT_TRUE(whole.read(bytes.data(), static_cast<std::streamsize>(bytes.size())));
    // The cut file is written to the output directory, and the next line reads it back through the
    // OUT: prefix.
    std::ofstream(Out("cut.png"), std::ios::binary) << bytes;
    EXPECT_FALSE(Convert({"-i", "OUT:cut.png", "-s", "160x120", "-vcodec", "mpeg2video", "OUT:out.mpg"}));
    EXPECT_THAT(Failure, HasSubstr("size or pixel format is unknown"));
}

TEST_F(TranscodeTest, DeinterlacingGivesOnePicturePerPictureAtTheSourcesTimes) {
    // the deinterlacer counts time in halves of its input's units; read as they were, the
    // stretched times made the frame-rate step double every picture
    ASSERT_TRUE(Convert(
        {"-i", "IN:mpeg4_mp3.avi", "-deinterlace", "-vcodec", "mpeg4", "-acodec", "mp2", "OUT:out.avi"}))
        << Failure;
    const TOutputSummary summary = SummariseOutput(Out("out.avi"));
    ASSERT_FALSE(summary.Report.Streams.empty());
    // The deinterlaced output must keep one picture per source picture and the clip's two seconds.
    EXPECT_EQ(summary.Report.Streams[0].Frames, 50);
    EXPECT_NEAR(summary.Duration, 2.0, 0.1);
}

TEST_F(TranscodeTest, ATruncatedInputConvertsUpToTheCut) {
    ASSERT_TRUE(Convert({"-i", "IN:truncated.mpg", "-vcodec", "mpeg4", "-acodec", "mp2", "OUT:cut.avi"}))
        << Failure;
    const TOutputSummary summary = SummariseOutput(Out("cut.avi"));
    // The output ends where the input was cut, with fewer than two seconds and no logged errors.
    EXPECT_EQ(summary.Report.LoggedErrors, 0);
    EXPECT_GT(summary.Report.Streams.at(0).Frames, 0);
    EXPECT_LT(summary.Duration, 2.0);
}

TEST_F(TranscodeTest, CorruptPacketsInTheMiddleDoNotEndTheConversion) {
    const std::string damaged = Out("damaged.avi");
    // The damage is applied to a copy, so the fixture itself stays intact.
    fs::copy_file(FixturePath("mpeg4_mp3.avi"), damaged);
    {
        std::fstream file(damaged, std::ios::in | std::ios::out | std::ios::binary);
        const auto size = static_cast<std::streamoff>(fs::file_size(damaged));
        // A fixed seed makes the linear congruential noise the same on every run; each written
        // byte is the top byte of the 32-bit state.
        uint32_t noise = 12345;
        // 3000 bytes are overwritten at one third and at one half of the file, both in the middle
        // of the packets.
        for (const std::streamoff start : {size / 3, size / 2}) {
            file.seekp(start);
            for (int i = 0; i < 3000; ++i) {
                noise = noise * 1103515245u + 12345u;
                file.put(static_cast<char>(noise >> 24));
            }
        }
    }
    // The damaged file is passed as a plain path, without the IN: prefix.
    ASSERT_TRUE(Convert({"-i", damaged, "-vcodec", "mpeg4", "-acodec", "mp2", "OUT:repaired.mkv"}))
        << Failure;
    const TOutputSummary summary = SummariseOutput(Out("repaired.mkv"));
    EXPECT_EQ(summary.Report.LoggedErrors, 0);
    // More than 40 of the 50 pictures must survive the damage.
    EXPECT_GT(summary.Report.Streams.at(0).Frames, 40);
}

TEST_F(TranscodeTest, VideoStatisticsGetOneLinePerEncodedFrame) {
    const std::string stats = Out("vstats.log");
    ASSERT_TRUE(
        Convert({"-i", "IN:mpeg4_mp3.avi", "-an", "-vcodec", "mpeg4", "-vstats_file", stats, "OUT:v.avi"}))
        << Failure;
    // FreeAll must run before the file is read, so that its last lines are written out.
    Engine.FreeAll(); // closes the statistics file
    std::ifstream file(stats);
    std::string line;
    int lines = 0;
    while (std::getline(file, line)) {
        ++lines;
        // Each line must follow the statistics format, ending in a picture type of I, P or B.
        EXPECT_THAT(line,
                    ::testing::MatchesRegex("frame= +[0-9]+ q= [0-9.]+ f_size= +[0-9]+ s_size= .*kB time= "
                                            "[0-9.]+ br= .*kbits/s avg_br= .*kbits/s type= [IPB]"));
    }
    // One statistics line per encoded picture makes 50.
    EXPECT_EQ(lines, 50);
}

} // namespace
