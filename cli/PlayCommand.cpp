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

// Counts the pictures and judges each against its due time. The host receives no time stamp; after
// a seek the judging starts at the first picture at the target.
class TCountingHost : public TVideoHost {
  public:
    TCountingHost(const TCustomPlayer& player, double framePeriod, int64_t anchorPosition)
        : FPlayer(player), FLateness(framePeriod), FAnchorPosition(anchorPosition) {}

    void ShowPicture(const TVideoPicture&, const TDisplayRect&, const TDisplayRect&) override {
        const TClock::time_point now = TClock::now();
        std::lock_guard<std::mutex> lock(FLock);
        ++FShown;
        // after a seek the clock first has to reach the target: earlier pictures are leftovers
        if (!FLateness.Anchored() && FAnchorPosition > 0 && FPlayer.CurrentPosition() < FAnchorPosition)
            return;
        FLateness.Arrived(now);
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

  private:
    const TCustomPlayer& FPlayer;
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

// The largest distance between picture and sound once both play from where the playback is meant
// to start: before a seek lands the clocks still describe the old place.
class TOffsetWatch {
  public:
    explicit TOffsetWatch(int64_t startPosition) : FStart(startPosition) {}
    void Add(int64_t position, std::optional<double> offsetMs) {
        if (!offsetMs || !FArmed || position < FStart) return;
        FMax = std::max(FMax.value_or(0.0), std::abs(*offsetMs));
    }
    // Called once the seek asked for was requested (at once without one).
    void Arm() { FArmed = true; }
    void Reset() { FMax.reset(); }
    std::optional<double> Max() const { return FMax; }

  private:
    const int64_t FStart;
    bool FArmed = false;
    std::optional<double> FMax;
};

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
    TOffsetWatch offsets(seekTarget);
    if (args.Seek < 0) offsets.Arm();
    int64_t lastPrinted = -1;
    int64_t lastSeen = -1;
    // reports arrive on this thread; the offset read is that of the report's refresh or, when the
    // loop was slow to take it, of one a few milliseconds later
    player.OnPosition = [&lastPrinted, &lastSeen, &offsets, &player](TCustomPlayer*, int64_t position) {
        lastSeen = std::max(lastSeen, position);
        const std::optional<double> offset = player.AVOffsetMs();
        offsets.Add(position, offset);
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
    TCountingHost host(player, period, seekTarget);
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
        offsets.Reset();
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
            offsets.Arm();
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
    // the reports stop at the last picture's time; a file that ended was played to its end (to its
    // last report when its length is unknown)
    const int64_t end = timing.Duration > 0 ? std::max(timing.Duration, lastSeen) : lastSeen;
    if (!stopped && states.Has(psEnd) && end >= 0)
        std::cout << "position: " << TimeToText(end) << "  end of the file" << std::endl;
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
    const std::optional<double> maxOffset = offsets.Max();
    std::cout << "a/v offset max: ";
    if (maxOffset)
        std::cout << std::fixed << std::setprecision(1) << *maxOffset << " ms\n";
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
        "SDL_AUDIODRIVER=dummy. No picture is drawn: each one is counted. Picture n (from 0) is due at "
        "the first picture's arrival plus n frame periods (its time stamp, as every decoded picture is "
        "shown); after --seek, counting starts at the first picture at the target. A picture is late "
        "when it arrives more than one frame period after it is due. Each position line gives the a/v "
        "offset of the picture on screen: its time stamp minus the audio clock when it was shown "
        "(positive: the picture leads the sound; n/a without both); the summary gives the largest size "
        "it reached (after --seek, from the target on).\nCtrl+C, SIGTERM or SIGHUP end the playback at "
        "once, after the summary; exit status 130.");
    play->callback([args, exitCode] { *exitCode = RunPlay(*args); });
}
