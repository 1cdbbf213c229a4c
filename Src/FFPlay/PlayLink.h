// What the playback core knows of the player above it: the choices fixed when a file opens, the
// settings the user may change while it plays, and the calls it makes back up. The core includes
// this header and never the player's, so the layers point one way.
#pragma once

#include "FFPlay/VideoHost.h"
#include "Libraries/MediaHeaders.h"

#include <atomic>
#include <cstdint>
#include <string>

using TAudioVolume = uint8_t; // 0..128

// Read by the core once, when the file opens.
struct TPlayOpenOptions {
    bool DisableAudio = false;
    bool DisableVideo = false;
    bool DisableDisplay = false; // no waveform for a file without pictures
    // The picture size a raw video input is read at; 0 leaves it to the demuxer.
    int FrameWidth = 0;
    int FrameHeight = 0;
    TVideoHost* Host = nullptr; // where pictures go; none: nothing is drawn, the clocks still run
};

// Written by the player's callers at any time, read by the core's threads.
struct TPlaySettings {
    std::atomic<float> AspectRatio{0}; // 0: the stream's own
    std::atomic<TAudioVolume> AudioVolume{128};
    std::atomic<bool> Mute{false};
    // The drawing surface the host offers; 0 x 0 takes the picture's size.
    std::atomic<int> ScreenWidth{0};
    std::atomic<int> ScreenHeight{0};
};

// The calls from the core up to the player, each on the thread named.
class TPlayEvents {
  public:
    // An error while playing (a device, a converter, a picture that could not be turned), from any
    // of the core's threads.
    virtual void PlayError(const std::string& text) = 0;
    // Why the file could not be opened, on the read thread while the player waits in Open.
    virtual void OpenFailed(const std::string& reason) = 0;
    // After each refresh that found audio or video, on the event-loop thread.
    virtual void PositionChanged() = 0;
    // On the video decode thread: offers the picture to the frame hook. True when a handler ran
    // and its picture waits for HookedPictureToYUV.
    virtual bool HookPicture(const AVFrame* frame, int64_t pts) = 0;
    virtual void HookedPictureToYUV(uint8_t* const planes[], const int pitches[], int height) = 0;

  protected:
    ~TPlayEvents() = default;
};
