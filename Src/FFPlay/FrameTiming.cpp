#include "FrameTiming.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
// Pictures this far apart or further belong to a discontinuity, not to the stream's rate.
constexpr double MaxFrameDelay = 2.0;
// Position reports closer than this in media time are dropped.
constexpr int64_t ReportSpacingUs = 10000;

// The delay between the last picture shown and this one; the last valid one across a jump.
double FrameDelay(const TFrameTimer& timer, double pts) {
    const double delay = pts - timer.LastFramePts;
    return delay <= 0 || delay >= MaxFrameDelay ? timer.LastFrameDelay : delay;
}
} // namespace

double FrameTimerWait(const TFrameTimer& timer, double pts, double nowSeconds) {
    if (!timer.Started) return 0;
    return timer.FrameTimer + FrameDelay(timer, pts) - nowSeconds;
}

void FrameTimerShown(TFrameTimer& timer, double pts, double nowSeconds) {
    const double delay = FrameDelay(timer, pts);
    const double due = timer.FrameTimer + delay;
    if (timer.Started && pts - timer.LastFramePts == delay) timer.LastFrameDelay = delay;
    timer.FrameTimer = !timer.Started || nowSeconds - due > FrameTimerResync ? nowSeconds : due;
    timer.LastFramePts = pts;
    timer.Started = true;
}

double SoundWait(double pts, double soundClock) {
    const double wait = pts - soundClock;
    return std::fabs(wait) >= NoSyncThreshold ? 0 : wait;
}

int WaitMs(double waitSeconds) {
    return waitSeconds < 0.001 ? 0 : static_cast<int>(waitSeconds * 1000);
}

double AudioBlockSeconds(int blockBytes, int sampleRate, int channels) {
    return static_cast<double>(blockBytes) / (2.0 * channels * sampleRate);
}

double VideoClockAt(double currentPts, int64_t currentPtsTimeUs, int64_t nowUs, bool paused) {
    if (paused) return currentPts;
    return currentPts + static_cast<double>(nowUs - currentPtsTimeUs) / 1000000.0;
}

double PicturePts(double& videoClock, double pts, double frameDuration, int repeatPict) {
    if (pts != 0)
        videoClock = pts;
    else
        pts = videoClock;
    videoClock += frameDuration * (1 + 0.5 * repeatPict);
    return pts;
}

int64_t SeekTarget(int64_t position, int64_t duration, int64_t startTime) {
    if (duration != -1 && position > duration) position = duration;
    return position + startTime;
}

TPositionReport NextPosition(const TPositionInput& input, int64_t lastReported) {
    TPositionReport result;
    int64_t pos = 0;
    if (input.HasVideo) {
        pos = std::llround(input.VideoClock * 1000000.0) - input.StartTime;
    } else {
        pos = std::llround(input.AudioClock * 1000000.0) - input.StartTime;
        // a short audio stream still lets the report reach the end of the file
        if (input.AudioDuration > 0 && pos >= input.AudioDuration && pos < input.Duration)
            pos = input.Duration;
    }
    result.Position = pos;
    if (input.Duration > 0 && pos >= input.Duration) {
        pos = input.Duration;
        if (lastReported != input.Duration) lastReported = 0;
    }
    result.LastReported = lastReported;
    if (lastReported == NoReport || std::llabs(pos - lastReported) > ReportSpacingUs) {
        result.LastReported = pos;
        result.Report = true;
    }
    return result;
}
