// Audio parameters an output takes from its source, moved to what the output's encoder lists:
// the choice of layout, rate and sample format, and whole conversions with the log line that
// says what was chosen; values the user set are kept, and an encoder that refuses them fails.
#include "FFmpeg/AudioEncoderFit.h"
#include "Libraries/FFmpegFunctions.h"
#include "TranscodeTestSupport.h"

#include <gmock/gmock.h>

using ::testing::HasSubstr;

namespace {

const AVChannelLayout Mono = AV_CHANNEL_LAYOUT_MONO;
const AVChannelLayout Stereo = AV_CHANNEL_LAYOUT_STEREO;
const AVChannelLayout Surround = AV_CHANNEL_LAYOUT_SURROUND;   // FL FR FC
const AVChannelLayout Side51 = AV_CHANNEL_LAYOUT_5POINT1;      // FL FR FC LFE SL SR
const AVChannelLayout Back51 = AV_CHANNEL_LAYOUT_5POINT1_BACK; // FL FR FC LFE BL BR
const AVChannelLayout Quad = AV_CHANNEL_LAYOUT_QUAD;           // FL FR BL BR
const AVChannelLayout TwoPointOne = AV_CHANNEL_LAYOUT_2POINT1; // FL FR LFE
const AVChannelLayout TwoPointOneBack = AV_CHANNEL_LAYOUT_MASK(4, AV_CH_LAYOUT_2POINT1 | AV_CH_BACK_CENTER);
const AVChannelLayout End{};

std::string Describe(const AVChannelLayout& layout) {
    char text[64] = {};
    ff::av_channel_layout_describe(&layout, text, sizeof text);
    return text;
}

struct TLayoutCase {
    std::vector<AVChannelLayout> Supported; // without the end mark; empty: any layout
    AVChannelLayout Source;
    std::string Chosen; // empty: the source stays
};

class AudioEncoderFit : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_MEDIA_LIBRARIES(); }
};

TEST_F(AudioEncoderFit, TheLayoutWithTheMostChannelsNotAboveTheSourcesIsChosen) {
    const TLayoutCase cases[] = {
        {{Mono, Stereo}, Side51, "stereo"},
        {{Mono, Stereo, Back51}, Side51, "5.1"},
        {{Mono, Stereo, Side51}, Side51, ""},
        {{Stereo}, Mono, "stereo"}, // nothing as small: the fewest channels above
        {{Stereo, Back51}, Mono, "stereo"},
        {{Quad, Surround}, Stereo, "3.0"}, // nothing at or below two: the fewest channels above
        {{Surround, TwoPointOne}, Quad, "3.0"},
        // a tie in count goes to the layout that shares more of the source's channels, then to the
        // first listed
        {{Surround, TwoPointOne}, TwoPointOneBack, "2.1"},
        {{Surround, TwoPointOne}, Side51, "3.0"},
        {{}, Side51, ""},
    };
    for (const TLayoutCase& c : cases) {
        SCOPED_TRACE(Describe(c.Source) + " into " + std::to_string(c.Supported.size()) + " layouts");
        std::vector<AVChannelLayout> list = c.Supported;
        list.push_back(End);
        AVChannelLayout chosen{};
        const bool changed = FitChannelLayout(c.Supported.empty() ? nullptr : list.data(), c.Source, chosen);
        EXPECT_EQ(changed, !c.Chosen.empty());
        if (changed) {
            EXPECT_EQ(Describe(chosen), c.Chosen);
        }
        ff::av_channel_layout_uninit(&chosen);
    }
}

TEST_F(AudioEncoderFit, TheNearestHigherRateIsChosenElseTheNearestLower) {
    const int mp3[] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000, 0};
    EXPECT_EQ(FitSampleRate(mp3, 44100), 44100);
    EXPECT_EQ(FitSampleRate(mp3, 46000), 48000);
    EXPECT_EQ(FitSampleRate(mp3, 37800), 44100);
    EXPECT_EQ(FitSampleRate(mp3, 96000), 48000);
    EXPECT_EQ(FitSampleRate(mp3, 7000), 8000);
    EXPECT_EQ(FitSampleRate(nullptr, 96000), 96000);
}

TEST_F(AudioEncoderFit, TheSampleFormatClosestInKindIsChosen) {
    const AVSampleFormat lame[] = {AV_SAMPLE_FMT_S32P, AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_S16P,
                                   AV_SAMPLE_FMT_NONE};
    const AVSampleFormat floats[] = {AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_NONE};
    const AVSampleFormat pcm16[] = {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_NONE};
    const AVSampleFormat wide[] = {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S32, AV_SAMPLE_FMT_FLT,
                                   AV_SAMPLE_FMT_NONE};
    EXPECT_EQ(FitSampleFormat(lame, AV_SAMPLE_FMT_S16), AV_SAMPLE_FMT_S16P) << "the same samples, planar";
    EXPECT_EQ(FitSampleFormat(lame, AV_SAMPLE_FMT_FLT), AV_SAMPLE_FMT_FLTP);
    EXPECT_EQ(FitSampleFormat(lame, AV_SAMPLE_FMT_DBLP), AV_SAMPLE_FMT_FLTP) << "floating point stays so";
    EXPECT_EQ(FitSampleFormat(lame, AV_SAMPLE_FMT_U8), AV_SAMPLE_FMT_S16P)
        << "integers: the nearest larger size";
    EXPECT_EQ(FitSampleFormat(lame, AV_SAMPLE_FMT_S32P), AV_SAMPLE_FMT_S32P);
    EXPECT_EQ(FitSampleFormat(floats, AV_SAMPLE_FMT_S16), AV_SAMPLE_FMT_FLTP) << "the only one there is";
    EXPECT_EQ(FitSampleFormat(pcm16, AV_SAMPLE_FMT_FLTP), AV_SAMPLE_FMT_S16);
    EXPECT_EQ(FitSampleFormat(wide, AV_SAMPLE_FMT_S64), AV_SAMPLE_FMT_S32)
        << "no larger integer: the nearest smaller";
    EXPECT_EQ(FitSampleFormat(nullptr, AV_SAMPLE_FMT_DBL), AV_SAMPLE_FMT_DBL);
}

// What the first audio stream of a file holds.
struct TAudioShape {
    std::string Codec;
    int Channels = 0;
    int SampleRate = 0;
};

TAudioShape AudioShapeOf(const std::string& file) {
    TMediaInput input(file);
    TAudioShape shape;
    if (!input.Ok()) return shape;
    for (unsigned i = 0; i < input.Context()->nb_streams; ++i) {
        const AVCodecParameters* par = input.Context()->streams[i]->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        return {ff::avcodec_get_name(par->codec_id), par->ch_layout.nb_channels, par->sample_rate};
    }
    return shape;
}

struct TFitCase {
    std::vector<std::string> Args;
    TAudioShape Expected;
    std::string Line; // the engine's information line; empty: none says "does not take"
};

void PrintTo(const TFitCase& c, std::ostream* os) {
    for (const std::string& a : c.Args)
        *os << a << " ";
}

class EngineAudioFit : public TranscodeTest, public ::testing::WithParamInterface<TFitCase> {};

TEST_P(EngineAudioFit, SourceValuesTheEncoderRefusesAreMovedToTheNearestItTakes) {
    const TFitCase& c = GetParam();
    ASSERT_TRUE(Convert(c.Args)) << Failure;
    const std::string output = Out(c.Args.back().substr(4));
    const TAudioShape shape = AudioShapeOf(output);
    EXPECT_EQ(shape.Codec, c.Expected.Codec);
    EXPECT_EQ(shape.Channels, c.Expected.Channels);
    EXPECT_EQ(shape.SampleRate, c.Expected.SampleRate);
    const TOutputSummary summary = SummariseOutput(output);
    EXPECT_EQ(summary.Report.LoggedErrors, 0);
    ASSERT_FALSE(summary.Report.Streams.empty());
    EXPECT_GT(summary.Report.Streams[0].Samples, c.Expected.SampleRate) << "over a second of sound";
    if (c.Line.empty()) {
        for (const TRunLogLine& line : Lines)
            EXPECT_THAT(line.Text, ::testing::Not(HasSubstr("does not take")));
    } else {
        EXPECT_EQ(CountLogged(c.Line), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Conversions, EngineAudioFit,
    ::testing::Values(
        TFitCase{{"-i", "IN:surround51.ac3", "-acodec", "libmp3lame", "OUT:out.mp3"},
                 {"mp3", 2, 48000},
                 "Output #0.0: the libmp3lame encoder does not take 5.1(side); encoding stereo instead"},
        // options before an input belong to it: the input's own values replace them
        TFitCase{{"-ac", "6", "-ar", "48000", "-i", "IN:surround51.ac3", "-acodec", "mp2", "OUT:out.mp2"},
                 {"mp2", 2, 48000},
                 "Output #0.0: the mp2 encoder does not take 5.1(side), fltp samples; encoding stereo, s16 "
                 "samples "
                 "instead"},
        // Opus has no 44100 Hz: the nearest higher rate it has
        TFitCase{{"-i", "IN:audio.wav", "-acodec", "libopus", "OUT:out.mka"},
                 {"opus", 2, 48000},
                 "Output #0.0: the libopus encoder does not take 44100 Hz; encoding 48000 Hz instead"},
        TFitCase{
            {"-i", "IN:audio.wav", "-acodec", "libmp3lame", "OUT:out.mp3"},
            {"mp3", 2, 44100},
            "Output #0.0: the libmp3lame encoder does not take s16 samples; encoding s16p samples instead"},
        // a value the user set and the encoder takes is simply used
        TFitCase{{"-i", "IN:surround51.ac3", "-ac", "1", "-acodec", "libmp3lame", "OUT:out.mp3"},
                 {"mp3", 1, 48000},
                 ""},
        TFitCase{{"-i", "IN:surround51.ac3", "-acodec", "ac3", "OUT:out.ac3"}, {"ac3", 6, 48000}, ""}));

struct TRefusedCase {
    std::vector<std::string> Args;
    std::string Refused; // the value the user set, which no line may say was replaced
};

void PrintTo(const TRefusedCase& c, std::ostream* os) {
    for (const std::string& a : c.Args)
        *os << a << " ";
}

class EngineAudioRefused : public TranscodeTest, public ::testing::WithParamInterface<TRefusedCase> {};

TEST_P(EngineAudioRefused, AValueTheUserSetThatTheEncoderRefusesStillFails) {
    TLibraryLogCapture library;
    EXPECT_FALSE(Convert(GetParam().Args));
    EXPECT_THAT(Failure,
                ::testing::StartsWith("Error while opening codec for output stream #0.0 - maybe incorrect "
                                      "parameters such as bit_rate, rate, width or height ("));
    EXPECT_THAT(Failure, ::testing::EndsWith(": Invalid argument)"))
        << "the encoder's name and the library's reason";
    for (const TRunLogLine& line : Lines)
        EXPECT_THAT(line.Text, ::testing::Not(HasSubstr(GetParam().Refused)));
}

INSTANTIATE_TEST_SUITE_P(
    Conversions, EngineAudioRefused,
    ::testing::Values(
        TRefusedCase{{"-i", "IN:surround51.ac3", "-ac", "6", "-acodec", "libmp3lame", "OUT:out.mp3"},
                     "5.1(side)"},
        // the sample format, which the user did not set, is still moved to one the encoder takes
        TRefusedCase{{"-i", "IN:audio.wav", "-ar", "22050", "-acodec", "ac3", "OUT:out.ac3"}, "22050 Hz"}));

TEST_F(TranscodeTest, TheLibraryNamesTheRefusedLayout) {
    TLibraryLogCapture library;
    EXPECT_FALSE(Convert({"-i", "IN:surround51.ac3", "-ac", "6", "-acodec", "libmp3lame", "OUT:out.mp3"}));
    EXPECT_TRUE(library.Contains(AV_LOG_ERROR, "Specified channel layout '5.1(side)' is not supported\n"));
}

} // namespace
