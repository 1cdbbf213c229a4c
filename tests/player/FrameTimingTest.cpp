#include "FFPlay/FrameTiming.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct TDelayCase {
    const char* Name;
    double LastPts;
    double LastDelay;
    double Pts;
    bool AudioMaster;
    double Master;
    double Delay;         // expected result
    double KeptLastDelay; // expected remembered valid delay
};

TEST(FrameTimingTest, TargetDelayFollowsTheRules) {
    const std::vector<TDelayCase> cases = {
        {"nominal step", 1.00, 0.04, 1.04, false, 0, 0.04, 0.04},
        {"new valid delay is remembered", 1.00, 0.04, 1.10, false, 0, 0.10, 0.10},
        {"3 s gap keeps the previous delay", 1.00, 0.04, 4.00, false, 0, 0.04, 0.04},
        {"2 s gap counts as a gap", 1.00, 0.05, 3.00, false, 0, 0.05, 0.05},
        {"pts going back keeps the previous delay", 2.00, 0.04, 1.50, false, 0, 0.04, 0.04},
        {"equal pts keeps the previous delay", 2.00, 0.04, 2.00, false, 0, 0.04, 0.04},
        {"in step with audio", 1.00, 0.04, 1.04, true, 1.04, 0.04, 0.04},
        {"late by the delay shows at once", 1.00, 0.04, 1.04, true, 1.09, 0.0, 0.04},
        {"late by less than the delay", 1.00, 0.04, 1.04, true, 1.07, 0.04, 0.04},
        {"early by the delay waits twice", 1.00, 0.04, 1.04, true, 0.99, 0.08, 0.04},
        {"more than 10 s late stays nominal", 1.00, 0.04, 1.04, true, 11.5, 0.04, 0.04},
        {"more than 10 s early stays nominal", 20.00, 0.04, 20.04, true, 9.0, 0.04, 0.04},
        {"threshold never below 10 ms", 1.000, 0.005, 1.005, true, 1.0145, 0.005, 0.005},
        {"threshold 10 ms reached", 1.000, 0.005, 1.005, true, 1.0151, 0.0, 0.005},
        {"no audio master ignores the clock", 1.00, 0.04, 1.04, false, 5.0, 0.04, 0.04},
    };
    for (const TDelayCase& c : cases) {
        TFrameTimer timer;
        timer.LastFramePts = c.LastPts;
        timer.LastFrameDelay = c.LastDelay;
        EXPECT_NEAR(TargetFrameDelay(timer, c.Pts, c.AudioMaster, c.Master), c.Delay, 1e-9) << c.Name;
        EXPECT_NEAR(timer.LastFrameDelay, c.KeptLastDelay, 1e-9) << c.Name;
        EXPECT_EQ(timer.LastFramePts, c.Pts) << c.Name;
    }
}

TEST(FrameTimingTest, NextRefreshAdvancesTheFrameTimerAndWaitsAtLeast10Ms) {
    struct TCase {
        double FrameTimer, Delay, Now;
        int Ms;
        double NewTimer;
    } cases[] = {
        {100.0, 0.04, 100.0, 40, 100.04},
        {100.0, 0.0, 100.0, 10, 100.0},   // shown at once still leaves 10 ms
        {100.0, 0.04, 101.0, 10, 100.04}, // far behind the wall clock
        {100.0, 0.0406, 100.0, 41, 100.0406},
        {100.0, 0.0404, 100.0, 40, 100.0404},
    };
    for (const TCase& c : cases) {
        TFrameTimer timer;
        timer.FrameTimer = c.FrameTimer;
        EXPECT_EQ(NextRefreshMs(timer, c.Delay, c.Now), c.Ms) << c.Delay << " at " << c.Now;
        EXPECT_NEAR(timer.FrameTimer, c.NewTimer, 1e-9);
    }
    EXPECT_EQ(TimerInterval(0), 1);
    EXPECT_EQ(TimerInterval(25), 25);
}

TEST(FrameTimingTest, Clocks) {
    // 4410 bytes of stereo 16-bit at 44.1 kHz are 25 ms
    EXPECT_NEAR(AudioClockAt(2.0, 4410, 44100, 2), 1.975, 1e-12);
    EXPECT_NEAR(AudioClockAt(2.0, 0, 44100, 2), 2.0, 1e-12);
    EXPECT_NEAR(AudioBlockSeconds(4608, 48000, 1), 0.048, 1e-12);
    EXPECT_NEAR(VideoClockAt(1.5, 1000000, 1250000, false), 1.75, 1e-12);
    EXPECT_NEAR(VideoClockAt(1.5, 1000000, 9000000, true), 1.5, 1e-12);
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
