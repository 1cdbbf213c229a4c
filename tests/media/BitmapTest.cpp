/*
 * Tests TBitmap, a 24-bit image whose rows are padded to a multiple of four bytes. The helpers
 * paint a pattern into the visible bytes of each row and check that the whole buffer, padding
 * included, is zero. The tests cover the stride, the rows found through ScanLine, the clearing
 * done by SetSize and FillBlack, and the copy made by Assign.
 */
#include "Pictures/Bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

bool AllBlack(const TBitmap& bitmap) {
    const uint8_t* bits = bitmap.Bits();
    // Stride times Height covers the row padding as well as the pixels.
    return std::all_of(bits, bits + static_cast<size_t>(bitmap.Stride()) * bitmap.Height(),
                       [](uint8_t b) { return b == 0; });
}

void Paint(TBitmap& bitmap, uint8_t seed) {
    // Only Width*3 bytes per row are painted, so the padding keeps whatever the bitmap gave it.
    for (int row = 0; row < bitmap.Height(); ++row)
        for (int i = 0; i < bitmap.Width() * 3; ++i)
            bitmap.ScanLine(row)[i] = static_cast<uint8_t>(seed + row * 7 + i);
}

TEST(Bitmap, RowsArePaddedToFourBytes) {
    const struct {
        int Width, Stride;
    } cases[] = {{0, 0}, {1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {7, 24}, {640, 1920}};
    for (const auto& c : cases) {
        TBitmap bitmap(c.Width, 3);
        EXPECT_EQ(bitmap.Stride(), c.Stride) << c.Width;
        EXPECT_EQ(bitmap.Width(), c.Width);
        EXPECT_EQ(bitmap.Height(), 3);
        EXPECT_EQ(bitmap.PixelFormat(), 24);
        if (c.Width > 0) {
            EXPECT_EQ(bitmap.ScanLine(0), bitmap.Bits());
            EXPECT_EQ(bitmap.ScanLine(2), bitmap.Bits() + 2 * c.Stride) << c.Width;
        }
    }
}

TEST(Bitmap, ResizingAndFillingLeaveItBlack) {
    TBitmap bitmap(5, 4);
    EXPECT_TRUE(AllBlack(bitmap));
    Paint(bitmap, 1);
    bitmap.SetSize(5, 4); // same size: old pixels must not survive
    EXPECT_TRUE(AllBlack(bitmap));
    Paint(bitmap, 1);
    bitmap.SetSize(3, 6);
    EXPECT_EQ(bitmap.Stride(), 12);
    EXPECT_TRUE(AllBlack(bitmap));
    Paint(bitmap, 1);
    bitmap.FillBlack();
    EXPECT_TRUE(AllBlack(bitmap));
    // A negative width is taken as zero, which gives no row bytes.
    bitmap.SetSize(-2, 3);
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.Stride(), 0);
}

TEST(Bitmap, AssignCopiesSizeAndPixels) {
    TBitmap source(7, 5);
    Paint(source, 9);
    TBitmap copy(2, 2);
    copy.Assign(source);
    ASSERT_EQ(copy.Width(), 7);
    ASSERT_EQ(copy.Height(), 5);
    ASSERT_EQ(copy.Stride(), source.Stride());
    EXPECT_TRUE(std::equal(source.Bits(), source.Bits() + source.Stride() * 5, copy.Bits()));
    Paint(source, 100); // the copy owns its pixels
    // Row 1, byte 0 was painted as seed + 1*7 + 0 = 9 + 7 = 16, and repainting the source must not
    // change it.
    EXPECT_EQ(copy.ScanLine(1)[0], static_cast<uint8_t>(9 + 7));
    // Assigning a bitmap to itself must keep its pixels.
    copy.Assign(copy);
    EXPECT_EQ(copy.ScanLine(1)[0], static_cast<uint8_t>(9 + 7));
}

} // namespace
