#include "PlayCommand.h"

#include "Probe/AVProbe.h"
#include "CliSupport.h"
#include "FFPlay/PictureLateness.h"
#include "FFPlay/Player.h"
#include "Common/MainThread.h"
#include "Common/MediaTexts.h"
#include "StopSignal.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using TClock = TPictureLateness::TClock;

struct TPlayArgs {
    std::string File;
    double Seconds = 0.0;
    double Seek = -1.0;
    int Volume = 128;
    bool Mute = false;
};

// Counts the pictures and judges each by the clock the player follows (the sound heard, else the
// pictures' own beat); after a seek the judging starts at the first picture at the target.
class TCountingHost : public TVideoHost {
  public:
    TCountingHost(double framePeriod, int64_t anchorPosition)
        : FLateness(framePeriod), FAnchorPosition(anchorPosition) {}

    void ShowPicture(const TVideoPicture& picture, const TDisplayRect&, const TDisplayRect&) override {
        const TClock::time_point now = TClock::now();
        std::lock_guard<std::mutex> lock(FLock);
        ++FShown;
        // after a seek the pictures before the target are leftovers of the old place or of the
        // way from the key picture to the target
        if (!FLateness.Anchored() && FAnchorPosition > 0 && picture.Position < FAnchorPosition) return;
        std::optional<double> offset;
        if (picture.HasSoundOffset) offset = picture.SoundOffset;
        FLateness.Arrived(now, offset);
    }

    void ShowWaveform(const TBitmap&, const TDisplayRect&) override {}

    void Reset() {
        std::lock_guard<std::mutex> lock(FLock);
        FShown = 0;
        FLateness.Reset();
    }

    int Shown() const {
        std::lock_guard<std::mutex> lock(FLock);
        return FShown;
    }
    int Late() const {
        std::lock_guard<std::mutex> lock(FLock);
        return FLateness.Late();
    }
    int Judged() const {
        std::lock_guard<std::mutex> lock(FLock);
        return FLateness.Judged();
    }
    std::optional<double> MaxOffset() const {
        std::lock_guard<std::mutex> lock(FLock);
        return FLateness.MaxOffset();
    }
    std::optional<double> SettledMaxOffset() const {
        std::lock_guard<std::mutex> lock(FLock);
        return FLateness.SettledMaxOffset();
    }

  private:
    TPictureLateness FLateness;
    const int64_t FAnchorPosition;
    mutable std::mutex FLock;
    int FShown = 0;
};

const char* StateName(TPlayState state) {
    switch (state) {
    case psPlay:
        return "play";
    case psPause:
        return "pause";
    case psResume:
        return "resume";
    case psStep:
        return "step";
    case psStop:
        return "stop";
    case psEnd:
        return "end";
    }
    return "?";
}

// Wakes the main loop when the player queues a call for the main thread (a position report, a
// redisplay), so that it need not poll for them; the loop still looks up now and then for what
// arrives without a call (a state, the stop signal, the end of --seconds).
class TMainWake {
  public:
    void Notify() {
        {
            std::lock_guard<std::mutex> lock(FLock);
            FQueued = true;
        }
        FChanged.notify_one();
    }
    void Wait(std::chrono::milliseconds longest) {
        std::unique_lock<std::mutex> lock(FLock);
        FChanged.wait_for(lock, longest, [this] { return FQueued; });
        FQueued = false;
    }

  private:
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FQueued = false;
};

// Installs the wake as the main thread's wake hook for its lifetime. The hook holds the wake
// itself: a worker may still be calling a copy of it just after it is taken out.
class TWakeHookScope {
  public:
    TWakeHookScope() : FWake(std::make_shared<TMainWake>()) {
        MainThread::SetWakeHook([wake = FWake] { wake->Notify(); });
    }
    ~TWakeHookScope() { MainThread::SetWakeHook(nullptr); }
    TWakeHookScope(const TWakeHookScope&) = delete;
    TWakeHookScope& operator=(const TWakeHookScope&) = delete;
    TMainWake& Wake() const { return *FWake; }

  private:
    std::shared_ptr<TMainWake> FWake;
};

// States arrive on the player's thread; the main thread prints them, each change once.
class TStateLog {
  public:
    void Add(TPlayState state) {
        std::lock_guard<std::mutex> lock(FLock);
        if (!FStates.empty() && FStates.back() == state) return;
        FStates.push_back(state);
    }
    void PrintNew() {
        std::lock_guard<std::mutex> lock(FLock);
        for (; FPrinted < FStates.size(); ++FPrinted)
            std::cout << "state: " << StateName(FStates[FPrinted]) << std::endl;
    }
    void Reset() {
        std::lock_guard<std::mutex> lock(FLock);
        FStates.clear();
        FPrinted = 0;
    }
    bool Has(TPlayState state) const {
        std::lock_guard<std::mutex> lock(FLock);
        for (TPlayState s : FStates)
            if (s == state) return true;
        return false;
    }

  private:
    mutable std::mutex FLock;
    std::vector<TPlayState> FStates;
    size_t FPrinted = 0;
};

// The frame period of the file's first video stream in seconds; 0 when there is none or it is
// unknown. The host needs it before the first picture, so the file is looked at before playing.
// What the player needs to know of a file before it plays: the frame period of its first video
// stream (0 when unknown) and its duration in microseconds (0 when unknown).
struct TFileTiming {
    double FramePeriod = 0;
    int64_t Duration = 0;
};

TFileTiming ReadFileTiming(const std::wstring& fileName) {
    TFileTiming timing;
    TAVProbe probe;
    if (!probe.LoadFile(fileName)) return timing;
    TFileStreamInfo file;
    if (probe.GetFileStreamInfo(file) && file.Duration > 0) timing.Duration = file.Duration;
    TVideoStreamInfo info;
    const int stream = probe.FirstVideoStream();
    if (stream >= 0 && probe.GetVideoStreamInfo(stream, info) && info.FrameRateNum > 0 &&
        info.FrameRateDen > 0)
        timing.FramePeriod = static_cast<double>(info.FrameRateDen) / info.FrameRateNum;
    return timing;
}

bool IsAudioDeviceFailure(const std::string& message) {
    return message.find("SDL_OpenAudio() failed") != std::string::npos;
}

std::string OffsetText(std::optional<double> offsetMs) {
    if (!offsetMs) return "n/a";
    std::ostringstream text;
    text << std::showpos << std::fixed << std::setprecision(1) << *offsetMs << " ms";
    return text.str();
}

int RunPlay(const TPlayArgs& args) {
    MainThread::SetMainThreadId(std::this_thread::get_id());
    // Installed before the media libraries start: SDL then leaves Ctrl+C and SIGTERM to us
    // instead of turning them into a quit event that only stops the picture.
    InstallStopSignal();
    ZIRAvezed player;
    if (!player.LoadAVLib(LibraryFolder())) {
        std::cerr << player.LastErrMsg() << "\n";
        return 1;
    }
    // the file's first look must not write its failures a second time
    SetLibraryLogLevel(AV_LOG_QUIET);
    TStateLog states;
    bool audioFailed = false;
    std::string lastError;
    player.OnState = [&states](TCustomPlayer*, TPlayState state) { states.Add(state); };
    player.OnLog = [&audioFailed, &lastError](TCustomPlayer*, TLogType type, const std::string& message) {
        audioFailed = audioFailed || IsAudioDeviceFailure(message);
        if (type != ltError) return;
        std::cerr << message << "\n";
        lastError = message;
    };
    const int64_t seekTarget = args.Seek >= 0 ? std::llround(args.Seek * 1000000) : 0;
    int64_t lastPrinted = -1;
    int64_t lastSeen = -1;
    // reports arrive on this thread; the offset read is that of the report's refresh or, when the
    // loop was slow to take it, of one a few milliseconds later
    player.OnPosition = [&lastPrinted, &lastSeen, &player](TCustomPlayer*, int64_t position) {
        lastSeen = position;
        const std::optional<double> offset = player.AVOffsetMs();
        // a few lines a second are enough to follow the playback
        if (lastPrinted >= 0 && position >= lastPrinted && position - lastPrinted < 250000) return;
        lastPrinted = position;
        std::cout << "position: " << TimeToText(position) << "  a/v offset: " << OffsetText(offset)
                  << std::endl;
    };
    player.SetAudioVolume(static_cast<TAudioVolume>(args.Volume));
    player.SetMute(args.Mute);

    const std::wstring fileName = ArgumentToFileName(args.File);
    const TFileTiming timing = ReadFileTiming(fileName);
    const double period = timing.FramePeriod;
    if (args.Seek >= 0 && timing.Duration > 0 && seekTarget >= timing.Duration) {
        std::cerr << "--seek " << args.Seek << " is at or after the end of the file (" << std::fixed
                  << std::setprecision(2) << static_cast<double>(timing.Duration) / 1000000.0 << " s)\n";
        return 1;
    }
    TCountingHost host(period, seekTarget);
    const TWakeHookScope wakeHook;

    const TClock::time_point openStart = TClock::now();
    bool opened = player.Open(fileName, &host);
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    if (opened && audioFailed && !(driver && std::string(driver) == "dummy")) {
        std::cout << "no sound device opened; playing again with SDL_AUDIODRIVER=dummy" << std::endl;
        player.Stop(true);
        // the first attempt's pictures and states do not belong to this playback
        host.Reset();
        states.Reset();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        opened = player.Open(fileName, &host);
    }
    const double openSeconds = std::chrono::duration<double>(TClock::now() - openStart).count();
    if (!opened) {
        // the log has usually told already
        if (player.LastErrMsg() != lastError) std::cerr << player.LastErrMsg() << "\n";
        return 1;
    }
    // a seek is carried out once playback runs; one asked for earlier is lost
    bool seekPending = args.Seek >= 0;

    const TClock::time_point playStart = TClock::now();
    // the end state comes when the queues run dry; the last pictures may still be on their way
    const auto settle = std::chrono::milliseconds(300 + static_cast<int>(period * 3000));
    TClock::time_point lastChange = TClock::now();
    int lastShown = 0;
    bool stopped = false;
    for (;;) {
        MainThread::CheckSynchronize();
        states.PrintNew();
        if (StopSignalled()) {
            stopped = true;
            break;
        }
        if (seekPending && player.CurrentPosition() >= 0) {
            player.Seek(seekTarget);
            seekPending = false;
        }
        const TClock::time_point now = TClock::now();
        if (args.Seconds > 0 && std::chrono::duration<double>(now - playStart).count() >= args.Seconds) break;
        const int shown = host.Shown();
        if (shown != lastShown) {
            lastShown = shown;
            lastChange = now;
        }
        if (states.Has(psEnd) && now - lastChange >= settle) break;
        auto longest = std::chrono::milliseconds(50);
        if (args.Seconds > 0) {
            const auto left = playStart + std::chrono::duration<double>(args.Seconds) - now;
            longest = std::min(longest, std::chrono::ceil<std::chrono::milliseconds>(left));
        }
        wakeHook.Wake().Wait(longest);
    }
    // the player's last report, however close to the line before it: at the end of a file it is
    // where the file ended
    if (!stopped && states.Has(psEnd) && lastSeen >= 0)
        std::cout << "position: " << TimeToText(lastSeen) << "  end of the file" << std::endl;
    player.Stop(true);
    MainThread::CheckSynchronize();
    states.PrintNew();

    const int late = host.Late();
    const int judged = host.Judged();
    std::cout << "pictures shown: " << host.Shown() << "\n";
    if (judged > 0)
        std::cout << "pictures late: " << late << " of " << judged << " (" << std::fixed
                  << std::setprecision(1) << 100.0 * late / judged << "%)\n";
    else
        std::cout << "pictures late: n/a\n";
    const std::optional<double> settled = host.SettledMaxOffset();
    const std::optional<double> maxOffset = host.MaxOffset();
    std::cout << "a/v offset max: ";
    if (settled)
        std::cout << std::fixed << std::setprecision(1) << *settled * 1000 << " ms after the first 100 ms, ";
    if (maxOffset)
        std::cout << std::fixed << std::setprecision(1) << *maxOffset * 1000
                  << " ms from the first picture\n";
    else
        std::cout << "n/a\n";
    std::cout << "open time: " << std::llround(openSeconds * 1000) << " ms\n";
    return stopped ? 130 : 0;
}

} // namespace

void AddPlayCommand(CLI::App& app, int* exitCode) {
    auto args = std::make_shared<TPlayArgs>();
    CLI::App* play =
        app.add_subcommand("play", "Play a media file headless and report how its pictures kept time");
    play->add_option("FILE", args->File, "Media file to play")->required();
    play->add_option("--seconds", args->Seconds, "Stop after N seconds of playing (default: at the end)")
        ->check(CLI::PositiveNumber);
    play->add_option("--seek", args->Seek, "Start at S seconds from the file's start")
        ->check(CLI::NonNegativeNumber);
    play->add_option("--volume", args->Volume, "Sound volume, 0 to 128")->check(CLI::Range(0, 128));
    play->add_flag("--mute", args->Mute, "Play without sound");
    play->footer(
        "Sound goes to SDL's default audio driver; when no device opens the file is played again with "
        "SDL_AUDIODRIVER=dummy. No picture is drawn: each one is counted and judged by the clock the "
        "player follows. With sound a picture is due when the sound heard reaches its time stamp; "
        "without, picture n (from 0) is due at the first picture's arrival plus n frame periods (every "
        "decoded picture is shown). After --seek, counting starts at the first picture at the target. "
        "A picture is late when it arrives more than one frame period after it is due. Each position "
        "line gives the a/v offset of the picture on screen: its time stamp minus the clock of the "
        "sound heard when it was shown (positive: the picture leads the sound; n/a without both); the "
        "summary gives the largest size it reached from 100 ms after the first picture judged and from "
        "that picture on. When the file ends, the last line gives the position it ended at.\nCtrl+C, SIGTERM "
        "or SIGHUP end the playback at "
        "once, after the summary; exit status 130.");
    play->callback([args, exitCode] { *exitCode = RunPlay(*args); });
}
