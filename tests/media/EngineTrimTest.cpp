// Trimming: a start time begins the output on the asked-for picture on every container, however
// the demuxer seeks and wherever the file's own time begins; a recording time ends every output
// stream at it, pictures and sound alike.
#include "TranscodeTestSupport.h"
#include "FileNames/WideText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace {

// The fixtures' square moves 4 pixels per picture over 260 columns (320 wide, 60 square).
constexpr int SquareStep = 4;
constexpr int SquareTravel = 260;
constexpr int BrightLevel = 220; // the square is white; the brightest bar is at 75%

int ExpectedSquareLeft(int sourcePicture) {
    return sourcePicture * SquareStep % SquareTravel;
}

// Left edge of the square on the picture's middle row, or -1 when no pixel there is bright.
int SquareLeft(const TPlanes& picture) {
    for (int x = 0; x < picture.Width; ++x)
        if (picture.YAt(x, picture.Height / 2) > BrightLevel) return x;
    return -1;
}

struct TStartCase {
    const char* Fixture;
    const char* Start; // -ss, counted from the file's own start
    int FirstPicture;  // of the source: the first one at or after the start time
    int Pictures;      // the source's pictures from there to its end
};

void PrintTo(const TStartCase& c, std::ostream* os) {
    *os << c.Fixture << " -ss " << c.Start;
}

class EngineTrimStart : public TranscodeTest, public ::testing::WithParamInterface<TStartCase> {};

TEST_P(EngineTrimStart, TheOutputBeginsOnThePictureAtTheStartTime) {
    const TStartCase& c = GetParam();
    ASSERT_TRUE(Convert({"-ss", c.Start, "-i", std::string("IN:") + c.Fixture, "-vcodec", "mpeg4", "-qscale",
                         "2", "-acodec", "pcm_s16le", "OUT:cut.mkv"}))
        << Failure;
    const std::vector<TPlanes> pictures = DecodePictures(Out("cut.mkv"));
    ASSERT_EQ(pictures.size(), static_cast<size_t>(c.Pictures));
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(SquareLeft(pictures[static_cast<size_t>(k)]), ExpectedSquareLeft(c.FirstPicture + k), 2)
            << "output picture " << k;
    // What the seek's landing cut into lies before the start point and is not reported.
    EXPECT_FALSE(std::any_of(Lines.begin(), Lines.end(), [](const TRunLogLine& l) {
        return l.Text.rfind("Error while decoding", 0) == 0;
    }));
    EXPECT_EQ(DecodeMedia(Out("cut.mkv")).LoggedErrors, 0);
}

// MPEG program and transport streams are searched by timestamps alone and land on any packet
// before the target, often after the key frame before it (key frames every 12 pictures here,
// at pictures 0, 12, 24, 36). The program stream starts at 0.54 s, the transport stream at
// 0.04 s and the Matroska file at 2 s: the start time counts from there.
INSTANTIATE_TEST_SUITE_P(
    Containers, EngineTrimStart,
    ::testing::Values(TStartCase{"mpeg2_mp2.mpg", "1", 25, 25}, TStartCase{"mpeg2_mp2.mpg", "0.5", 13, 37},
                      TStartCase{"mpeg2_mp2.mpg", "1.3", 33, 17}, TStartCase{"program.ts", "0.5", 13, 12},
                      TStartCase{"start_time.mkv", "1", 25, 25}, TStartCase{"mpeg4_mp3.avi", "1.3", 33, 17},
                      TStartCase{"h264_aac.mp4", "1.3", 33, 17}));

// Key frames two seconds apart (pictures 0, 50 and 100): the start point, picture 98, lies far
// behind the key frame before it, and each retry of the seek has to go back further.
TEST_F(TranscodeTest, AStartFarBehindItsKeyFrameIsSoughtFurtherBack) {
    ASSERT_TRUE(Convert({"-i", "IN:six_seconds.mkv", "-vcodec", "mpeg2video", "-g", "50", "-qscale", "2",
                         "-acodec", "mp2", "OUT:long_gop.mpg"}))
        << Failure;
    TCustomFFmpeg cutter;
    cutter.Reinitialize();
    cutter.ParseOption("ss", "3.9");
    ASSERT_TRUE(cutter.OpenInput(WideText::FromUtf8(Out("long_gop.mpg")))) << cutter.LastError();
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"vcodec", "mpeg4"}, {"qscale", "2"}, {"acodec", "pcm_s16le"}})
        cutter.ParseOption(name, value);
    ASSERT_GT(cutter.OpenOutput(WideText::FromUtf8(Out("cut.mkv"))), 0);
    cutter.Start(false);
    ASSERT_TRUE(cutter.Finished()) << cutter.ErrorMessage();

    const std::vector<TPlanes> pictures = DecodePictures(Out("cut.mkv"));
    ASSERT_EQ(pictures.size(), 150u - 98);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(SquareLeft(pictures[static_cast<size_t>(k)]), ExpectedSquareLeft(98 + k), 2)
            << "output picture " << k;
}

TEST_F(TranscodeTest, AProgramStreamCutStartsItsSoundAtTheStartPointToo) {
    ASSERT_TRUE(Convert(
        {"-ss", "1", "-i", "IN:mpeg2_mp2.mpg", "-vcodec", "mpeg4", "-acodec", "pcm_s16le", "OUT:cut.mkv"}))
        << Failure;
    int channels = 0;
    const std::vector<int16_t> source = DecodeSamples(FixturePath("mpeg2_mp2.mpg"), &channels);
    const std::vector<int16_t> cut = DecodeSamples(Out("cut.mkv"));
    ASSERT_EQ(channels, 2);
    // The sound starts with the pictures, at 0.54 s: the start point is one second into it.
    constexpr size_t StartFrame = 48000;
    constexpr size_t Compared = 4800; // a tenth of a second, stereo frames
    ASSERT_GE(cut.size(), 2 * Compared);
    // The decoder's filter bank settles within the first frames it decodes after the seek, well
    // before the start point; Matroska's millisecond times place the cut within 48 frames.
    const auto startsAt = [&](size_t frame) {
        if (source.size() < 2 * (frame + Compared)) return false;
        for (size_t i = 0; i < 2 * Compared; ++i)
            if (std::abs(cut[i] - source[2 * frame + i]) > 2) return false;
        return true;
    };
    size_t start = StartFrame - 48;
    while (start <= StartFrame + 48 && !startsAt(start))
        ++start;
    EXPECT_LE(start, StartFrame + 48) << "the sound starts at the sample of the start time";
}

struct TEndCase {
    std::string Name;
    std::string Args; // separated by spaces, the output last as "OUT:cut.<ext>"
    double Length;    // -t, seconds
    double PictureRate;
    int Pictures; // those whose time lies before the end
    int SampleRate;
    int AudioFrame; // samples per encoded audio frame
    int Priming;    // the encoder's leading samples that the container leaves in the decoded sound
};

void PrintTo(const TEndCase& c, std::ostream* os) {
    *os << c.Args;
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream stream(text);
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

class EngineTrimEnd : public TranscodeTest, public ::testing::WithParamInterface<TEndCase> {};

TEST_P(EngineTrimEnd, EveryStreamEndsAtTheRecordingTime) {
    const TEndCase& c = GetParam();
    const std::vector<std::string> args = Words(c.Args);
    ASSERT_TRUE(Convert(args)) << Failure;
    const TOutputSummary summary = SummariseOutput(Out(args.back().substr(4)));
    ASSERT_EQ(summary.Report.Streams.size(), 2u);
    EXPECT_EQ(summary.Report.LoggedErrors, 0);
    const TDecodedStream& video = summary.Report.Streams[0];
    const TDecodedStream& audio = summary.Report.Streams[1];
    ASSERT_EQ(video.Type, AVMEDIA_TYPE_VIDEO);
    ASSERT_EQ(audio.Type, AVMEDIA_TYPE_AUDIO);
    EXPECT_EQ(video.Frames, c.Pictures) << "no picture at or after the end";
    // Only the samples before the end reach the encoder; its last frame is padded.
    EXPECT_NEAR(static_cast<double>(audio.Samples), c.Length * c.SampleRate + c.Priming, c.AudioFrame);
    const double priming = static_cast<double>(c.Priming) / c.SampleRate;
    EXPECT_NEAR(summary.Duration, c.Length, 1.0 / c.PictureRate + priming + 0.001);
}

// LAME primes 1105 samples, the AAC encoder 1024 and the MP2 encoder 481. MP4 records the priming
// and the decoder leaves it out; Matroska shifts the pictures by it instead, and AVI keeps it in
// the sound. MP2 takes whole frames only, so the frame the end falls into is left out. ntsc.mp4
// has 29.97 pictures a second: 1.5 s holds 44.955 of them.
INSTANTIATE_TEST_SUITE_P(
    Containers, EngineTrimEnd,
    ::testing::Values(
        TEndCase{"MkvH264Aac", "-ss 2 -i IN:six_seconds.mkv -t 3 -vcodec libx264 -acodec aac OUT:cut.mkv",
                 3.0, 25, 75, 44100, 1024, 1024},
        TEndCase{"MkvMpeg4Mp3",
                 "-ss 2 -i IN:six_seconds.mkv -t 3 -vcodec mpeg4 -acodec libmp3lame OUT:cut.mkv", 3.0, 25, 75,
                 44100, 1152, 1105},
        TEndCase{"Mp4H264Aac", "-ss 0.3 -i IN:h264_aac.mp4 -t 1.5 -vcodec libx264 -acodec aac OUT:cut.mp4",
                 1.5, 25, 38, 44100, 1024, 0},
        TEndCase{"AviMpeg4Mp3",
                 "-ss 0.5 -i IN:mpeg4_mp3.avi -t 1 -vcodec mpeg4 -acodec libmp3lame OUT:cut.avi", 1.0, 25, 25,
                 44100, 1152, 1105},
        TEndCase{"MkvMpeg4Mp2", "-i IN:mpeg4_mp3.avi -t 1 -vcodec mpeg4 -acodec mp2 OUT:cut.mkv", 1.0, 25, 25,
                 44100, 1152, 481},
        TEndCase{"NtscMp4Mpeg4Aac", "-ss 0.2 -i IN:ntsc.mp4 -t 1.5 -vcodec mpeg4 -acodec aac OUT:cut.mp4",
                 1.5, 30000.0 / 1001, 45, 48000, 1024, 0},
        TEndCase{"NtscToMkvH264Aac", "-i IN:ntsc.mp4 -t 1.5 -vcodec libx264 -acodec aac OUT:cut.mkv", 1.5,
                 30000.0 / 1001, 45, 48000, 1024, 1024}),
    [](const ::testing::TestParamInfo<TEndCase>& info) { return info.param.Name; });

// Copied packets end at the first one decoded at or after the end: the pictures of this source
// have no reordering, and each MP3 packet holds 1152 samples.
TEST_F(TranscodeTest, CopiedStreamsEndAtTheRecordingTimeToo) {
    ASSERT_TRUE(Convert(
        {"-i", "IN:six_seconds.mkv", "-t", "1", "-vcodec", "copy", "-acodec", "copy", "OUT:copy.mkv"}))
        << Failure;
    const TOutputSummary summary = SummariseOutput(Out("copy.mkv"));
    ASSERT_EQ(summary.Report.Streams.size(), 2u);
    EXPECT_EQ(summary.Report.Streams[0].Frames, 25);
    EXPECT_NEAR(static_cast<double>(summary.Report.Streams[1].Samples), 44100, 1152);
    EXPECT_NEAR(summary.Duration, 1.0, 0.04);
}

} // namespace
