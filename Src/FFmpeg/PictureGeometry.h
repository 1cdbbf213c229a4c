// Plane arithmetic on pictures held as plane pointers and line sizes: cropping by moving the
// pointers, copying, and filling the pad bands around a picture with a colour.
#pragma once

#include "Common/FrameData.h"

#include <array>
#include <cstdint>

struct TPadBands {
    int Top = 0;
    int Bottom = 0;
    int Left = 0;
    int Right = 0;
};

// Moves the planes' pointers to the pixel (left, top); false for formats without addressable
// pixels (bitstreams, palettes, hardware frames).
bool CropPicture(TPicture& picture, AVPixelFormat format, int top, int left);

void CopyPicture(TPicture& target, const TPicture& source, AVPixelFormat format, int width, int height);

// Fills the four bands inside a width x height picture. Planar 8-bit YUV gets the colour (Y, U, V);
// other formats get black.
void FillPadBands(TPicture& picture, AVPixelFormat format, int width, int height, const TPadBands& bands,
                  const std::array<uint8_t, 3>& yuv);
