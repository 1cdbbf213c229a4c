// The modern formats convert a real clip to what their names say, the way Start builds the task:
// each output decoded to the end, its codecs, tag, picture size, length and sound checked, with
// the trim, crop, letterbox and quality settings a user picks.
#include "CatalogueRun.h"
#include "FormatProfile.h"
#include "GlobalObject.h"
#include "OutputOptionsBuilder.h"

#include "MediaDecoding.h"
#include "MediaTestSupport.h"
#include "FileNames/WideText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>
#include <utility>

namespace {

// The picture stream the output must hold; when Codec is AV_CODEC_ID_NONE the output must have no
// picture stream, and the width and height checks are skipped.
struct TExpectedPictures {
    AVCodecID Codec; // AV_CODEC_ID_NONE: no picture expected
    // Compared with TagText of the stream's codec_tag, so a zero tag reads as "" and matches a
    // case's "".
    const char* Tag; // the container's tag, "" for none
    int Width, Height;
};

struct TExpectedSound {
    AVCodecID Codec;
    int SampleRate;
    int Channels;
};

// One conversion and what its output must be; Code picks the profile whose section is
// FormatSection(Code) in both the settings and the format list.
struct TModernCase {
    const char* Name;
    int Code;
    const char* Source;                      // a fixture of 2 s: 320x240 at 25 frames a second
    std::map<std::string, std::string> Keys; // profile keys changed after the defaults
    // For example {500, 1000} keeps one second from half a second in, so that case expects Seconds
    // of 1.0.
    std::pair<int, int> Trim;                // start and length, milliseconds
    std::pair<int, int> Crop;                // top and bottom lines
    TExpectedPictures Video;
    TExpectedSound Audio;
    // Checked within 0.12 s against both the picture count divided by 25 and the sample count
    // divided by the sample rate.
    double Seconds; // of pictures and of sound
};

// gtest prints a failing parameter through this, so only the case's name is shown.
void PrintTo(const TModernCase& c, std::ostream* os) {
    *os << c.Name;
}

// Reads a four-character code low byte first: 'h' | 'v'<<8 | 'c'<<16 | '1'<<24 reads back as
// "hvc1". The loop stops after four bytes or once the bits left are zero, so 0 gives "".
std::string TagText(uint32_t tag) {
    std::string text;
    for (int i = 0; i < 4 && tag; ++i, tag >>= 8)
        text += static_cast<char>(tag & 0xFF);
    return text;
}

class ModernFormats : public ::testing::TestWithParam<TModernCase> {};

TEST_P(ModernFormats, ConvertToWhatTheirNamesSay) {
    ASSERT_MEDIA_LIBRARIES();
    const TModernCase& c = GetParam();
    TCatalogueFolder program;
    const TGlobalObject& global = program.Global;
    TIniFile settings = global.Settings();
    // The profile is made first and the case's keys are written over it afterwards, so they
    // replace its defaults.
    EnsureProfile(settings, global.Formats(), c.Code);
    for (const auto& [key, value] : c.Keys)
        settings.WriteString(FormatSection(c.Code), key, value);

    TlvFilesRecord job;
    job.SourceFile = FixturePathW(WideText::FromUtf8(c.Source));
    std::tie(job.TrimStart, job.TrimLength) = c.Trim;
    std::tie(job.CropTop, job.CropBottom) = c.Crop;
    TJobOptions options;
    std::string failure;
    // On success ConvertJob leaves the output's path in options.OutputFile; on failure its message
    // is printed.
    ASSERT_TRUE(ConvertJob(global, c.Code, job, options, failure)) << failure;

    const std::string output = WideText::ToUtf8(options.OutputFile);
    const std::string extension = global.Formats().ReadString(FormatSection(c.Code), "FileExt", "");
    // With "clip.mkv" and "mkv" this takes the tail from 8 - 3 - 1 = 4, giving ".mkv".
    EXPECT_EQ(output.substr(output.size() - extension.size() - 1), "." + extension);
    {
        // Scoped so the input is closed before DecodeMedia opens the same file.
        TMediaInput input(output);
        ASSERT_TRUE(input.Ok()) << output;
        std::vector<AVCodecID> codecs;
        for (unsigned i = 0; i < input.Context()->nb_streams; ++i) {
            const AVCodecParameters* stream = input.Context()->streams[i]->codecpar;
            codecs.push_back(stream->codec_id);
            if (stream->codec_type == AVMEDIA_TYPE_VIDEO) {
                // Only picture streams have their tag checked.
                EXPECT_EQ(TagText(stream->codec_tag), c.Video.Tag);
            }
        }
        // Streams must come picture first, then sound, with nothing else in the output.
        std::vector<AVCodecID> expected;
        if (c.Video.Codec != AV_CODEC_ID_NONE) expected.push_back(c.Video.Codec);
        expected.push_back(c.Audio.Codec);
        EXPECT_EQ(codecs, expected);
    }

    int width = 0, height = 0, sampleRate = 0, channels = 0;
    // Frames with a width are pictures and the rest are sound; the last frame of each kind sets
    // the values checked below.
    const TDecodeReport report = DecodeMedia(output, [&](int, const AVFrame& frame) {
        if (frame.width > 0) {
            width = frame.width;
            height = frame.height;
        } else {
            sampleRate = frame.sample_rate;
            channels = frame.ch_layout.nb_channels;
        }
    });
    ASSERT_TRUE(report.Opened);
    EXPECT_EQ(report.LoggedErrors, 0);
    for (const TDecodedStream& stream : report.Streams) {
        EXPECT_EQ(stream.Errors, 0);
        if (stream.Type == AVMEDIA_TYPE_VIDEO) {
            // The fixture runs at 25 frames a second; 0.12 s is three frames.
            EXPECT_NEAR(stream.Frames / 25.0, c.Seconds, 0.12) << "pictures";
        } else {
            // The sample rate must have been seen from a sound frame before it can divide the
            // sample count.
            ASSERT_GT(sampleRate, 0);
            EXPECT_NEAR(static_cast<double>(stream.Samples) / sampleRate, c.Seconds, 0.12) << "sound";
        }
    }
    if (c.Video.Codec != AV_CODEC_ID_NONE) {
        EXPECT_EQ(width, c.Video.Width);
        EXPECT_EQ(height, c.Video.Height);
    }
    EXPECT_EQ(sampleRate, c.Audio.SampleRate);
    EXPECT_EQ(channels, c.Audio.Channels);
}

// The video fixture every case but the FLAC one converts.
const char* const Clip = "mpeg4_mp3.avi";

INSTANTIATE_TEST_SUITE_P(
    Catalogue, ModernFormats,
    ::testing::Values(
        TModernCase{"h265_mkv",
                    300,
                    Clip,
                    {},
                    {0, 0},
                    {0, 0},
                    {AV_CODEC_ID_HEVC, "", 320, 240},
                    {AV_CODEC_ID_AAC, 44100, 2},
                    2.0},
        // phones and televisions play H.265 in MP4 under the hvc1 tag
        TModernCase{"h265_mp4_trimmed",
                    301,
                    Clip,
                    {},
                    {500, 1000},
                    {0, 0},
                    {AV_CODEC_ID_HEVC, "hvc1", 320, 240},
                    {AV_CODEC_ID_AAC, 44100, 2},
                    1.0},
        TModernCase{"av1_mkv_small",
                    302,
                    Clip,
                    {{"iQuality", "2"}, {"paraQuality", "small"}},
                    {0, 0},
                    {0, 0},
                    {AV_CODEC_ID_AV1, "", 320, 240},
                    {AV_CODEC_ID_OPUS, 48000, 2},
                    2.0},
        // a crop of 40 lines letterboxed into 640x360: the picture keeps its shape inside the pads
        TModernCase{"av1_webm_cropped_letterboxed",
                    303,
                    Clip,
                    {{"paraVideoSize", "640x360"}, {"iVideoSize", "1"}, {"paraZoom", "lbox"}},
                    {0, 0},
                    {20, 20},
                    {AV_CODEC_ID_AV1, "", 640, 360},
                    {AV_CODEC_ID_OPUS, 48000, 2},
                    2.0},
        TModernCase{"vp9_webm_bit_rate",
                    304,
                    Clip,
                    {{"iQuality", "3"}, {"paraQuality", "bitrate"}, {"paraVideoBitRate", "300"}},
                    {0, 0},
                    {0, 0},
                    {AV_CODEC_ID_VP9, "", 320, 240},
                    {AV_CODEC_ID_OPUS, 48000, 2},
                    2.0},
        TModernCase{"opus_from_video",
                    305,
                    Clip,
                    {},
                    {0, 0},
                    {0, 0},
                    {AV_CODEC_ID_NONE, "", 0, 0},
                    {AV_CODEC_ID_OPUS, 48000, 2},
                    2.0},
        TModernCase{"flac_mono_trimmed",
                    306,
                    "audio.wav",
                    {{"paraChannel", "1"}, {"paraCompression", "8"}},
                    {0, 1000},
                    {0, 0},
                    {AV_CODEC_ID_NONE, "", 0, 0},
                    {AV_CODEC_ID_FLAC, 44100, 1},
                    1.0}),
    [](const ::testing::TestParamInfo<TModernCase>& info) { return std::string(info.param.Name); });

} // namespace
