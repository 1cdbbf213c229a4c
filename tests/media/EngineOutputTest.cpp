// Opening output files: which streams a file gets, the encoder parameters of its streams, the
// option state the builders consume, and the failure texts.
#include "EngineOptionsFixture.h"

#include "Libraries/FFmpegFunctions.h"
#include "FileNames/WideText.h"

#include <filesystem>
#include <sys/stat.h>

namespace {

// Fixture that adds output helpers to EngineOptions. Every output name passes through Folder.File,
// so each test writes only inside its own temporary folder.
class EngineOutput : public EngineOptions {
  protected:
    // The failure is recorded without stopping the test, and the engine's last error is attached.
    // The result is returned so callers can wrap the call in ASSERT_TRUE and stop there.
    bool Input(const std::string& fixture) {
        const bool opened = Engine.OpenInput(FixturePathW(WideText::FromUtf8(fixture)));
        EXPECT_TRUE(opened) << Engine.LastError();
        return opened;
    }
    // Returns what OpenOutput returns. The tests treat this as the number of output files after a
    // success (1, then 2) and -1 on a failure.
    int Output(const std::string& name) { return Engine.OpenOutput(WideText::FromUtf8(Folder.File(name))); }
    // Media types of the streams of output file File, e.g. "video,audio".
    std::string Types(int file) const {
        // Each stream's codec type is turned into its media type name. A comma goes before every
        // name except the first, so one audio stream gives "audio".
        std::string types;
        // at() throws for a file index that was never opened. The inner index uses [] because i is
        // bounded by nb_streams, which assumes OutputStreams[file] holds at least that many
        // entries.
        const AVFormatContext* oc = Engine.OutputFiles.at(static_cast<size_t>(file));
        for (unsigned i = 0; i < oc->nb_streams; ++i)
            types += std::string(i ? "," : "") +
                     ff::av_get_media_type_string(
                         Engine.OutputStreams[static_cast<size_t>(file)][i].Codec->codec_type);
        return types;
    }
    // Both levels use at(), so an index that doesn't exist throws instead of reading past the end.
    const AVCodecContext* Codec(int file, int stream) const {
        return Engine.OutputStreams.at(static_cast<size_t>(file)).at(static_cast<size_t>(stream)).Codec;
    }
    TTempFolder Folder;
};

// MKV takes all three stream types of the input, while AVI drops the subtitle. The second output
// gets index 2 because the first is still open.
TEST_F(EngineOutput, StreamsFollowTheMuxerAndTheInputs) {
    ASSERT_TRUE(Input("subtitle.mkv"));
    ASSERT_EQ(Output("all.mkv"), 1) << Engine.LastError();
    EXPECT_EQ(Types(0), "video,audio,subtitle");
    // the AVI muxer has no default subtitle codec
    ASSERT_EQ(Output("two.avi"), 2) << Engine.LastError();
    EXPECT_EQ(Types(1), "video,audio");
    // OutputCodecs holds one entry per output stream across all files: three from the MKV plus two
    // from the AVI gives 5.
    EXPECT_EQ(Engine.OutputCodecs.size(), 5u);
}

// The AVI muxer would default to a video stream. Because the MP3 input has none, only the audio
// stream is built, and it comes out at 44100 Hz stereo.
TEST_F(EngineOutput, MuxerDefaultVideoIsDroppedWhenNoInputHasVideo) {
    ASSERT_TRUE(Input("audio.mp3"));
    ASSERT_EQ(Output("sound.avi"), 1) << Engine.LastError();
    EXPECT_EQ(Types(0), "audio");
    EXPECT_EQ(Codec(0, 0)->sample_rate, 44100);
    EXPECT_EQ(Codec(0, 0)->ch_layout.nb_channels, 2);
}

// -vn is cleared only when a video stream consumes it. Since neither output builds one, the flag
// still holds for the second output.
TEST_F(EngineOutput, DisabledVideoStaysDisabledForTheNextOutput) {
    Engine.ParseOption("vn", "");
    ASSERT_TRUE(Input("mpeg4_mp3.avi"));
    ASSERT_EQ(Output("first.mkv"), 1) << Engine.LastError();
    EXPECT_EQ(Types(0), "audio");
    EXPECT_TRUE(Engine.VideoDisable) << "no video stream was built to consume it";
    ASSERT_EQ(Output("second.mkv"), 2);
    EXPECT_EQ(Types(1), "audio");
}

// Only the video stream is copied; the audio is still encoded.
TEST_F(EngineOutput, StreamCopyTakesItsAspectFromTheOptions) {
    ASSERT_TRUE(Input("mpeg4_mp3.avi"));
    Engine.ParseOption("vcodec", "copy");
    Engine.ParseOption("aspect", "16:9");
    ASSERT_EQ(Output("copy.mkv"), 1) << Engine.LastError();
    const TOutputStream& video = Engine.OutputStreams[0][0];
    EXPECT_TRUE(video.StreamCopy);
    EXPECT_FALSE(Engine.OutputStreams[0][1].StreamCopy);
    // 16:9 pictures stored at 320x240 have pixels 4:3 wide
    const AVRational sar = Engine.OutputFiles[0]->streams[0]->sample_aspect_ratio;
    EXPECT_EQ(sar.num, 4);
    EXPECT_EQ(sar.den, 3);
    // Building the stream consumes the copy request, so the next output would encode video again.
    EXPECT_FALSE(Engine.VideoStreamCopy);
}

// One case of the encoder time base test. TimeBase is the expected reciprocal of the frame rate
// the encoder ends up with.
struct TRateCase {
    const char* Codec; // empty: the muxer's default
    const char* Rate;  // empty: none given
    bool ForceFps;
    AVRational TimeBase;
};

// Lets gtest show a readable case in failure messages instead of raw bytes.
void PrintTo(const TRateCase& c, std::ostream* os) {
    *os << c.Codec << " r=" << c.Rate << (c.ForceFps ? " force_fps" : "");
}

class EngineOutputRates : public EngineOutput, public ::testing::WithParamInterface<TRateCase> {};

// No input is opened here. The size comes from -s alone, so width and height must be exactly
// 352x288.
TEST_P(EngineOutputRates, EncoderTimeBase) {
    const TRateCase& c = GetParam();
    Engine.ParseOption("s", "352x288");
    // An empty string skips the option, so the muxer default or the default rate applies.
    if (*c.Codec) Engine.ParseOption("vcodec", c.Codec);
    if (*c.Rate) Engine.ParseOption("r", c.Rate);
    if (c.ForceFps) Engine.ParseOption("force_fps", "");
    ASSERT_EQ(Output("rate.mkv"), 1) << Engine.LastError();
    const AVCodecContext* video = Codec(0, 0);
    EXPECT_EQ(video->time_base.num, c.TimeBase.num);
    EXPECT_EQ(video->time_base.den, c.TimeBase.den);
    EXPECT_EQ(video->width, 352);
    EXPECT_EQ(video->height, 288);
}

// mpeg1video accepts only listed rates, so 26 snaps to 25 and gives 1/25. force_fps keeps 26,
// giving 1/26.
INSTANTIATE_TEST_SUITE_P(Cases, EngineOutputRates,
                         ::testing::Values(TRateCase{"", "", false, {1, 25}},        // no rate: 25/1
                                           TRateCase{"mpeg4", "26", false, {1, 26}}, // mpeg4 lists no rates
                                           TRateCase{"mpeg1video", "26", false, {1, 25}}, // nearest listed
                                           TRateCase{"mpeg1video", "26", true, {1, 26}}));

// Each option sets engine state that building the video stream reads. The checks below show both
// what reaches the encoder and what is consumed.
TEST_F(EngineOutput, VideoParametersComeFromTheOptionState) {
    ASSERT_TRUE(Input("mpeg4_mp3.avi"));
    Engine.ParseOption("vcodec", "mpeg2video");
    Engine.ParseOption("padtop", "8");
    Engine.ParseOption("padbottom", "8");
    Engine.ParseOption("pix_fmt", "rgb24"); // not an MPEG-2 format
    Engine.ParseOption("qscale", "3");
    Engine.ParseOption("rc_override", "0,10,5/11,20,-50");
    Engine.ParseOption("intra", "");
    ASSERT_EQ(Output("params.mkv"), 1) << Engine.LastError();
    const AVCodecContext* video = Codec(0, 0);
    EXPECT_EQ(video->codec_id, AV_CODEC_ID_MPEG2VIDEO);
    // The input is 240 rows high; padding 8 at the top and 8 at the bottom gives 256.
    EXPECT_EQ(video->height, 256);
    // rgb24 is replaced by a format the MPEG-2 encoder supports.
    EXPECT_EQ(video->pix_fmt, AV_PIX_FMT_YUV420P);
    // -intra yields a GOP size of 0, meaning intra-only.
    EXPECT_EQ(video->gop_size, 0);
    EXPECT_TRUE(video->flags & AV_CODEC_FLAG_QSCALE);
    EXPECT_EQ(video->global_quality, 3 * FF_QP2LAMBDA);
    EXPECT_FLOAT_EQ(Engine.OutputStreams[0][0].Quality, 3 * FF_QP2LAMBDA);
    // "/" separates entries and each entry is start,end,q. "0,10,5/11,20,-50" therefore gives two
    // overrides.
    ASSERT_EQ(video->rc_override_count, 2);
    EXPECT_EQ(video->rc_override[0].start_frame, 0);
    EXPECT_EQ(video->rc_override[0].end_frame, 10);
    EXPECT_EQ(video->rc_override[0].qscale, 5);
    // A positive q sets qscale directly, with a quality factor of 1.
    EXPECT_FLOAT_EQ(video->rc_override[0].quality_factor, 1.0f);
    // A negative q sets qscale to 0 and uses the factor -q/100: -50 gives 0.5.
    EXPECT_EQ(video->rc_override[1].qscale, 0);
    EXPECT_FLOAT_EQ(video->rc_override[1].quality_factor, 0.5f);
    ASSERT_NE(Engine.OutputCodecs[0], nullptr);
    EXPECT_STREQ(Engine.OutputCodecs[0]->name, "mpeg2video");
    // The codec name is consumed once the stream is built.
    EXPECT_FALSE(Engine.VideoCodecName);
}

// newaudio needs an output to attach to. After two outputs, the added stream goes to the second
// one, and the language option is consumed by it.
TEST_F(EngineOutput, AddedStreamsGoToTheLastOutputAndConsumeTheLanguage) {
    EXPECT_EQ(Rejection("newaudio", ""), "At least one output file must be specified");
    ASSERT_TRUE(Input("v1a2.mkv"));
    ASSERT_EQ(Output("first.mkv"), 1);
    ASSERT_EQ(Output("multi.mkv"), 2);
    Engine.ParseOption("alang", "fra");
    Engine.ParseOption("acodec", "mp2");
    Engine.ParseOption("newaudio", "");
    EXPECT_EQ(Types(0), "video,audio");
    EXPECT_EQ(Types(1), "video,audio,audio");
    const AVDictionaryEntry* language =
        ff::av_dict_get(Engine.OutputFiles[1]->streams[2]->metadata, "language", nullptr, 0);
    ASSERT_NE(language, nullptr);
    EXPECT_STREQ(language->value, "fra");
    EXPECT_TRUE(Engine.AudioLanguage.empty());
    EXPECT_EQ(Codec(1, 2)->codec_id, AV_CODEC_ID_MP2);
}

// Only the first value given for a key is kept ("First", not "Second"). The whole list is emptied
// once it moves into the file.
TEST_F(EngineOutput, MetadataListMovesIntoTheFile) {
    Engine.ParseOption("metadata", "title=First");
    Engine.ParseOption("metadata", "title=Second");
    Engine.ParseOption("metadata", "artist=Someone");
    ASSERT_EQ(Output("tags.mkv"), 1) << Engine.LastError();
    const AVDictionary* metadata = Engine.OutputFiles[0]->metadata;
    EXPECT_STREQ(ff::av_dict_get(metadata, "title", nullptr, 0)->value, "First");
    EXPECT_STREQ(ff::av_dict_get(metadata, "artist", nullptr, 0)->value, "Someone");
    EXPECT_TRUE(Engine.Metadata.empty());
}

TEST_F(EngineOutput, ZeroByteOutputIsDeletedWhenTheEngineFreesItsFiles) {
    ASSERT_TRUE(Input("mpeg4_mp3.avi"));
    ASSERT_EQ(Output("empty.mkv"), 1);
    // the bytes go to a temporary file beside the final name until the output is complete
    struct stat info {};
    // The temporary file exists right after opening but nothing has been written to it yet.
    ASSERT_EQ(stat(Folder.File(".empty.mkv.part").c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0);
    EXPECT_FALSE(std::filesystem::exists(Folder.File("empty.mkv")));
    // FreeAll removes the unfinished temporary file without renaming it to the final name, and
    // clears the per-stream state.
    Engine.FreeAll();
    EXPECT_FALSE(std::filesystem::exists(Folder.File(".empty.mkv.part")));
    EXPECT_FALSE(std::filesystem::exists(Folder.File("empty.mkv")));
    EXPECT_TRUE(Engine.OutputStreams.empty());
    EXPECT_TRUE(Engine.InputStreamContexts.empty());
}

// One rejected output, with the options that cause the rejection and the expected error text.
struct TOutputFailure {
    std::vector<std::pair<const char*, const char*>> Options; // applied after the input
    std::string File;
    std::string Expected; // "%s" stands for the full path of the file
};

// Prints only the file name; for the long-name case that is 252 'n' characters followed by ".mkv".
void PrintTo(const TOutputFailure& c, std::ostream* os) {
    *os << c.File;
}

class EngineOutputFailures : public EngineOutput, public ::testing::WithParamInterface<TOutputFailure> {};

// A failed output must leave no file entries, no stream entries and no file on disk. Afterwards, a
// fresh output must still open as file 1.
TEST_P(EngineOutputFailures, FailureLeavesTheMessageAndTheEngineUsable) {
    const TOutputFailure& c = GetParam();
    ASSERT_TRUE(Input("mpeg4_mp3.avi"));
    for (const auto& [name, value] : c.Options)
        Engine.ParseOption(name, value);
    EXPECT_EQ(Output(c.File), -1);
    std::string expected = c.Expected;
    // Only the first "%s" is replaced. The image2 text contains "%d" and "%03d", which are part of
    // the message itself.
    const size_t at = expected.find("%s");
    if (at != std::string::npos) expected.replace(at, 2, Folder.File(c.File));
    EXPECT_EQ(Engine.LastError(), expected);
    EXPECT_TRUE(Engine.OutputFiles.empty());
    EXPECT_TRUE(Engine.OutputStreams.empty());
    std::error_code nameTooLong; // a name over the limit exists as little as a missing one
    // The error_code overload does not throw when the name is too long to look up.
    EXPECT_FALSE(std::filesystem::exists(Folder.File(c.File), nameTooLong));
    // These options are cleared so the follow-up output does not hit the same conflicts, whether
    // or not the failed attempt consumed them.
    Engine.VideoFilters.clear();
    Engine.VideoRcOverride.clear();
    Engine.PadTop = Engine.CropTop = 0;
    EXPECT_EQ(Output("after.mkv"), 1) << Engine.LastError();
}

const std::string PadMessage =
    "Cannot enable pad options and the filters which resize frame at the same time. "
    "(crop, rotate, scale, transpose, etc.)";

// Any filter at all is rejected together with crop. Padding is rejected only with filters that
// resize, and "Transpose" is caught despite the capital letter. "-acodec mpeg4" names a video
// encoder, and "0,10" lacks the third rc_override field.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineOutputFailures,
    ::testing::Values(
        TOutputFailure{{{"croptop", "10"}, {"vfilters", "hflip"}},
                       "crop.mkv",
                       "Cannot enable crop options and filters at the same time."},
        TOutputFailure{{{"padtop", "10"}, {"vfilters", "hflip,scale=320:240"}}, "pad.mkv", PadMessage},
        TOutputFailure{{{"padtop", "10"}, {"vfilters", "Transpose=1"}}, "pad2.mkv", PadMessage},
        TOutputFailure{{}, "missing/out.mkv", "Could not open '%s': No such file or directory"},
        TOutputFailure{{}, std::string(252, 'n') + ".mkv", "Could not open '%s': File name too long"},
        TOutputFailure{{}, "out.nosuchformat", "Unable to find a suitable output format for '%s'"},
        TOutputFailure{{}, "feed.ffm", "Server feeds (ffm) are not supported: '%s'"},
        TOutputFailure{{{"f", "image2"}},
                       "picture.png",
                       "%s: Incorrect image filename syntax.\r\nUse '%d' to specify the image number:\r\n"
                       "  for img1.jpg, img2.jpg, ..., use 'img%d.jpg';\r\n"
                       "  for img001.jpg, img002.jpg, ..., use 'img%03d.jpg'."},
        TOutputFailure{
            {{"vcodec", "nosuch"}}, "codec.mkv", "new_video_stream fail: Unknown encoder 'nosuch'"},
        TOutputFailure{
            {{"acodec", "mpeg4"}}, "codec.mkv", "new_audio_stream fail: Invalid encoder type 'mpeg4'"},
        TOutputFailure{
            {{"rc_override", "0,10"}}, "rc.mkv", "new_video_stream fail: error parsing rc_override"}));

// hflip and unsharp do not resize, so padding is allowed. The height is 240 + 10 = 250.
TEST_F(EngineOutput, FlipFilterWithPaddingIsAccepted) {
    ASSERT_TRUE(Input("mpeg4_mp3.avi"));
    Engine.ParseOption("padtop", "10");
    Engine.ParseOption("vfilters", "hflip,unsharp");
    ASSERT_EQ(Output("flip.mkv"), 1) << Engine.LastError();
    EXPECT_TRUE(Engine.UsingFilters);
    EXPECT_EQ(Codec(0, 0)->height, 250);
}

} // namespace
