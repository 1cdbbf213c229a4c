// The player's frame hook: each decoded picture goes to OnHook as a 24-bit bitmap and comes back
// as the YUV 4:2:0 picture that is shown.
#include "FFPlay/Player.h"

#include "Libraries/FFmpegFunctions.h"
#include "Common/FrameData.h"
#include "Pictures/RGBConverter.h"

#include <algorithm>
#include <exception>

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
    TPicture source;
    std::copy_n(frame->data, 4, source.Data);
    std::copy_n(frame->linesize, 4, source.Linesize);
    // the decoded picture stays as the decoder made it: the handler draws on a copy
    if (!PictureToRGB(r, source, frame->format, width, height, true)) {
        LogHookError("Cannot initialize the toRGB conversion context");
        return false;
    }
    CopyBitmapRows(*r.Bitmap, r.Current, width, height, true);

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

    CopyBitmapRows(bitmap, r.Current, width, height, false);
    if (!PrepareFromRGB(r, width, height, AV_PIX_FMT_YUV420P)) {
        LogHookError("Cannot initialize the fromRGB conversion context");
        return false;
    }
    return true;
}

void TCustomPlayer::HookedPictureToYUV(uint8_t* const planes[], const int pitches[], int height) {
    const TRGBConverter& r = FHookConverter;
    ff::sws_scale(r.FromRGB, r.Current.Data, r.Current.Linesize, 0, height, planes, pitches);
}
