// Picture and sound together from the first picture, in every container the catalogue reads, from
// the start, after a seek and after a pause: the largest distance between a picture's time and the sound
// heard as it is shown, once the first 100 ms have passed. The suite runs these against SDL's dummy driver
// and against a private sound server (tests/sound), whose clock is a real device's.
#include "FFPlay/Player.h"

#include "PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Picture and sound this far apart are seen to be apart.
constexpr double MaxOffsetSeconds = 0.045;
constexpr std::chrono::milliseconds Settle{100};
constexpr int64_t SeekTargetUs = 800000;

struct TSyncCase {
    const char* Container;
    const char* File;
    bool Seek; // judged after a seek to 0.8 s once the first picture is shown
};

void PrintTo(const TSyncCase& c, std::ostream* os) {
    *os << c.File << (c.Seek ? " after a seek" : " from the start");
}

struct TOffsets {
    int Judged = 0;       // pictures with a sound offset after the settling time
    double Settled = 0;   // their largest |offset|
    double FromFirst = 0; // the largest |offset| from the first picture judged
    std::string Worst;    // where the largest settled one was
};

// The pictures from the first of the new place on (after a seek: the first within half a second
// before its target; the old place's pictures are near the start).
TOffsets Measure(const std::vector<TShownPicture>& shown, int64_t from) {
    TOffsets result;
    auto first = std::find_if(shown.begin(), shown.end(), [from](const TShownPicture& p) {
        return p.HasSoundOffset && p.Position >= from;
    });
    if (first == shown.end()) return result;
    for (auto it = first; it != shown.end(); ++it) {
        if (!it->HasSoundOffset) continue;
        const double size = std::fabs(it->SoundOffset);
        result.FromFirst = std::max(result.FromFirst, size);
        if (it->Time - first->Time < Settle) continue;
        ++result.Judged;
        if (size > result.Settled) {
            result.Settled = size;
            result.Worst = "picture at " + std::to_string(it->Position / 1000) + " ms, offset " +
                           std::to_string(std::lround(it->SoundOffset * 1000)) + " ms";
        }
    }
    return result;
}

class AVSyncTest : public PlayerTest, public ::testing::WithParamInterface<TSyncCase> {};

TEST_P(AVSyncTest, PictureAndSoundStayTogether) {
    const TSyncCase c = GetParam();
    ZIRAvezed player;
    TPlayerEvents events(player);
    std::atomic<bool> ended{false};
    player.OnState = [&](TCustomPlayer*, TPlayState state) {
        if (state == psEnd) ended = true;
    };
    ASSERT_TRUE(OpenFixture(player, c.File)) << player.LastErrMsg();
    int64_t from = 0;
    if (c.Seek) {
        ASSERT_TRUE(PumpUntil([&] { return !Host.Shown().empty(); }));
        player.Seek(SeekTargetUs);
        from = SeekTargetUs - 500000;
    }
    ASSERT_TRUE(PumpUntil([&] { return ended.load(); }));
    PumpFor(200);
    player.Stop(true);
    for (const std::string& log : events.Logs())
        EXPECT_EQ(log.find("SDL_OpenAudio() failed"), std::string::npos) << "no sound device: " << log;

    const TOffsets offsets = Measure(Host.Shown(), from);
    // 2 s files at 25 pictures a second: most of them are judged
    EXPECT_GE(offsets.Judged, c.Seek ? 15 : 30) << "pictures judged against the sound";
    EXPECT_LE(offsets.Settled, MaxOffsetSeconds)
        << c.Container << ": " << offsets.Worst
        << "; from the first picture on: " << std::lround(offsets.FromFirst * 1000) << " ms";
}

INSTANTIATE_TEST_SUITE_P(Containers, AVSyncTest, ::testing::ValuesIn([] {
                             const std::vector<std::pair<const char*, const char*>> files = {
                                 {"MP4", "h264_aac.mp4"},  {"MKV", "start_time.mkv"},
                                 {"AVI", "mpeg4_mp3.avi"}, {"MPEG-PS", "mpeg2_mp2.mpg"},
                                 {"MPEG-TS", "sync.ts"},   {"WebM", "sync.webm"},
                                 {"WMV", "sync.wmv"},      {"FLV", "sync.flv"}};
                             std::vector<TSyncCase> cases;
                             for (const auto& [container, file] : files) {
                                 cases.push_back({container, file, false});
                                 cases.push_back({container, file, true});
                             }
                             return cases;
                         }()),
                         [](const auto& info) {
                             std::string name = info.param.File;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name + (info.param.Seek ? "_seek" : "_start");
                         });

// After a pause the sound goes on where it stopped and the pictures follow it.
class AVSyncAfterPauseTest : public PlayerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(AVSyncAfterPauseTest, PictureAndSoundGoOnTogether) {
    ZIRAvezed player;
    TPlayerEvents events(player);
    std::atomic<bool> ended{false};
    player.OnState = [&](TCustomPlayer*, TPlayState state) {
        if (state == psEnd) ended = true;
    };
    ASSERT_TRUE(OpenFixture(player, GetParam())) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return !Host.Shown().empty(); }));
    PumpFor(300);
    player.Pause();
    PumpFor(300);
    const int64_t pausedAt = Host.Shown().back().Position;
    player.Resume();
    ASSERT_TRUE(PumpUntil([&] { return ended.load(); }));
    PumpFor(200);
    player.Stop(true);

    const TOffsets offsets = Measure(Host.Shown(), pausedAt + 1);
    EXPECT_GE(offsets.Judged, 10) << "pictures judged against the sound after the resume";
    EXPECT_LE(offsets.Settled, MaxOffsetSeconds)
        << GetParam() << ": " << offsets.Worst
        << "; from the resume on: " << std::lround(offsets.FromFirst * 1000) << " ms";
}

INSTANTIATE_TEST_SUITE_P(Containers, AVSyncAfterPauseTest, ::testing::Values("mpeg2_mp2.mpg", "h264_aac.mp4"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

} // namespace
