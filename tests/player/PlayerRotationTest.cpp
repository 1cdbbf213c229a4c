// A phone's upright recording (coded 320x240 on its side, pixels 3:2 wide, with a display matrix
// asking for a quarter turn clockwise) plays upright: the host gets 240x320 pictures with the
// coded top-left corner at the top right, drawn 2:3 tall in an upright area.
#include "FFPlay/Player.h"

#include "../media/MediaTestSupport.h"
#include "PlayerTestSupport.h"
#include "FileNames/WideText.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

// Keeps the luma of the last picture shown.
class TPictureKeepingHost : public TVideoHost {
  public:
    void ShowPicture(const TVideoPicture& picture, const TDisplayRect& rect,
                     const TDisplayRect& area) override {
        std::lock_guard<std::mutex> lock(FLock);
        ++FPictures;
        FWidth = picture.Width;
        FHeight = picture.Height;
        FRect = rect;
        FArea = area;
        FLuma.clear();
        for (int y = 0; y < picture.Height; ++y) {
            const uint8_t* row = picture.Planes[0] + static_cast<ptrdiff_t>(y) * picture.Pitches[0];
            FLuma.insert(FLuma.end(), row, row + picture.Width);
        }
    }
    void ShowWaveform(const TBitmap&, const TDisplayRect&) override {}

    int Pictures() const {
        std::lock_guard<std::mutex> lock(FLock);
        return FPictures;
    }
    int Width() const {
        std::lock_guard<std::mutex> lock(FLock);
        return FWidth;
    }
    int Height() const {
        std::lock_guard<std::mutex> lock(FLock);
        return FHeight;
    }
    TDisplayRect Rect() const {
        std::lock_guard<std::mutex> lock(FLock);
        return FRect;
    }
    TDisplayRect Area() const {
        std::lock_guard<std::mutex> lock(FLock);
        return FArea;
    }
    int LumaAt(int x, int y) const {
        std::lock_guard<std::mutex> lock(FLock);
        return FLuma.at(static_cast<size_t>(y) * FWidth + x);
    }

  private:
    mutable std::mutex FLock;
    int FPictures = 0;
    int FWidth = 0;
    int FHeight = 0;
    TDisplayRect FRect;
    TDisplayRect FArea;
    std::vector<uint8_t> FLuma;
};

TEST_F(PlayerTest, AnUprightRecordingIsShownUpright) {
    TPictureKeepingHost host;
    ZIRAvezed player;
    TPlayerEvents events(player);
    ASSERT_TRUE(player.Open(WideText::FromUtf8(FixturePath("rotated90.mp4")), &host)) << player.LastErrMsg();
    EXPECT_EQ(events.FileOpenWidth, 240);
    EXPECT_EQ(events.FileOpenHeight, 320);
    ASSERT_TRUE(PumpUntil([&] { return host.Pictures() >= 5; }));
    int64_t pts = 0;
    const TBitmap& current = player.CurrentFrame(pts);
    EXPECT_EQ(current.Width(), 240);
    EXPECT_EQ(current.Height(), 320);
    // green of the BGR pixels: high in the yellow mark, low in the grey
    EXPECT_GT(current.ScanLine(20)[3 * 220 + 1], 200);
    EXPECT_LT(current.ScanLine(20)[3 * 20 + 1], 100);
    player.Stop(true);

    ASSERT_EQ(host.Width(), 240);
    ASSERT_EQ(host.Height(), 320);
    EXPECT_GT(host.LumaAt(220, 20), 180) << "the coded top-left corner is at the top right";
    EXPECT_LT(host.LumaAt(20, 20), 100);
    EXPECT_LT(host.LumaAt(20, 300), 100);
    EXPECT_LT(host.LumaAt(220, 300), 100);
    // the area takes the upright size; the picture in it is 240 pixels 2:3 wide across 320
    EXPECT_EQ(host.Area(), (TDisplayRect{0, 0, 240, 320}));
    EXPECT_EQ(host.Rect(), (TDisplayRect{40, 0, 160, 320}));
}

} // namespace
