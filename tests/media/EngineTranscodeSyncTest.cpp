// The clocks of a conversion: frame-rate duplication and dropping, audio silence insertion for a
// late audio track, volume scaling, and the progress values an audio-only run reports.
#include "TranscodeTestSupport.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace {

TEST_F(TranscodeTest, VsyncOneDuplicatesPicturesThatArriveLate) {
    Engine.Verbose = 3;
    ASSERT_TRUE(Convert({"-i", "IN:fps15.mkv", "-vsync", "1", "-r", "45", "-vcodec", "mpeg4", "OUT:dup.avi"}))
        << Failure;
    const TDecodeReport report = DecodeMedia(Out("dup.avi"));
    const int64_t written = report.Streams.at(0).Frames;
    // Every picture after the first arrives three output frames after the previous one.
    EXPECT_EQ(CountLogged("*** 1 dup!"), 1);
    EXPECT_EQ(CountLogged("*** 2 dup!"), 13);
    EXPECT_EQ(written, 15 + Engine.Counters.DupFrames);
    EXPECT_EQ(Engine.Counters.DropFrames, 0);
}

TEST_F(TranscodeTest, VsyncOneWritesAPictureOneFrameBehindOnce) {
    ASSERT_TRUE(Convert({"-i", "IN:fps15.mkv", "-vsync", "1", "-r", "30", "-vcodec", "mpeg4", "OUT:twice.avi"}))
        << Failure;
    // The second picture is one output frame behind and is written once; every later one is two
    // behind and is written twice.
    EXPECT_EQ(Engine.Counters.DupFrames, 13);
    EXPECT_EQ(DecodeMedia(Out("twice.avi")).Streams.at(0).Frames, 28);
}

TEST_F(TranscodeTest, VsyncOneDropsPicturesThatArriveEarly) {
    Engine.Verbose = 3;
    ASSERT_TRUE(Convert({"-i", "IN:fps15.mkv", "-vsync", "1", "-r", "5", "-vcodec", "mpeg4", "OUT:drop.avi"}))
        << Failure;
    const int64_t written = DecodeMedia(Out("drop.avi")).Streams.at(0).Frames;
    EXPECT_EQ(written, 6);
    EXPECT_EQ(Engine.Counters.DropFrames, 15 - written);
    EXPECT_EQ(CountLogged("*** drop!"), Engine.Counters.DropFrames);
}

TEST_F(TranscodeTest, AsyncPutsSilenceInFrontOfALateAudioTrack) {
    Engine.Verbose = 3;
    ASSERT_TRUE(Convert({"-i", "IN:video_only.mkv", "-itsoffset", "0.5", "-i", "IN:audio.wav", "-async", "1",
                         "-vcodec", "mpeg4", "-acodec", "pcm_s16le", "OUT:async.mkv"}))
        << Failure;
    EXPECT_TRUE(Logged("adding 22050 audio samples of silence"));
    int channels = 0;
    const std::vector<int16_t> samples = DecodeSamples(Out("async.mkv"), &channels);
    ASSERT_EQ(channels, 2);
    const size_t frames = samples.size() / 2;
    EXPECT_NEAR(static_cast<double>(frames), 2.5 * 44100, 1200) << "half a second of silence plus the track";
    const auto firstSound =
        std::find_if(samples.begin(), samples.end(), [](int16_t s) { return s != 0; }) - samples.begin();
    EXPECT_NEAR(static_cast<double>(firstSound) / 2, 22050, 50);
}

TEST_F(TranscodeTest, VolumeScalesEverySampleAndClips) {
    ASSERT_TRUE(Convert({"-i", "IN:audio.wav", "-vol", "512", "OUT:loud.wav"})) << Failure;
    const std::vector<int16_t> source = DecodeSamples(FixturePath("audio.wav"));
    const std::vector<int16_t> loud = DecodeSamples(Out("loud.wav"));
    ASSERT_EQ(loud.size(), source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        const int expected = std::clamp((source[i] * 512 + 128) >> 8, -32768, 32767);
        ASSERT_EQ(loud[i], expected) << "sample " << i;
    }
    EXPECT_GE(*std::max_element(source.begin(), source.end()), 8192) << "a tone loud enough to show the scaling";
}

TEST_F(TranscodeTest, AnAudioOnlyRunReportsNoFrameButSizeTimeAndRate) {
    std::vector<TProgressEvent> events;
    Engine.ProgressIntervalUs = 0;
    Engine.OnProgress = [&](TCustomFFmpeg*, int frame, int fps, int ms, float q, float rate, int64_t size, int total) {
        events.push_back({frame, fps, ms, q, rate, size, total});
    };
    ASSERT_TRUE(Convert({"-i", "IN:audio.wav", "-acodec", "mp2", "OUT:tone.mp2"})) << Failure;
    ASSERT_GE(events.size(), 2u);
    const TProgressEvent& last = events.back();
    EXPECT_EQ(last.Frame, -1);
    EXPECT_EQ(last.Fps, -1);
    EXPECT_FLOAT_EQ(last.Quality, -1.0f);
    EXPECT_NEAR(last.CurrentMs, 2000, 60);
    EXPECT_NEAR(last.TotalMs, 2000, 60);
    EXPECT_GT(last.Size, 30000);
    EXPECT_NEAR(last.BitRate, last.Size * 8.0 / (last.CurrentMs / 1000.0) / 1000.0, 1.0);
    for (size_t i = 1; i < events.size(); ++i)
        EXPECT_GE(events[i].CurrentMs, events[i - 1].CurrentMs) << "time only moves forward";
    EXPECT_TRUE(std::any_of(Lines.begin(), Lines.end(), [](const TRunLogLine& l) {
        return l.Text.rfind("video:0kB audio:", 0) == 0 && l.Text.find("muxing overhead") != std::string::npos;
    })) << "the summary line closes the run";
}

TEST_F(TranscodeTest, WithoutAProgressSinkTheFinalReportIsLogged) {
    Engine.Verbose = 0;
    ASSERT_TRUE(Convert({"-i", "IN:mpeg4_mp3.avi", "-vcodec", "mpeg4", "-acodec", "mp2", "OUT:plain.avi"})) << Failure;
    const auto report = std::find_if(Lines.begin(), Lines.end(),
                                     [](const TRunLogLine& l) { return l.Text.rfind("frame=   50 fps=", 0) == 0; });
    ASSERT_NE(report, Lines.end()) << "only the last report, at verbosity 0";
    EXPECT_THAT(report->Text, ::testing::HasSubstr(" L"));
    EXPECT_THAT(report->Text, ::testing::HasSubstr("size="));
    EXPECT_EQ(report->Level, 1);
}

} // namespace
