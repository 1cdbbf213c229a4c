#include "FFPlay/Player.h"

#include "../media/MediaTestSupport.h"
#include "Libraries/FFmpegFunctions.h"
#include "Common/MainThread.h"
#include "Common/MediaTexts.h"
#include "PlayerTestSupport.h"
#include "FileNames/WideText.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct TPlayCase {
    const char* File;
    bool Video;
    bool Audio;
    // the container's duration is what the streams really hold (an MP3's is estimated from its
    // bit rate and lies beyond the last sample)
    bool ExactDuration = true;
};

void PrintTo(const TPlayCase& c, std::ostream* os) {
    *os << c.File;
}

class PlayToEndTest : public PlayerTest, public ::testing::WithParamInterface<TPlayCase> {};

TEST_P(PlayToEndTest, PlaysHeadlessToTheEndAndStops) {
    const TPlayCase c = GetParam();
    ZIRAvezed player;
    TPlayerEvents events(player);
    ASSERT_TRUE(OpenFixture(player, c.File)) << player.LastErrMsg();
    EXPECT_NEAR(events.FileOpenDuration, 2000000, 100000);
    EXPECT_EQ(events.FileOpenWidth, c.Video ? 320 : -1);
    EXPECT_EQ(events.FileOpenHeight, c.Video ? 240 : -1);
    const int64_t duration = events.FileOpenDuration;

    // an estimated duration is only approached, to within the last audio frame
    const int64_t reachable = c.ExactDuration ? duration : duration - 60000;
    ASSERT_TRUE(PumpUntil([&] {
        const auto positions = events.Positions();
        return events.HasState(psEnd) && !positions.empty() && positions.back() >= reachable;
    })) << "end "
        << duration << " not reached, last report "
        << (events.Positions().empty() ? -1 : events.Positions().back());
    player.Stop(true);

    const auto states = events.States();
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states.front(), psPlay);
    EXPECT_EQ(states.back(), psStop);
    EXPECT_EQ(events.CountState(psStop), 1);

    const auto positions = events.Positions();
    EXPECT_TRUE(events.PositionsOnMainThread());
    ASSERT_GE(positions.size(), 10u);
    for (size_t i = 1; i < positions.size(); ++i) {
        // the video clock runs on from the picture on screen, so a picture shown late may pull the
        // report back a little; a report never restarts from an earlier place
        EXPECT_GT(positions[i], positions[i - 1] - 250000) << i;
        // only the end itself may come closer than 10 ms after the previous report
        if (positions[i] != duration) {
            EXPECT_GT(std::llabs(positions[i] - positions[i - 1]), 10000) << i;
        }
    }
    EXPECT_LT(positions.front(), 500000);
    EXPECT_EQ(std::count(positions.begin(), positions.end(), duration), c.ExactDuration ? 1 : 0);

    if (c.Video) {
        // every picture of the 2 s at 25 frames per second reaches the host, none is skipped
        EXPECT_EQ(Host.Pictures(), 50);
        EXPECT_EQ(Host.Waveforms(), 0);
        EXPECT_EQ(Host.LastArea(), (TDisplayRect{0, 0, 320, 240}));
        EXPECT_EQ(Host.LastRect(), (TDisplayRect{0, 0, 320, 240}));
        EXPECT_EQ(Host.LastWidth(), 320);
        EXPECT_EQ(Host.LastHeight(), 240);
        // each picture was offered to the host as it left the decoder, under the number it is
        // shown with, with the same pixels
        EXPECT_EQ(Host.ShownAsOffered(), 50);
        EXPECT_EQ(Host.ShownUnnumbered(), 0);
        EXPECT_TRUE(Host.SerialsRose());
    } else {
        EXPECT_EQ(Host.Pictures(), 0);
        EXPECT_GT(Host.Waveforms(), 0);
        EXPECT_EQ(Host.LastArea(), (TDisplayRect{0, 0, 640, 480}));
        EXPECT_TRUE(Host.WaveformHadTrace());
    }
}

INSTANTIATE_TEST_SUITE_P(Files, PlayToEndTest,
                         ::testing::Values(TPlayCase{"mpeg4_mp3.avi", true, true},
                                           TPlayCase{"h264_aac.mp4", true, true},
                                           TPlayCase{"video_only.mkv", true, false},
                                           TPlayCase{"audio.mp3", false, true, false},
                                           TPlayCase{"audio.wav", false, true}),
                         [](const auto& info) {
                             std::string name = info.param.File;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

TEST(PlayerWithoutLibrariesTest, OpenFails) {
    // every test runs in a process of its own: nothing is loaded here
    ZIRAvezed player;
    ASSERT_FALSE(player.AVLibLoaded());
    EXPECT_FALSE(player.Open(L"any.mkv", nullptr));
    EXPECT_EQ(player.LastErrMsg(), "libav or libsdl not loaded.");
}

struct TOpenFailure {
    const char* File;
    bool DisableAudio;
    bool DisableVideo;
    const char* Suffix; // after the file name; empty: the open-error text
};

void PrintTo(const TOpenFailure& c, std::ostream* os) {
    *os << c.File << (c.DisableAudio ? " without audio" : "") << (c.DisableVideo ? " without video" : "");
}

class OpenFailureTest : public PlayerTest, public ::testing::WithParamInterface<TOpenFailure> {};

TEST_P(OpenFailureTest, ReportsWhyAndLeavesNothingOpen) {
    const TOpenFailure c = GetParam();
    ZIRAvezed player;
    TPlayerEvents events(player);
    player.DisableAudio = c.DisableAudio;
    player.DisableVideo = c.DisableVideo;
    const std::wstring name = WideText::FromUtf8(FixturePath(c.File));
    EXPECT_FALSE(player.Open(name, &Host));
    if (*c.Suffix)
        EXPECT_EQ(player.LastErrMsg(), FixturePath(c.File) + c.Suffix);
    else
        EXPECT_EQ(player.LastErrMsg(), OpenErrorText(name, AVERROR(ENOENT)));
    int64_t pts = 0;
    EXPECT_EQ(player.CurrentFrame(pts).Width(), 0);
    EXPECT_EQ(pts, -1);
    player.Stop(true);
    EXPECT_TRUE(events.States().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenFailureTest,
                         ::testing::Values(TOpenFailure{"mpeg4_mp3.avi", true, true,
                                                        ": could not open codecs, no stream to play."},
                                           TOpenFailure{"audio.mp3", true, false,
                                                        ": could not open codecs, no stream to play."},
                                           TOpenFailure{"missing-file.mkv", false, false, ""}));

struct TDecoderFailure {
    const char* Name;
    double AudioSeconds; // beside the video no decoder knows; 0: it is the only stream
    bool Listen;         // OnLog assigned
};

void PrintTo(const TDecoderFailure& c, std::ostream* os) {
    *os << c.Name;
}

class DecoderFailureTest : public PlayerTest, public ::testing::WithParamInterface<TDecoderFailure> {};

TEST_P(DecoderFailureTest, IsLoggedAndTheOtherStreamStillPlays) {
    const TDecoderFailure c = GetParam();
    TTempFolder folder;
    const std::string file = folder.File("undecodable.avi");
    ASSERT_TRUE(WriteUndecodableVideo(file, c.AudioSeconds));
    ZIRAvezed player;
    TPlayerEvents events(player);
    if (!c.Listen) player.OnLog = nullptr;
    const bool opened = player.Open(WideText::FromUtf8(file), &Host);
    // the audio queue holds half a second, so reading is seconds away from the end of the file
    // and its report, which would replace LastErrMsg
    const std::string lastError = player.LastErrMsg();
    EXPECT_EQ(Contains(events.Logs(), "E:avcodec_open() failed."), c.Listen);
    if (c.AudioSeconds == 0) {
        EXPECT_FALSE(opened);
        EXPECT_EQ(lastError, file + ": could not open codecs, no stream to play.");
        return;
    }
    ASSERT_TRUE(opened) << lastError;
    EXPECT_EQ(lastError, c.Listen ? "" : "avcodec_open() failed.");
    EXPECT_EQ(events.FileOpenWidth, -1);
    EXPECT_TRUE(PumpUntil([&] { return Host.Waveforms() > 0; }));
    EXPECT_EQ(Host.Pictures(), 0);
    player.Stop(true);
}

INSTANTIATE_TEST_SUITE_P(Cases, DecoderFailureTest,
                         ::testing::Values(TDecoderFailure{"OnlyStream", 0, true},
                                           TDecoderFailure{"BesideAudio", 6, true},
                                           TDecoderFailure{"BesideAudioUnheard", 6, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(PlayerTest, PauseTwiceReportsOnceAndResumeWhilePlayingDoesNothing) {
    ZIRAvezed player;
    TPlayerEvents events(player);
    ASSERT_TRUE(OpenFixture(player, "mpeg4_mp3.avi")) << player.LastErrMsg();
    player.Resume();
    EXPECT_EQ(events.CountState(psResume), 0);
    ASSERT_TRUE(PumpUntil([&] { return Host.Pictures() >= 3; }));
    player.Pause();
    player.Pause();
    EXPECT_EQ(events.CountState(psPause), 1);

    // the pictures already decoded may still be shown; once they are, nothing moves while paused
    int pictures = Host.Pictures();
    for (int wait = 0; wait < 25; ++wait) {
        PumpFor(200);
        if (Host.Pictures() == pictures) break;
        pictures = Host.Pictures();
    }
    const int64_t position = player.CurrentPosition();
    PumpFor(500);
    EXPECT_EQ(Host.Pictures(), pictures);
    EXPECT_EQ(player.CurrentPosition(), position);
    EXPECT_FALSE(events.HasState(psEnd));

    player.Resume();
    player.Resume();
    EXPECT_EQ(events.CountState(psResume), 1);
    ASSERT_TRUE(PumpUntil([&] { return Host.Pictures() > pictures + 3; }));
    player.Stop(true);
    EXPECT_EQ(events.States().back(), psStop);
}

// Counts the refresh timers the player arms, through the function table it calls. Made before
// the player (its threads start later) and gone after it (its threads have ended), so no thread
// sees the table change.
std::atomic<int> TimersArmed{0};
decltype(ff::SDL_AddTimer) RealAddTimer = nullptr;

SDL_TimerID CountingAddTimer(Uint32 interval, SDL_TimerCallback callback, void* param) {
    ++TimersArmed;
    return RealAddTimer(interval, callback, param);
}

struct TTimerCounting {
    TTimerCounting() {
        RealAddTimer = ff::SDL_AddTimer;
        ff::SDL_AddTimer = CountingAddTimer;
    }
    ~TTimerCounting() { ff::SDL_AddTimer = RealAddTimer; }
};

// How often the process's threads but the calling one went to sleep: their voluntary context
// switches (being preempted by whatever else runs on the machine is not counted).
// The sound device's threads (SDL's audio thread and the sound library's own) wake as often as the
// device asks for sound, playing or paused, and on a sound server that depends on the server and
// its other clients; the player's own threads are the ones that must rest.
bool IsSoundDeviceThread(const std::string& name) {
    return name.rfind("SDLAudio", 0) == 0 || name == "threaded-ml" || name.rfind("Pulse", 0) == 0;
}

long PlayerThreadWakeups() {
    const std::string self = std::to_string(gettid());
    long total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        if (task.path().filename() == self) continue;
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (IsSoundDeviceThread(name)) continue;
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                total += std::stol(line.substr(line.find(':') + 1));
    }
    return total;
}

// Whether two reports in a row are at least the given distance apart: the mark of a seek forward.
bool JumpsForward(const std::vector<int64_t>& positions, int64_t distance) {
    for (size_t i = 1; i < positions.size(); ++i)
        if (positions[i] - positions[i - 1] >= distance) return true;
    return false;
}

class PausedPlayerTest : public PlayerTest, public ::testing::WithParamInterface<const char*> {};

// A paused preview is what the window rests in after every file: its threads sleep until the
// resume, however long the pause lasts. The small files are read to their end before the pause;
// the WAV's samples fill the sound queue, so its read thread rests on a full queue.
TEST_P(PausedPlayerTest, RestsUntilTheResume) {
    const char* fixture = GetParam();
    TTimerCounting counting;
    ZIRAvezed player;
    TPlayerEvents events(player);
    ASSERT_TRUE(OpenFixture(player, fixture)) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return !events.Positions().empty() && events.Positions().back() > 200000; }));
    player.Pause();
    int pictures = Host.Pictures();
    for (int wait = 0; wait < 25; ++wait) {
        PumpFor(200);
        if (Host.Pictures() == pictures) break;
        pictures = Host.Pictures();
    }
    TimersArmed = 0;
    const long before = PlayerThreadWakeups();
    PumpFor(1000);
    const long woken = PlayerThreadWakeups() - before;
    // no refresh is armed while paused: a display looking for pictures every 20 ms arms 50 in a
    // second, every millisecond hundreds
    EXPECT_EQ(TimersArmed.load(), 0);
    // What still wakes besides the sound device: the event loop's look for SDL's own events and
    // the read thread, 15 to 30 a second each. A read thread looking at its full queues every
    // 10 ms adds 100.
    EXPECT_LT(woken, 80);

    // the resume moves the pictures and the position again
    const int64_t position = events.Positions().back();
    player.Resume();
    EXPECT_TRUE(PumpUntil([&] { return events.Positions().back() > position + 300000; }));
    if (pictures > 0) {
        EXPECT_TRUE(PumpUntil([&] { return Host.Pictures() > pictures + 3; }));
    }
    player.Stop(true);
}

// The seek is carried out while paused (the read thread is woken for it); the resume plays on from
// its target, not from where the pause began.
TEST_P(PausedPlayerTest, ASeekWhilePausedPlaysFromItsTargetOnTheResume) {
    ZIRAvezed player;
    TPlayerEvents events(player);
    ASSERT_TRUE(OpenFixture(player, GetParam())) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return !events.Positions().empty() && events.Positions().back() > 100000; }));
    player.Pause();
    PumpFor(300);
    const int64_t pausedAt = events.Positions().back();
    ASSERT_LT(pausedAt, 900000);
    player.Seek(1500000);
    PumpFor(300);
    player.Resume();
    ASSERT_TRUE(PumpUntil([&] { return events.Positions().back() >= 1500000; }));
    EXPECT_TRUE(JumpsForward(events.Positions(), 500000)) << "no jump in the reported positions";
    player.Stop(true);
}

// A seek made while paused shows the picture it lands on at once and stays paused: a paused
// preview shows where its bar was moved to, whether the sound or the frame timer leads.
TEST_F(PlayerTest, ASeekWhilePausedShowsItsTargetPictureAndStaysPaused) {
    for (const char* fixture : {"mpeg4_mp3.avi", "video_only.mkv"}) {
        SCOPED_TRACE(fixture);
        ZIRAvezed player;
        TPlayerEvents events(player);
        ASSERT_TRUE(OpenFixture(player, fixture)) << player.LastErrMsg();
        ASSERT_TRUE(
            PumpUntil([&] { return !events.Positions().empty() && events.Positions().back() > 100000; }));
        player.Pause();
        PumpFor(300);
        ASSERT_LT(player.CurrentPosition(), 900000);
        const int pictures = Host.Pictures();
        player.Seek(1500000);
        EXPECT_TRUE(PumpUntil([&] { return Host.Pictures() > pictures; })) << "no picture of the target";
        EXPECT_TRUE(PumpUntil([&] { return player.CurrentPosition() >= 1000000; }))
            << player.CurrentPosition();
        // still paused: the position stays on the target (a redisplay may draw the picture again)
        const int64_t position = player.CurrentPosition();
        PumpFor(300);
        EXPECT_EQ(player.CurrentPosition(), position) << "the position went on while paused";
        player.Stop(true);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PausedPlayerTest,
                         ::testing::Values("mpeg4_mp3.avi", "audio.mp3", "audio.wav"), [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST_F(PlayerTest, SeekJumpsForward) {
    ZIRAvezed player;
    TPlayerEvents events(player);
    ASSERT_TRUE(OpenFixture(player, "video_only.mkv")) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return !events.Positions().empty(); }));
    const int64_t before = events.Positions().back();
    ASSERT_LT(before, 500000);
    player.Seek(1500000);
    ASSERT_TRUE(PumpUntil([&] {
        const auto p = events.Positions();
        return !p.empty() && p.back() >= 1500000;
    }));
    EXPECT_TRUE(JumpsForward(events.Positions(), 800000)) << "no jump in the reported positions";
    player.Stop(true);
}

TEST_F(PlayerTest, PositionsAreRelativeToTheStartTime) {
    ZIRAvezed player;
    TPlayerEvents events(player);
    ASSERT_TRUE(OpenFixture(player, "start_time.mkv")) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return !events.Positions().empty(); }));
    EXPECT_LT(events.Positions().front(), 500000);
    EXPECT_GE(events.Positions().front(), -100000);
    int64_t pts = -1;
    ASSERT_TRUE(PumpUntil([&] {
        player.CurrentFrame(pts);
        return pts >= 0 && pts < 2000000;
    }));
    player.Stop(true);
}

TEST_F(PlayerTest, CurrentFrameHasTheVideoSizeAndAudioOnlyHasNone) {
    {
        ZIRAvezed player;
        int64_t pts = 0;
        EXPECT_EQ(player.CurrentFrame(pts).Width(), 0);
        EXPECT_EQ(pts, -1);
        ASSERT_TRUE(OpenFixture(player, "mpeg4_mp3.avi")) << player.LastErrMsg();
        ASSERT_TRUE(PumpUntil([&] { return Host.Pictures() >= 5; }));
        const TBitmap& frame = player.CurrentFrame(pts);
        EXPECT_EQ(frame.Width(), 320);
        EXPECT_EQ(frame.Height(), 240);
        EXPECT_GE(pts, 0);
        player.Stop(true);
    }
    ZIRAvezed player;
    ASSERT_TRUE(OpenFixture(player, "audio.mp3")) << player.LastErrMsg();
    int64_t pts = 0;
    EXPECT_EQ(player.CurrentFrame(pts).Width(), 0);
    EXPECT_EQ(pts, -1);
    player.Stop(true);
}

TEST_F(PlayerTest, ScreenSizeFromFileOpenShapesTheDrawingArea) {
    ZIRAvezed player;
    TPlayerEvents events(player);
    events.SetScreenWidth = 400;
    events.SetScreenHeight = 100;
    ASSERT_TRUE(OpenFixture(player, "video_only.mkv")) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return Host.Pictures() >= 2; }));
    EXPECT_EQ(player.ScreenWidth(), 400);
    EXPECT_EQ(Host.LastArea(), (TDisplayRect{0, 0, 400, 100}));
    EXPECT_EQ(Host.LastRect(), (TDisplayRect{134, 0, 132, 100}));
    // filling the window takes effect while playing
    player.SetAspectRatio(-1);
    ASSERT_TRUE(PumpUntil([&] { return Host.LastRect() == TDisplayRect{0, 0, 400, 100}; }));
    player.Stop(true);
}

TEST_F(PlayerTest, TruncatedFileEndsAndStops) {
    ZIRAvezed player;
    TPlayerEvents events(player);
    ASSERT_TRUE(OpenFixture(player, "truncated.mpg")) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return events.HasState(psEnd); }));
    EXPECT_TRUE(Contains(events.Logs(), "E:" + FixturePath("truncated.mpg") + ": error or end of file"));
    player.Stop(true);
    EXPECT_EQ(events.States().back(), psStop);
}

TEST_F(PlayerTest, DestroyedWhilePlayingItCallsNoHandlerAndLeavesThemAlone) {
    // A window closed while its preview plays destroys the player with its threads running: the
    // destructor must not write the handlers a player thread may be reading at that moment (the
    // thread sanitizer run sees it), and calls none of them from its start, not even for the stop.
    auto player = std::make_unique<ZIRAvezed>();
    std::atomic<bool> destroying{false};
    std::atomic<int> calledWhileDestroying{0};
    std::atomic<int> positions{0};
    player->OnState = [&](TCustomPlayer*, TPlayState) { calledWhileDestroying += destroying ? 1 : 0; };
    player->OnLog = [&](TCustomPlayer*, TLogType, const std::string&) {
        calledWhileDestroying += destroying ? 1 : 0;
    };
    player->OnPosition = [&](TCustomPlayer*, int64_t) {
        calledWhileDestroying += destroying ? 1 : 0;
        ++positions;
    };
    ASSERT_TRUE(OpenFixture(*player, "mpeg4_mp3.avi")) << player->LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return positions > 5; }));
    // the main thread busy elsewhere while the player's threads go on looking at the handlers
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    destroying = true;
    player.reset();
    EXPECT_EQ(calledWhileDestroying, 0);
}

TEST_F(PlayerTest, StopWhilePlayingPausedOrTwiceNeverHangs) {
    ZIRAvezed player;
    TPlayerEvents events(player);
    player.Stop(true); // nothing open: nothing happens
    EXPECT_TRUE(events.States().empty());

    ASSERT_TRUE(OpenFixture(player, "h264_aac.mp4")) << player.LastErrMsg();
    player.Stop(true);
    EXPECT_EQ(events.CountState(psStop), 1);

    ASSERT_TRUE(OpenFixture(player, "h264_aac.mp4")) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return Host.Pictures() >= 2; }));
    player.Pause();
    player.Stop(false);
    player.Stop(true);
    EXPECT_EQ(events.CountState(psStop), 2);
    int64_t pts = 0;
    EXPECT_EQ(player.CurrentFrame(pts).Width(), 0);
}

TEST_F(PlayerTest, PicturesKeepComingWhileTheMainThreadIsBusy) {
    ZIRAvezed player;
    TPlayerEvents events(player);
    ASSERT_TRUE(OpenFixture(player, "six_seconds.mkv")) << player.LastErrMsg();
    // the main thread takes no reports for a second: the player posts them and plays on
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_GE(Host.Pictures(), 10);
    // then they arrive in order, on the main thread
    ASSERT_TRUE(PumpUntil([&] { return events.Positions().size() >= 3; }));
    const auto positions = events.Positions();
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_TRUE(events.PositionsOnMainThread());
    player.Stop(true);
    // nothing of the closed file is left for the main thread
    EXPECT_FALSE(MainThread::CheckSynchronize());
}

TEST_F(PlayerTest, OpeningASecondFileStopsTheFirst) {
    ZIRAvezed player;
    TPlayerEvents events(player);
    ASSERT_TRUE(OpenFixture(player, "mpeg4_mp3.avi")) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return Host.Pictures() >= 2; }));
    ASSERT_TRUE(OpenFixture(player, "audio.mp3")) << player.LastErrMsg();
    EXPECT_EQ(player.FileName, WideText::FromUtf8(FixturePath("audio.mp3")));
    ASSERT_TRUE(PumpUntil([&] { return events.States().size() >= 3; }));
    const auto states = events.States();
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[0], psPlay);
    EXPECT_EQ(states[1], psStop);
    EXPECT_EQ(states[2], psPlay);
    ASSERT_TRUE(PumpUntil([&] { return Host.Waveforms() > 0; }));
    player.Stop(true);
}

TEST_F(PlayerTest, WithoutASoundDeviceTheVideoStillPlays) {
    const std::string driver = std::getenv("SDL_AUDIODRIVER") ? std::getenv("SDL_AUDIODRIVER") : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ZIRAvezed player;
    TPlayerEvents events(player);
    ASSERT_TRUE(OpenFixture(player, "mpeg4_mp3.avi")) << player.LastErrMsg();
    EXPECT_TRUE(Contains(events.Logs(), "E:SDL_OpenAudio() failed: "))
        << ::testing::PrintToString(events.Logs());
    EXPECT_TRUE(PumpUntil([&] { return events.HasState(psEnd) && Host.Pictures() == 50; }));
    player.Stop(true);
    setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
}

TEST_F(PlayerTest, UnheardErrorsLandInLastErrMsg) {
    ZIRAvezed player;
    std::atomic<bool> ended{false};
    player.OnState = [&](TCustomPlayer*, TPlayState state) { ended = ended || state == psEnd; };
    ASSERT_TRUE(OpenFixture(player, "audio.wav")) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return ended.load(); }));
    EXPECT_EQ(player.LastErrMsg(), FixturePath("audio.wav") + ": error or end of file");
    player.Stop(true);
}

} // namespace
