// The playback core: one TPlayContext per open file, with its read thread, video decode thread,
// the audio device callback, the one-slot picture queue and the clocks that keep them in step.
#pragma once

#include "Pictures/Bitmap.h"
#include "FFPlay/AudioTimeline.h"
#include "FFPlay/DisplayGeometry.h"
#include "FFPlay/FrameTiming.h"
#include "FFPlay/PacketQueue.h"
#include "FFPlay/PlayEvents.h"
#include "FFPlay/PlayLink.h"
#include "FFPlay/Waveform.h"
#include "Libraries/MediaHeaders.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Decoded audio lands in one buffer of this size; it grows only for a block that resampling to
// a higher rate makes larger.
inline constexpr int AudioBufferSize = 288000;
// Sound below this rate is resampled to it: a device buffer at a few hertz would last minutes,
// and closing the device waits for it.
inline constexpr int LowestDeviceSampleRate = 8000;
inline int DeviceSampleRate(int sourceRate) {
    return sourceRate < LowestDeviceSampleRate ? LowestDeviceSampleRate : sourceRate;
}
// The read thread pauses while a queue holds more than this.
inline constexpr int MaxAudioQueueSize = 81920;
inline constexpr int MaxVideoQueueSize = 1310720;
// The longest the sound waits for the first picture after the open or a seek, in the device's
// time: a video that shows nothing by then (pictures that do not decode) leaves it to start alone.
inline constexpr double SoundGateFallback = 1.0;
// The longest the read thread rests before it looks again by itself; whatever it waits for (room
// in a queue, a seek, the close) wakes it sooner.
inline constexpr int ReadRestMs = 100;

// The picture waiting for display, as YUV 4:2:0 at the video's own size. The overlay buffer is
// made only on the event-loop thread; the decode thread fills it under OverlayLock, or, when the
// decoder already gives YUV 4:2:0, keeps a reference to the decoded picture (Frame) and points
// the planes at it instead of copying.
struct TPictureSlot {
    TPictureSlot() = default;
    TPictureSlot(const TPictureSlot&) = delete;
    TPictureSlot& operator=(const TPictureSlot&) = delete;
    ~TPictureSlot();
    // Lets the decoded picture go and points the planes back at the overlay; under OverlayLock.
    void UseOverlay();

    double Pts = 0;
    std::vector<uint8_t> Overlay;
    uint8_t* OverlayPlanes[3] = {};
    int OverlayPitches[3] = {};
    AVFrame* Frame = nullptr; // the decoded picture shown without a copy, or null
    // What is shown: the overlay's planes or the decoded picture's.
    uint8_t* Planes[3] = {};
    int Pitches[3] = {};
    int Width = 0;
    int Height = 0;
    uint64_t Serial = 0;    // the picture's number as offered to the host, or 0
    int Generation = 0;     // the seeks the decoder had taken when it made the picture
    bool Allocated = false; // guarded by the picture mutex
    // The size of the picture the decode thread waits to place (guarded by the picture mutex):
    // pictures may change size midway, and the codec's own size need not be the picture's.
    int WantedWidth = 0;
    int WantedHeight = 0;
    std::mutex OverlayLock;
};

struct TPlayContext {
    // the player above: its calls, its live settings and the choices it made for this file
    TPlayEvents* Events = nullptr;
    const TPlaySettings* Settings = nullptr;
    TPlayOpenOptions Options;
    std::wstring FileName;
    std::string FileNameText; // for messages

    // 0 opening, 1 opened, -1 failed, -2 failed and the read thread has cleaned up
    std::atomic<int> OpenState{0};
    int64_t StartTime = 0;      // µs
    int64_t Duration = -1;      // µs, -1 unknown
    int64_t AudioDuration = -1; // µs, -1 unknown or no audio
    bool IsImageSequence = false;
    bool IsCapture = false;
    bool ReadErrorLogged = false; // read thread only
    bool EndOfFile = false;       // read thread only
    // What the read thread waits for when the queues are full or the file has ended: room in the
    // queues, a seek request, a pause or resume, the close.
    std::mutex ReadWakeLock;
    std::condition_variable ReadWakeCond;
    bool ReadWakePending = false;
    bool ReadWaitsForRoom = false;

    SDL_Thread* ReadThread = nullptr; // an SDL thread: SDL keeps per-thread state for it and frees it
    std::thread VideoThread;
    std::atomic<bool> Abort{false};
    std::atomic<bool> Paused{false};
    bool LastPaused = false; // read thread only
    std::atomic<bool> SeekRequest{false};
    std::atomic<int64_t> SeekTarget{0}; // µs in the container's time
    int SeekFlags = 0;
    // The seeks carried out: each one flushes both queues, and each decoder counts the flushes it
    // took, so a picture or a sound block knows which seek it belongs to.
    std::atomic<int> SeekGeneration{0};
    // The generation of the last picture the display showed (event loop only; -1 none yet).
    int ShownGeneration = -1;

    AVFormatContext* FormatContext = nullptr;
    int AudioStreamIndex = -1;
    int VideoStreamIndex = -1;
    AVStream* AudioStream = nullptr;
    AVStream* VideoStream = nullptr;
    // The turn the video stream's display matrix asks for (0, 90, 180 or 270), read once when the
    // stream opens: the decode thread turns the pictures, and every size shown is the turned one.
    int VideoRotation = 0;
    AVCodecContext* AudioCodec = nullptr;
    AVCodecContext* VideoCodec = nullptr;
    int SyncSource = 0; // 0: audio is the master clock
    int WantedAudio = 0;
    int WantedVideo = 0;

    TPacketQueue AudioQueue;
    TPacketQueue VideoQueue;

    // audio (the device callback thread, unless noted)
    uint32_t AudioDevice = 0;
    std::atomic<int64_t> LastAudioCallback{0}; // when the device last asked for sound (µs), 0 never
    int AudioSampleRate = 0; // the device's, which the samples handed to it are converted to
    int AudioChannels = 0;   // of the signed 16-bit samples handed to the device
    // Sound handed to the device is heard this much later: the device's own buffer still plays
    // what it took before (set when it opens).
    double DeviceLatency = 0;
    std::vector<uint8_t> AudioBuffer;
    // The block being played: decoded samples, or silence on the timeline (null) that fills a gap
    // before sound that starts later.
    const uint8_t* AudioBlock = nullptr;
    double DecodeClock = 0; // the pts at the end of the last decoded block
    // The next decoded block, waiting in AudioBuffer for its place on the timeline (0: none).
    int PendingBlockBytes = 0;
    double PendingBlockPts = 0;
    // The timeline: where the sound handed to the device has got to. It starts for each
    // generation where the first picture starts (the sound gate) and runs on with the sound and
    // the gaps between its blocks, not with a pause or a queue run dry.
    bool TimelineRunning = false;
    double TimelinePosition = 0;
    double TimelineTaken = 0;  // of the timeline, what the current callback handed over
    int AudioGeneration = 0;   // the flushes the callback took
    double GateWaited = 0;     // device time spent waiting for the gate
    bool AudioDrained = false; // the decoder gave all it had at the end of the file
    // The sound gate: the generation and pts of the first picture the display took of it, written
    // by the event loop (the pts first), read by the device callback.
    std::atomic<double> GatePts{0};
    std::atomic<int> GateGeneration{-1};
    // The clock of the sound heard, with the size of the block being played and the device's
    // place in it. The callback writes them together under AudioClockLock, so that a reader on
    // another thread never pairs one block's clock with another block's position; being their
    // only writer, the callback reads them without it.
    std::mutex AudioClockLock;
    THeardClock Heard;
    int BlockSize = 0;
    int BlockIndex = 0;
    AVPacket* AudioPacket = nullptr;
    AVFrame* AudioFrame = nullptr;
    bool AudioDecoderFed = false;               // the decoder may hold frames of the last packet sent
    int SourceSampleFormat = AV_SAMPLE_FMT_S16; // what the converter was made for
    int SourceSampleRate = 0;
    SwrContext* Converter = nullptr;

    // waveform: written by the device callback, drawn by the event loop
    // set by the read thread once the streams are open, when the device callback may already run
    std::atomic<bool> WaveformMode{false};
    std::mutex WaveLock;
    std::vector<int16_t> SampleRing = std::vector<int16_t>(WaveformRingSize);
    int RingIndex = 0;
    int LastStart = 0;
    TBitmap WaveImage;

    // picture timing: the event loop and the pause toggle
    std::mutex TimingLock;
    TFrameTimer Timer;
    double CurrentPts = 0;
    int64_t CurrentPtsTime = 0;
    bool PictureShown = false; // event-loop thread only
    // The pts of the picture last put on screen minus the clock of the sound heard at that
    // moment; none without sound or before the sound of its generation started. Event-loop
    // thread only.
    std::optional<double> ShownOffset;

    // the decode thread's prediction for the next picture
    double VideoClock = 0;
    SwsContext* Scaler = nullptr;

    TPictureSlot Slot;
    int PictureCount = 0; // 0 or 1, guarded by PictureMutex
    // Paused with nothing to show, the display stopped refreshing (guarded by PictureMutex): the
    // resume or a picture put into the slot starts it again.
    bool RefreshResting = false;
    std::mutex PictureMutex;
    // signalled when the slot empties or gets its overlay, on a pause or resume and on the close
    std::condition_variable PictureCond;

    // the drawing area: event-loop thread only
    bool SurfaceOpen = false;
    TDisplayRect Area;
};

// Makes the context and starts its read thread; the caller waits for OpenState to leave 0.
// Null when the thread cannot start.
TPlayContext* StartPlayContext(TPlayEvents* events, const TPlaySettings* settings,
                               const TPlayOpenOptions& options, const std::wstring& fileName);
// Ends every thread of the context (the read thread closes the decoders and the input). Not on one
// of the context's own threads.
void EndPlayContext(TPlayContext* ctx);
// Frees a context whose threads have ended or are ending by themselves (a failed open).
void FreePlayContext(TPlayContext* ctx);

void TogglePause(TPlayContext* ctx);
// Wakes the read thread when it waits for room in the queues or for a seek after the end.
void WakeReadThread(TPlayContext* ctx);
// After a decoder took a packet: wakes the read thread once the queues have room for a few.
void PacketTaken(TPlayContext* ctx);
// Restarts the display's refresh when it rests; under PictureMutex.
void WakeRestingRefresh(TPlayContext* ctx);
// False when a seek is still pending: a second request before the first was taken is dropped.
bool RequestSeek(TPlayContext* ctx, int64_t target);

// SDL's last error without the blanks around it.
std::string TrimmedSDLError();
void ScheduleRefresh(TPlayContext* ctx, int ms);

// The clock of the sound heard as the device callback last left it.
THeardClock HeardClockNow(TPlayContext* ctx);
// Where the sound heard is now.
double AudioClockNow(TPlayContext* ctx);
double VideoClockNow(TPlayContext* ctx);
double MasterClock(TPlayContext* ctx);
// The bytes of the block being played that the device has not had yet.
int PendingAudioBytes(TPlayContext* ctx);

// The video decode thread and the device callback.
void VideoDecodeThread(TPlayContext* ctx);
void AudioDeviceCallback(void* userdata, uint8_t* stream, int len);

// The display side, on the event-loop thread.
void OpenVideoSurface(TPlayContext* ctx);
void AllocatePicture(TPlayContext* ctx);
// Hands the picture in the slot (or the waveform) to the host again.
void Display(TPlayContext* ctx);
void Refresh(TPlayContext* ctx);
