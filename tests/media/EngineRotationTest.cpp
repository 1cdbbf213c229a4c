// A phone's upright recording (coded on its side, with a display matrix asking for a quarter turn
// clockwise) converts upright: the pictures are turned before crop, scale, pads, filters and hooks
// see them, the output takes the turned size and pixel shape, and carries no matrix that would turn
// them again. -noautorotate keeps them as coded; a copied stream is left alone.
#include "TranscodeTestSupport.h"

#include "Libraries/FFmpegFunctions.h"
#include "Pictures/PictureRotation.h"

#include <gmock/gmock.h>

#include <set>

namespace {

constexpr char Source[] = "rotated90.mp4";
constexpr int SourcePictures = 50;
// The coded pictures: a yellow square (luma 210) in the top-left corner on dark grey (luma 71).
constexpr int MarkLevel = 150;

enum TCorner { TopLeft, TopRight, BottomLeft, BottomRight };

// What the decoded output shows: its size and pixel shape, which corners of its first picture
// carry the mark, and its brightest pixel away from the mark's corner.
struct TLook {
    int Pictures = 0;
    int Width = 0;
    int Height = 0;
    AVRational SampleAspect{0, 1};
    std::set<TCorner> MarkedCorners;
    int MaxLuma = 0;
};

TLook LookAt(const std::string& file) {
    TLook look;
    DecodeMedia(file, [&](int, const AVFrame& frame) {
        if (frame.width == 0 || look.Pictures++ > 0) return;
        look.Width = frame.width;
        look.Height = frame.height;
        look.SampleAspect = frame.sample_aspect_ratio;
        const auto luma = [&](int x, int y) { return frame.data[0][y * frame.linesize[0] + x]; };
        // a sixteenth in from each corner lies inside the mark at any size the tests scale to
        const int dx = frame.width / 16;
        const int dy = frame.height / 16;
        const int right = frame.width - 1 - dx;
        const int bottom = frame.height - 1 - dy;
        if (luma(dx, dy) > MarkLevel) look.MarkedCorners.insert(TopLeft);
        if (luma(right, dy) > MarkLevel) look.MarkedCorners.insert(TopRight);
        if (luma(dx, bottom) > MarkLevel) look.MarkedCorners.insert(BottomLeft);
        if (luma(right, bottom) > MarkLevel) look.MarkedCorners.insert(BottomRight);
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x)
                look.MaxLuma = std::max<int>(look.MaxLuma, luma(x, y));
    });
    return look;
}

struct TRotationCase {
    const char* Name;
    std::vector<std::string> Before; // options before the input
    std::vector<std::string> After;  // options between the input and the output
    int Width, Height;
    AVRational SampleAspect; // 0/0: not checked (crop and pads keep the display aspect instead)
    std::set<TCorner> Marked;
    int Pictures = SourcePictures; // 0: not checked
};

void PrintTo(const TRotationCase& c, std::ostream* os) {
    *os << c.Name;
}

class EngineRotation : public TranscodeTest, public ::testing::WithParamInterface<TRotationCase> {};

TEST_P(EngineRotation, TheOutputShowsThePicturesTurnedBeforeEverythingElse) {
    const TRotationCase& c = GetParam();
    std::vector<std::string> args = c.Before;
    args.insert(args.end(), {"-i", std::string("IN:") + Source});
    args.insert(args.end(), c.After.begin(), c.After.end());
    args.insert(args.end(), {"-an", "-vcodec", "mpeg4", "OUT:out.avi"});
    ASSERT_TRUE(Convert(args)) << Failure;
    const TLook look = LookAt(Out("out.avi"));
    if (c.Pictures != 0) {
        EXPECT_EQ(look.Pictures, c.Pictures);
    }
    EXPECT_EQ(look.Width, c.Width);
    EXPECT_EQ(look.Height, c.Height);
    if (c.SampleAspect.den != 0) {
        EXPECT_EQ(look.SampleAspect.num * c.SampleAspect.den, look.SampleAspect.den * c.SampleAspect.num)
            << look.SampleAspect.num << ":" << look.SampleAspect.den;
    }
    EXPECT_EQ(look.MarkedCorners, c.Marked);
    if (c.Marked.empty()) {
        EXPECT_LT(look.MaxLuma, MarkLevel) << "no part of the mark is left";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, EngineRotation,
    ::testing::Values(
        // the corner the phone's top-left was coded in ends up top right, the pixels 2:3 tall
        TRotationCase{"Upright", {}, {}, 240, 320, {2, 3}, {TopRight}},
        TRotationCase{"AsCoded", {"-noautorotate"}, {}, 320, 240, {3, 2}, {TopLeft}},
        TRotationCase{"Scaled", {}, {"-s", "120x160"}, 120, 160, {2, 3}, {TopRight}},
        // the crop takes the upright picture's top rows, which hold the whole mark
        TRotationCase{"CroppedAfterTheTurn", {}, {"-croptop", "60"}, 240, 260, {0, 0}, {}},
        TRotationCase{"PaddedAfterTheTurn", {}, {"-padleft", "16"}, 256, 320, {0, 0}, {TopRight}},
        TRotationCase{"FilteredAfterTheTurn", {}, {"-vfilters", "hflip"}, 240, 320, {2, 3}, {TopLeft}},
        // the deinterlacer takes the pictures as decoded, before the turn
        TRotationCase{"Deinterlaced", {}, {"-deinterlace"}, 240, 320, {2, 3}, {TopRight}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TranscodeTest, TheInputOffersTheTurnedSizeAndShapeToTheOutput) {
    ASSERT_TRUE(Prepare({"-i", std::string("IN:") + Source})) << Failure;
    EXPECT_EQ(Engine.FrameWidth, 240);
    EXPECT_EQ(Engine.FrameHeight, 320);
    // 240 pixels 2:3 wide across 320
    EXPECT_FLOAT_EQ(Engine.FrameAspectRatio, 0.5f);

    TCustomFFmpeg asCoded;
    asCoded.ParseOption("noautorotate", "");
    ASSERT_TRUE(asCoded.OpenInput(FixturePathW(L"rotated90.mp4"))) << asCoded.LastError();
    EXPECT_EQ(asCoded.FrameWidth, 320);
    EXPECT_EQ(asCoded.FrameHeight, 240);
    EXPECT_FLOAT_EQ(asCoded.FrameAspectRatio, 2.0f);
}

TEST_F(TranscodeTest, TheHooksSeeTheUprightPicture) {
    std::vector<std::pair<int, int>> sizes;
    bool markTopRight = true;
    Engine.OnCustomHook = [&](TCustomFFmpeg*, TBitmap* bitmap, int, int64_t, bool& update, bool&) {
        sizes.emplace_back(bitmap->Width(), bitmap->Height());
        // green of the BGR pixels: high in the yellow mark, low in the grey
        markTopRight = markTopRight && bitmap->ScanLine(20)[3 * (bitmap->Width() - 20) + 1] > 200 &&
                       bitmap->ScanLine(20)[3 * 20 + 1] < 100;
        update = false;
    };
    ASSERT_TRUE(
        Convert({"-i", std::string("IN:") + Source, "-vcodec", "mpeg4", "-vframes", "3", "OUT:hooked.avi"}))
        << Failure;
    EXPECT_THAT(sizes, ::testing::Each(std::pair{240, 320}));
    EXPECT_EQ(sizes.size(), 3u);
    EXPECT_TRUE(markTopRight);
}

TEST_F(TranscodeTest, AnUprightOutputCarriesNoDisplayMatrix) {
    ASSERT_TRUE(Convert({"-i", std::string("IN:") + Source, "-vcodec", "mpeg4", "OUT:upright.mp4"}))
        << Failure;
    EXPECT_TRUE(Logged("Stream #0.0: the pictures are turned 90 degrees clockwise to stand upright"));
    TMediaInput output(Out("upright.mp4"));
    ASSERT_TRUE(output.Ok());
    const AVStream* video = output.Context()->streams[0];
    EXPECT_EQ(video->codecpar->width, 240);
    EXPECT_EQ(video->codecpar->height, 320);
    EXPECT_EQ(StreamRotation(video), 0) << "a player would turn the upright pictures again";
    EXPECT_EQ(LookAt(Out("upright.mp4")).MarkedCorners, std::set<TCorner>{TopRight});
}

TEST_F(TranscodeTest, ACopiedStreamKeepsItsCodedPictures) {
    ASSERT_TRUE(Convert({"-i", std::string("IN:") + Source, "-vcodec", "copy", "OUT:copied.mp4"})) << Failure;
    EXPECT_FALSE(Logged("Stream #0.0: the pictures are turned 90 degrees clockwise to stand upright"));
    const TLook look = LookAt(Out("copied.mp4"));
    EXPECT_EQ(look.Pictures, SourcePictures);
    EXPECT_EQ(look.Width, 320);
    EXPECT_EQ(look.Height, 240);
    EXPECT_EQ(look.MarkedCorners, std::set<TCorner>{TopLeft});
}

} // namespace
