// The player's timing rules as plain arithmetic: when the next picture is due, the clocks that
// pictures are measured against, where a seek lands and which positions are reported.
#pragma once

#include <cstdint>

// The delay a picture starts with until two pictures give a real one.
inline constexpr double InitialFrameDelay = 0.04;

struct TFrameTimer {
    double LastFramePts = 0;
    double LastFrameDelay = InitialFrameDelay; // the last delay found valid
    double FrameTimer = 0;                     // wall-clock seconds at which the next picture is due
};

// The delay before the picture with this pts, after comparing it with the master clock when audio
// leads (hasMasterAudio). Updates the remembered pts and the last valid delay.
double TargetFrameDelay(TFrameTimer& timer, double pts, bool hasMasterAudio, double masterClock);

// Moves the frame timer on by delay and gives the milliseconds until it is due, from nowSeconds;
// never less than 10 ms.
int NextRefreshMs(TFrameTimer& timer, double delay, double nowSeconds);

// SDL's timers take no zero interval.
inline int TimerInterval(int ms) {
    return ms == 0 ? 1 : ms;
}

// The audio clock minus what is still waiting in the current block.
double AudioClockAt(double audioClock, int pendingBytes, int sampleRate, int channels);
// How far the audio clock moves for a block of signed 16-bit samples.
double AudioBlockSeconds(int blockBytes, int sampleRate, int channels);
// The pts on screen advanced by the wall-clock time since it was shown; frozen while paused.
double VideoClockAt(double currentPts, int64_t currentPtsTimeUs, int64_t nowUs, bool paused);

// The pts a decoded picture is shown with, and the prediction for the next one: a picture
// without a time stamp (0) takes the predicted one.
double PicturePts(double& videoClock, double pts, double frameDuration, int repeatPict);

// Where Seek(position) lands, in the container's time: clamped to the duration when it is known
// (not -1), then moved by the container's start time.
int64_t SeekTarget(int64_t position, int64_t duration, int64_t startTime);

// Which position a refresh reports. LastReported starts as NoReport.
inline constexpr int64_t NoReport = INT64_MIN;

struct TPositionInput {
    bool HasVideo = false;
    bool HasAudio = false;
    double VideoClock = 0;      // seconds
    double AudioClock = 0;      // seconds
    int64_t StartTime = 0;      // µs
    int64_t Duration = -1;      // µs, -1 unknown
    int64_t AudioDuration = -1; // µs, -1 unknown
};

struct TPositionReport {
    int64_t Position = 0; // the current position
    bool Report = false;  // OnPosition is raised with LastReported
    int64_t LastReported = NoReport;
};

TPositionReport NextPosition(const TPositionInput& input, int64_t lastReported);
