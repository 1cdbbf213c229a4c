/*
 * Keeps one throttled copy of the latest decoded frame behind a mutex. The worker offers bitmaps
 * through Store, the GUI thread reads them through Picture, and Clear empties it so the next Store
 * is always taken.
 */
#include "ConvertFrame.h"

#include <algorithm>
#include <cstring>

void CopyToBitmap(const QImage& picture, TBitmap& bitmap) {
    const QImage rows = picture.convertToFormat(QImage::Format_BGR888);
    bitmap.SetSize(rows.width(), rows.height());
    // Three bytes per BGR888 pixel; only these are copied per row, so padding at the end of a scan
    // line is skipped.
    const size_t bytes = static_cast<size_t>(rows.width()) * 3;
    for (int row = 0; row < rows.height(); ++row)
        std::memcpy(bitmap.ScanLine(row), rows.constScanLine(row), bytes);
}

void TConvertFrame::Store(const TBitmap& bitmap) {
    if (bitmap.Width() <= 0 || bitmap.Height() <= 0) return;
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> lock(FMutex);
        // A null picture is always replaced; otherwise a frame within 40 ms of the last stored one
        // is dropped.
        if (!FPicture.isNull() && now - FStored < StoreInterval) return;
    }
    // the copy is made outside the lock, so painting never waits for it
    const QImage rows(bitmap.Bits(), bitmap.Width(), bitmap.Height(), bitmap.Stride(), QImage::Format_BGR888);
    QImage copy = rows.copy();
    std::lock_guard<std::mutex> lock(FMutex);
    FPicture = std::move(copy);
    FStored = now;
}

QImage TConvertFrame::Picture() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FPicture;
}

void TConvertFrame::Clear() {
    std::lock_guard<std::mutex> lock(FMutex);
    FPicture = QImage();
}
