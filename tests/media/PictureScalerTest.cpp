#include "Pictures/PictureScaler.h"

#include "MediaTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// A 4:2:0 picture whose upper half is white and lower half black; the planes have some spare bytes
// at their ends, as decoded pictures do.
struct THalvesPicture {
    static constexpr int Spare = 64;
    std::vector<uint8_t> Y, U, V;
    TVideoPicture Picture;

    THalvesPicture(int width, int height)
        : Y(static_cast<size_t>(width * height + Spare)),
          U(static_cast<size_t>(width / 2 * height / 2 + Spare), 128), V(U.size(), 128) {
        for (int row = 0; row < height; ++row)
            std::fill_n(Y.begin() + row * width, width, row < height / 2 ? 235 : 16);
        Picture.Planes[0] = Y.data();
        Picture.Planes[1] = U.data();
        Picture.Planes[2] = V.data();
        Picture.Pitches[0] = width;
        Picture.Pitches[1] = Picture.Pitches[2] = width / 2;
        Picture.Width = width;
        Picture.Height = height;
    }
};

// The RGB32 rows of an image: 0xAARRGGBB per pixel.
struct TImage {
    int Width, Height;
    std::vector<uint32_t> Pixels;
    TImage(int width, int height)
        : Width(width), Height(height), Pixels(static_cast<size_t>(width * height)) {}
    uint8_t* Bits() { return reinterpret_cast<uint8_t*>(Pixels.data()); }
    int Pitch() const { return Width * 4; }
    uint32_t At(int x, int y) const { return Pixels[static_cast<size_t>(y * Width + x)]; }
};

bool Near(uint32_t pixel, int level) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((pixel >> shift) & 0xFF) - level) > 24) return false;
    return true;
}

TEST(PictureScaler, ScalesToAnySizeAlsoReadingOnlySomeLines) {
    ASSERT_MEDIA_LIBRARIES();
    // from the same size (every line read) down to a tenth of the height (every 8th line read)
    const struct {
        int SourceWidth, SourceHeight, Width, Height;
    } cases[] = {{64, 64, 64, 64}, {64, 64, 100, 90},  {64, 64, 32, 32},
                 {64, 64, 16, 8},  {320, 240, 40, 24}, {320, 240, 7, 3}};
    TPictureScaler scaler; // one scaler for all: it makes its context anew for each geometry
    for (const auto& c : cases) {
        const THalvesPicture source(c.SourceWidth, c.SourceHeight);
        TImage image(c.Width, c.Height);
        ASSERT_TRUE(scaler.Prepare(source.Picture, c.Width, c.Height)) << c.Width << "x" << c.Height;
        scaler.Scale(source.Picture, image.Bits(), image.Pitch());
        for (const int x : {0, c.Width / 2, c.Width - 1}) {
            EXPECT_TRUE(Near(image.At(x, 0), 255))
                << c.Width << "x" << c.Height << " " << std::hex << image.At(x, 0);
            EXPECT_TRUE(Near(image.At(x, c.Height - 1), 0))
                << c.Width << "x" << c.Height << " " << std::hex << image.At(x, c.Height - 1);
        }
    }
}

TEST(PictureScaler, RefusesASizeItCannotScaleTo) {
    ASSERT_MEDIA_LIBRARIES();
    const THalvesPicture source(64, 64);
    TPictureScaler scaler;
    EXPECT_FALSE(scaler.Prepare(source.Picture, 0, 10));
    // and works again for a size it can
    TImage image(8, 8);
    ASSERT_TRUE(scaler.Prepare(source.Picture, 8, 8));
    scaler.Scale(source.Picture, image.Bits(), image.Pitch());
    EXPECT_TRUE(Near(image.At(4, 0), 255));
}

} // namespace
