// The player's timing rules as plain arithmetic: when the next picture is due, the clocks that
// pictures are measured against, where a seek lands and which positions are reported.
#pragma once

#include <cstdint>

// The delay a picture starts with until two pictures give a real one.
inline constexpr double InitialFrameDelay = 0.04;
// A picture due this long ago by the frame timer (a stall, a seek) starts the count again rather
// than having the pictures after it hurry to catch up.
inline constexpr double FrameTimerResync = 0.5;
// A clock this far off means the clocks disagree about the stream, not that the picture is early
// or late.
inline constexpr double NoSyncThreshold = 10.0;

// The pace of the pictures when no sound leads them: each picture is due a frame delay after the
// one before it was due.
struct TFrameTimer {
    bool Started = false; // a picture was shown
    double LastFramePts = 0;
    double LastFrameDelay = InitialFrameDelay; // the last delay found valid
    double FrameTimer = 0;                     // wall-clock seconds at which the last picture was due
};

// Seconds until the picture with this pts is due by the frame timer at nowSeconds; <= 0: now.
double FrameTimerWait(const TFrameTimer& timer, double pts, double nowSeconds);
// The picture with this pts was shown at nowSeconds: the timer moves on to its due time (to now
// for the first picture or one too late to catch up with).
void FrameTimerShown(TFrameTimer& timer, double pts, double nowSeconds);

// Seconds until the picture with this pts is due by the sound heard (the clock); <= 0: now. A clock
// NoSyncThreshold or more away shows the picture at once.
double SoundWait(double pts, double soundClock);

// Milliseconds a refresh waits for a picture due in waitSeconds: 0 when it is due within a
// millisecond (SDL's timers count whole milliseconds).
int WaitMs(double waitSeconds);

// SDL's timers take no zero interval.
inline int TimerInterval(int ms) {
    return ms == 0 ? 1 : ms;
}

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
