// The generated media fixtures hold what the other tests rely on: containers, codecs, sizes,
// rates, languages, start times and durations; they decode to the end without errors; the broken
// inputs fail the way the program must handle.
#include "Libraries/FFmpegFunctions.h"
#include "MediaDecoding.h"
#include "MediaTestSupport.h"
#include "FileNames/UnicodeProtocol.h"
#include "FileNames/WideText.h"

#include <clocale>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Most clips last this long; fixtures of other lengths state their Duration and, for sound, their
// Length.
constexpr double Seconds = 2.0; // the length of the generated clips but a few
// Marks a time the demuxer must leave unset: ExpectTime then requires AV_NOPTS_VALUE exactly
// instead of a number near it.
constexpr double NotReported = -1.0;
// One frame at 25 fps, or one audio frame at the lowest sample rate, plus rounding.
constexpr double DurationTolerance = 0.05;
// Start times must match within two milliseconds, so an expected 0.54 accepts 0.538 to 0.542.
constexpr double StartTolerance = 0.002;
// Decoded audio may add the encoder's priming samples and the padding of its last frame.
constexpr int64_t ExtraSamplesAllowed = 2048;

// Expectations for one stream. HasThePromisedFormatAndStreams compares width, height, sample rate,
// channel count and language for every stream, so a field left at its default is itself a check:
// an audio case demands width 0 and no language tag.
struct TStreamCase {
    AVMediaType Type;
    AVCodecID Codec;
    int Width = 0;
    int Height = 0;
    AVRational Rate{0, 1};
    // Compared exactly for non-audio streams only; audio is checked by its sample count instead.
    int64_t Frames = 0; // decoded pictures or subtitles
    int SampleRate = 0;
    int Channels = 0;
    std::string Language = "";
    int Id = -1; // checked when not negative
};

// Defaults describe a 25 fps 320x240 picture; SampleRate and Channels stay 0, which a video stream
// must report.
TStreamCase Video(AVCodecID codec, int64_t frames, AVRational rate = {25, 1}, int width = 320,
                  int height = 240) {
    return {.Type = AVMEDIA_TYPE_VIDEO,
            .Codec = codec,
            .Width = width,
            .Height = height,
            .Rate = rate,
            .Frames = frames};
}

// Defaults to 44.1 kHz stereo with no language tag; Width and Height stay 0, and Rate is compared
// only for video.
TStreamCase Audio(AVCodecID codec, int sampleRate = 44100, int channels = 2, std::string language = "") {
    return {.Type = AVMEDIA_TYPE_AUDIO,
            .Codec = codec,
            .SampleRate = sampleRate,
            .Channels = channels,
            .Language = std::move(language)};
}

TStreamCase WithId(TStreamCase stream, int id) {
    stream.Id = id;
    return stream;
}

// MP4 stores a language for every track: "und" (undetermined) unless one was set.
TStreamCase Undetermined(TStreamCase stream) {
    stream.Language = "und";
    return stream;
}

// One generated file: its demuxer name as FFmpeg reports it, its start time and duration in
// seconds (or NotReported), and its streams in index order, because both tests pair Streams[i]
// with stream i.
struct TFixtureCase {
    std::string Name; // UTF-8
    std::string Format;
    double Start;
    double Duration;
    std::vector<TStreamCase> Streams;
    // An empty title means the file must carry none, because Metadata returns "" for a missing
    // key.
    std::string Title = "";
    // The promised sample count is Length times the stream's sample rate, for example 2.0 * 44100
    // = 88200.
    double Length = Seconds; // of the sound
};

// 50 frames are 2 seconds at the default 25 fps.
const TStreamCase StandardVideo = Video(AV_CODEC_ID_MPEG4, 50);

// Each name must stay distinct after TestName turns every non-alphanumeric byte into '_', because
// gtest rejects duplicate parameter names; "seq%03d.png", for example, becomes "seq_03d_png".
const TFixtureCase Fixtures[] = {
    {"mpeg4_mp3.avi", "avi", 0.0, Seconds, {StandardVideo, Audio(AV_CODEC_ID_MP3)}},
    {"h264_aac.mp4",
     "mov,mp4,m4a,3gp,3g2,mj2",
     0.0,
     Seconds,
     {Undetermined(Video(AV_CODEC_ID_H264, 50)), Undetermined(Audio(AV_CODEC_ID_AAC))}},
    // a program stream starts after the muxer's half-second preload and shows its stream ids
    {"mpeg2_mp2.mpg",
     "mpeg",
     0.54,
     Seconds,
     {WithId(Video(AV_CODEC_ID_MPEG2VIDEO, 50), 0x1e0), WithId(Audio(AV_CODEC_ID_MP2, 48000), 0x1c0)}},
    {"ntsc.mp4",
     "mov,mp4,m4a,3gp,3g2,mj2",
     0.0,
     Seconds,
     {Undetermined(Video(AV_CODEC_ID_MPEG4, 60, {30000, 1001})),
      Undetermined(Audio(AV_CODEC_ID_AAC, 48000))}},
    {"v1a2.mkv",
     "matroska,webm",
     0.0,
     Seconds,
     {StandardVideo, Audio(AV_CODEC_ID_AAC, 22050, 1, "eng"), Audio(AV_CODEC_ID_MP3, 44100, 2, "fra")},
     "Fixture title"},
    // the demuxer reports the encoder delay of the stream's gapless-playback header as its start
    {"audio.mp3", "mp3", 0.025, Seconds, {Audio(AV_CODEC_ID_MP3)}},
    {"audio.wav", "wav", NotReported, Seconds, {Audio(AV_CODEC_ID_PCM_S16LE)}},
    {"video_only.mkv", "matroska,webm", 0.0, Seconds, {Video(AV_CODEC_ID_FFV1, 50)}},
    // Matroska reports its last timestamp as the duration, so the start offset counts in it
    {"start_time.mkv", "matroska,webm", 2.0, 2.0 + Seconds, {StandardVideo, Audio(AV_CODEC_ID_MP2)}},
    {"subtitle.mkv",
     "matroska,webm",
     0.0,
     Seconds,
     {StandardVideo,
      Audio(AV_CODEC_ID_AAC),
      {.Type = AVMEDIA_TYPE_SUBTITLE, .Codec = AV_CODEC_ID_SUBRIP, .Frames = 2}}},
    {"six_seconds.mkv",
     "matroska,webm",
     0.0,
     6.0,
     {Video(AV_CODEC_ID_MPEG4, 150), Audio(AV_CODEC_ID_MP3)},
     "",
     6.0},
    {"odd_size.mkv", "matroska,webm", 0.0, Seconds, {Video(AV_CODEC_ID_MPEG4, 50, {25, 1}, 322, 242)}},
    {"vidéo ñ 测试.mkv", "matroska,webm", 0.0, Seconds, {StandardVideo, Audio(AV_CODEC_ID_AAC)}},
    {"still.png", "png_pipe", NotReported, NotReported, {Video(AV_CODEC_ID_PNG, 1)}},
    {"seq%03d.png", "image2", 0.0, 0.12, {Video(AV_CODEC_ID_PNG, 3)}},
    {"bgr24.nut", "nut", 0.0, 0.4, {Video(AV_CODEC_ID_RAWVIDEO, 10)}},
    {"surround51.ac3", "ac3", 0.0, Seconds, {Audio(AV_CODEC_ID_AC3, 48000, 6)}},
    // one-second program streams: the duration is the demuxer's estimate from the bit rate
    {"size718x404.mpg", "mpeg", 0.54, 0.92, {Video(AV_CODEC_ID_MPEG2VIDEO, 25, {25, 1}, 718, 404)}},
    {"size720x405.mpg", "mpeg", 0.54, 0.96, {Video(AV_CODEC_ID_MPEG2VIDEO, 25, {25, 1}, 720, 405)}},
    {"program.ts", "mpegts", 0.04, 1.0, {WithId(Video(AV_CODEC_ID_MPEG2VIDEO, 25), 0x100)}},
    {"bframes.mp4",
     "mov,mp4,m4a,3gp,3g2,mj2",
     0.0,
     Seconds,
     {Undetermined(StandardVideo), Undetermined(Audio(AV_CODEC_ID_AAC))}},
};

// gtest prints a parameter with this in its failure messages, so a failing case shows only its
// file name.
void PrintTo(const TFixtureCase& fixture, std::ostream* out) {
    *out << fixture.Name;
}

// The UTF-8 name goes through wide text to the fixture path and from there to the URL that the
// decoder opens.
std::string FixtureURL(const std::string& name) {
    return FileNameToURL(FixturePathW(WideText::FromUtf8(name)));
}

// Works byte by byte: each byte is tested as an unsigned value, so every byte of a multibyte
// character fails isalnum in the C locale and becomes its own '_'.
std::string TestName(const ::testing::TestParamInfo<TFixtureCase>& info) {
    std::string name = info.param.Name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// Gives an empty string when the key is absent, which is what fixtures without a title or a
// language expect.
std::string Metadata(const AVDictionary* metadata, const char* key) {
    const AVDictionaryEntry* entry = ff::av_dict_get(metadata, key, nullptr, 0);
    return entry ? entry->value : "";
}

// Times arrive in AV_TIME_BASE units, so a value of 540000 is compared as 0.54 seconds.
void ExpectTime(int64_t value, double expected, double tolerance, const char* what) {
    if (expected == NotReported) {
        EXPECT_EQ(value, AV_NOPTS_VALUE) << what;
    } else {
        EXPECT_NEAR(value / double(AV_TIME_BASE), expected, tolerance) << what;
    }
}

class FixtureFile : public ::testing::TestWithParam<TFixtureCase> {
  protected:
    void SetUp() override { ASSERT_MEDIA_LIBRARIES(); }
};

TEST_P(FixtureFile, HasThePromisedFormatAndStreams) {
    const TFixtureCase& fixture = GetParam();
    TMediaInput input(FixtureURL(fixture.Name));
    // Both opening and probing the stream info must succeed before the context is read.
    ASSERT_GE(input.OpenResult(), 0);
    ASSERT_GE(input.InfoResult(), 0);
    const AVFormatContext* ic = input.Context();
    EXPECT_EQ(ic->iformat->name, fixture.Format);
    ExpectTime(ic->start_time, fixture.Start, StartTolerance, "start time");
    ExpectTime(ic->duration, fixture.Duration, DurationTolerance, "duration");
    EXPECT_EQ(Metadata(ic->metadata, "title"), fixture.Title);
    // Asserted rather than expected, so the loop below never indexes fixture.Streams out of range.
    ASSERT_EQ(ic->nb_streams, fixture.Streams.size());
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        SCOPED_TRACE("stream " + std::to_string(i));
        const AVStream* st = ic->streams[i];
        const TStreamCase& expected = fixture.Streams[i];
        EXPECT_EQ(st->codecpar->codec_type, expected.Type);
        EXPECT_EQ(st->codecpar->codec_id, expected.Codec) << ff::avcodec_get_name(st->codecpar->codec_id);
        EXPECT_EQ(st->codecpar->width, expected.Width);
        EXPECT_EQ(st->codecpar->height, expected.Height);
        EXPECT_EQ(st->codecpar->sample_rate, expected.SampleRate);
        EXPECT_EQ(st->codecpar->ch_layout.nb_channels, expected.Channels);
        if (expected.Type == AVMEDIA_TYPE_VIDEO) {
            EXPECT_EQ(av_cmp_q(st->r_frame_rate, expected.Rate), 0)
                << st->r_frame_rate.num << "/" << st->r_frame_rate.den;
            // PNG fixtures must decode as RGB24, the raw NUT file as BGR24, and all other video as
            // YUV 4:2:0.
            const AVPixelFormat format = expected.Codec == AV_CODEC_ID_PNG        ? AV_PIX_FMT_RGB24
                                         : expected.Codec == AV_CODEC_ID_RAWVIDEO ? AV_PIX_FMT_BGR24
                                                                                  : AV_PIX_FMT_YUV420P;
            EXPECT_EQ(st->codecpar->format, format);
        }
        EXPECT_EQ(Metadata(st->metadata, "language"), expected.Language);
        // Only the program and transport stream cases set an Id; the rest keep -1 and skip this
        // check.
        if (expected.Id >= 0) {
            EXPECT_EQ(st->id, expected.Id);
        }
    }
}

TEST_P(FixtureFile, DecodesCompletelyWithoutErrors) {
    const TFixtureCase& fixture = GetParam();
    const TDecodeReport report = DecodeMedia(FixtureURL(fixture.Name));
    ASSERT_TRUE(report.Opened);
    // AVERROR_EOF shows that reading stopped at the end of the file and not on a read error.
    EXPECT_EQ(report.ReadResult, AVERROR_EOF);
    EXPECT_EQ(report.LoggedErrors, 0);
    ASSERT_EQ(report.Streams.size(), fixture.Streams.size());
    for (size_t i = 0; i < report.Streams.size(); ++i) {
        SCOPED_TRACE("stream " + std::to_string(i));
        const TDecodedStream& decoded = report.Streams[i];
        const TStreamCase& expected = fixture.Streams[i];
        EXPECT_EQ(decoded.Errors, 0);
        if (expected.Type == AVMEDIA_TYPE_AUDIO) {
            // For example, six_seconds.mkv promises llround(6.0 * 44100) = 264600 samples and
            // accepts up to 266648.
            const auto promised = std::llround(fixture.Length * expected.SampleRate);
            EXPECT_GE(decoded.Samples, promised);
            EXPECT_LE(decoded.Samples, promised + ExtraSamplesAllowed);
        } else {
            // Covers both video and subtitles: subtitle.mkv must yield exactly its two cues.
            EXPECT_EQ(decoded.Frames, expected.Frames);
        }
    }
}

// Runs both parameterized tests once for each entry of Fixtures, named by TestName.
INSTANTIATE_TEST_SUITE_P(Generated, FixtureFile, ::testing::ValuesIn(Fixtures), TestName);

class BrokenFixture : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_MEDIA_LIBRARIES(); }
};

// Each input must already fail when it is opened, with exactly its own error code, and must leave
// no format context behind.
TEST_F(BrokenFixture, InputsThatAreNotMediaFailToOpenWithAnErrorCode) {
    const struct {
        const char* Name;
        int Error;
    } cases[] = {
        {"empty.avi", AVERROR_INVALIDDATA},
        {"garbage.mkv", AVERROR_INVALIDDATA},
        {"notes.txt", AVERROR_INVALIDDATA},
        {"folder.avi", AVERROR(EISDIR)},
        // a cut mp4 has lost its sample table, which is written last
        {"truncated.mp4", AVERROR_INVALIDDATA},
    };
    for (const auto& c : cases) {
        TMediaInput input(FixtureURL(c.Name));
        EXPECT_EQ(input.OpenResult(), c.Error) << c.Name;
        EXPECT_EQ(input.Context(), nullptr) << c.Name;
    }
}

// A cut program stream still opens with both streams and a duration under 1.5 seconds, and
// decoding reaches the end of the file with some pictures but fewer than the full 50.
TEST_F(BrokenFixture, ACutProgramStreamOpensAndDecodesUpToTheCut) {
    TMediaInput input(FixtureURL("truncated.mpg"));
    ASSERT_TRUE(input.Ok());
    ASSERT_EQ(input.Context()->nb_streams, 2u);
    EXPECT_LT(input.Context()->duration / double(AV_TIME_BASE), Seconds - 0.5);

    const TDecodeReport report = DecodeMedia(FixtureURL("truncated.mpg"));
    ASSERT_TRUE(report.Opened);
    EXPECT_EQ(report.ReadResult, AVERROR_EOF);
    // Stream 0 must be the video stream before its frame count is read.
    ASSERT_EQ(report.Streams[0].Type, AVMEDIA_TYPE_VIDEO);
    EXPECT_GT(report.Streams[0].Frames, 0);
    EXPECT_LT(report.Streams[0].Frames, 50);
}

TEST(WideNameFixture, OpensThroughTheWideNamePathInTheCLocale) {
    ASSERT_MEDIA_LIBRARIES();
    // In the C locale the name's non-ASCII characters have no narrow multibyte form, so the URL
    // must be of the wide kind that IsWideURL recognises, and decoding must still open it.
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    const std::string url = FixtureURL("vidéo ñ 测试.mkv");
    ASSERT_TRUE(IsWideURL(url)) << url;
    const TDecodeReport report = DecodeMedia(url);
    ASSERT_TRUE(report.Opened);
    ASSERT_EQ(report.Streams.size(), 2u);
    EXPECT_EQ(report.Streams[0].Frames, 50);
}

} // namespace
