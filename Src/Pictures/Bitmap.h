// A 24-bit picture in BGR byte order with top-down rows padded to 4 bytes, and a canvas lock that
// the engine and the player hold around hook calls.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

class TBitmap {
  public:
    TBitmap() = default;
    TBitmap(int width, int height);
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int Stride() const { return FStride; } // bytes per row
    int PixelFormat() const { return 24; }
    uint8_t* ScanLine(int row);
    const uint8_t* ScanLine(int row) const;
    uint8_t* Bits() { return FData.data(); }
    const uint8_t* Bits() const { return FData.data(); }

    void SetSize(int width, int height); // contents become black
    void Assign(const TBitmap& source);  // copy size and pixels
    void FillBlack();

    void Lock() { FCanvas.lock(); }
    void Unlock() { FCanvas.unlock(); }

  private:
    int FWidth = 0;
    int FHeight = 0;
    int FStride = 0;
    std::vector<uint8_t> FData;
    // Held by the engine and the player around a hook handler's call; re-entrant like a canvas
    // lock, since the handler may lock the bitmap again while it draws.
    std::recursive_mutex FCanvas;
};
