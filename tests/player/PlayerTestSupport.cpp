#include "PlayerTestSupport.h"

#include "MainThread.h"

#include <algorithm>
#include <chrono>

void TRecordingHost::ShowPicture(const TVideoPicture& picture, const TDisplayRect& rect,
                                 const TDisplayRect& area) {
    std::lock_guard<std::mutex> lock(FLock);
    ++FPictures;
    FRect = rect;
    FArea = area;
    FWidth = picture.Width;
    FHeight = picture.Height;
}

void TRecordingHost::ShowWaveform(const TBitmap& image, const TDisplayRect& area) {
    bool trace = false;
    for (int y = 0; y < image.Height() && !trace; ++y) {
        const uint8_t* row = image.ScanLine(y);
        trace = std::any_of(row, row + image.Width() * 3, [](uint8_t b) { return b == 255; });
    }
    std::lock_guard<std::mutex> lock(FLock);
    ++FWaveforms;
    FArea = area;
    FTrace = FTrace || trace;
}

int TRecordingHost::Pictures() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FPictures;
}

int TRecordingHost::Waveforms() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FWaveforms;
}

TDisplayRect TRecordingHost::LastRect() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FRect;
}

TDisplayRect TRecordingHost::LastArea() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FArea;
}

int TRecordingHost::LastWidth() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FWidth;
}

int TRecordingHost::LastHeight() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FHeight;
}

bool TRecordingHost::WaveformHadTrace() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FTrace;
}

TPlayerEvents::TPlayerEvents(TCustomPlayer& player) : FMain(std::this_thread::get_id()) {
    player.OnState = [this](TCustomPlayer*, TPlayState state) {
        std::lock_guard<std::mutex> lock(FLock);
        FStates.push_back(state);
    };
    player.OnPosition = [this](TCustomPlayer*, int64_t pts) {
        std::lock_guard<std::mutex> lock(FLock);
        FPositions.push_back(pts);
        FPositionsOnMain = FPositionsOnMain && std::this_thread::get_id() == FMain;
    };
    player.OnLog = [this](TCustomPlayer*, TLogType type, const std::string& msg) {
        std::lock_guard<std::mutex> lock(FLock);
        FLogs.push_back((type == ltError ? "E:" : "I:") + msg);
    };
    player.OnFileOpen = [this](TCustomPlayer*, int64_t duration, int width, int height, int& screenWidth,
                               int& screenHeight) {
        FileOpenDuration = duration;
        FileOpenWidth = width;
        FileOpenHeight = height;
        if (SetScreenWidth > 0) {
            screenWidth = SetScreenWidth;
            screenHeight = SetScreenHeight;
        }
    };
}

std::vector<TPlayState> TPlayerEvents::States() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FStates;
}

std::vector<int64_t> TPlayerEvents::Positions() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FPositions;
}

std::vector<std::string> TPlayerEvents::Logs() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FLogs;
}

bool TPlayerEvents::HasState(TPlayState state) const {
    return CountState(state) > 0;
}

int TPlayerEvents::CountState(TPlayState state) const {
    std::lock_guard<std::mutex> lock(FLock);
    return static_cast<int>(std::count(FStates.begin(), FStates.end(), state));
}

bool TPlayerEvents::PositionsOnMainThread() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FPositionsOnMain;
}

bool PumpUntil(const std::function<bool()>& done, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        MainThread::CheckSynchronize();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void PumpFor(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        MainThread::CheckSynchronize();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The media libraries are not built for the race detector: it cannot see their own
// synchronisation (atomic reference counts of shared buffers, the decoders' frame threads), so a
// report with one of their frames in it lacks half the story.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libavcodec.so\n"
           "race:libavutil.so\n"
           "race:libavformat.so\n"
           "race:libswscale.so\n"
           "race:libswresample.so\n";
}
