// Decoded pictures to 24-bit BGR bitmaps and back: the scaler to BGR, the bitmap's rows, and the
// scaler back to the picture's format (the engine's, the player's and the probe's frames).
#pragma once

#include "Common/FrameData.h"
#include "Libraries/MediaHeaders.h"
#include "Pictures/Bitmap.h"

#include <cstdint>
#include <memory>

// Turns decoded pictures into 24-bit BGR bitmaps; one per use site.
struct TRGBConverter {
    int TargetPixFmt = AV_PIX_FMT_BGR24;
    int BitmapPixelFormat = 24;
    std::unique_ptr<TBitmap> Bitmap;
    uint8_t* Buffer = nullptr;
    int BufferSize = 0;
    TPicture Picture;
    TPicture Current;
    SwsContext* ToRGB = nullptr;
    SwsContext* FromRGB = nullptr;

    TRGBConverter() = default;
    TRGBConverter(const TRGBConverter&) = delete;
    TRGBConverter& operator=(const TRGBConverter&) = delete;
    ~TRGBConverter();
};

void ResetRGBConverter(TRGBConverter& r);
// Makes buffer (grown when too small; bufferSize is its size) hold a width x height picture for the
// scaler to write or read, and describes its planes in picture. The scaler works on blocks of
// pixels that reach past a row's end, and past the last row: rows are aligned the way the
// libraries align their own pictures, with spare rows below. False for an invalid size or format,
// or without memory.
bool PrepareScalerBuffer(uint8_t*& buffer, int& bufferSize, TPicture& picture, AVPixelFormat format,
                         int width, int height);
// Null for any pixel format but 24 bits: no other bitmap kind exists here.
std::unique_ptr<TBitmap> CreateFrameBitmap(int width, int height, int pixelFormat);
// Makes r.Current the picture as packed 24-bit BGR: the picture itself when it already is that
// (unless ownCopy: a source that must not be written to), else scaled into r's buffer.
bool PictureToRGB(TRGBConverter& r, const TPicture& picture, int srcPixFmt, int width, int height,
                  bool ownCopy = false);
// Copies rows between a bitmap and a packed 24-bit picture, only as far as both reach: a hook
// handler may have resized the bitmap.
void CopyBitmapRows(TBitmap& bitmap, const TPicture& rgb, int width, int height, bool toBitmap);
// PictureToRGB, then the rows into r.Bitmap (made at the picture's size when there is none).
bool PictureToBitmap(TRGBConverter& r, const TPicture& picture, int srcPixFmt, int height, int width);
// Makes r.FromRGB, the scaler from a width x height packed 24-bit picture to format.
bool PrepareFromRGB(TRGBConverter& r, int width, int height, AVPixelFormat format);
