// The latest picture a conversion offered, shared between the worker that stores it and the
// progress window that paints it.
#pragma once

#include "Pictures/Bitmap.h"

#include <QImage>

#include <chrono>
#include <mutex>

// A picture as a 24-bit BGR bitmap, the form the snapshot writers take.
void CopyToBitmap(const QImage& picture, TBitmap& bitmap);

class TConvertFrame {
  public:
    // Worker thread. Copies the picture, at most every StoreInterval: the window paints ten times a
    // second, so copying every decoded picture of a fast conversion would only cost time.
    void Store(const TBitmap& bitmap);
    // GUI thread: the latest picture (a null image when none was stored).
    QImage Picture() const;
    void Clear();

    static constexpr std::chrono::milliseconds StoreInterval{40};

  private:
    mutable std::mutex FMutex; // guards both members
    QImage FPicture;
    std::chrono::steady_clock::time_point FStored;
};
