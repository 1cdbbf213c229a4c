/*
 * Holds a picture as one zero-filled byte vector of FHeight rows, each FStride bytes long;
 * ScanLine hands out row pointers into it.
 */
#include "Pictures/Bitmap.h"

#include <algorithm>
#include <cassert>

TBitmap::TBitmap(int width, int height) {
    SetSize(width, height);
}

uint8_t* TBitmap::ScanLine(int row) {
    assert(row >= 0 && row < FHeight);
    return FData.data() + static_cast<size_t>(row) * FStride;
}

const uint8_t* TBitmap::ScanLine(int row) const {
    assert(row >= 0 && row < FHeight);
    return FData.data() + static_cast<size_t>(row) * FStride;
}

void TBitmap::SetSize(int width, int height) {
    FWidth = std::max(width, 0);
    FHeight = std::max(height, 0);
    // Each row is rounded up to a multiple of 4 bytes: width 5 needs 15 bytes, so the stride is
    // 16.
    FStride = (FWidth * 3 + 3) & ~3;
    // assign() rather than resize(): pixels kept from the old size would not be black.
    FData.assign(static_cast<size_t>(FStride) * FHeight, 0);
}

void TBitmap::Assign(const TBitmap& source) {
    // Self-assignment returns at once; the canvas mutex is left as it is.
    if (&source == this) return;
    FWidth = source.FWidth;
    FHeight = source.FHeight;
    FStride = source.FStride;
    FData = source.FData;
}

void TBitmap::FillBlack() {
    std::fill(FData.begin(), FData.end(), 0);
}
