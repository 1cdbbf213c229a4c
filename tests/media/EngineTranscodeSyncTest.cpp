// The clocks of a conversion: frame-rate duplication and dropping, audio silence insertion for a
// late audio track, volume scaling, a start time that falls between key frames, and the progress
// values an audio-only run reports.
#include "TranscodeTestSupport.h"
#include "FileNames/WideText.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace {

// The 15 fps input written at 45 fps spaces input pictures three output frames apart, which forces
// duplicates under -vsync 1.
TEST_F(TranscodeTest, VsyncOneDuplicatesPicturesThatArriveLate) {
    // Verbosity 3 puts the dup and drop messages in the log that CountLogged reads.
    Engine.Verbose = 3;
    ASSERT_TRUE(Convert({"-i", "IN:fps15.mkv", "-vsync", "1", "-r", "45", "-vcodec", "mpeg4", "OUT:dup.avi"}))
        << Failure;
    const TDecodeReport report = DecodeMedia(Out("dup.avi"));
    const int64_t written = report.Streams.at(0).Frames;
    // Every picture after the first arrives three output frames after the previous one.
    EXPECT_EQ(CountLogged("*** 1 dup!"), 1);
    // The second picture reports one duplicate, and each of the remaining 13 reports two.
    EXPECT_EQ(CountLogged("*** 2 dup!"), 13);
    // The output holds the 15 input pictures plus every duplicate counted by the engine.
    EXPECT_EQ(written, 15 + Engine.Counters.DupFrames);
    EXPECT_EQ(Engine.Counters.DropFrames, 0);
}

// At 30 fps each input picture spans two output frames.
TEST_F(TranscodeTest, VsyncOneWritesAPictureOneFrameBehindOnce) {
    ASSERT_TRUE(
        Convert({"-i", "IN:fps15.mkv", "-vsync", "1", "-r", "30", "-vcodec", "mpeg4", "OUT:twice.avi"}))
        << Failure;
    // The second picture is one output frame behind and is written once; every later one is two
    // behind and is written twice.
    EXPECT_EQ(Engine.Counters.DupFrames, 13);
    // 15 input pictures plus 13 duplicates makes 28.
    EXPECT_EQ(DecodeMedia(Out("twice.avi")).Streams.at(0).Frames, 28);
}

// At 5 fps only one of every three input pictures fits the output clock; the rest are dropped.
TEST_F(TranscodeTest, VsyncOneDropsPicturesThatArriveEarly) {
    Engine.Verbose = 3;
    ASSERT_TRUE(Convert({"-i", "IN:fps15.mkv", "-vsync", "1", "-r", "5", "-vcodec", "mpeg4", "OUT:drop.avi"}))
        << Failure;
    const int64_t written = DecodeMedia(Out("drop.avi")).Streams.at(0).Frames;
    EXPECT_EQ(written, 6);
    // Of the 15 pictures, 6 are written and 9 dropped, and each drop is logged once.
    EXPECT_EQ(Engine.Counters.DropFrames, 15 - written);
    EXPECT_EQ(CountLogged("*** drop!"), Engine.Counters.DropFrames);
}

// -itsoffset 0.5 delays the audio input by half a second. At 44100 Hz, -async 1 fills that gap
// with 0.5 × 44100 = 22050 samples of silence per channel.
TEST_F(TranscodeTest, AsyncPutsSilenceInFrontOfALateAudioTrack) {
    Engine.Verbose = 3;
    ASSERT_TRUE(Convert({"-i", "IN:video_only.mkv", "-itsoffset", "0.5", "-i", "IN:audio.wav", "-async", "1",
                         "-vcodec", "mpeg4", "-acodec", "pcm_s16le", "OUT:async.mkv"}))
        << Failure;
    EXPECT_TRUE(Logged("adding 22050 audio samples of silence"));
    int channels = 0;
    const std::vector<int16_t> samples = DecodeSamples(Out("async.mkv"), &channels);
    ASSERT_EQ(channels, 2);
    // The samples are interleaved stereo, so the number of sample frames is half the number of
    // values.
    const size_t frames = samples.size() / 2;
    EXPECT_NEAR(static_cast<double>(frames), 2.5 * 44100, 1200) << "half a second of silence plus the track";
    // This is the index of the first non-zero value in the interleaved buffer; halving it gives
    // the sample frame where the sound starts, about 22050.
    const auto firstSound =
        std::find_if(samples.begin(), samples.end(), [](int16_t s) { return s != 0; }) - samples.begin();
    EXPECT_NEAR(static_cast<double>(firstSound) / 2, 22050, 50);
}

// Mean absolute difference of two pictures' luma planes.
double LumaDistance(const TPlanes& a, const TPlanes& b) {
    // Only the overlap of the two planes is summed, but the sum is divided by a's size. An empty a
    // divides by 1, so the result is 0, not NaN.
    double sum = 0;
    for (size_t i = 0; i < a.Y.size() && i < b.Y.size(); ++i)
        sum += std::abs(a.Y[i] - b.Y[i]);
    return sum / static_cast<double>(std::max<size_t>(a.Y.size(), 1));
}

// The seek of a start time lands on the only key frame, at 0: what lies before the start time is
// decoded but not written, so the output's first picture and first sample are the ones at 1 s.
TEST_F(TranscodeTest, AStartTimeBetweenKeyFramesStartsPicturesAndSoundTogether) {
    // -g 100 with only 50 pictures leaves a single key frame at 0; qscale 2 keeps the pictures
    // close to the source; PCM audio allows sample-exact comparison.
    ASSERT_TRUE(Convert({"-i", "IN:mpeg4_mp3.avi", "-vcodec", "mpeg4", "-g", "100", "-qscale", "2", "-acodec",
                         "pcm_s16le", "OUT:source.mkv"}))
        << Failure;
    // A separate engine makes the cut from the file just written, with ss given before its input
    // is opened.
    TCustomFFmpeg cutter;
    cutter.Reinitialize();
    cutter.ParseOption("ss", "1");
    ASSERT_TRUE(cutter.OpenInput(WideText::FromUtf8(Out("source.mkv")))) << cutter.LastError();
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"vcodec", "mpeg4"}, {"qscale", "2"}, {"acodec", "pcm_s16le"}})
        cutter.ParseOption(name, value);
    // OpenOutput must return a positive value for the output to be usable.
    ASSERT_GT(cutter.OpenOutput(WideText::FromUtf8(Out("cut.mkv"))), 0);
    cutter.Start(false);
    ASSERT_TRUE(cutter.Finished()) << cutter.ErrorMessage();

    const std::vector<TPlanes> source = DecodePictures(Out("source.mkv"));
    const std::vector<TPlanes> cut = DecodePictures(Out("cut.mkv"));
    ASSERT_EQ(source.size(), 50u);
    // Cutting the first second of the 50 pictures at 25 fps leaves 25.
    ASSERT_EQ(cut.size(), 25u);
    // The first cut picture must match source[25], the picture at 1 s, and be at least twice as
    // far from source[24].
    EXPECT_LT(LumaDistance(cut.front(), source[25]), 2.0);
    EXPECT_GT(LumaDistance(cut.front(), source[24]), 2 * LumaDistance(cut.front(), source[25]));

    int channels = 0;
    const std::vector<int16_t> sourceSamples = DecodeSamples(Out("source.mkv"), &channels);
    const std::vector<int16_t> cutSamples = DecodeSamples(Out("cut.mkv"));
    ASSERT_EQ(channels, 2);
    // Matroska keeps times in milliseconds, so the cut is exact to half a millisecond (22 samples).
    const auto startsAt = [&](size_t frame) {
        return cutSamples.size() >= 8820 && sourceSamples.size() >= 2 * frame + 8820 &&
               std::equal(cutSamples.begin(), cutSamples.begin() + 8820, sourceSamples.begin() + 2 * frame);
    };
    // The search tries every sample frame within 22 of 44100, which is 1 s at 44.1 kHz, and stops
    // at the first match.
    size_t start = 44100 - 22;
    while (start <= 44100 + 22 && !startsAt(start))
        ++start;
    EXPECT_LE(start, 44100u + 22) << "the sound starts at the sample of the start time";
    // The cut must be the source's length minus one second, give or take 22 sample frames.
    EXPECT_NEAR(static_cast<double>(cutSamples.size()) / 2,
                static_cast<double>(sourceSamples.size()) / 2 - 44100, 22);
}

// A volume of 512 against the unit of 256 doubles each sample, rounding with +128 before the
// shift. For example, 20000 becomes (10240000 + 128) >> 8 = 40000, which clips to 32767.
TEST_F(TranscodeTest, VolumeScalesEverySampleAndClips) {
    ASSERT_TRUE(Convert({"-i", "IN:audio.wav", "-vol", "512", "OUT:loud.wav"})) << Failure;
    const std::vector<int16_t> source = DecodeSamples(FixturePath("audio.wav"));
    const std::vector<int16_t> loud = DecodeSamples(Out("loud.wav"));
    ASSERT_EQ(loud.size(), source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        const int expected = std::clamp((source[i] * 512 + 128) >> 8, -32768, 32767);
        ASSERT_EQ(loud[i], expected) << "sample " << i;
    }
    EXPECT_GE(*std::max_element(source.begin(), source.end()), 8192)
        << "a tone loud enough to show the scaling";
}

TEST_F(TranscodeTest, AnAudioOnlyRunReportsNoFrameButSizeTimeAndRate) {
    std::vector<TProgressEvent> events;
    // A zero interval lets every progress report through, so many values can be checked for order.
    Engine.ProgressIntervalUs = 0;
    Engine.OnProgress = [&](TCustomFFmpeg*, int frame, int fps, int ms, float q, float rate, int64_t size,
                            int total) {
        events.push_back({frame, fps, ms, q, rate, size, total});
    };
    ASSERT_TRUE(Convert({"-i", "IN:audio.wav", "-acodec", "mp2", "OUT:tone.mp2"})) << Failure;
    ASSERT_GE(events.size(), 2u);
    const TProgressEvent& last = events.back();
    // An audio-only run has no frame count, frame rate or quality, so all three are reported as
    // -1.
    EXPECT_EQ(last.Frame, -1);
    EXPECT_EQ(last.Fps, -1);
    EXPECT_FLOAT_EQ(last.Quality, -1.0f);
    EXPECT_NEAR(last.CurrentMs, 2000, 60);
    EXPECT_NEAR(last.TotalMs, 2000, 60);
    EXPECT_GT(last.Size, 30000);
    // The bit rate is in kbit/s: bytes × 8 divided by seconds and by 1000. For example, 30000
    // bytes over 2 s gives 120.
    EXPECT_NEAR(last.BitRate, last.Size * 8.0 / (last.CurrentMs / 1000.0) / 1000.0, 1.0);
    for (size_t i = 1; i < events.size(); ++i)
        EXPECT_GE(events[i].CurrentMs, events[i - 1].CurrentMs) << "time only moves forward";
    // rfind with position 0 tests for a prefix: the line must start with the video/audio size
    // summary and also mention the muxing overhead.
    EXPECT_TRUE(std::any_of(Lines.begin(), Lines.end(), [](const TRunLogLine& l) {
        return l.Text.rfind("video:0kB audio:", 0) == 0 &&
               l.Text.find("muxing overhead") != std::string::npos;
    })) << "the summary line closes the run";
}

TEST_F(TranscodeTest, WithoutAProgressSinkTheFinalReportIsLogged) {
    // With verbosity 0 and no OnProgress sink, only the final report reaches the log.
    Engine.Verbose = 0;
    ASSERT_TRUE(Convert({"-i", "IN:mpeg4_mp3.avi", "-vcodec", "mpeg4", "-acodec", "mp2", "OUT:plain.avi"}))
        << Failure;
    const auto report = std::find_if(Lines.begin(), Lines.end(), [](const TRunLogLine& l) {
        // The frame count is padded to five columns, so the last report of the 50-picture clip
        // begins with "frame=   50 fps=".
        return l.Text.rfind("frame=   50 fps=", 0) == 0;
    });
    ASSERT_NE(report, Lines.end()) << "only the last report, at verbosity 0";
    EXPECT_THAT(report->Text, ::testing::HasSubstr(" L"));
    EXPECT_THAT(report->Text, ::testing::HasSubstr("size="));
    // The final report is logged at level 1.
    EXPECT_EQ(report->Level, 1);
}

} // namespace
