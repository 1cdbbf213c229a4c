/*
 * Converts decoded pictures to RGB and into a TBitmap through the state held in one TRGBConverter.
 * PictureToBitmap creates the bitmap once. PictureToRGB either passes a picture already in the
 * target format straight through or scales it into the converter's own buffer. CopyBitmapRows then
 * moves the rows in either direction. ResetRGBConverter frees the buffer and both scaler contexts
 * and restores the defaults; the destructor calls it, and it can be called earlier to start over.
 */
#include "Pictures/RGBConverter.h"

#include "Libraries/FFmpegFunctions.h"
#include "Common/FrameData.h"

#include <algorithm>
#include <cstring>

TRGBConverter::~TRGBConverter() {
    ResetRGBConverter(*this);
}

void ResetRGBConverter(TRGBConverter& r) {
    r.Bitmap.reset();
    // A converter that never converted holds nothing of the libraries, which need not be loaded.
    if (r.Buffer) ff::av_free(r.Buffer);
    r.Buffer = nullptr;
    if (r.ToRGB) ff::sws_freeContext(r.ToRGB);
    r.ToRGB = nullptr;
    if (r.FromRGB) ff::sws_freeContext(r.FromRGB);
    r.FromRGB = nullptr;
    r.TargetPixFmt = AV_PIX_FMT_BGR24;
    r.BitmapPixelFormat = 24;
    r.BufferSize = 0;
    r.Picture = TPicture{};
    r.Current = TPicture{};
}

bool PrepareScalerBuffer(uint8_t*& buffer, int& bufferSize, TPicture& picture, AVPixelFormat format,
                         int width, int height) {
    // The size asked for covers height plus SpareRows, so the buffer holds two rows more than
    // av_image_fill_arrays lays out, each row aligned to 64 bytes.
    constexpr int RowAlign = 64;
    constexpr int SpareRows = 2;
    if (width <= 0 || height <= 0) return false;
    const int size = ff::av_image_get_buffer_size(format, width, height + SpareRows, RowAlign);
    if (size < 0) return false;
    // The buffer only grows, so a smaller picture reuses a larger allocation; a failed allocation
    // leaves the buffer null and the size 0.
    if (!buffer || bufferSize < size) {
        if (buffer) ff::av_free(buffer);
        buffer = static_cast<uint8_t*>(ff::av_malloc(static_cast<size_t>(size)));
        bufferSize = buffer ? size : 0;
        if (!buffer) return false;
    }
    picture = TPicture{};
    return ff::av_image_fill_arrays(picture.Data, picture.Linesize, buffer, format, width, height,
                                    RowAlign) >= 0;
}

std::unique_ptr<TBitmap> CreateFrameBitmap(int width, int height, int pixelFormat) {
    // Only 24-bit bitmaps exist here.
    if (pixelFormat != 24) return nullptr;
    return std::make_unique<TBitmap>(width, height);
}

bool PictureToRGB(TRGBConverter& r, const TPicture& picture, int srcPixFmt, int width, int height,
                  bool ownCopy) {
    if (width <= 0 || height <= 0) return false;
    // Without ownCopy, a picture already in the target format is not copied: Current then points
    // into the caller's planes and stays valid only while they do.
    if (srcPixFmt == r.TargetPixFmt && !ownCopy) {
        r.Current = picture;
        return true;
    }
    const auto target = static_cast<AVPixelFormat>(r.TargetPixFmt);
    if (!PrepareScalerBuffer(r.Buffer, r.BufferSize, r.Picture, target, width, height)) return false;
    r.ToRGB = ff::sws_getCachedContext(r.ToRGB, width, height, static_cast<AVPixelFormat>(srcPixFmt), width,
                                       height, target, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!r.ToRGB) return false;
    ff::sws_scale(r.ToRGB, picture.Data, picture.Linesize, 0, height, r.Picture.Data, r.Picture.Linesize);
    r.Current = r.Picture;
    return true;
}

void CopyBitmapRows(TBitmap& bitmap, const TPicture& rgb, int width, int height, bool toBitmap) {
    // Copies only the overlap, 3 bytes per pixel: a 640x480 picture into a 320x240 bitmap copies
    // 240 rows of 960 bytes.
    const int rows = std::min(height, bitmap.Height());
    const size_t rowBytes = static_cast<size_t>(std::min(width, bitmap.Width())) * 3;
    for (int row = 0; row < rows; ++row) {
        uint8_t* line = rgb.Data[0] + static_cast<ptrdiff_t>(row) * rgb.Linesize[0];
        if (toBitmap)
            std::memcpy(bitmap.ScanLine(row), line, rowBytes);
        else
            std::memcpy(line, bitmap.ScanLine(row), rowBytes);
    }
}

// The parameter order is height before width, unlike PictureToRGB.
bool PictureToBitmap(TRGBConverter& r, const TPicture& picture, int srcPixFmt, int height, int width) {
    if (width <= 0 || height <= 0) return false;
    if (!r.Bitmap) r.Bitmap = CreateFrameBitmap(width, height, r.BitmapPixelFormat);
    if (!r.Bitmap) return false;
    if (!PictureToRGB(r, picture, srcPixFmt, width, height)) return false;
    // a reused bitmap keeps its size
    CopyBitmapRows(*r.Bitmap, r.Current, width, height, true);
    return true;
}

bool PrepareFromRGB(TRGBConverter& r, int width, int height, AVPixelFormat format) {
    // Builds the reverse scaler, from the target RGB format back to format at the same size;
    // because it is cached, repeat calls with the same geometry keep the existing context.
    r.FromRGB = ff::sws_getCachedContext(r.FromRGB, width, height, static_cast<AVPixelFormat>(r.TargetPixFmt),
                                         width, height, format, SWS_BICUBIC, nullptr, nullptr, nullptr);
    return r.FromRGB != nullptr;
}
