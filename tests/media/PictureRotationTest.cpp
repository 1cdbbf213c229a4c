// Pictures a stream asks to be shown turned: the display matrix read as a clockwise quarter turn,
// the shape a turned picture has, and the turn itself, which puts every pixel of every plane layout
// where the turn takes it and keeps the frame's properties.
#include "Libraries/FFmpegFunctions.h"
#include "MediaDecoding.h"
#include "MediaTestSupport.h"
#include "Common/FrameData.h"
#include "Pictures/PictureRotation.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A matrix that reads as the anticlockwise angle: set takes the clockwise one. A phone's portrait
// recording reads -90.
std::array<int32_t, 9> MatrixReading(double anticlockwise) {
    std::array<int32_t, 9> matrix{};
    // For example MatrixReading(-90) sets a clockwise turn of 90, which av_display_rotation_get
    // reads back as -90.
    ff::av_display_rotation_set(matrix.data(), -anticlockwise);
    return matrix;
}

class PictureRotation : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_MEDIA_LIBRARIES(); }
};

TEST_F(PictureRotation, TheMatrixAngleIsReadAsTheNearestClockwiseQuarterTurn) {
    const struct {
        double Anticlockwise; // what the matrix holds
        int Clockwise;        // what shows the picture upright
    } cases[] = {
        {0, 0},   {-90, 90},   {90, 270}, {180, 180}, {-180, 180}, {270, 90},   {-270, 270},
        {360, 0}, {-89.4, 90}, {-46, 90}, {-44, 0},   {44, 0},     {-136, 180}, {134, 270},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Anticlockwise);
        const std::array<int32_t, 9> matrix = MatrixReading(c.Anticlockwise);
        const double reading = ff::av_display_rotation_get(matrix.data());
        // The library may hand back an equal angle in another form, such as -90 for 270, so the
        // two are compared modulo 360.
        EXPECT_NEAR(std::remainder(reading - c.Anticlockwise, 360.0), 0.0, 0.01);
        EXPECT_EQ(DisplayMatrixRotation(matrix.data()), c.Clockwise);
    }
}

TEST_F(PictureRotation, AScaledMatrixTurnsLikeItsRotationAndOneWithoutScaleDoesNot) {
    std::array<int32_t, 9> scaled = MatrixReading(-90);
    // Indices 0, 1, 3 and 4 form the matrix's 2x2 part; doubling them scales the picture without
    // changing the angle.
    for (int i : {0, 1, 3, 4})
        scaled[i] *= 2;
    EXPECT_EQ(DisplayMatrixRotation(scaled.data()), 90);
    const std::array<int32_t, 9> empty{};
    // A matrix of zeros gives no angle and reads as 0.
    EXPECT_EQ(DisplayMatrixRotation(empty.data()), 0);
}

TEST_F(PictureRotation, AStreamTurnsOnlyByAWholeDisplayMatrix) {
    AVFormatContext* context = ff::avformat_alloc_context();
    ASSERT_NE(context, nullptr);
    AVStream* plain = ff::avformat_new_stream(context, nullptr);
    AVStream* turned = ff::avformat_new_stream(context, nullptr);
    AVStream* truncated = ff::avformat_new_stream(context, nullptr);
    ASSERT_TRUE(plain && turned && truncated);
    auto* matrix = reinterpret_cast<int32_t*>(
        ff::av_stream_new_side_data(turned, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
    ASSERT_NE(matrix, nullptr);
    // Set directly with a clockwise 90, so StreamRotation must report 90.
    ff::av_display_rotation_set(matrix, 90); // clockwise
    // too short to be a matrix
    uint8_t* part = ff::av_stream_new_side_data(truncated, AV_PKT_DATA_DISPLAYMATRIX, 8);
    ASSERT_NE(part, nullptr);
    std::memcpy(part, matrix, 8);

    EXPECT_EQ(StreamRotation(plain), 0);
    EXPECT_EQ(StreamRotation(turned), 90);
    EXPECT_EQ(StreamRotation(truncated), 0);
    // A null stream reads as no turn.
    EXPECT_EQ(StreamRotation(nullptr), 0);
    // Freeing the context also frees its streams and their side data.
    ff::avformat_free_context(context);
}

TEST_F(PictureRotation, TheRotatedFixtureAsksForAQuarterTurnClockwiseAndOthersForNone) {
    const struct {
        const char* File;
        int Rotation;
    } cases[] = {{"rotated90.mp4", 90}, {"h264_aac.mp4", 0}, {"mpeg4_mp3.avi", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        TMediaInput input(FixturePath(c.File));
        ASSERT_TRUE(input.Ok());
        AVStream* video = nullptr;
        // Only the first video stream is checked.
        for (unsigned i = 0; i < input.Context()->nb_streams && !video; ++i)
            if (input.Context()->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                video = input.Context()->streams[i];
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(StreamRotation(video), c.Rotation);
    }
}

TEST_F(PictureRotation, TheRotatedFixtureIsCodedOnItsSideWithTheMarkTopLeft) {
    // yellow (luma 210) on dark grey (luma 71), 60 pixels square, in 320x240 pixels 3:2 wide
    int pictures = 0;
    const TDecodeReport report = DecodeMedia(FixturePath("rotated90.mp4"), [&](int, const AVFrame& frame) {
        // Frames without a width are sound.
        if (frame.width == 0) return;
        ++pictures;
        ASSERT_EQ(frame.width, 320);
        ASSERT_EQ(frame.height, 240);
        // Cross-multiplied, so 3:2 is accepted in any unreduced form, such as 6:4.
        EXPECT_EQ(frame.sample_aspect_ratio.num * 2, frame.sample_aspect_ratio.den * 3);
        const auto luma = [&](int x, int y) { return frame.data[0][y * frame.linesize[0] + x]; };
        // The thresholds sit well apart from the luma values 210 and 71, leaving room for coding
        // loss.
        EXPECT_GT(luma(20, 20), 180);
        EXPECT_LT(luma(300, 20), 100);
        EXPECT_LT(luma(20, 220), 100);
        EXPECT_LT(luma(300, 220), 100);
    });
    ASSERT_TRUE(report.Opened);
    EXPECT_EQ(pictures, 50);
}

// RotatedShape swaps the sides on quarter turns and turns the pixel shape over, 3:2 to 2:3, while
// 0:1 stays unknown; -90 acts as 270, and odd sides such as 321x239 swap exactly.
TEST_F(PictureRotation, TheShapeOfATurnedPicture) {
    const AVRational wide{3, 2};
    const AVRational tall{2, 3};
    const AVRational unknown{0, 1};
    const struct {
        TPictureShape Shape;
        int Degrees;
        TPictureShape Turned;
    } cases[] = {
        {{320, 240, AV_PIX_FMT_YUV420P, wide}, 0, {320, 240, AV_PIX_FMT_YUV420P, wide}},
        {{320, 240, AV_PIX_FMT_YUV420P, wide}, 90, {240, 320, AV_PIX_FMT_YUV420P, tall}},
        {{320, 240, AV_PIX_FMT_YUV420P, wide}, 180, {320, 240, AV_PIX_FMT_YUV420P, wide}},
        {{320, 240, AV_PIX_FMT_YUV420P, wide}, 270, {240, 320, AV_PIX_FMT_YUV420P, tall}},
        {{320, 240, AV_PIX_FMT_YUV420P, wide}, -90, {240, 320, AV_PIX_FMT_YUV420P, tall}},
        {{321, 239, AV_PIX_FMT_NV12, unknown}, 90, {239, 321, AV_PIX_FMT_NV12, unknown}},
        {{64, 48, AV_PIX_FMT_YUV420P10LE, unknown}, 270, {48, 64, AV_PIX_FMT_YUV420P10LE, unknown}},
        // chroma halved one way only is made whole first; so are palettes and packed 4:2:2
        {{64, 48, AV_PIX_FMT_YUV422P, unknown}, 90, {48, 64, AV_PIX_FMT_YUV444P, unknown}},
        {{64, 48, AV_PIX_FMT_YUYV422, unknown}, 180, {64, 48, AV_PIX_FMT_YUV444P, unknown}},
        {{64, 48, AV_PIX_FMT_PAL8, unknown}, 90, {48, 64, AV_PIX_FMT_YUV444P, unknown}},
        // without chroma to keep, 4:2:0 loses nothing
        {{64, 48, AV_PIX_FMT_MONOWHITE, unknown}, 90, {48, 64, AV_PIX_FMT_YUV420P, unknown}},
        // no turn, no conversion
        {{64, 48, AV_PIX_FMT_YUV422P, unknown}, 0, {64, 48, AV_PIX_FMT_YUV422P, unknown}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(ff::av_get_pix_fmt_name(static_cast<AVPixelFormat>(c.Shape.PixelFormat))) +
                     " " + std::to_string(c.Degrees));
        const TPictureShape turned = RotatedShape(c.Shape, c.Degrees);
        EXPECT_EQ(turned.Width, c.Turned.Width);
        EXPECT_EQ(turned.Height, c.Turned.Height);
        EXPECT_EQ(turned.PixelFormat, c.Turned.PixelFormat);
        EXPECT_EQ(turned.SampleAspect.num, c.Turned.SampleAspect.num);
        EXPECT_EQ(turned.SampleAspect.den, c.Turned.SampleAspect.den);
    }
}

// ---- the turn ----

struct TPlaneGeometry {
    int Width = 0; // pixels
    int Height = 0;
    int PixelBytes = 0;
};

// Planes 1 and 2 hold chroma and are sized by a rounded-up shift, so 5x3 4:2:0 gives 3x2 chroma;
// plane 0, and plane 3 where there is one, stay full size.
std::vector<TPlaneGeometry> PlanesOf(AVPixelFormat format, int width, int height) {
    const AVPixFmtDescriptor* desc = ff::av_pix_fmt_desc_get(format);
    std::vector<TPlaneGeometry> planes(static_cast<size_t>(ff::av_pix_fmt_count_planes(format)));
    for (size_t p = 0; p < planes.size(); ++p) {
        const bool chroma = p == 1 || p == 2;
        planes[p].Width = chroma ? AV_CEIL_RSHIFT(width, desc->log2_chroma_w) : width;
        planes[p].Height = chroma ? AV_CEIL_RSHIFT(height, desc->log2_chroma_h) : height;
    }
    // Every component on a plane sets that plane's step. For example NV12's U and V share plane 1
    // with a step of 2, RGB24's single plane has a step of 3, and 10-bit formats have a step of 2.
    for (int c = 0; c < desc->nb_components; ++c)
        planes[static_cast<size_t>(desc->comp[c].plane)].PixelBytes = desc->comp[c].step;
    return planes;
}

// Mixes plane, column, row and byte so neighbouring bytes differ; the cast wraps the sum modulo
// 256.
uint8_t PatternByte(size_t plane, int x, int y, int byte) {
    return static_cast<uint8_t>(1 + plane * 61 + static_cast<size_t>(x) * 7 + static_cast<size_t>(y) * 29 +
                                byte * 3);
}

// A picture whose every byte tells its plane, column, row and place in the pixel.
TOwnedFrame PatternPicture(AVPixelFormat format, int width, int height) {
    TOwnedFrame frame = AllocateFrame();
    frame->format = format;
    frame->width = width;
    frame->height = height;
    // Null when the buffer cannot be had; callers assert on the result.
    if (ff::av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    const std::vector<TPlaneGeometry> planes = PlanesOf(format, width, height);
    for (size_t p = 0; p < planes.size(); ++p)
        for (int y = 0; y < planes[p].Height; ++y)
            for (int x = 0; x < planes[p].Width; ++x)
                for (int b = 0; b < planes[p].PixelBytes; ++b)
                    frame->data[p][y * frame->linesize[p] + x * planes[p].PixelBytes + b] =
                        PatternByte(p, x, y, b);
    return frame;
}

// Where the pixel at x, y of a turned plane comes from in the source plane of width x height.
void SourceOf(int degrees, int x, int y, int width, int height, int& sx, int& sy) {
    switch (degrees) {
    case 90:
        // For a 5x3 plane turned to 3x5, the turned pixel 2,0 comes from 0,0: sx = 0 and sy = 3 -
        // 1 - 2 = 0.
        sx = y;
        sy = height - 1 - x;
        break;
    case 180:
        sx = width - 1 - x;
        sy = height - 1 - y;
        break;
    case 270:
        sx = width - 1 - y;
        sy = x;
        break;
    default:
        // 0 and any other angle read each pixel in place.
        sx = x;
        sy = y;
    }
}

struct TTurnCase {
    const char* Name;
    AVPixelFormat Format;
    int Width;
    int Height;
};

// Inherits PictureRotation's SetUp, so the media library check runs for each layout.
class PictureTurn : public PictureRotation, public ::testing::WithParamInterface<TTurnCase> {};

TEST_P(PictureTurn, EveryPixelOfEveryPlaneGoesWhereTheTurnTakesIt) {
    const TTurnCase c = GetParam();
    const TOwnedFrame source = PatternPicture(c.Format, c.Width, c.Height);
    ASSERT_TRUE(source);
    const std::vector<TPlaneGeometry> planes = PlanesOf(c.Format, c.Width, c.Height);
    // One rotator serves all four angles; each result is checked before the next Rotate call.
    TPictureRotator rotator;
    for (int degrees : {0, 90, 180, 270}) {
        SCOPED_TRACE(degrees);
        const AVFrame* turned = rotator.Rotate(source.get(), degrees);
        ASSERT_NE(turned, nullptr);
        // These layouts need no conversion to turn.
        ASSERT_EQ(turned->format, c.Format) << "turned as it is, without a conversion";
        const bool quarter = degrees == 90 || degrees == 270;
        ASSERT_EQ(turned->width, quarter ? c.Height : c.Width);
        ASSERT_EQ(turned->height, quarter ? c.Width : c.Height);
        int wrong = 0;
        for (size_t p = 0; p < planes.size(); ++p) {
            const TPlaneGeometry& plane = planes[p];
            // A plane's turned size swaps that plane's own sides, so a 3x2 chroma plane becomes
            // 2x3.
            const int width = quarter ? plane.Height : plane.Width;
            const int height = quarter ? plane.Width : plane.Height;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    int sx = 0;
                    int sy = 0;
                    SourceOf(degrees, x, y, plane.Width, plane.Height, sx, sy);
                    // Every wrong byte is counted, but only the first five are reported.
                    for (int b = 0; b < plane.PixelBytes; ++b)
                        if (turned->data[p][y * turned->linesize[p] + x * plane.PixelBytes + b] !=
                                PatternByte(p, sx, sy, b) &&
                            ++wrong <= 5)
                            ADD_FAILURE() << "plane " << p << " pixel " << x << "," << y << " byte " << b
                                          << " is not the source's " << sx << "," << sy;
                }
        }
        EXPECT_EQ(wrong, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PictureTurn,
                         ::testing::Values(TTurnCase{"yuv420p_6x4", AV_PIX_FMT_YUV420P, 6, 4},
                                           TTurnCase{"yuv420p_5x3", AV_PIX_FMT_YUV420P, 5, 3},
                                           TTurnCase{"yuvj420p_37x21", AV_PIX_FMT_YUVJ420P, 37, 21},
                                           TTurnCase{"yuv444p_7x3", AV_PIX_FMT_YUV444P, 7, 3},
                                           TTurnCase{"gray_5x9", AV_PIX_FMT_GRAY8, 5, 9},
                                           TTurnCase{"nv12_7x5", AV_PIX_FMT_NV12, 7, 5},
                                           TTurnCase{"rgb24_6x5", AV_PIX_FMT_RGB24, 6, 5},
                                           TTurnCase{"bgra_3x4", AV_PIX_FMT_BGRA, 3, 4},
                                           TTurnCase{"yuv420p10le_9x7", AV_PIX_FMT_YUV420P10LE, 9, 7},
                                           TTurnCase{"yuva420p_6x6", AV_PIX_FMT_YUVA420P, 6, 6},
                                           TTurnCase{"yuv410p_9x5", AV_PIX_FMT_YUV410P, 9, 5}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A black 4:2:0 picture with one white pixel in its top-left corner.
TOwnedFrame CornerPicture(int width, int height) {
    TOwnedFrame frame = AllocateFrame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    if (ff::av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    // Luma 16 is black and chroma 128 is neutral; the chroma rows and columns are rounded up, so
    // 5x3 gives 3x2.
    for (int y = 0; y < height; ++y)
        std::memset(frame->data[0] + y * frame->linesize[0], 16, static_cast<size_t>(width));
    for (int p = 1; p < 3; ++p)
        for (int y = 0; y < (height + 1) / 2; ++y)
            std::memset(frame->data[p] + y * frame->linesize[p], 128, static_cast<size_t>((width + 1) / 2));
    frame->data[0][0] = 235;
    return frame;
}

TEST_F(PictureRotation, AClockwiseQuarterTurnTakesTheTopLeftCornerToTheTopRight) {
    const TOwnedFrame source = CornerPicture(5, 3);
    ASSERT_TRUE(source);
    const struct {
        int Degrees;
        int X, Y; // where the corner pixel goes in the turned picture
    } cases[] = {{0, 0, 0}, {90, 2, 0}, {180, 4, 2}, {270, 0, 4}, {-90, 0, 4}, {450, 2, 0}};
    TPictureRotator rotator;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Degrees);
        const AVFrame* turned = rotator.Rotate(source.get(), c.Degrees);
        ASSERT_NE(turned, nullptr);
        for (int y = 0; y < turned->height; ++y)
            for (int x = 0; x < turned->width; ++x)
                EXPECT_EQ(turned->data[0][y * turned->linesize[0] + x], x == c.X && y == c.Y ? 235 : 16)
                    << x << "," << y;
    }
    // Angles other than quarter turns give null.
    EXPECT_EQ(rotator.Rotate(source.get(), 45), nullptr) << "only quarter turns";
}

// 4:2:2, packed 4:2:2 and 4:4:0 halve chroma one way only, so they are converted to 4:4:4 before
// the turn; RotationPixelFormat must name the same format the turned frame has.
TEST_F(PictureRotation, OtherLayoutsAreConvertedFirstAndTurned) {
    // 16x8 pictures, black with a white 4x4 block in the top-left corner
    const struct {
        AVPixelFormat Format;
        AVPixelFormat Turned;
    } cases[] = {
        {AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV444P},
        {AV_PIX_FMT_YUYV422, AV_PIX_FMT_YUV444P},
        {AV_PIX_FMT_YUV440P, AV_PIX_FMT_YUV444P},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ff::av_get_pix_fmt_name(c.Format));
        // drawn in 4:4:4 and converted to the case's format
        const TOwnedFrame drawn = AllocateFrame();
        drawn->format = AV_PIX_FMT_YUV444P;
        drawn->width = 16;
        drawn->height = 8;
        ASSERT_GE(ff::av_frame_get_buffer(drawn.get(), 0), 0);
        for (int p = 0; p < 3; ++p)
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 16; ++x)
                    drawn->data[p][y * drawn->linesize[p] + x] = p > 0 ? 128 : (x < 4 && y < 4 ? 235 : 16);
        const TOwnedFrame source = AllocateFrame();
        source->format = c.Format;
        source->width = 16;
        source->height = 8;
        ASSERT_GE(ff::av_frame_get_buffer(source.get(), 0), 0);
        // Point sampling keeps the block's edges sharp when converting to the case's format.
        SwsContext* sws = ff::sws_getContext(16, 8, AV_PIX_FMT_YUV444P, 16, 8, c.Format, SWS_POINT, nullptr,
                                             nullptr, nullptr);
        ASSERT_NE(sws, nullptr);
        ff::sws_scale(sws, drawn->data, drawn->linesize, 0, 8, source->data, source->linesize);
        ff::sws_freeContext(sws);

        TPictureRotator rotator;
        const AVFrame* turned = rotator.Rotate(source.get(), 90);
        ASSERT_NE(turned, nullptr);
        EXPECT_EQ(turned->format, c.Turned);
        EXPECT_EQ(RotationPixelFormat(c.Format), c.Turned);
        // After the turn the 4x4 block covers columns 4 to 7 and rows 0 to 3, so pixel 6,1 is
        // inside it.
        ASSERT_EQ(turned->width, 8);
        ASSERT_EQ(turned->height, 16);
        const auto luma = [&](int x, int y) { return turned->data[0][y * turned->linesize[0] + x]; };
        EXPECT_GT(luma(6, 1), 200) << "the block is top right";
        EXPECT_LT(luma(1, 1), 50);
        EXPECT_LT(luma(6, 14), 50);
        EXPECT_LT(luma(1, 14), 50);
    }
}

// Timestamps, frame type, colour and metadata are copied. The pixel shape turns over only on
// quarter turns, so 180 keeps 3:2, and the display matrix is dropped.
TEST_F(PictureRotation, TheTurnedFrameKeepsThePicturesPropertiesWithThePixelShapeTurned) {
    const TOwnedFrame source = CornerPicture(6, 4);
    ASSERT_TRUE(source);
    source->pts = 1234;
    source->pkt_dts = 1200;
    source->best_effort_timestamp = 1234;
    source->key_frame = 1;
    source->pict_type = AV_PICTURE_TYPE_I;
    source->sample_aspect_ratio = {3, 2};
    source->color_range = AVCOL_RANGE_JPEG;
    source->colorspace = AVCOL_SPC_BT709;
    ff::av_dict_set(&source->metadata, "lavfi.note", "kept", 0);
    AVFrameSideData* matrix =
        ff::av_frame_new_side_data(source.get(), AV_FRAME_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t));
    ASSERT_NE(matrix, nullptr);
    // The source asks for a turn that the result has already made.
    ff::av_display_rotation_set(reinterpret_cast<int32_t*>(matrix->data), 90);

    TPictureRotator rotator;
    for (int degrees : {90, 180}) {
        SCOPED_TRACE(degrees);
        const AVFrame* turned = rotator.Rotate(source.get(), degrees);
        ASSERT_NE(turned, nullptr);
        EXPECT_EQ(turned->pts, 1234);
        EXPECT_EQ(turned->pkt_dts, 1200);
        EXPECT_EQ(turned->best_effort_timestamp, 1234);
        EXPECT_EQ(turned->key_frame, 1);
        EXPECT_EQ(turned->pict_type, AV_PICTURE_TYPE_I);
        EXPECT_EQ(turned->color_range, AVCOL_RANGE_JPEG);
        EXPECT_EQ(turned->colorspace, AVCOL_SPC_BT709);
        const AVDictionaryEntry* note = ff::av_dict_get(turned->metadata, "lavfi.note", nullptr, 0);
        ASSERT_NE(note, nullptr);
        EXPECT_STREQ(note->value, "kept");
        const AVRational shape = degrees == 90 ? AVRational{2, 3} : AVRational{3, 2};
        EXPECT_EQ(turned->sample_aspect_ratio.num, shape.num);
        EXPECT_EQ(turned->sample_aspect_ratio.den, shape.den);
        EXPECT_EQ(ff::av_frame_get_side_data(turned, AV_FRAME_DATA_DISPLAYMATRIX), nullptr)
            << "an upright picture asks for no further turn";
    }
}

// Each Rotate must write into a new buffer while an earlier result is still referenced.
TEST_F(PictureRotation, AReferenceToAnEarlierResultKeepsItsPixels) {
    // the encoder or the player's slot may still hold the last picture when the next one is turned
    const TOwnedFrame first = CornerPicture(6, 4);
    const TOwnedFrame second = CornerPicture(6, 4);
    ASSERT_TRUE(first && second);
    // The second picture's corner is made black so the two results differ.
    second->data[0][0] = 16;
    TPictureRotator rotator;
    const TOwnedFrame kept = AllocateFrame();
    ASSERT_GE(ff::av_frame_ref(kept.get(), rotator.Rotate(first.get(), 90)), 0);
    const AVFrame* next = rotator.Rotate(second.get(), 90);
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next->data[0], kept->data[0]);
    // A 6x4 picture turned 90 is 4x6, with the corner at 3,0, which is byte 3 of the first row.
    EXPECT_EQ(kept->data[0][3], 235) << "the first picture's corner, now top right";
    EXPECT_EQ(next->data[0][3], 16);
}

} // namespace
