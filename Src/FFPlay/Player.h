// The player component: opens a file, plays it with sound into a TVideoHost, pauses, resumes,
// seeks and stops, reports the file, position and state through events and hands out the picture
// on screen. Only one play context exists in the process at a time.
#pragma once

#include "Probe/AVProbe.h"
#include "Pictures/Bitmap.h"
#include "FFPlay/PlayLink.h"
#include "FFPlay/VideoHost.h"
#include "Pictures/RGBConverter.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct TPlayContext;

enum TPlayState { psPlay, psPause, psResume, psStep, psStop, psEnd };
enum TLogType { ltInfo, ltError };

class TCustomPlayer {
  public:
    using TFileOpenEvent = std::function<void(TCustomPlayer* Sender, int64_t ADuration, int AFrameWidth,
                                              int AFrameHeight, int& AScreenWidth, int& AScreenHeight)>;
    using TPositionEvent = std::function<void(TCustomPlayer* Sender, int64_t APTS)>;
    using TPlayStateEvent = std::function<void(TCustomPlayer* Sender, TPlayState AState)>;
    using TLogEvent = std::function<void(TCustomPlayer* Sender, TLogType AType, const std::string& AMsg)>;
    using THookEvent = std::function<void(TCustomPlayer* Sender, TBitmap& ABitmap, int64_t APTS)>;

    TCustomPlayer();
    TCustomPlayer(const TCustomPlayer&) = delete;
    TCustomPlayer& operator=(const TCustomPlayer&) = delete;
    ~TCustomPlayer();

    bool AVLibLoaded() const;
    bool LoadAVLib(const std::wstring& folder);
    // Plays the file into the host (none: nothing is drawn, the clocks still run).
    bool Open(const std::wstring& fileName, TVideoHost* window);
    void Stop(bool wait);
    void Pause();
    void Resume();
    void Seek(int64_t position);
    // The picture on screen; the bitmap belongs to the player and is reused by the next call.
    TBitmap& CurrentFrame(int64_t& APTS);
    TBitmap& CurrentFrame();

    std::string About;
    std::string Version() const { return "1.2b"; }
    std::wstring FileName;
    std::string LastErrMsg() const;
    TAVProbe Probe;

    TFileOpenEvent OnFileOpen;
    TPositionEvent OnPosition;
    TPlayStateEvent OnState;
    TLogEvent OnLog;
    // Offered every picture while Hook is set, on the video decode thread with the bitmap's canvas
    // locked; what the handler leaves in the bitmap is what is shown. Assigned while nothing plays;
    // Hook switches it on and off at any time.
    THookEvent OnHook;

    // Hands a message to OnLog (on the main thread while playing) and to LastErrMsg when asked,
    // or when it is an error nobody listens to.
    void DoLog(TLogType type, const std::string& msg, bool setLastError);
    void SetLastErrMsg(const std::string& text);
    int64_t CurrentPosition() const { return FCurrentPosition; }
    // How far the picture on screen was ahead of the sound when it was put there: its pts minus
    // the audio clock, in milliseconds. None without audio or video, or until a picture was shown
    // after the sound device had decoded audio.
    std::optional<double> AVOffsetMs() const;

    float AspectRatio() const { return FSettings.AspectRatio; }
    void SetAspectRatio(float value);
    TAudioVolume AudioVolume() const { return FSettings.AudioVolume; }
    void SetAudioVolume(TAudioVolume value) { FSettings.AudioVolume = value > 128 ? 128 : value; }
    bool Mute() const { return FSettings.Mute; }
    void SetMute(bool value) { FSettings.Mute = value; }
    bool Hook() const { return FHook; }
    void SetHook(bool value) { FHook = value; }
    // Properties read when a file opens.
    bool DisableAudio = false;
    bool DisableVideo = false;
    bool DisableDisplay = false;
    int FrameWidth = 0;
    int FrameHeight = 0;
    int ScreenWidth() const { return FSettings.ScreenWidth; }
    int ScreenHeight() const { return FSettings.ScreenHeight; }
    // The size of the drawing surface; applied at the next redisplay.
    void SetScreenSize(int width, int height);

    TVideoHost* Window() const { return FWindow; }

  private:
    // The playback core's calls up. A member takes them rather than the player itself: the
    // player's dynamic type changes as each destructor of a class made from it begins, while its
    // own destructor still has to stop the threads that call; the member's stays as it is.
    class TCoreEvents final : public TPlayEvents {
      public:
        explicit TCoreEvents(TCustomPlayer& player) : FPlayer(player) {}
        void PlayError(const std::string& text) override { FPlayer.PlayError(text); }
        void OpenFailed(const std::string& reason) override { FPlayer.OpenFailed(reason); }
        void PositionChanged() override { FPlayer.PositionChanged(); }
        bool HookPicture(const AVFrame* frame, int64_t pts) override {
            return FPlayer.HookPicture(frame, pts);
        }
        void HookedPictureToYUV(uint8_t* const planes[], const int pitches[], int height) override {
            FPlayer.HookedPictureToYUV(planes, pitches, height);
        }

      private:
        TCustomPlayer& FPlayer;
    };

    // the playback core's calls
    void PlayError(const std::string& text);
    void OpenFailed(const std::string& reason);
    // On the event-loop thread: works out the position and reports it and the end.
    void PositionChanged();
    // On the video decode thread: offers the picture to OnHook when Hook is set.
    bool HookPicture(const AVFrame* frame, int64_t pts);
    void HookedPictureToYUV(uint8_t* const planes[], const int pitches[], int height);

    void PlayThreadBody();
    bool HandleEvent(uint32_t type, TPlayContext* target);
    void CloseContext();
    void ResetFileState();
    void DeliverPendingLog();
    void WaitWhile(const std::function<bool()>& busy);
    void LogHookError(const std::string& msg);
    // Handlers may be called: not once the destructor has begun.
    bool Reporting() const { return !FDestroying; }

    TCoreEvents FCoreEvents{*this};
    std::atomic<bool> FDestroying{false};
    std::atomic<TPlayContext*> FPlayContext{nullptr};
    // Held by every caller-side use of the context and by its release. Re-entrant: on the main
    // thread a pause that waits for a seek to land keeps running the main thread's queued calls,
    // and one of those may come back into the player (a position handler asking for the picture).
    std::recursive_mutex FContextLock;
    std::thread FPlayThread;
    std::atomic<bool> FPlayThreadDone{false};
    TVideoHost* FWindow = nullptr;
    uint32_t FEventBase = 0;

    TPlaySettings FSettings; // shared with the playing file's core
    std::atomic<bool> FHook{false};

    int64_t FLastReported;
    std::atomic<int64_t> FCurrentPosition{-1};
    std::atomic<double> FAVOffsetMs; // NaN: none

    mutable std::mutex FErrLock;
    std::string FLastErrMsg;
    std::mutex FLogLock;
    bool FLogPending = false;
    TLogType FLogType = ltInfo;
    std::string FLogText;

    TRGBConverter FFrameConverter;
    bool FFrameConverterUsed = false;
    // the video decode thread's; the destructor clears OnHook under FHookLock while it may run
    TRGBConverter FHookConverter;
    std::mutex FHookLock;
};

class ZIRAvezed : public TCustomPlayer {};
