// Pictures their stream asks to be shown turned (the display matrix a phone writes when it records
// held upright): how far to turn them, what they look like afterwards, and the turning itself.
#pragma once

#include "Libraries/MediaHeaders.h"

#include <cstddef>

// Degrees clockwise (0, 90, 180 or 270) that show a display matrix's pictures upright: the
// matrix's rotation rounded to the nearest quarter turn; 0 for a matrix that gives no angle.
int DisplayMatrixRotation(const int32_t matrix[9]);
// The same for a stream's display matrix; 0 when the stream has none.
int StreamRotation(const AVStream* stream);

// Whether turning by degrees swaps a picture's width and height.
inline bool SwapsSides(int degrees) {
    return degrees == 90 || degrees == 270;
}

// A sample aspect ratio after turning by degrees: inverted by a quarter turn; unknown stays unknown.
inline AVRational RotatedSampleAspect(AVRational sar, int degrees) {
    return SwapsSides(degrees) && sar.num != 0 && sar.den != 0 ? AVRational{sar.den, sar.num} : sar;
}

// A picture's size, pixel format and pixel shape.
struct TPictureShape {
    int Width = 0;
    int Height = 0;
    int PixelFormat = AV_PIX_FMT_NONE;
    AVRational SampleAspect{0, 1}; // 0/1: unknown
    bool operator==(const TPictureShape& other) const {
        return Width == other.Width && Height == other.Height && PixelFormat == other.PixelFormat &&
               SampleAspect.num == other.SampleAspect.num && SampleAspect.den == other.SampleAspect.den;
    }
};

// The pixel format of a turned picture: the format itself when its planes can be turned as they
// are, else the format it is converted to first.
int RotationPixelFormat(int format);
// The shape TPictureRotator gives a picture of this shape turned by degrees.
TPictureShape RotatedShape(const TPictureShape& shape, int degrees);

// Turns decoded pictures. Formats whose planes hold whole pixels of one size with the same chroma
// subsampling across and down (yuv420p, yuv444p, gray, nv12, rgb24, 10-bit planar ...) are turned
// as they are; any other is first converted to yuv444p, or to yuv420p when its chroma is halved
// both ways or it has none.
class TPictureRotator {
  public:
    TPictureRotator() = default;
    ~TPictureRotator();
    TPictureRotator(const TPictureRotator&) = delete;
    TPictureRotator& operator=(const TPictureRotator&) = delete;

    // The picture turned clockwise by degrees (a multiple of 90) into the rotator's own frame,
    // with the picture's time stamps and other properties, the sample aspect ratio swapped for a
    // quarter turn and no display matrix. Every call gives the frame new buffers, so a reference
    // taken to an earlier result stays valid. Null when out of memory or the format cannot be
    // converted; the result stays valid until the next call.
    AVFrame* Rotate(const AVFrame* picture, int degrees);

  private:
    const AVFrame* Converted(const AVFrame* picture, int format);

    SwsContext* FConverter = nullptr;
    AVFrame* FConverted = nullptr;
    AVFrame* FRotated = nullptr;
};
