// Finding black bars: synthetic frames with bars of known size, grain and lit details, several
// frames that disagree, and clips the conversion engine letterboxes from a fixture.
#include "BorderDetection.h"

#include "../media/MediaTestSupport.h"
#include "FFmpeg/Engine.h"
#include "FileNames/WideText.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <utility>

void PrintTo(const TBorderCrop& c, std::ostream* os) {
    *os << "{top " << c.Top << ", bottom " << c.Bottom << ", left " << c.Left << ", right " << c.Right << "}";
}

namespace {

constexpr int Width = 320;
constexpr int Height = 240;

// A grey frame whose level at each pixel the function gives (the same on B, G and R, so the level
// is the luma).
std::unique_ptr<TBitmap> Frame(const std::function<int(int x, int y)>& level, int width = Width,
                               int height = Height) {
    auto frame = std::make_unique<TBitmap>(width, height);
    for (int y = 0; y < height; ++y) {
        uint8_t* pixel = frame->ScanLine(y);
        for (int x = 0; x < width; ++x, pixel += 3)
            pixel[0] = pixel[1] = pixel[2] = static_cast<uint8_t>(level(x, y));
    }
    return frame;
}

// Picture content: a mid-grey texture, never dark.
int Scene(int x, int y) {
    return 90 + (x * 7 + y * 13) % 120;
}

// Film grain in a bar: black with small deterministic noise, mean about 8, never over 20.
int Grain(int x, int y) {
    return (x * 31 + y * 17) % 21;
}

// A frame with bars of the given sizes around the scene.
std::function<int(int, int)> Bars(int top, int bottom, int left, int right,
                                  std::function<int(int, int)> scene = Scene) {
    return [=](int x, int y) {
        const bool bar = y < top || y >= Height - bottom || x < left || x >= Width - right;
        return bar ? Grain(x, y) : scene(x, y);
    };
}

// Ten rows at `level` above the scene, one pixel of them at `spot`.
std::function<int(int, int)> TopRows(int level, int spot) {
    return [=](int x, int y) { return y >= 10 ? Scene(x, y) : x == 100 ? spot : level; };
}

TBorderCrop DetectIn(const std::vector<std::unique_ptr<TBitmap>>& frames) {
    std::vector<const TBitmap*> pointers;
    for (const auto& frame : frames)
        pointers.push_back(frame.get());
    return DetectBorders(pointers);
}

TEST(BorderDetection, BarsOfASingleFrame) {
    const struct {
        const char* What;
        std::function<int(int, int)> Level;
        TBorderCrop Crop;
    } cases[] = {
        {"no bars", Scene, {}},
        {"letterbox", Bars(30, 30, 0, 0), {30, 30, 0, 0}},
        {"pillars", Bars(0, 0, 40, 40), {0, 0, 40, 40}},
        {"both, each side its own", Bars(20, 24, 10, 12), {20, 24, 10, 12}},
        {"odd sizes made even downwards", Bars(31, 27, 13, 9), {30, 26, 12, 8}},
        {"all black", [](int, int) { return 0; }, {}},
        {"all grain", Grain, {}},
        // too little picture would be left between the bars: that axis is not cropped
        {"bars leaving 10 rows", Bars(120, 110, 40, 40), {0, 0, 40, 40}},
        {"bars leaving 16 rows", Bars(114, 110, 40, 40), {114, 110, 40, 40}},
        {"bars leaving 14 columns", Bars(30, 30, 150, 156), {30, 30, 0, 0}},
        // ringing along the bar's edge: a dim row next to the picture still counts as bar
        {"ringing next to the picture",
         [](int x, int y) { return y == 29 ? (x % 8 == 0 ? 60 : 12) : Bars(30, 30, 0, 0)(x, y); },
         {30, 30, 0, 0}},
        // the limits of the dark test: a mean of 23 and a peak of 63 are dark, 24 or 64 are not
        {"mean just dark", TopRows(23, 23), {10, 0, 0, 0}},
        {"mean not dark", TopRows(24, 24), {}},
        {"peak just dark", TopRows(0, 63), {10, 0, 0, 0}},
        {"one lit pixel", TopRows(0, 64), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const auto frame = Frame(c.Level);
        EXPECT_EQ(DetectBorders({frame.get()}), c.Crop);
    }
}

TEST(BorderDetection, ColumnsAreJudgedBetweenTheBarsOnly) {
    // a dim strip at the left (level 40) is picture; counted with the 80-row bars above and below
    // its column mean would fall to about 20 and pass for a pillar
    const auto dimStrip = [](int x, int y) { return x < 20 ? 40 : Scene(x, y); };
    const auto frame = Frame(Bars(80, 80, 0, 0, dimStrip));
    EXPECT_EQ(DarkEdges(*frame), (TBorderCrop{80, 80, 0, 0}));
}

TEST(BorderDetection, OnlyWhatIsDarkOnEveryFrameIsABar) {
    const auto letterbox = Bars(30, 30, 0, 0);
    // a dark scene: the picture's upper third is night sky; alone it would pass for a bar
    const auto night = Bars(30, 30, 0, 0, [](int x, int y) { return y < 100 ? Grain(x, y) : Scene(x, y); });
    // a subtitle or a logo lit in the top bar on one frame
    const auto lit = [&](int x, int y) { return y < 30 && x > 100 && x < 200 ? 200 : letterbox(x, y); };

    std::vector<std::unique_ptr<TBitmap>> frames;
    frames.push_back(Frame(night));
    EXPECT_EQ(DetectIn(frames), (TBorderCrop{100, 30, 0, 0}));
    frames.push_back(Frame(letterbox));
    frames.push_back(Frame(letterbox));
    EXPECT_EQ(DetectIn(frames), (TBorderCrop{30, 30, 0, 0})) << "the other frames show the sky is picture";
    frames.push_back(Frame(lit));
    EXPECT_EQ(DetectIn(frames), (TBorderCrop{0, 30, 0, 0})) << "the lit frame shows the top is no bar";
}

TEST(BorderDetection, FramesOfAnotherSizeAndNoFramesAtAll) {
    std::vector<std::unique_ptr<TBitmap>> frames;
    EXPECT_EQ(DetectIn(frames), TBorderCrop{});
    frames.push_back(Frame(Bars(30, 30, 0, 0)));
    frames.push_back(Frame(Scene, 160, 120)); // would cancel the bars if it counted
    EXPECT_EQ(DetectIn(frames), (TBorderCrop{30, 30, 0, 0}));
    EXPECT_EQ(DetectBorders({nullptr, frames[0].get()}), (TBorderCrop{30, 30, 0, 0}));
}

// The fixture's colour bars end in a blue and a near-black bar on the right, whose luma is bar-dark
// on every frame; cutting those 80 columns off leaves a picture whose only dark edges are the pads.
std::string LetterboxedClip(const TTempFolder& folder, const std::string& name,
                            const std::vector<std::pair<std::string, std::string>>& pads) {
    TCustomFFmpeg engine;
    engine.Reinitialize();
    engine.OnLog = [](TCustomFFmpeg*, int, const std::string&) {}; // the run's report is of no interest here
    if (!engine.OpenInput(FixturePathW(L"mpeg4_mp3.avi"))) return "open: " + engine.LastError();
    std::vector<std::pair<std::string, std::string>> options = {
        {"an", ""}, {"cropright", "80"}, {"vcodec", "mpeg4"}, {"qscale", "4"}};
    options.insert(options.end(), pads.begin(), pads.end());
    for (const auto& [option, value] : options)
        engine.ParseOption(option, value);
    if (engine.OpenOutput(WideText::FromUtf8(folder.File(name))) <= 0) return "output: " + engine.LastError();
    engine.Start(false);
    if (!engine.Finished() || engine.ErrorOccurred()) return "run: " + engine.ErrorMessage();
    return {};
}

TEST(BorderDetection, FindsThePadsOfAnEncodedClip) {
    ASSERT_MEDIA_LIBRARIES();
    TTempFolder folder;
    const struct {
        const char* Name;
        std::vector<std::pair<std::string, std::string>> Pads;
        TBorderCrop Crop;
    } cases[] = {
        // edges that do not fall on the encoder's blocks, where ringing reaches into the bars
        {"letterbox.avi", {{"padtop", "26"}, {"padbottom", "34"}}, {26, 34, 0, 0}},
        {"pillars.avi", {{"padleft", "20"}, {"padright", "36"}}, {0, 0, 20, 36}},
        {"plain.avi", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string failure = LetterboxedClip(folder, c.Name, c.Pads);
        ASSERT_EQ(failure, "");
        TAVProbe probe;
        ASSERT_TRUE(probe.LoadFile(WideText::FromUtf8(folder.File(c.Name)))) << probe.LastErrMsg();
        int used = 0;
        const TBorderCrop crop = DetectBordersOfFile(probe, 8, &used);
        EXPECT_EQ(used, 8) << "every sampled frame decodes";
        const std::pair<int, int> sides[] = {{crop.Top, c.Crop.Top},
                                             {crop.Bottom, c.Crop.Bottom},
                                             {crop.Left, c.Crop.Left},
                                             {crop.Right, c.Crop.Right}};
        for (const auto& [found, padded] : sides) {
            EXPECT_EQ(found % 2, 0) << found;
            EXPECT_LE(found, padded) << "never into the picture";
            EXPECT_GE(found, padded - 2);
        }
    }
}

TEST(BorderDetection, AFileWithoutVideoProposesNothing) {
    ASSERT_MEDIA_LIBRARIES();
    TAVProbe probe;
    ASSERT_TRUE(probe.LoadFile(FixturePathW(L"audio.wav"))) << probe.LastErrMsg();
    int used = -1;
    EXPECT_EQ(DetectBordersOfFile(probe, 8, &used), TBorderCrop{});
    EXPECT_EQ(used, 0);
}

} // namespace
