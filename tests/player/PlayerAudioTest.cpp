// The audio path: what the device callback hands the device at each volume and when muted, and
// the offset between the audio and the video clock while playing.
#include "FFPlay/PlayContext.h"
#include "FFPlay/Player.h"

#include "PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// A play context whose current block holds known samples: as long as a callback asks for no more
// than the block has left, nothing is decoded.
class MixingTest : public PlayerTest {
  protected:
    static constexpr int SampleCount = 512;
    static constexpr int RequestBytes = 256;

    void SetUp() override {
        PlayerTest::SetUp();
        // multiples of 128 scale exactly at every volume
        for (int i = 0; i < SampleCount; ++i)
            Samples[i] = static_cast<int16_t>((i % 2 ? 1 : -1) * 128 * (1 + i % 200));
        Context.Settings = &Settings;
        Context.AudioBlock = reinterpret_cast<const uint8_t*>(Samples.data());
        Context.BlockSize = SampleCount * 2;
        Context.BlockIndex = 0;
    }

    // The samples the device receives from one callback; the buffer starts as noise.
    std::vector<int16_t> Callback() {
        std::vector<uint8_t> device(RequestBytes, 0xA5);
        AudioDeviceCallback(&Context, device.data(), RequestBytes);
        std::vector<int16_t> out(RequestBytes / 2);
        std::memcpy(out.data(), device.data(), RequestBytes);
        return out;
    }

    // The block's samples from sample `first` on, at the volume.
    std::vector<int16_t> Expected(int first, int volume) const {
        std::vector<int16_t> out(RequestBytes / 2);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<int16_t>(Samples[first + i] * volume / 128);
        return out;
    }

    TPlaySettings Settings; // what the player shares with the core
    TPlayContext Context;
    std::vector<int16_t> Samples = std::vector<int16_t>(SampleCount);
};

TEST_F(MixingTest, VolumeScalesTheSamplesAndMuteSilencesThem) {
    struct TCase {
        int Volume;
        bool Mute;
        int Applied; // 0 for silence
    };
    for (const TCase& c : {TCase{128, false, 128}, TCase{64, false, 64}, TCase{1, false, 1},
                           TCase{0, false, 0}, TCase{128, true, 0}}) {
        SCOPED_TRACE(::testing::Message() << "volume " << c.Volume << (c.Mute ? " muted" : ""));
        Settings.AudioVolume = static_cast<TAudioVolume>(c.Volume);
        Settings.Mute = c.Mute;
        Context.BlockIndex = 0;
        EXPECT_EQ(Callback(), Expected(0, c.Applied));
        // muted or not, the block is used up at the device's pace: the audio clock runs on
        EXPECT_EQ(Context.BlockIndex, RequestBytes);
    }
}

TEST(PlayerVolume, AboveTheTopIsTheTop) {
    ZIRAvezed player;
    for (const int volume : {0, 64, 128, 129, 200, 255}) {
        player.SetAudioVolume(static_cast<TAudioVolume>(volume));
        EXPECT_EQ(player.AudioVolume(), std::min(volume, 128)) << volume;
    }
}

TEST_F(MixingTest, ChangesTakeEffectAtTheNextCallback) {
    // each callback takes RequestBytes / 2 samples
    EXPECT_EQ(Callback(), Expected(0, 128));
    Settings.AudioVolume = 32;
    EXPECT_EQ(Callback(), Expected(RequestBytes / 2, 32));
    Settings.Mute = true;
    EXPECT_EQ(Callback(), Expected(RequestBytes, 0));
    Settings.Mute = false;
    EXPECT_EQ(Callback(), Expected(3 * RequestBytes / 2, 32));
}

struct TOffsetCase {
    const char* File;
    bool Offset; // both clocks run
};

void PrintTo(const TOffsetCase& c, std::ostream* os) {
    *os << c.File;
}

class AVOffsetTest : public PlayerTest, public ::testing::WithParamInterface<TOffsetCase> {};

TEST_P(AVOffsetTest, ReportedWhileBothClocksRun) {
    const TOffsetCase c = GetParam();
    ZIRAvezed player;
    EXPECT_FALSE(player.AVOffsetMs());
    std::vector<std::optional<double>> offsets;
    std::atomic<bool> ended{false};
    // read where a position report is read: on the main thread, soon after the refresh that raised it
    player.OnPosition = [&](TCustomPlayer*, int64_t) { offsets.push_back(player.AVOffsetMs()); };
    player.OnState = [&](TCustomPlayer*, TPlayState state) {
        if (state == psEnd) ended = true;
    };
    ASSERT_TRUE(OpenFixture(player, c.File)) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return ended && !offsets.empty(); }));
    player.Stop(true);
    EXPECT_FALSE(player.AVOffsetMs());

    int known = 0;
    for (const std::optional<double>& offset : offsets) {
        if (!offset) continue;
        ++known;
        // pictures follow the audio clock to within a few frames; a clock measured from another
        // origin than the other (the start time of start_time.mkv is 2 s) is far beyond this
        EXPECT_LT(std::abs(*offset), 1000.0);
    }
    if (c.Offset)
        EXPECT_GT(known, static_cast<int>(offsets.size()) / 2);
    else
        EXPECT_EQ(known, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, AVOffsetTest,
                         ::testing::Values(TOffsetCase{"h264_aac.mp4", true},
                                           TOffsetCase{"start_time.mkv", true},
                                           TOffsetCase{"video_only.mkv", false},
                                           TOffsetCase{"audio.wav", false}),
                         [](const auto& info) {
                             std::string name = info.param.File;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

} // namespace
