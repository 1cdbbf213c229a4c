#include "FrameTiming.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
// Pictures this far apart or further belong to a discontinuity, not to the stream's rate.
constexpr double MaxFrameDelay = 2.0;
// A clock this far off means the clocks disagree about the stream, not that the picture is late.
constexpr double NoSyncThreshold = 10.0;
constexpr double MinSyncThreshold = 0.01;
constexpr double MinRefreshDelay = 0.01;
// Position reports closer than this in media time are dropped.
constexpr int64_t ReportSpacingUs = 10000;
} // namespace

double TargetFrameDelay(TFrameTimer& timer, double pts, bool hasMasterAudio, double masterClock) {
    double delay = pts - timer.LastFramePts;
    if (delay <= 0 || delay >= MaxFrameDelay)
        delay = timer.LastFrameDelay;
    else
        timer.LastFrameDelay = delay;
    timer.LastFramePts = pts;

    if (hasMasterAudio) {
        const double diff = pts - masterClock;
        const double threshold = std::max(MinSyncThreshold, delay);
        if (std::fabs(diff) < NoSyncThreshold) {
            if (diff <= -threshold)
                delay = 0;
            else if (diff >= threshold)
                delay = 2 * delay;
        }
    }
    return delay;
}

int NextRefreshMs(TFrameTimer& timer, double delay, double nowSeconds) {
    timer.FrameTimer += delay;
    const double actual = std::max(MinRefreshDelay, timer.FrameTimer - nowSeconds);
    return static_cast<int>(actual * 1000 + 0.5);
}

double AudioClockAt(double audioClock, int pendingBytes, int sampleRate, int channels) {
    if (sampleRate <= 0 || channels <= 0) return audioClock;
    return audioClock - AudioBlockSeconds(pendingBytes, sampleRate, channels);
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
