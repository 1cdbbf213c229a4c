// velmora-player-wakebench CLIP: opens the clip in the player (no window, no sound needed beyond
// SDL's dummy driver) and prints how often the process's threads wake a second, over 3 s while it
// plays and over 3 s while it is paused: the cost of an open preview to a laptop's battery.
#include "FFPlay/Player.h"
#include "Libraries/FFmpegLoader.h"
#include "Common/MainThread.h"
#include "FileNames/WideText.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

class TNoHost : public TVideoHost {
  public:
    void ShowPicture(const TVideoPicture&, const TDisplayRect&, const TDisplayRect&) override {}
    void ShowWaveform(const TBitmap&, const TDisplayRect&) override {}
};

// Context switches of every thread of this process so far, voluntary and not.
long ContextSwitches() {
    long total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line))
            if (line.find("ctxt_switches:") != std::string::npos)
                total += std::stol(line.substr(line.find(':') + 1));
    }
    return total;
}

// Runs the calls handed to the main thread for the given time, looking every 50 ms.
void ServeFor(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        MainThread::CheckSynchronize();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

double WakeupsPerSecond(int milliseconds) {
    const long before = ContextSwitches();
    ServeFor(milliseconds);
    return (ContextSwitches() - before) * 1000.0 / milliseconds;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmora-player-wakebench CLIP\n");
        return 2;
    }
    MainThread::SetMainThreadId(std::this_thread::get_id());
    if (!FFLoader.LoadLibs(PlayerLibraries)) {
        std::fprintf(stderr, "%s\n", FFLoader.LastErrMsg().c_str());
        return 1;
    }
    TNoHost host;
    ZIRAvezed player;
    if (!player.Open(WideText::FromUtf8(argv[1]), &host)) {
        std::fprintf(stderr, "%s\n", player.LastErrMsg().c_str());
        return 1;
    }
    ServeFor(1000);
    const double playing = WakeupsPerSecond(3000);
    player.Pause();
    ServeFor(500);
    const double paused = WakeupsPerSecond(3000);
    player.Stop(true);
    std::printf("wake-ups a second while playing: %.0f\n", playing);
    std::printf("wake-ups a second while paused: %.0f\n", paused);
    return 0;
}
