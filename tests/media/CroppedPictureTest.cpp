// A picture keeps its shape through crop, letterbox and fitting: a batch planned from the shipped
// catalogue's profiles is converted, and the decoded output shows where the picture and the black
// pads really are, and that its pixels are square.
#include "BatchPlan.h"
#include "CatalogueRun.h"
#include "FormatProfile.h"
#include "GlobalObject.h"

#include "MediaDecoding.h"
#include "MediaTestSupport.h"
#include "FileNames/WideText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

struct TShapeCase {
    const char* Name;
    const char* Source;
    const char* VideoSize; // the profile's frame size
    const char* Zoom;
    int Top, Bottom, Left, Right; // the job's crop
    int Width, Height;            // of the output
    int PictureRows;              // rows of picture between the pads on the middle column
    int PictureColumns;           // columns of picture between the pads on the middle row
};

void PrintTo(const TShapeCase& c, std::ostream* os) {
    *os << c.Name;
}

// One decoded 4:2:0 picture.
struct TPlanes {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Y, U, V;
    int YAt(int x, int y) const { return Y[static_cast<size_t>(y) * Width + x]; }
    int UAt(int x, int y) const { return U[static_cast<size_t>(y / 2) * (Width / 2) + x / 2]; }
    int VAt(int x, int y) const { return V[static_cast<size_t>(y / 2) * (Width / 2) + x / 2]; }
};

// The pictures of the file's video stream; how many there were in `count`.
TPlanes MiddlePicture(const std::string& file, int& count) {
    std::vector<TPlanes> pictures;
    DecodeMedia(file, [&](int, const AVFrame& frame) {
        if (frame.width <= 0 || frame.format != AV_PIX_FMT_YUV420P) return;
        TPlanes p;
        p.Width = frame.width;
        p.Height = frame.height;
        for (int y = 0; y < frame.height; ++y)
            p.Y.insert(p.Y.end(), frame.data[0] + y * frame.linesize[0],
                       frame.data[0] + y * frame.linesize[0] + frame.width);
        for (int y = 0; y < frame.height / 2; ++y) {
            p.U.insert(p.U.end(), frame.data[1] + y * frame.linesize[1],
                       frame.data[1] + y * frame.linesize[1] + frame.width / 2);
            p.V.insert(p.V.end(), frame.data[2] + y * frame.linesize[2],
                       frame.data[2] + y * frame.linesize[2] + frame.width / 2);
        }
        pictures.push_back(std::move(p));
    });
    count = static_cast<int>(pictures.size());
    return pictures.empty() ? TPlanes{} : pictures[pictures.size() / 2];
}

// Pad black (Y 16, no colour); every colour of the test pattern, its dark grey bar included, is
// brighter or coloured.
bool Black(const TPlanes& p, int x, int y) {
    return p.YAt(x, y) < 24 && std::abs(p.UAt(x, y) - 128) < 8 && std::abs(p.VAt(x, y) - 128) < 8;
}

int PictureRows(const TPlanes& p) {
    int rows = 0;
    for (int y = 0; y < p.Height; ++y) {
        int lit = 0;
        for (int x = 0; x < p.Width; ++x)
            lit += Black(p, x, y) ? 0 : 1;
        rows += lit > p.Width / 2 ? 1 : 0;
    }
    return rows;
}

int PictureColumns(const TPlanes& p) {
    int columns = 0;
    for (int x = 0; x < p.Width; ++x) {
        int lit = 0;
        for (int y = 0; y < p.Height; ++y)
            lit += Black(p, x, y) ? 0 : 1;
        columns += lit > p.Height / 4 ? 1 : 0;
    }
    return columns;
}

// The pixel shape the output declares: 0/1 (none) or width:height.
AVRational SampleAspect(const std::string& file) {
    TMediaInput input(file);
    if (!input.Ok()) return {-1, 1};
    for (unsigned i = 0; i < input.Context()->nb_streams; ++i) {
        const AVStream* st = input.Context()->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) return st->codecpar->sample_aspect_ratio;
    }
    return {-1, 1};
}

class CroppedPicture : public ::testing::TestWithParam<TShapeCase> {};

TEST_P(CroppedPicture, KeepsItsShape) {
    ASSERT_MEDIA_LIBRARIES();
    const TShapeCase& c = GetParam();
    TCatalogueFolder program;
    const TGlobalObject& global = program.Global;
    TIniFile settings = global.Settings();
    constexpr int Code = 102; // MPEG-4 video in MP4
    EnsureProfile(settings, global.Formats(), Code);
    settings.WriteString(FormatSection(Code), "paraVideoSize", c.VideoSize);

    std::vector<TlvFilesRecord> jobs(1);
    jobs[0].SourceFile = FixturePathW(WideText::FromUtf8(c.Source));
    jobs[0].CropTop = c.Top;
    jobs[0].CropBottom = c.Bottom;
    jobs[0].CropLeft = c.Left;
    jobs[0].CropRight = c.Right;
    TBatchRequest request;
    request.Code = Code;
    request.ZoomMode = c.Zoom;
    TAVProbe probe;
    TNoPrompts prompts;
    const std::vector<TPlannedJob> plan = PlanBatch(global, jobs, request, probe, prompts);
    ASSERT_TRUE(plan[0].Ready()) << plan[0].Failure;
    TJobOptions options = plan[0].Options;
    options.Output.VideoBitrate = 2000000; // sharp pad edges

    std::string failure;
    ASSERT_TRUE(RunTask(jobs[0].SourceFile, options, failure)) << failure;

    const std::string output = WideText::ToUtf8(options.OutputFile);
    int count = 0;
    const TPlanes picture = MiddlePicture(output, count);
    ASSERT_GE(count, 5);
    EXPECT_EQ(picture.Width, c.Width);
    EXPECT_EQ(picture.Height, c.Height);
    EXPECT_NEAR(PictureRows(picture), c.PictureRows, 4);
    EXPECT_NEAR(PictureColumns(picture), c.PictureColumns, 4);
    const AVRational sar = SampleAspect(output);
    EXPECT_TRUE(sar.num == 0 || sar.num == sar.den) << "pixels " << sar.num << ":" << sar.den;
}

// letterboxed.mkv: a 640x360 picture between 60-pixel black bars on a 640x480 frame.
INSTANTIATE_TEST_SUITE_P(
    Cases, CroppedPicture,
    ::testing::Values(
        // the bars cropped off, letterboxed into 320x240: 320x180 between 30-pixel pads
        TShapeCase{"bars_cropped_letterboxed", "letterboxed.mkv", "320x240", "lbox", 60, 60, 0, 0, 320, 240,
                   180, 320},
        // "as source": the cropped size, no pads
        TShapeCase{"bars_cropped_as_source", "letterboxed.mkv", "as source", "lbox", 60, 60, 0, 0, 640, 360,
                   360, 640},
        // full screen: the cropped picture fills the frame it was asked for
        TShapeCase{"bars_cropped_full", "letterboxed.mkv", "320x240", "full", 60, 60, 0, 0, 320, 240, 240,
                   320},
        // a square picture from the sides: pillarboxed, 240 wide between 40-pixel pads (the source's
        // own bars stay in the picture, 30 rows each)
        TShapeCase{"sides_cropped_letterboxed", "letterboxed.mkv", "320x240", "lbox", 0, 0, 80, 80, 320, 240,
                   180, 240},
        // without a crop: 640x480 into 320x240 scales without pads
        TShapeCase{"uncropped_same_shape", "letterboxed.mkv", "320x240", "lbox", 0, 0, 0, 0, 320, 240, 180,
                   320},
        // 720x400 into 320x240: 320x176 between 32-pixel pads
        TShapeCase{"uncropped_wider", "wide720x400.mkv", "320x240", "lbox", 0, 0, 0, 0, 320, 240, 176, 320}),
    [](const ::testing::TestParamInfo<TShapeCase>& info) { return std::string(info.param.Name); });

} // namespace
