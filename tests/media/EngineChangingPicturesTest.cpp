// A source whose pictures change size and pixel format midway (pieces of three streams joined):
// every way a picture reaches the encoder (scaling, crop, pad, deinterlacing, filters) follows the
// change, so the output keeps its size throughout and shows the source's pictures, and a picture
// the crop or the filters cannot take is dropped with a warning instead of reaching a library.
#include "TranscodeTestSupport.h"

#include "Libraries/FFmpegFunctions.h"

#include <gmock/gmock.h>

namespace {

constexpr char Source[] = "size_change.m2v";
constexpr int PartPictures = 15; // each of the three parts: 0.6 s at 25 pictures a second

// Luma of the 75% colour bars the pictures are made of, from left to right: white ... black.
constexpr int WhiteBar = 180;
constexpr int GreenBar = 112;
constexpr int MagentaBar = 84;
constexpr int BlackBar = 30;
constexpr int LumaTolerance = 12;

struct TPictureLook {
    int Width, Height;
    int LeftLuma, RightLuma;
};

std::vector<TPictureLook> LookAtPictures(const std::string& file) {
    std::vector<TPictureLook> looks;
    DecodeMedia(file, [&](int, const AVFrame& frame) {
        if (frame.width == 0) return;
        // bars over the whole height; the moving square sits in the middle rows
        const uint8_t* row = frame.data[0] + static_cast<ptrdiff_t>(frame.height / 8) * frame.linesize[0];
        looks.push_back(
            {frame.width, frame.height, row[frame.width / 32], row[frame.width - 1 - frame.width / 32]});
    });
    return looks;
}

int64_t SourcePictures() {
    const TDecodeReport report = DecodeMedia(FixturePath(Source));
    return report.Streams.empty() ? 0 : report.Streams[0].Frames;
}

TEST(ChangingPicturesFixture, HoldsThreePartsOfTwoSizesAndTwoChromaFormats) {
    ASSERT_MEDIA_LIBRARIES();
    std::vector<std::tuple<int, int, int>> shapes;
    DecodeMedia(FixturePath(Source), [&](int, const AVFrame& frame) {
        const std::tuple<int, int, int> shape{frame.width, frame.height, frame.format};
        if (shapes.empty() || shapes.back() != shape) shapes.push_back(shape);
    });
    EXPECT_THAT(shapes, ::testing::ElementsAre(std::tuple{320, 240, AV_PIX_FMT_YUV420P},
                                               std::tuple{176, 144, AV_PIX_FMT_YUV420P},
                                               std::tuple{320, 240, AV_PIX_FMT_YUV422P}));
    EXPECT_NEAR(SourcePictures(), 3 * PartPictures, 3);
}

struct TChangeCase {
    std::vector<std::string> Args; // between the input and the output
    int Width, Height;
    int LeftBar = WhiteBar; // luma near the output's left and right edges
    int RightBar = BlackBar;
    bool MiddleDropped = false; // the small pictures cannot be taken
    std::string Warning = "";   // the engine's line for the dropped pictures
};

void PrintTo(const TChangeCase& c, std::ostream* os) {
    for (const std::string& a : c.Args)
        *os << a << " ";
}

class EngineChangingPictures : public TranscodeTest, public ::testing::WithParamInterface<TChangeCase> {};

TEST_P(EngineChangingPictures, TheOutputKeepsItsSizeAndShowsEveryPictureItCanTake) {
    const TChangeCase& c = GetParam();
    std::vector<std::string> args = {"-i", std::string("IN:") + Source};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    args.push_back("OUT:out.mkv");
    ASSERT_TRUE(Convert(args)) << Failure;

    const std::vector<TPictureLook> looks = LookAtPictures(Out("out.mkv"));
    const int64_t expected = SourcePictures() - (c.MiddleDropped ? PartPictures : 0);
    EXPECT_NEAR(static_cast<int64_t>(looks.size()), expected, 2);
    for (size_t i = 0; i < looks.size(); ++i) {
        SCOPED_TRACE("picture " + std::to_string(i));
        EXPECT_EQ(looks[i].Width, c.Width);
        EXPECT_EQ(looks[i].Height, c.Height);
        // a picture read through the wrong size or layout shows no bars where they belong
        EXPECT_NEAR(looks[i].LeftLuma, c.LeftBar, LumaTolerance);
        EXPECT_NEAR(looks[i].RightLuma, c.RightBar, LumaTolerance);
    }
    if (!c.Warning.empty()) {
        EXPECT_EQ(CountLogged(c.Warning), 1);
    }
    if (!c.MiddleDropped) {
        EXPECT_EQ(
            CountLogged("Stream #0.0: the pictures change to 176x144 yuv420p midway; the output keeps " +
                        std::to_string(c.Width) + "x" + std::to_string(c.Height) + " yuv420p"),
            1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, EngineChangingPictures,
    ::testing::Values(
        TChangeCase{{"-vcodec", "mpeg4"}, 320, 240},
        TChangeCase{{"-vcodec", "mpeg4", "-s", "240x180"}, 240, 180},
        TChangeCase{{"-vcodec", "mpeg4", "-croptop", "16", "-cropbottom", "16"}, 320, 208},
        TChangeCase{{"-vcodec", "mpeg4", "-padtop", "16", "-padbottom", "16"}, 320, 272},
        TChangeCase{{"-vcodec", "mpeg4", "-deinterlace"}, 320, 240},
        TChangeCase{{"-vcodec", "mpeg4", "-vfilters", "hflip"}, 320, 240, BlackBar, WhiteBar},
        TChangeCase{{"-vcodec", "mpeg4", "-deinterlace", "-vfilters", "hflip"}, 320, 240, BlackBar, WhiteBar},
        // wider than the small pictures: they are dropped, the others converted
        TChangeCase{{"-vcodec", "mpeg4", "-cropright", "180"},
                    140,
                    240,
                    WhiteBar,
                    GreenBar,
                    true,
                    "Stream #0.0: 176x144 pictures are smaller than the crop; they are dropped"},
        TChangeCase{
            {"-vcodec", "mpeg4", "-vfilters", "crop=200:200:0:0"}, 200, 200, WhiteBar, MagentaBar, true}));

TEST_F(TranscodeTest, TheHooksAndThePreviewSeeEveryPictureAsItChanges) {
    // the hook's bitmap keeps the first picture's size; the preview shows the encoder's pictures
    int hooked = 0;
    Engine.OnCustomHook = [&](TCustomFFmpeg*, TBitmap* bitmap, int, int64_t, bool& update, bool&) {
        ++hooked;
        EXPECT_EQ(bitmap->Width(), 320);
        update = true; // the pictures go back through the scaler from the bitmap
    };
    int previewed = 0;
    Engine.SetPreviewFlags(PreviewFlagBitmap);
    Engine.PreviewIntervalUs = 0;
    Engine.OnPreviewBitmap = [&](TCustomFFmpeg*, TBitmap* bitmap, int, int64_t) {
        ++previewed;
        EXPECT_EQ(bitmap->Width(), 320);
        EXPECT_EQ(bitmap->Height(), 240);
    };
    ASSERT_TRUE(Convert({"-i", std::string("IN:") + Source, "-vcodec", "mpeg4", "OUT:out.mkv"})) << Failure;
    EXPECT_NEAR(hooked, SourcePictures(), 2);
    EXPECT_GT(previewed, hooked / 2);
    for (const TPictureLook& look : LookAtPictures(Out("out.mkv"))) {
        EXPECT_EQ(look.Width, 320);
        EXPECT_NEAR(look.LeftLuma, WhiteBar, LumaTolerance);
    }
}

TEST_F(TranscodeTest, TheFiltersSayWhichPicturesTheyDrop) {
    TLibraryLogCapture library;
    ASSERT_TRUE(Convert({"-i", std::string("IN:") + Source, "-vcodec", "mpeg4", "-vfilters",
                         "crop=200:200:0:0", "OUT:out.mkv"}))
        << Failure;
    EXPECT_TRUE(library.Contains(
        AV_LOG_WARNING, "The filters cannot take 176x144 yuv420p pictures (Cannot configure the filter "
                        "chain \"crop=200:200:0:0\": Invalid argument); they are dropped\n"));
}

} // namespace
