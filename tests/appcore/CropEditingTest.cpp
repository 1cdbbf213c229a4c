// The crop editor's arithmetic: the picture in the preview image, the crop between source and
// screen pixels with the record Ok writes, the tracker following the spins and the mouse, the
// position slider and the slideshow.
#include "CropEditing.h"

#include <gtest/gtest.h>

#include <ostream>

// Readable failures for the table tests.
void PrintTo(const TScreenRect& r, std::ostream* os) {
    *os << "(" << r.Left << "," << r.Top << " " << r.Width << "x" << r.Height << ")";
}
void PrintTo(const TCropMargins& m, std::ostream* os) {
    *os << "{up " << m.Up << ", down " << m.Down << ", left " << m.Left << ", right " << m.Right << "}";
}

namespace {

// 720 x 576 is shown 316 x 253, 320 x 240 is shown 338 x 253.
const TScreenRect Pal = {27, 0, 316, 253};
const TScreenRect Qvga = {16, 0, 338, 253};

TEST(CropEditing, FramesAreFittedCentredIntoThePreview) {
    const struct {
        int Width, Height;
        TScreenRect Picture;
    } cases[] = {
        {720, 576, Pal},
        {320, 240, Qvga},
        {1920, 800, {0, 49, 370, 155}}, // wider than the preview: bands above and below
        {370, 253, {0, 0, 370, 253}},
        {0, 0, {}}, // no video
        {320, 0, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CropPictureRect(c.Width, c.Height), c.Picture) << c.Width << "x" << c.Height;
}

TEST(CropEditing, ZoomModeToIndexAndBack) {
    const struct {
        const char* Mode;
        int Index;
    } indexes[] = {{"full", 0}, {"lbox", 1}, {"orig", 2}, {"cent", 3}, {"ylbox", 0}, {"", 0}, {"LBOX", 0}};
    for (const auto& c : indexes)
        EXPECT_EQ(ZoomIndexOf(c.Mode), c.Index) << c.Mode;

    const struct {
        const char* Mode;
        int Index;
        const char* Stored;
    } stored[] = {
        {"ylbox", 0, "full"},
        {"full", 1, "lbox"},
        {"lbox", 0, "full"},
        // the modes the box cannot offer stay as the record had them
        {"orig", 2, "orig"},
        {"cent", 3, "cent"},
        {"ylbox", 2, "ylbox"},
    };
    for (const auto& c : stored)
        EXPECT_EQ(ZoomModeAfterOk(c.Mode, c.Index), c.Stored) << c.Mode << " " << c.Index;
}

TEST(CropEditing, SourceCropIsScaledToTheScreenRoundingTiesToEven) {
    const struct {
        TScreenRect Picture;
        int VideoWidth, VideoHeight;
        TCropMargins Source, Screen;
    } cases[] = {
        {Pal, 720, 576, {24, 25, 30, 100}, {11, 11, 13, 44}},
        {Qvga, 320, 240, {8, 0, 8, 0}, {8, 0, 8, 0}}, // 8.43 and 8.45 round down
        // exact halves: 126.5 -> 126, 84.5 -> 84, but 253.5 -> 254
        {Qvga, 320, 240, {120, 0, 80, 240}, {126, 0, 84, 254}},
        // no video: nothing to scale, and no division by zero
        {Pal, 0, 0, {24, 24, 30, 30}, {}},
        {{}, 720, 576, {24, 24, 30, 30}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScreenCrop(c.Source, c.Picture, c.VideoWidth, c.VideoHeight), c.Screen)
            << c.VideoWidth << "x" << c.VideoHeight;
}

TEST(CropEditing, ScreenCropGoesBackToEvenSourcePixels) {
    const struct {
        TScreenRect Picture;
        int VideoWidth, VideoHeight;
        TCropMargins Screen, Source;
    } cases[] = {
        // 11 x 576 / 253 = 25.04 -> 25 -> 24; 13 -> 29.6 -> 30; 44 -> 100.3 -> 100
        {Pal, 720, 576, {11, 0, 13, 44}, {24, 0, 30, 100}},
        // 10 -> 9.47 -> 9 -> 8; 21 -> 19.9 -> 20 (rounded, not cut) stays 20
        {Qvga, 320, 240, {0, 10, 10, 21}, {0, 8, 8, 20}},
        {Qvga, 320, 240, {253, 0, 338, 0}, {240, 0, 320, 0}},
        {Pal, 0, 0, {11, 11, 13, 44}, {}},
        {{}, 720, 576, {11, 11, 13, 44}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SourceCrop(c.Screen, c.Picture, c.VideoWidth, c.VideoHeight), c.Source)
            << c.VideoWidth << "x" << c.VideoHeight;
}

TEST(CropEditing, OkWritesTheEvenCropAndTheZoomIntoTheRecord) {
    TlvFilesRecord record;
    record.ZoomMode = "ylbox";
    record.CropTop = 24;
    record.CropLeft = 8;
    // reopening a 320 x 240 record shows 24 -> 25.3 -> 25 and 8 -> 8.45 -> 8 screen pixels, and Ok
    // takes them back to 23.7 -> 24 and 7.6 -> 8
    const TCropMargins shown = RecordScreenCrop(record, Qvga, 320, 240);
    EXPECT_EQ(shown, (TCropMargins{25, 0, 8, 0}));
    StoreCrop(record, shown, Qvga, 320, 240, ZoomIndexOf(record.ZoomMode));
    EXPECT_EQ(record.CropTop, 24);
    EXPECT_EQ(record.CropBottom, 0);
    EXPECT_EQ(record.CropLeft, 8);
    EXPECT_EQ(record.CropRight, 0);
    EXPECT_EQ(record.ZoomMode, "full");

    // a file without video stores no crop at all, whatever the spins show
    record.ZoomMode = "orig";
    StoreCrop(record, {11, 12, 13, 14}, {}, 0, 0, ZoomIndexOf(record.ZoomMode));
    EXPECT_EQ(record.CropTop + record.CropBottom + record.CropLeft + record.CropRight, 0);
    EXPECT_EQ(record.ZoomMode, "orig");
}

TEST(CropEditing, OpeningPutsTheTrackerInsideTheCrop) {
    const TCropEditState state = CropEditStart(Pal, {11, 11, 13, 44});
    EXPECT_EQ(state.Tracker, (TScreenRect{40, 11, 259, 231}));
    EXPECT_EQ(state.Spins, (TCropMargins{11, 11, 13, 44}));
    EXPECT_EQ(state.Accepted, state.Spins);
    EXPECT_EQ(state.AnchorLeft, 40);
    EXPECT_EQ(state.AnchorTop, 11);
}

TEST(CropEditing, ASpinMovesItsEdgeOfTheTracker) {
    // tracker (32,10 305x223) over the 720 x 576 picture
    const TCropEditState start = CropEditStart(Pal, {10, 20, 5, 6});
    const struct {
        TCropEdge Edge;
        int Value;
        TScreenRect Tracker;
        TCropMargins Spins;
        int AnchorLeft, AnchorTop;
    } cases[] = {
        {TCropEdge::Up, 15, {32, 15, 305, 218}, {15, 20, 5, 6}, 32, 15},
        {TCropEdge::Down, 30, {32, 10, 305, 213}, {10, 30, 5, 6}, 32, 10},
        {TCropEdge::Left, 20, {47, 10, 290, 223}, {10, 20, 20, 6}, 47, 10},
        {TCropEdge::Right, 100, {32, 10, 211, 223}, {10, 20, 5, 100}, 32, 10},
        // negative values read 0
        {TCropEdge::Left, -5, {27, 10, 310, 223}, {10, 20, 0, 6}, 27, 10},
        {TCropEdge::Down, -1, {32, 10, 305, 243}, {10, 0, 5, 6}, 32, 10},
        // a value past the other edge's crop stops where the tracker keeps its minimum height
        {TCropEdge::Up, 228, {32, 223, 305, 10}, {223, 20, 5, 6}, 32, 223},
        {TCropEdge::Up, 300, {32, 223, 305, 10}, {223, 20, 5, 6}, 32, 223},
        {TCropEdge::Right, 400, {32, 10, 10, 223}, {10, 20, 5, 301}, 32, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Edge));
        SCOPED_TRACE(c.Value);
        const TCropEditState next = SpinChanged(start, c.Edge, c.Value);
        EXPECT_EQ(next.Tracker, c.Tracker);
        EXPECT_EQ(next.Spins, c.Spins);
        EXPECT_EQ(next.Accepted, c.Spins);
        EXPECT_EQ(next.AnchorLeft, c.AnchorLeft);
        EXPECT_EQ(next.AnchorTop, c.AnchorTop);
    }
}

TEST(CropEditing, AtItsMinimumTheTrackerRefusesToShrinkFurther) {
    // 253 - 120 - 123 = 10: the tracker is as low as it gets, but still 305 wide
    const TCropEditState low = CropEditStart(Pal, {120, 123, 5, 6});
    ASSERT_EQ(low.Tracker.Height, MinTrackerSize);
    for (const auto& [edge, value] :
         {std::pair{TCropEdge::Up, 121}, {TCropEdge::Up, 120}, {TCropEdge::Down, 124}}) {
        SCOPED_TRACE(value);
        const TCropEditState next = SpinChanged(low, edge, value);
        EXPECT_EQ(next, low) << "put back to the accepted value, nothing moves";
    }
    // growing it again is taken
    const TCropEditState grown = SpinChanged(low, TCropEdge::Up, 119);
    EXPECT_EQ(grown.Tracker, (TScreenRect{32, 119, 305, 11}));
    EXPECT_EQ(grown.Accepted.Up, 119);
    // the other direction is not at its minimum
    const TCropEditState narrower = SpinChanged(low, TCropEdge::Left, 50);
    EXPECT_EQ(narrower.Tracker, (TScreenRect{77, 120, 260, 10}));
    EXPECT_EQ(narrower.Spins.Left, 50);

    // the same for the width
    const TCropEditState narrow = CropEditStart(Pal, {0, 0, 150, 156});
    ASSERT_EQ(narrow.Tracker.Width, MinTrackerSize);
    EXPECT_EQ(SpinChanged(narrow, TCropEdge::Right, 157).Spins.Right, 156);
    EXPECT_EQ(SpinChanged(narrow, TCropEdge::Right, 155).Tracker, (TScreenRect{177, 0, 11, 253}));

    // a page step past the opposite edge stops at the minimum size, and the spin says so
    const TCropEditState tall = CropEditStart(Pal, {100, 100, 0, 0});
    const TCropEditState paged = SpinChanged(tall, TCropEdge::Up, 200);
    EXPECT_EQ(paged.Spins.Up, 143);
    EXPECT_EQ(paged.Tracker.Height, MinTrackerSize);
    EXPECT_EQ(paged.Tracker.Top, Pal.Top + 143);
}

// The 320 x 240 picture spans x 16..354 and y 0..253; the crop {20, 30, 40, 50} puts the tracker at
// (56,20 248x203), right edge 304, bottom 223.
TCropEditState Dragged(TScreenRect tracker, TCropMargins spins = {20, 30, 40, 50}) {
    TCropEditState state = CropEditStart(Qvga, {20, 30, 40, 50});
    state.Tracker = tracker;
    state.Spins = state.Accepted = spins;
    return state;
}

TEST(CropEditing, TheMouseDragsTheTrackerWithinThePicture) {
    struct TMouse {
        int X, Y; // in the tracker's coordinates
    };
    const struct {
        const char* What;
        TCropEditState State;
        TMouse Mouse;
        TScreenRect Tracker;
        TCropMargins Spins;
    } cases[] = {
        {"left edge inside", Dragged({66, 20, 238, 203}), {0, 100}, {66, 20, 238, 203}, {20, 30, 50, 50}},
        {"moved inside", Dragged({80, 40, 248, 203}), {100, 100}, {80, 40, 248, 203}, {40, 10, 64, 26}},
        // the left edge goes back to the last accepted left crop, the width stays
        {"left edge out",
         Dragged({15, 20, 289, 203}, {20, 30, 2, 50}),
         {0, 100},
         {18, 20, 289, 203},
         {20, 30, 2, 47}},
        {"moved out left", Dragged({10, 20, 248, 203}), {100, 100}, {56, 20, 248, 203}, {20, 30, 40, 50}},
        // the top goes to the picture's top
        {"top edge out", Dragged({56, -5, 248, 228}), {100, 0}, {56, 0, 248, 228}, {0, 25, 40, 50}},
        // a right handle past the picture with the mouse beyond its edge: back to the last right crop
        {"right edge out",
         Dragged({56, 20, 301, 203}, {20, 30, 40, 1}),
         {300, 100},
         {56, 20, 297, 203},
         {20, 30, 40, 1}},
        {"bottom edge out", Dragged({56, 20, 248, 240}), {100, 239}, {56, 20, 248, 233}, {20, 0, 40, 50}},
        // moved out at the right (the mouse inside): back to the anchor, reaching to the edge
        {"moved out right", Dragged({120, 20, 248, 203}), {100, 100}, {56, 20, 298, 203}, {20, 30, 40, 0}},
        {"moved out below", Dragged({56, 60, 248, 203}), {100, 100}, {56, 20, 248, 233}, {20, 0, 40, 50}},
        {"moved out both ways", Dragged({120, 60, 248, 203}), {100, 100}, {56, 20, 298, 233}, {20, 0, 40, 0}},
        // up to two pixels over the edge pass the handle test; the tracker is still kept inside
        {"2 px over the right", Dragged({56, 20, 300, 203}), {299, 100}, {56, 20, 298, 203}, {20, 30, 40, 0}},
        {"2 px over the bottom",
         Dragged({56, 20, 248, 235}),
         {100, 234},
         {56, 20, 248, 233},
         {20, 0, 40, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const TCropEditState next = TrackerMoved(c.State, c.Mouse.X, c.Mouse.Y);
        EXPECT_EQ(next.Tracker, c.Tracker);
        EXPECT_EQ(next.Spins, c.Spins);
        EXPECT_EQ(next.Accepted, c.Spins);
        EXPECT_EQ(next.AnchorLeft, c.State.AnchorLeft);
        EXPECT_EQ(next.AnchorTop, c.State.AnchorTop);
    }
}

TEST(CropEditing, AStaleAnchorCannotPushTheTrackerOutOfThePicture) {
    // an anchor past the picture's right edge would give a negative width
    TCropEditState state = Dragged({120, 20, 248, 203});
    state.AnchorLeft = 360;
    const TCropEditState next = TrackerMoved(state, 100, 100);
    EXPECT_EQ(next.Tracker, (TScreenRect{344, 20, MinTrackerSize, 203}));
    EXPECT_EQ(next.Spins, (TCropMargins{20, 30, 328, 0}));
}

TEST(CropEditing, TheSliderStepKeepsTheRangeWithin32767) {
    const struct {
        int64_t DurationUs;
        int Width;
        TCropSlider Slider;
    } cases[] = {
        {95000000, 300, {10000, 9500, 339, 100, 500}},
        {2000000, 300, {100, 20000, 714, 1000, 5000}},
        {327670, 300, {10, 32767, 1170, 1000, 5000}},
        {327680, 300, {100, 3276, 117, 100, 500}},
        {36000000000, 300, {10000000, 3600, 128, 100, 500}},
        // line sizes at their limits
        {1000, 300, {10, 100, 3, 1, 5}},
        {1010, 300, {10, 101, 3, 10, 50}},
        {10000, 300, {10, 1000, 35, 10, 50}},
        {10010, 300, {10, 1001, 35, 100, 500}},
        {100000, 300, {10, 10000, 357, 100, 500}},
        {100010, 300, {10, 10001, 357, 1000, 5000}},
        // too narrow for a tick every ten pixels, or nothing to show
        {2000000, 20, {100, 20000, 20000, 1000, 5000}},
        {2000000, 5, {100, 20000, 20000, 1000, 5000}},
        {0, 300, {10, 0, 0, 1, 5}},
        {-1, 300, {10, 0, 0, 1, 5}},
    };
    for (const auto& c : cases) {
        const TCropSlider s = CropSliderSetup(c.DurationUs, c.Width);
        EXPECT_EQ(s.StepUs, c.Slider.StepUs) << c.DurationUs << " " << c.Width;
        EXPECT_EQ(s.Maximum, c.Slider.Maximum) << c.DurationUs << " " << c.Width;
        EXPECT_EQ(s.Frequency, c.Slider.Frequency) << c.DurationUs << " " << c.Width;
        EXPECT_EQ(s.LineSize, c.Slider.LineSize) << c.DurationUs << " " << c.Width;
        EXPECT_EQ(s.PageSize, c.Slider.PageSize) << c.DurationUs << " " << c.Width;
    }
}

TEST(CropEditing, SliderPositionsSeekAndReadAsSeconds) {
    const int64_t duration = 95004321;
    const TCropSlider slider = CropSliderSetup(duration, 300);
    EXPECT_EQ(CropSeekTarget(slider, 0, duration), 0);
    EXPECT_EQ(CropSeekTarget(slider, 1234, duration), 12340000);
    EXPECT_EQ(CropSeekTarget(slider, 9499, duration), 94990000);
    EXPECT_EQ(CropSeekTarget(slider, 9500, duration), duration) << "the maximum shows the very end";

    const struct {
        int64_t Us;
        const char* Text;
    } texts[] = {
        {1234 * slider.StepUs, "12.340"},
        {0, "0.000"},
        {999, "0.000"},
        {1005999, "1.005"},
        {95000000, "95.000"},
        {3725042000, "3725.042"},
    };
    for (const auto& t : texts)
        EXPECT_EQ(CropTimeText(t.Us), t.Text) << t.Us;
    EXPECT_EQ(CropLengthText(95000000), "95.000 Second");
    EXPECT_EQ(CropLengthText(duration), "95.004 Second");
}

TEST(CropEditing, TheSlideshowAdvancesThenStopsAtTheEnd) {
    const struct {
        int Position, Maximum;
        int64_t DurationUs;
        TSlideshowStep Step;
    } cases[] = {
        // 95 s: 100 plus a ninety-fifth of 9500
        {0, 9500, 95000000, {200, false}},
        {9300, 9500, 95000000, {9500, false}},
        {9450, 9500, 95000000, {9500, false}},
        {9500, 9500, 95000000, {0, true}},
        // 2 s: 100 plus half of 20000
        {0, 20000, 2000000, {10100, false}},
        {10100, 20000, 2000000, {20000, false}},
        // a second or less (or 1.5 s, one whole second) jumps to the end at once
        {0, 10000, 1000000, {10000, false}},
        {0, 15000, 1500000, {15000, false}},
        {0, 500, 50000, {500, false}},
        // no range: at its maximum already
        {0, 0, 0, {0, true}},
    };
    for (const auto& c : cases) {
        const TSlideshowStep step = SlideshowStep(c.Position, c.Maximum, c.DurationUs);
        EXPECT_EQ(step.Position, c.Step.Position) << c.Position << "/" << c.Maximum;
        EXPECT_EQ(step.Stop, c.Step.Stop) << c.Position << "/" << c.Maximum;
    }
}

} // namespace
