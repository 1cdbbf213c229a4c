// The player's frame hook: each decoded picture goes to OnHook as a 24-bit bitmap and comes back
// as the YUV 4:2:0 picture that is shown.
#include "FFPlay/Player.h"

#include "FFmpegFunctions.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

// Copies rows between the converter's packed buffer and the bitmap, only as far as both reach:
// the handler may have resized the bitmap.
void CopyRows(TRGBConverter& r, bool toBitmap, int width, int height) {
    TBitmap& bitmap = *r.Bitmap;
    const int rows = std::min(height, bitmap.Height());
    const size_t rowBytes = static_cast<size_t>(std::min(width, bitmap.Width())) * 3;
    for (int row = 0; row < rows; ++row) {
        uint8_t* line = r.Picture.Data[0] + static_cast<ptrdiff_t>(row) * r.Picture.Linesize[0];
        if (toBitmap)
            std::memcpy(bitmap.ScanLine(row), line, rowBytes);
        else
            std::memcpy(line, bitmap.ScanLine(row), rowBytes);
    }
}

// A buffer of the picture's size in the bitmap's pixel format, described in r.Picture.
bool PrepareBuffer(TRGBConverter& r, int width, int height) {
    return PrepareScalerBuffer(r.Buffer, r.BufferSize, r.Picture, static_cast<AVPixelFormat>(r.TargetPixFmt),
                               width, height);
}

} // namespace

void TCustomPlayer::LogHookError(const std::string& msg) {
    // a hook failure is the handler's business: it never becomes LastErrMsg
    if (OnLog) DoLog(ltError, msg, false);
}

bool TCustomPlayer::HookPicture(const AVFrame* frame, int64_t pts) {
    if (!FHook) return false;
    THookEvent handler;
    {
        std::lock_guard<std::mutex> lock(FHookLock);
        handler = OnHook;
    }
    if (!handler) return false;

    TRGBConverter& r = FHookConverter;
    const int width = frame->width;
    const int height = frame->height;
    if (!r.Bitmap) r.Bitmap = CreateFrameBitmap(width, height, r.BitmapPixelFormat);
    if (r.Bitmap->Width() != width || r.Bitmap->Height() != height) r.Bitmap->SetSize(width, height);
    const auto rgb = static_cast<AVPixelFormat>(r.TargetPixFmt);
    bool ready = PrepareBuffer(r, width, height);
    if (ready) {
        r.ToRGB = ff::sws_getCachedContext(r.ToRGB, width, height, static_cast<AVPixelFormat>(frame->format),
                                           width, height, rgb, SWS_BICUBIC, nullptr, nullptr, nullptr);
        ready = r.ToRGB != nullptr;
    }
    if (!ready) {
        LogHookError("Cannot initialize the toRGB conversion context");
        return false;
    }
    ff::sws_scale(r.ToRGB, frame->data, frame->linesize, 0, height, r.Picture.Data, r.Picture.Linesize);
    CopyRows(r, true, width, height);

    TBitmap& bitmap = *r.Bitmap;
    bitmap.Lock();
    try {
        handler(this, bitmap, pts);
    } catch (const std::exception& e) {
        bitmap.Unlock();
        LogHookError(std::string("Error occurs OnHook: ") + e.what());
        return false;
    } catch (...) {
        bitmap.Unlock();
        throw;
    }
    bitmap.Unlock();

    CopyRows(r, false, width, height);
    r.FromRGB = ff::sws_getCachedContext(r.FromRGB, width, height, rgb, width, height, AV_PIX_FMT_YUV420P,
                                         SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!r.FromRGB) {
        LogHookError("Cannot initialize the fromRGB conversion context");
        return false;
    }
    return true;
}

void TCustomPlayer::HookedPictureToYUV(uint8_t* const planes[], const int pitches[], int height) {
    const TRGBConverter& r = FHookConverter;
    ff::sws_scale(r.FromRGB, r.Picture.Data, r.Picture.Linesize, 0, height, planes, pitches);
}
