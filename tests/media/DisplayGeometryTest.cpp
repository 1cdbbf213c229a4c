#include "FFPlay/DisplayGeometry.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayGeometry, PictureRectanglesKeepTheAspectRatioInsideTheArea) {
    const AVRational none{0, 1};
    const struct {
        const char* Name;
        float AspectRatio;
        int AreaWidth, AreaHeight, CodecWidth, CodecHeight;
        AVRational StreamSar, CodecSar;
        TDisplayRect Expected;
    } cases[] = {
        // 720x576 with 16:15 pixels is 4:3: it fills a 4:3 area without bars
        {"pal sar", 0, 400, 300, 720, 576, {16, 15}, none, {0, 0, 400, 300}},
        // 248 wide would not fit; 220 / (4/3) = 165 rounds to 165, made even 164, centred at y 11
        {"too wide", 0, 220, 186, 640, 480, none, none, {0, 11, 220, 164}},
        {"stretched", -1, 333, 77, 640, 480, none, none, {0, 0, 332, 77}},
        {"given ratio", 2.0f, 400, 300, 640, 480, none, none, {0, 50, 400, 200}},
        {"pillarbox", 0, 400, 300, 640, 360, none, none, {0, 38, 400, 224}},
        {"tall picture", 0, 400, 300, 480, 640, none, none, {88, 0, 224, 300}},
        // the stream's pixel shape wins over the codec's; the codec's serves when the stream has none
        {"stream sar first", 0, 400, 300, 720, 576, {16, 15}, {64, 45}, {0, 0, 400, 300}},
        {"codec sar", 0, 400, 300, 720, 576, none, {64, 45}, {0, 38, 400, 224}},
        // a nonsensical pixel shape counts as square
        {"negative sar", 0, 400, 300, 640, 480, {-1, 1}, none, {0, 0, 400, 300}},
    };
    for (const auto& c : cases) {
        const TDisplayRect area{0, 0, c.AreaWidth, c.AreaHeight};
        const double aspect =
            DisplayAspectRatio(c.AspectRatio, area, c.CodecWidth, c.CodecHeight, c.StreamSar, c.CodecSar);
        const TDisplayRect r = PictureRect(area, aspect);
        EXPECT_EQ(r, c.Expected) << c.Name << ": got " << r.Left << "," << r.Top << " " << r.Width << "x"
                                 << r.Height;
    }
}

TEST(DisplayGeometry, SidesAreRoundedToTheNearestEvenSize) {
    EXPECT_EQ(PictureRect({0, 0, 100, 10}, 1.37).Width, 14); // 13.7 rounds up, not down
    EXPECT_EQ(PictureRect({0, 0, 100, 10}, 1.25).Width, 12); // the tie 12.5 goes to 12
    EXPECT_EQ(PictureRect({0, 0, 100, 11}, 1.0).Width, 10);  // 11: the lowest bit is cleared
    EXPECT_EQ(PictureRect({0, 0, 100, 11}, 1.0).Height, 11); // the area's height is kept as it is
}

TEST(DisplayGeometry, TheRectangleFollowsTheAreaOrigin) {
    EXPECT_EQ(PictureRect({5, 7, 220, 186}, 4.0 / 3), (TDisplayRect{5, 18, 220, 164}));
}

TEST(DisplayGeometry, TheSurfaceSizeComesFromTheScreenTheVideoOrTheDefault) {
    EXPECT_EQ(DrawingSurfaceSize(800, 450, true, 320, 240), (TDisplaySize{800, 450}));
    EXPECT_EQ(DrawingSurfaceSize(0, 0, true, 320, 240), (TDisplaySize{320, 240}));
    EXPECT_EQ(DrawingSurfaceSize(0, 0, false, 0, 0), (TDisplaySize{640, 480}));
    EXPECT_EQ(DrawingSurfaceSize(0, 0, true, 0, 0), (TDisplaySize{640, 480}));
}

} // namespace
