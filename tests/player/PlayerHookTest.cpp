// The frame hook: what the handler is given, what the host receives after it, its failures, and
// CurrentFrame while the first picture is still in the hook.
#include "FFPlay/Player.h"

#include "../media/MediaTestSupport.h"
#include "PlayerTestSupport.h"
#include "FileNames/WideText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

// Records the handler's calls and paints every bitmap white; then throws when asked.
class TWhiteHook {
  public:
    explicit TWhiteHook(bool fail) : FFail(fail) {}

    void operator()(TCustomPlayer*, TBitmap& bitmap, int64_t pts) {
        for (int y = 0; y < bitmap.Height(); ++y)
            std::fill_n(bitmap.ScanLine(y), bitmap.Width() * 3, uint8_t(255));
        {
            std::lock_guard<std::mutex> lock(FLock);
            FTimes.push_back(pts);
            FSizeRight = FSizeRight && bitmap.Width() == 320 && bitmap.Height() == 240;
        }
        if (FFail) throw std::runtime_error("painted and failed");
    }

    std::vector<int64_t> Times() const {
        std::lock_guard<std::mutex> lock(FLock);
        return FTimes;
    }
    bool SizeRight() const {
        std::lock_guard<std::mutex> lock(FLock);
        return FSizeRight;
    }

  private:
    const bool FFail;
    mutable std::mutex FLock;
    std::vector<int64_t> FTimes;
    bool FSizeRight = true;
};

struct THookCase {
    const char* Name;
    const char* File;
    bool Hook;
    bool Fail;   // the handler throws after painting
    bool Listen; // OnLog assigned
};

void PrintTo(const THookCase& c, std::ostream* os) {
    *os << c.Name;
}

class HookTest : public PlayerTest, public ::testing::WithParamInterface<THookCase> {};

TEST_P(HookTest, HostReceivesThePictureAsTheHandlerLeftIt) {
    const THookCase c = GetParam();
    ZIRAvezed player;
    TPlayerEvents events(player);
    if (!c.Listen) player.OnLog = nullptr;
    auto hook = std::make_shared<TWhiteHook>(c.Fail);
    player.OnHook = [hook](TCustomPlayer* sender, TBitmap& bitmap, int64_t pts) {
        (*hook)(sender, bitmap, pts);
    };
    player.SetHook(c.Hook);
    ASSERT_TRUE(OpenFixture(player, c.File)) << player.LastErrMsg();
    // a failing handler costs no picture either
    ASSERT_TRUE(PumpUntil([&] { return events.HasState(psEnd) && Host.Pictures() == 50; }))
        << Host.Pictures() << " pictures";
    player.Stop(true);

    const std::vector<int64_t> times = hook->Times();
    const bool painted = c.Hook && !c.Fail;
    if (painted) {
        // white is 235 in the limited range of the pictures
        EXPECT_NEAR(Host.MinLuma(), 235, 2);
        EXPECT_NEAR(Host.MaxLuma(), 235, 2);
        // the handler's picture is not the one offered as it left the decoder
        EXPECT_EQ(Host.ShownUnnumbered(), 50);
    } else {
        EXPECT_LT(Host.MaxLuma(), 200);
        EXPECT_EQ(Host.ShownAsOffered(), 50);
    }
    EXPECT_EQ(times.size(), c.Hook ? 50u : 0u);
    if (c.Hook) {
        EXPECT_TRUE(hook->SizeRight());
        // from the file's start, whatever time stamp the container starts at
        EXPECT_GE(times.front(), 0);
        EXPECT_LT(times.front(), 100000);
        EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
        EXPECT_LT(times.back(), 2000000);
    }
    const auto logs = events.Logs();
    const auto failures =
        std::count(logs.begin(), logs.end(), std::string("E:Error occurs OnHook: painted and failed"));
    EXPECT_EQ(failures, c.Hook && c.Fail && c.Listen ? 50 : 0);
    // only the handler's listener hears of its failures
    EXPECT_EQ(player.LastErrMsg().find("OnHook"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, HookTest,
                         ::testing::Values(THookCase{"Painting", "start_time.mkv", true, false, true},
                                           THookCase{"Throwing", "mpeg4_mp3.avi", true, true, true},
                                           THookCase{"ThrowingUnheard", "mpeg4_mp3.avi", true, true, false},
                                           THookCase{"HookOff", "mpeg4_mp3.avi", false, false, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A handler may resize the bitmap it is given: only the part that both the bitmap and the picture
// cover comes back into the picture, the rest stays as decoded.
TEST_F(PlayerTest, AHandlerThatResizesTheBitmapChangesOnlyTheCoveredPart) {
    // the mean luma of the file's pictures, lowest and highest, as decoded
    const auto play = [this](int width, int height, bool hook, double& minLuma, double& maxLuma) {
        ZIRAvezed player;
        TPlayerEvents events(player);
        player.OnHook = [width, height](TCustomPlayer*, TBitmap& bitmap, int64_t) {
            bitmap.SetSize(width, height);
            for (int y = 0; y < bitmap.Height(); ++y)
                std::fill_n(bitmap.ScanLine(y), bitmap.Width() * 3, uint8_t(255));
        };
        player.SetHook(hook);
        TRecordingHost host;
        ASSERT_TRUE(player.Open(WideText::FromUtf8(FixturePath("mpeg4_mp3.avi")), &host))
            << player.LastErrMsg();
        ASSERT_TRUE(PumpUntil([&] { return events.HasState(psEnd) && host.Pictures() == 50; }))
            << host.Pictures() << " pictures";
        player.Stop(true);
        minLuma = host.MinLuma();
        maxLuma = host.MaxLuma();
    };
    double decodedMin = 0;
    double decodedMax = 0;
    play(0, 0, false, decodedMin, decodedMax);
    ASSERT_LT(decodedMax, 200);

    // the top left quarter of the 320 x 240 picture turns white (235), the rest stays as decoded
    double min = 0;
    double max = 0;
    play(160, 120, true, min, max);
    EXPECT_GT(min, decodedMin + 5);
    EXPECT_LT(max, 200);

    // a larger bitmap covers the whole picture
    play(640, 480, true, min, max);
    EXPECT_NEAR(min, 235, 2);
    EXPECT_NEAR(max, 235, 2);
}

// Holds the decode thread until opened; opens itself when the test ends early, so that stopping the
// player never waits for a handler that waits for the test.
class TGate {
  public:
    ~TGate() { Open(); }
    void Wait() {
        std::unique_lock<std::mutex> lock(FLock);
        FWaiting = true;
        FCond.wait(lock, [this] { return FOpen; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(FLock);
        FOpen = true;
        FCond.notify_all();
    }
    bool Waiting() {
        std::lock_guard<std::mutex> lock(FLock);
        return FWaiting;
    }

  private:
    std::mutex FLock;
    std::condition_variable FCond;
    bool FWaiting = false;
    bool FOpen = false;
};

uint8_t Brightest(const TBitmap& bitmap) {
    uint8_t most = 0;
    for (int y = 0; y < bitmap.Height(); ++y) {
        const uint8_t* row = bitmap.ScanLine(y);
        most = std::max(most, *std::max_element(row, row + bitmap.Width() * 3));
    }
    return most;
}

TEST_F(PlayerTest, CurrentFrameBeforeTheFirstPictureIsBlackAtTheVideoSize) {
    ZIRAvezed player;
    TGate gate; // destroyed before the player
    player.OnHook = [&gate](TCustomPlayer*, TBitmap&, int64_t) { gate.Wait(); };
    player.SetHook(true);
    ASSERT_TRUE(OpenFixture(player, "mpeg4_mp3.avi")) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return gate.Waiting(); }));

    int64_t pts = -1;
    const TBitmap& before = player.CurrentFrame(pts);
    EXPECT_EQ(before.Width(), 320);
    EXPECT_EQ(before.Height(), 240);
    EXPECT_EQ(Brightest(before), 0);
    EXPECT_EQ(pts, 0);
    EXPECT_EQ(Host.Pictures(), 0);

    gate.Open();
    ASSERT_TRUE(PumpUntil([&] { return Host.Pictures() >= 1; }));
    EXPECT_GT(Brightest(player.CurrentFrame(pts)), 100);
    player.Stop(true);
}

} // namespace
