#include "FFPlay/AudioTimeline.h"
#include "FFPlay/FrameTiming.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(FrameTimingTest, WithoutSoundEachPictureIsDueAFrameDelayAfterTheOneBefore) {
    TFrameTimer timer;
    // the first picture is due at once and starts the count
    EXPECT_EQ(FrameTimerWait(timer, 5.0, 100.0), 0);
    FrameTimerShown(timer, 5.0, 100.0);
    EXPECT_NEAR(FrameTimerWait(timer, 5.04, 100.01), 0.03, 1e-9);
    // shown a little late, the next is still due on the beat, not a frame after the late one
    FrameTimerShown(timer, 5.04, 100.045);
    EXPECT_NEAR(timer.FrameTimer, 100.04, 1e-9);
    EXPECT_NEAR(FrameTimerWait(timer, 5.08, 100.05), 0.03, 1e-9);
    FrameTimerShown(timer, 5.08, 100.08);
    struct TCase {
        const char* Name;
        double Pts;
        double Wait; // from 100.08, the last picture at 5.08 due then
    } cases[] = {
        {"a new delay counts", 5.18, 0.10},
        {"a jump of 2 s or more keeps the last delay", 9.00, 0.04},
        {"going back keeps the last delay", 4.00, 0.04},
        {"the same time stamp keeps the last delay", 5.08, 0.04},
    };
    for (const TCase& c : cases)
        EXPECT_NEAR(FrameTimerWait(timer, c.Pts, 100.08), c.Wait, 1e-9) << c.Name;
    // a picture far too late (a stall) restarts the count from now instead of hurrying the rest
    FrameTimerShown(timer, 5.12, 103.0);
    EXPECT_NEAR(timer.FrameTimer, 103.0, 1e-9);
    EXPECT_NEAR(FrameTimerWait(timer, 5.16, 103.0), 0.04, 1e-9);
}

TEST(FrameTimingTest, WithSoundAPictureWaitsForTheSoundHeard) {
    EXPECT_NEAR(SoundWait(2.04, 2.0), 0.04, 1e-12);
    EXPECT_NEAR(SoundWait(2.0, 2.1), -0.1, 1e-12);
    // clocks this far apart disagree about the stream: waiting for them would freeze the picture
    EXPECT_EQ(SoundWait(20.0, 5.0), 0);
    EXPECT_EQ(SoundWait(5.0, 20.0), 0);
    EXPECT_EQ(WaitMs(0.0009), 0);
    EXPECT_EQ(WaitMs(-0.5), 0);
    EXPECT_EQ(WaitMs(0.0405), 40);
    EXPECT_EQ(TimerInterval(0), 1);
    EXPECT_EQ(TimerInterval(25), 25);
}

TEST(FrameTimingTest, Clocks) {
    EXPECT_NEAR(AudioBlockSeconds(4608, 48000, 1), 0.048, 1e-12);
    EXPECT_NEAR(VideoClockAt(1.5, 1000000, 1250000, false), 1.75, 1e-12);
    EXPECT_NEAR(VideoClockAt(1.5, 1000000, 9000000, true), 1.5, 1e-12);
}

// Blocks of stereo 16-bit sound at 48 kHz: 4 bytes a sample frame, 192 a millisecond.
TEST(AudioTimelineTest, BlocksTakeTheirPlaceOnTheTimeline) {
    struct TCase {
        const char* Name;
        double Position;
        double BlockPts;
        TBlockPlacement Placement;
    } cases[] = {
        {"in place", 1.0, 1.0, {}},
        {"within the tolerance both ways", 1.0, 1.019, {}},
        {"", 1.0, 0.981, {}},
        {"starts later: silence first", 1.0, 1.1, {.SilenceBytes = 19200}},
        {"starts earlier: its head is skipped", 1.0, 0.95, {.SkipBytes = 9600}},
        {"ends before the position: dropped", 1.0, 0.5, {.Drop = true}},
        {"", 1.0, 0.9, {.Drop = true}},
        {"a jump in the time stamps moves the timeline", 1.0, 30.0, {.Jump = true}},
        {"", 30.0, 1.0, {.Jump = true}},
    };
    const int blockBytes = 19200; // 4800 sample frames, 100 ms
    for (const TCase& c : cases) {
        const TBlockPlacement got = PlaceAudioBlock(c.Position, c.BlockPts, blockBytes, 4, 48000);
        EXPECT_EQ(got.SilenceBytes, c.Placement.SilenceBytes) << c.Name << " " << c.BlockPts;
        EXPECT_EQ(got.SkipBytes, c.Placement.SkipBytes) << c.Name << " " << c.BlockPts;
        EXPECT_EQ(got.Drop, c.Placement.Drop) << c.Name << " " << c.BlockPts;
        EXPECT_EQ(got.Jump, c.Placement.Jump) << c.Name << " " << c.BlockPts;
    }
    // whole sample frames only
    EXPECT_EQ(PlaceAudioBlock(0, 0.0300001, blockBytes, 6, 44100).SilenceBytes % 6, 0);
}

TEST(AudioTimelineTest, TheHeardClockTrailsTheDeviceByItsLatencyAndStopsWhereTheSoundStops) {
    THeardClock clock;
    // 23 ms handed over at t = 1 s with 21 ms of earlier sound still in the device
    DeviceTookSound(clock, 2.000, 2.023, 0.021, 1000000);
    EXPECT_NEAR(HeardPosition(clock, 1000000), 1.979, 1e-9);
    EXPECT_NEAR(HeardPosition(clock, 1010000), 1.989, 1e-9);
    // the next request continues where the clock ran to
    DeviceTookSound(clock, 2.023, 2.046, 0.021, 1023000);
    EXPECT_NEAR(HeardPosition(clock, 1023000), 2.002, 1e-9);
    // no more sound (a pause): the clock runs on to the end of what the device had, then stands
    DeviceTookSound(clock, 2.046, 2.046, 0.021, 1046000);
    EXPECT_NEAR(HeardPosition(clock, 1060000), 2.039, 1e-9);
    EXPECT_NEAR(HeardPosition(clock, 5000000), 2.046, 1e-9);
}

TEST(FrameTimingTest, PicturePtsFillsMissingStampsFromThePrediction) {
    double videoClock = 0;
    EXPECT_DOUBLE_EQ(PicturePts(videoClock, 1.0, 0.04, 0), 1.0);
    EXPECT_NEAR(videoClock, 1.04, 1e-12);
    EXPECT_NEAR(PicturePts(videoClock, 0, 0.04, 0), 1.04, 1e-12); // no stamp: predicted
    EXPECT_NEAR(videoClock, 1.08, 1e-12);
    EXPECT_NEAR(PicturePts(videoClock, 0, 0.04, 1), 1.08, 1e-12); // a repeated field adds half a frame
    EXPECT_NEAR(videoClock, 1.14, 1e-12);
}

TEST(FrameTimingTest, SeekTargetClampsToTheDurationAndAddsTheStartTime) {
    struct TCase {
        int64_t Position, Duration, StartTime, Target;
    } cases[] = {
        {0, 2000000, 1400000, 1400000},       {500000, 2000000, 0, 500000}, {9000000, 2000000, 0, 2000000},
        {9000000, 2000000, 1400000, 3400000}, {9000000, -1, 0, 9000000}, // unknown duration: no clamp
        {2000000, 2000000, 0, 2000000},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(SeekTarget(c.Position, c.Duration, c.StartTime), c.Target) << c.Position;
}

TEST(FrameTimingTest, PositionReports) {
    struct TCase {
        const char* Name;
        TPositionInput Input;
        int64_t LastReported;
        int64_t Position;
        bool Report;
        int64_t NewLastReported;
    };
    const int64_t d = 2000000;
    auto video = [&](double clock, int64_t start = 0) {
        TPositionInput in;
        in.HasVideo = true;
        in.HasAudio = true;
        in.VideoClock = clock;
        in.AudioClock = 99; // the video clock wins
        in.StartTime = start;
        in.Duration = d;
        return in;
    };
    auto audio = [&](double clock, int64_t audioDuration) {
        TPositionInput in;
        in.HasAudio = true;
        in.AudioClock = clock;
        in.Duration = d;
        in.AudioDuration = audioDuration;
        return in;
    };
    const TCase cases[] = {
        {"first report", video(0.5), NoReport, 500000, true, 500000},
        {"relative to the start time", video(2.5, 2000000), NoReport, 500000, true, 500000},
        {"10 ms is too close", video(0.51), 500000, 510000, false, 500000},
        {"just over 10 ms", video(0.510001), 500000, 510001, true, 510001},
        {"going back over 10 ms reports", video(0.4), 500000, 400000, true, 400000},
        {"end reported once", video(2.3), 1995000, 2300000, true, d},
        {"end not reported twice", video(2.4), d, 2400000, false, d},
        {"short audio stream reaches the end", audio(1.85, 1800000), 1840000, d, true, d},
        {"audio before its stream's end", audio(1.5, 1800000), NoReport, 1500000, true, 1500000},
        {"unknown duration never clamps",
         [] {
             TPositionInput in;
             in.HasVideo = true;
             in.VideoClock = 5.0;
             return in;
         }(),
         4000000, 5000000, true, 5000000},
    };
    for (const TCase& c : cases) {
        const TPositionReport r = NextPosition(c.Input, c.LastReported);
        EXPECT_EQ(r.Position, c.Position) << c.Name;
        EXPECT_EQ(r.Report, c.Report) << c.Name;
        EXPECT_EQ(r.LastReported, c.NewLastReported) << c.Name;
    }
}

} // namespace
