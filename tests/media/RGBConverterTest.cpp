/*
 * Checks PictureToBitmap as it turns decoded pictures into 24-bit bitmaps. It covers a colour
 * conversion from yuv420p, a plain row copy when the picture already has the bitmap's format, and
 * refusals when no conversion or no bitmap can be made. It also shows how one converter keeps its
 * bitmap between calls until ResetRGBConverter clears it. TYuvPicture builds the source planes
 * with FFmpeg's image allocator, and each test then reads the converter's Bitmap row by row
 * through ScanLine.
 */
#include "Pictures/RGBConverter.h"

#include "Libraries/FFmpegFunctions.h"
#include "MediaTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A yuv420p picture whose top half and bottom half have the given colours.
class TYuvPicture {
  public:
    TYuvPicture(int width, int height, const uint8_t top[3], const uint8_t bottom[3]) {
        // av_image_alloc places all three planes in one buffer that starts at Data[0], so the
        // destructor frees them all through that one pointer.
        if (ff::av_image_alloc(Picture.Data, Picture.Linesize, width, height, AV_PIX_FMT_YUV420P, 32) < 0)
            return;
        for (int plane = 0; plane < 3; ++plane) {
            // Chroma planes are half size, rounded up, so a 7x16 picture has 4x8 chroma planes;
            // chroma rows 0–3 cover luma rows 0–7, which matches the luma's top half.
            const int rows = plane == 0 ? height : (height + 1) / 2;
            const int columns = plane == 0 ? width : (width + 1) / 2;
            for (int row = 0; row < rows; ++row)
                std::memset(Picture.Data[plane] + row * Picture.Linesize[plane],
                            row < rows / 2 ? top[plane] : bottom[plane], columns);
        }
    }
    ~TYuvPicture() { ff::av_freep(&Picture.Data[0]); }
    TPicture Picture;
};

class PictureToBitmapTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_MEDIA_LIBRARIES(); }
    TRGBConverter R;
};

TEST_F(PictureToBitmapTest, ConvertsYuvToTopDownBgr) {
    const uint8_t red[3] = {81, 90, 240}; // BT.601 limited range
    const uint8_t blue[3] = {41, 240, 110};
    const int width = 7; // odd, so packed rows differ from padded bitmap rows
    const int height = 16;
    TYuvPicture yuv(width, height, red, blue);
    ASSERT_NE(yuv.Picture.Data[0], nullptr);

    // PictureToBitmap takes the height before the width.
    ASSERT_TRUE(PictureToBitmap(R, yuv.Picture, AV_PIX_FMT_YUV420P, height, width));
    ASSERT_NE(R.Bitmap, nullptr);
    EXPECT_EQ(R.Bitmap->Width(), width);
    EXPECT_EQ(R.Bitmap->Height(), height);
    // rows next to the colour edge may blend; the others are pure
    for (int row : {0, 1, 5, 10, 14, 15}) {
        const uint8_t* line = R.Bitmap->ScanLine(row);
        // Bitmap bytes are in B, G, R order, so red rows expect {0, 0, 255} and blue rows expect
        // {255, 0, 0}. Rows 6–9 are left out because 4:2:0 chroma is shared by two rows and blends
        // at the edge.
        const int expected[3] = {row < 8 ? 0 : 255, 0, row < 8 ? 255 : 0};
        for (int x = 0; x < width; ++x)
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(line[3 * x + channel], expected[channel], 10) << "row " << row << " x " << x;
    }
}

TEST_F(PictureToBitmapTest, CopiesPicturesAlreadyInTheBitmapFormat) {
    const int width = 5;
    const int height = 3;
    // Every byte is distinct and non-zero (row 1 starts at 41), so a byte copied from the wrong
    // place or a padding byte left unset would show.
    uint8_t source[height][32];
    for (int row = 0; row < height; ++row)
        for (int i = 0; i < 32; ++i)
            source[row][i] = static_cast<uint8_t>(row * 40 + i + 1);
    TPicture picture;
    picture.Data[0] = &source[0][0];
    picture.Linesize[0] = 32;

    ASSERT_TRUE(PictureToBitmap(R, picture, AV_PIX_FMT_BGR24, height, width));
    ASSERT_NE(R.Bitmap, nullptr);
    // Five BGR pixels take 15 bytes, rounded up to a 16-byte row; only those 15 come from the
    // source, and the 16th must be zero.
    ASSERT_EQ(R.Bitmap->Stride(), 16);
    for (int row = 0; row < height; ++row) {
        const uint8_t* line = R.Bitmap->ScanLine(row);
        EXPECT_EQ(std::vector<uint8_t>(line, line + 15), std::vector<uint8_t>(source[row], source[row] + 15));
        EXPECT_EQ(line[15], 0) << "row padding";
    }
}

TEST_F(PictureToBitmapTest, FailsWithoutAScalerOrABitmap) {
    const uint8_t grey[3] = {128, 128, 128};
    TYuvPicture yuv(8, 8, grey, grey);
    EXPECT_FALSE(PictureToBitmap(R, yuv.Picture, AV_PIX_FMT_VAAPI, 8, 8)); // hardware frames cannot be scaled
    // Clears what the failed call left behind, so the second refusal is checked on its own.
    ResetRGBConverter(R);
    R.BitmapPixelFormat = 32; // no such bitmap here
    EXPECT_FALSE(PictureToBitmap(R, yuv.Picture, AV_PIX_FMT_YUV420P, 8, 8));
    EXPECT_EQ(R.Bitmap, nullptr);
    EXPECT_EQ(CreateFrameBitmap(4, 4, 32), nullptr);
}

TEST_F(PictureToBitmapTest, TheBitmapIsKeptUntilTheConverterIsReset) {
    const uint8_t grey[3] = {128, 128, 128};
    TYuvPicture large(8, 8, grey, grey);
    TYuvPicture small(4, 2, grey, grey);
    ASSERT_TRUE(PictureToBitmap(R, large.Picture, AV_PIX_FMT_YUV420P, 8, 8));
    const TBitmap* first = R.Bitmap.get();
    ASSERT_TRUE(PictureToBitmap(R, small.Picture, AV_PIX_FMT_YUV420P, 2, 4));
    // A smaller picture reuses the bitmap already there, so the size stays 8x8 and does not shrink
    // to 4x2.
    EXPECT_EQ(R.Bitmap.get(), first);
    EXPECT_EQ(R.Bitmap->Width(), 8);

    R.TargetPixFmt = AV_PIX_FMT_RGB24;
    // The reset also puts the target and bitmap formats back to BGR24 and 24 bits, which undoes
    // the RGB24 set above.
    ResetRGBConverter(R);
    EXPECT_EQ(R.Bitmap, nullptr);
    EXPECT_EQ(R.Buffer, nullptr);
    EXPECT_EQ(R.BufferSize, 0);
    EXPECT_EQ(R.ToRGB, nullptr);
    EXPECT_EQ(R.Current.Data[0], nullptr);
    EXPECT_EQ(R.TargetPixFmt, AV_PIX_FMT_BGR24);
    EXPECT_EQ(R.BitmapPixelFormat, 24);

    // With the bitmap gone, the next call makes one sized to this picture.
    ASSERT_TRUE(PictureToBitmap(R, small.Picture, AV_PIX_FMT_YUV420P, 2, 4));
    EXPECT_EQ(R.Bitmap->Width(), 4);
    EXPECT_EQ(R.Bitmap->Height(), 2);
}

} // namespace
