// A recording video host and event log for the player tests, the fixture they share, a wait that
// keeps serving calls handed to the main thread (the test thread), and a media file with a stream
// no decoder knows.
#pragma once

#include "FFPlay/Player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A picture as the host saw it shown: when, its position and its distance from the sound.
struct TShownPicture {
    std::chrono::steady_clock::time_point Time;
    int64_t Position = -1;
    bool HasSoundOffset = false;
    double SoundOffset = 0;
};

class TRecordingHost : public TVideoHost {
  public:
    void ShowPicture(const TVideoPicture& picture, const TDisplayRect& rect,
                     const TDisplayRect& area) override;
    void ShowWaveform(const TBitmap& image, const TDisplayRect& area) override;
    void PreparePicture(const TVideoPicture& picture) override;

    int Pictures() const;
    int Waveforms() const;
    TDisplayRect LastRect() const;
    TDisplayRect LastArea() const;
    int LastWidth() const;
    int LastHeight() const;
    bool WaveformHadTrace() const; // some waveform showed a white pixel
    // The lowest and the highest mean of the Y plane over the pictures shown; 0, 0 before any.
    double MinLuma() const;
    double MaxLuma() const;
    // Of the pictures shown: those that came with the number of an earlier offer whose pixels (by
    // their mean luma) were the same, and those that came without a number.
    int ShownAsOffered() const;
    int ShownUnnumbered() const;
    // The numbers shown never went back or repeated.
    bool SerialsRose() const;
    std::vector<TShownPicture> Shown() const;

  private:
    mutable std::mutex FLock;
    int FPictures = 0;
    int FWaveforms = 0;
    TDisplayRect FRect;
    TDisplayRect FArea;
    int FWidth = 0;
    int FHeight = 0;
    bool FTrace = false;
    double FMinLuma = 0;
    double FMaxLuma = 0;
    std::map<uint64_t, double> FOffered; // the mean luma of each picture offered, by its number
    int FShownAsOffered = 0;
    int FShownUnnumbered = 0;
    uint64_t FLastSerial = 0;
    bool FSerialsRose = true;
    std::vector<TShownPicture> FShown;
};

class TPlayerEvents {
  public:
    explicit TPlayerEvents(TCustomPlayer& player);
    std::vector<TPlayState> States() const;
    std::vector<int64_t> Positions() const;
    std::vector<std::string> Logs() const;
    bool HasState(TPlayState state) const;
    int CountState(TPlayState state) const;
    bool PositionsOnMainThread() const;
    int64_t FileOpenDuration = -2;
    int FileOpenWidth = -2;
    int FileOpenHeight = -2;
    int SetScreenWidth = 0; // handed back by OnFileOpen when > 0
    int SetScreenHeight = 0;

  private:
    mutable std::mutex FLock;
    std::vector<TPlayState> FStates;
    std::vector<int64_t> FPositions;
    std::vector<std::string> FLogs;
    std::thread::id FMain;
    bool FPositionsOnMain = true;
};

// Loads the media libraries and makes the test thread the main thread.
class PlayerTest : public ::testing::Test {
  protected:
    void SetUp() override;
    bool OpenFixture(TCustomPlayer& player, const std::string& name);
    TRecordingHost Host;
};

bool Contains(const std::vector<std::string>& lines, const std::string& text);

// Serves the main-thread queue until done() holds; false after the time limit.
bool PumpUntil(const std::function<bool()>& done, int seconds = 30);
// Serves the main-thread queue for the given time.
void PumpFor(int milliseconds);

// Writes an AVI whose video stream has a codec tag no decoder knows, beside audioSeconds of silent
// 16-bit stereo PCM at 44.1 kHz (none when 0). False when the libraries refuse to write it.
bool WriteUndecodableVideo(const std::string& path, double audioSeconds);
