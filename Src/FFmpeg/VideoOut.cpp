// The video output path: the pre-processing of every decoded picture (counter, hooks) and the
// writing of a picture into an output stream (frame-rate drop and duplication, crop, scale,
// pad, encode, preview).
#include "FFmpeg/Transcode.h"

#include "FFmpeg/PictureGeometry.h"
#include "Libraries/FFmpegFunctions.h"
#include "Common/FrameData.h"
#include "Common/MediaTexts.h"
#include "Pictures/RGBConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Transcoding {

namespace {

// The library has no name for some formats; "?" keeps the Format call in the shape-change message
// from receiving a null pointer.
const char* PixelFormatName(AVPixelFormat format) {
    const char* name = ff::av_get_pix_fmt_name(format);
    return name ? name : "?";
}

} // namespace

// Counts every decoded picture and turns it upright when the stream is rotated. It then decides
// for this picture whether the frame hooks run, from the callback or the time ranges. When a hook
// applies it returns WorkPicture with the hook's drawing, otherwise the frame as it stands.
AVFrame* TTranscoder::PreProcessVideo(TInputStream& ist, AVFrame* frame) {
    ++E.VideoFrameCount;
    if (ist.Rotation != 0) {
        // Everything after sees the picture upright; the rotator gives each picture new buffers,
        // so one the encoder still holds is left alone.
        if (!ist.Rotator) ist.Rotator = std::make_unique<TPictureRotator>();
        frame = ist.Rotator->Rotate(frame, ist.Rotation);
        if (!frame) E.Fail("Cannot turn the picture upright");
    }
    const int64_t pts = ist.Pts;
    // While the custom hook is on it replaces the callback and time-range decision entirely.
    if (!CustomHookOn && E.UsingVHook) {
        if (E.OnBeforeHook) {
            try {
                // A throwing callback counts as haStop, and clearing UsingVHook keeps this whole
                // branch from running again for the rest of the pass.
                E.OnBeforeHook(&E, pts, E.HookAction);
            } catch (const std::exception& e) {
                E.Log(0, std::string("Error occurs OnBeforeHook: ") + e.what());
                E.HookAction = haStop;
            }
            if (E.HookAction == haStop) E.UsingVHook = false;
        } else if (!E.HookTimeRanges.empty()) {
            E.HookAction = haIgnore;
            for (size_t i = E.HookRangeIndex; i < E.HookTimeRanges.size(); ++i) {
                const THookTimeRange& range = E.HookTimeRanges[i];
                if (range.Start <= pts && pts <= range.End) {
                    E.HookRangeIndex = i;
                    E.HookAction = haContinue;
                    break;
                }
                // Only passing the end of the last range ends the hooks; a gap between ranges just
                // ignores the picture.
                if (i + 1 == E.HookTimeRanges.size() && range.End < pts) {
                    E.HookAction = haStop;
                    E.UsingVHook = false;
                }
            }
        }
    }
    const bool frameHooks = E.UsingVHook && E.HookAction == haContinue;
    // With no hook active the picture goes on untouched and WorkPicture is not used.
    if (!CustomHookOn && !frameHooks) return frame;

    // The hooks draw on a copy: the decoder may still refer to the picture it gave.
    if (WorkPicture->width != frame->width || WorkPicture->height != frame->height ||
        WorkPicture->format != frame->format || !WorkPicture->buf[0]) {
        // WorkPicture is reallocated only when the shape changes or it has no buffer, and is
        // otherwise reused. If allocation fails the picture is still encoded, only without hooks.
        ff::av_frame_unref(WorkPicture);
        WorkPicture->width = frame->width;
        WorkPicture->height = frame->height;
        WorkPicture->format = frame->format;
        if (ff::av_frame_get_buffer(WorkPicture, 0) < 0) {
            ff::av_frame_unref(WorkPicture);
            E.Log(0, "hook buf malloc error.");
            return frame;
        }
    }
    // VideoOut may hand WorkPicture to the encoder by reference. Making it writable gives it fresh
    // buffers while that reference is held, so a queued picture is not drawn over.
    if (ff::av_frame_make_writable(WorkPicture) < 0 || ff::av_frame_copy(WorkPicture, frame) < 0) {
        E.Log(0, "hook buf malloc error.");
        return frame;
    }
    // av_frame_copy copies only the pixels; pts and the other properties come across here.
    ff::av_frame_copy_props(WorkPicture, frame);
    if (CustomHookOn) {
        RunCustomHook(WorkPicture, pts);
    } else {
        // The frame hooks draw in place through the first four plane pointers and line sizes of
        // WorkPicture.
        TPicture picture;
        std::copy_n(WorkPicture->data, 4, picture.Data);
        std::copy_n(WorkPicture->linesize, 4, picture.Linesize);
        ProcessFrameHooks(E.FrameHooks, picture, WorkPicture->format, WorkPicture->width, WorkPicture->height,
                          pts);
    }
    return WorkPicture;
}

// Converts the picture to the HookConverter bitmap and lets OnCustomHook edit it with the bitmap
// locked. If update stays set, the bitmap is written back into the picture's own planes. A failed
// conversion turns the custom hook off for the rest of the pass.
void TTranscoder::RunCustomHook(AVFrame* picture, int64_t pts) {
    TRGBConverter& r = E.HookConverter;
    TPicture source;
    std::copy_n(picture->data, 4, source.Data);
    std::copy_n(picture->linesize, 4, source.Linesize);
    const int w = picture->width;
    const int h = picture->height;
    // PictureToBitmap takes the height before the width, as in ShowPreview.
    if (!PictureToBitmap(r, source, picture->format, h, w)) {
        E.Log(0, "Cannot initialize the toRGB conversion context");
        StopCustomHook();
        return;
    }
    // The callback must clear update to leave the picture unchanged; an exception also clears it,
    // so a half-drawn bitmap is never copied back.
    bool update = true;
    bool stop = false;
    r.Bitmap->Lock();
    try {
        E.OnCustomHook(&E, r.Bitmap.get(), E.VideoFrameCount, pts, update, stop);
    } catch (const std::exception& e) {
        E.Log(0, std::string("Error occurs OnCustomHook: ") + e.what());
        update = false;
    }
    r.Bitmap->Unlock();
    if (update) {
        // The RGB picture is the picture itself when it already is BGR24: the rows go back in place.
        CopyBitmapRows(*r.Bitmap, r.Current, w, h, false);
        // For any other pixel format, the RGB rows are converted back into the picture's planes
        // through FromRGB.
        if (picture->format != r.TargetPixFmt) {
            if (!PrepareFromRGB(r, w, h, static_cast<AVPixelFormat>(picture->format))) {
                E.Log(0, "Cannot initialize the fromRGB conversion context");
                StopCustomHook();
                return;
            }
            ff::sws_scale(r.FromRGB, r.Current.Data, r.Current.Linesize, 0, h, picture->data,
                          picture->linesize);
        }
    }
    // Stop is honoured after the write-back, so the last picture the callback edited keeps its
    // changes.
    if (stop) StopCustomHook();
}

// Also clears the frame-hook state, so PreProcessVideo returns every later picture unchanged.
void TTranscoder::StopCustomHook() {
    CustomHookOn = false;
    E.HookAction = haStop;
    E.UsingVHook = false;
}

// Decides how many times this picture is encoded, from how far the sync stream's time is from
// ost.SyncPts. It caps that count by the frame limit and the recording end, and builds an
// encoder-shaped picture by cropping, scaling and padding. The copies are encoded with consecutive
// pts. Returns the size of the last non-empty output, or 0 when nothing was written.
int64_t TTranscoder::VideoOut(TOutputStream& ost, TInputStream& ist, const AVFrame* picture) {
    if (ost.Finished) return 0;
    AVCodecContext* enc = ost.Enc;
    // Pts minus StartTime is divided by 1000000, so it is taken in microseconds, and syncTime is
    // in seconds.
    const double syncTime =
        static_cast<double>(Ist[static_cast<size_t>(ost.SyncIndex)].Pts - E.StartTime) / 1000000.0;
    const double tb = av_q2d(enc->time_base);
    const AVOutputFormat* muxer = E.OutputFiles[static_cast<size_t>(ost.FileIndex)]->oformat;
    int64_t n = 1;
    // Sync runs when it is asked for, or in auto mode (negative) when an encoder tick is longer
    // than 1 ms. Otherwise SyncPts simply follows the input.
    if (E.VideoSyncMethod > 0 || (E.VideoSyncMethod < 0 && tb > 0.001)) {
        // vdelta is how many encoder ticks the input is ahead of the next output pts. Example:
        // with tb 1/25 and syncTime 2.0 s the input is at tick 50. With SyncPts 47, vdelta is 3,
        // so the picture is sent 3 times and 2 are counted as dups. With SyncPts 52, vdelta is -2
        // and the picture is dropped.
        const double vdelta = syncTime / tb - static_cast<double>(ost.SyncPts);
        if (vdelta < -1.1) {
            n = 0;
        } else if (E.VideoSyncMethod == 2 || (E.VideoSyncMethod < 0 && (muxer->flags & AVFMT_VARIABLE_FPS))) {
            if (vdelta <= -0.6)
                n = 0;
            else if (vdelta > 0.6)
                ost.SyncPts = std::llround(syncTime / tb);
        } else if (vdelta > 1.1) {
            n = std::llround(vdelta);
        }
        if (n == 0) {
            ++E.Counters.DropFrames;
            if (E.Verbose > 2 && E.OnLog) E.Log(1, "*** drop!");
        } else if (n > 1) {
            E.Counters.DupFrames += static_cast<int>(n - 1);
            if (E.Verbose > 2 && E.OnLog) E.Log(1, Format("*** %d dup!", static_cast<int>(n - 1)));
        }
    } else {
        ost.SyncPts = std::llround(syncTime / tb);
    }
    // The drop and dup counters are already updated before this cap. Once the frame limit is
    // reached, nothing more is encoded.
    n = std::min<int64_t>(n, static_cast<int64_t>(E.MaxFrames[flVideo]) - ost.FrameNumber);
    if (n <= 0) return 0;
    // No picture is shown at or after the recording time.
    if (AtRecordingEnd(ost.SyncPts, enc->time_base)) {
        // Finished makes every later call return at once.
        ost.Finished = true;
        return 0;
    }

    // The source rectangle: the picture, without its crop bands.
    TPicture source;
    std::copy_n(picture->data, 4, source.Data);
    std::copy_n(picture->linesize, 4, source.Linesize);
    int sourceWidth = picture->width;
    int sourceHeight = picture->height;
    const auto sourceFormat = static_cast<AVPixelFormat>(picture->format);
    // A damaged or joined recording may change its pictures' size or pixel format midway: each
    // picture is cropped and scaled from its own shape, and each change is told once.
    const bool firstPicture = ost.LastPicture.Width == 0;
    const bool shapeChanged =
        !firstPicture && (sourceWidth != ost.LastPicture.Width || sourceHeight != ost.LastPicture.Height ||
                          picture->format != ost.LastPicture.Format);
    ost.LastPicture = {sourceWidth, sourceHeight, picture->format};
    // The inner area is where the scaled picture lands inside the pad bands. Example: a 720x576
    // encoder with PadTop and PadBottom of 32 leaves 720x512.
    const int innerWidth = enc->width - ost.PadLeft - ost.PadRight;
    const int innerHeight = enc->height - ost.PadTop - ost.PadBottom;
    // Cropping happens here only without filters; a crop as large as the picture leaves nothing,
    // and the picture is dropped.
    if (!E.UsingFilters && ost.Crop &&
        (E.CropLeft + E.CropRight >= sourceWidth || E.CropTop + E.CropBottom >= sourceHeight)) {
        if (firstPicture || shapeChanged)
            E.Log(0, Format("Stream #%d.%d: %dx%d pictures are smaller than the crop; they are dropped",
                            ost.FileIndex, ost.StreamIndex, sourceWidth, sourceHeight));
        return 0;
    }
    if (shapeChanged)
        E.Log(1,
              Format("Stream #%d.%d: the pictures change to %dx%d %s midway; the output keeps %dx%d %s",
                     ost.FileIndex, ost.StreamIndex, sourceWidth, sourceHeight, PixelFormatName(sourceFormat),
                     enc->width, enc->height, PixelFormatName(enc->pix_fmt)));
    if (!E.UsingFilters && ost.Crop) {
        // CropPicture offsets the plane pointers by the top and left bands; the right and bottom
        // bands are removed by shrinking the size below.
        if (!CropPicture(source, sourceFormat, E.CropTop, E.CropLeft)) {
            if (E.ExitOnError) E.Fail("error cropping picture");
            E.Log(0, "error cropping picture");
            return 0;
        }
        sourceWidth -= E.CropLeft + E.CropRight;
        sourceHeight -= E.CropTop + E.CropBottom;
    }
    // The filters' pictures normally have the encoder's size and format already; one they could
    // not bring there is scaled like any other.
    const bool resize =
        sourceWidth != innerWidth || sourceHeight != innerHeight || sourceFormat != enc->pix_fmt;
    // TempPicture is needed for scaling or padding; otherwise the source planes go to the encoder
    // directly.
    const bool useTemp = resize || ost.Pad;
    if (useTemp) {
        // Allocated once at the encoder's size and format and reused for every later picture of
        // the stream.
        if (!ost.TempPicture) {
            ost.TempPicture = ff::av_frame_alloc();
            if (!ost.TempPicture) E.Fail("Cannot allocate temp picture, check pix fmt");
            ost.TempPicture->format = enc->pix_fmt;
            ost.TempPicture->width = enc->width;
            ost.TempPicture->height = enc->height;
            if (ff::av_frame_get_buffer(ost.TempPicture, 0) < 0)
                E.Fail("Cannot allocate temp picture, check pix fmt");
        }
        // The encoder may still hold the previous picture.
        if (ff::av_frame_make_writable(ost.TempPicture) < 0)
            E.Fail("Cannot allocate temp picture, check pix fmt");
        TPicture target;
        std::copy_n(ost.TempPicture->data, 4, target.Data);
        std::copy_n(ost.TempPicture->linesize, 4, target.Linesize);
        // Moves target's plane pointers to the inner rectangle, so the scale or copy writes inside
        // the bands. Example: PadLeft 16 starts each row 16 pixels in.
        if (ost.Pad && !CropPicture(target, enc->pix_fmt, ost.PadTop, ost.PadLeft)) {
            if (E.ExitOnError) E.Fail("error padding picture");
            E.Log(0, "error padding picture");
            return 0;
        }
        if (resize) {
            // The cached context is reused while sizes, formats and flags match, and rebuilt when
            // a picture changes shape midway.
            ost.Scaler =
                ff::sws_getCachedContext(ost.Scaler, sourceWidth, sourceHeight, sourceFormat, innerWidth,
                                         innerHeight, enc->pix_fmt, E.SwsFlags, nullptr, nullptr, nullptr);
            if (!ost.Scaler) E.Fail("Cannot get resampling context");
            ff::sws_scale(ost.Scaler, source.Data, source.Linesize, 0, sourceHeight, target.Data,
                          target.Linesize);
        } else {
            // Same size and format but padded: the pixels are copied into the inner rectangle.
            CopyPicture(target, source, enc->pix_fmt, innerWidth, innerHeight);
        }
        if (ost.Pad) {
            TPicture whole;
            std::copy_n(ost.TempPicture->data, 4, whole.Data);
            std::copy_n(ost.TempPicture->linesize, 4, whole.Linesize);
            // Paints the bands through the unshifted pointers of the whole TempPicture.
            FillPadBands(whole, enc->pix_fmt, enc->width, enc->height,
                         {ost.PadTop, ost.PadBottom, ost.PadLeft, ost.PadRight}, E.PadColor);
        }
    }

    // The frame is freed when the call ends; av_frame_ref adds a reference, so TempPicture stays
    // with ost.
    const TOwnedFrame owned = AllocateFrame();
    AVFrame* out = owned.get();
    if (!out) E.Fail("av_mallocz fail");
    if (useTemp) {
        ff::av_frame_ref(out, ost.TempPicture);
    } else {
        // A picture that owns its buffers is handed over by reference (a crop only moves the
        // plane pointers inside them); planes without an owner are copied by the encoder.
        if (picture->buf[0]) ff::av_frame_ref(out, picture);
        std::copy_n(source.Data, 4, out->data);
        std::copy_n(source.Linesize, 4, out->linesize);
        // With useTemp false the source already has the encoder's pixel format and the inner size.
        out->width = enc->width;
        out->height = enc->height;
        out->format = enc->pix_fmt;
    }
    out->interlaced_frame = picture->interlaced_frame;
    out->top_field_first = picture->top_field_first;
    // For interlaced encoding the field order comes from the TopFieldFirst option, where -1 keeps
    // the picture's own.
    if (enc->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME))
        out->top_field_first = E.TopFieldFirst == -1 ? picture->top_field_first : E.TopFieldFirst;
    out->quality = static_cast<int>(std::lround(E.SameQuality ? ist.Quality : ost.Quality));
    // The input picture type is kept only with MeThreshold; otherwise the encoder chooses the
    // type.
    out->pict_type = E.MeThreshold ? picture->pict_type : AV_PICTURE_TYPE_NONE;
    out->sample_aspect_ratio = enc->sample_aspect_ratio;

    int64_t lastSize = 0;
    // The same picture is encoded n times with rising pts. Example: n 3 from SyncPts 47 gives pts
    // 47, 48 and 49 and leaves SyncPts at 50. A stop request or the recording end cuts the run
    // short.
    for (int64_t i = 0; i < n && !E.StopRequested(); ++i) {
        if (AtRecordingEnd(ost.SyncPts, enc->time_base)) {
            ost.Finished = true;
            break;
        }
        out->pts = ost.SyncPts;
        const int64_t size = Encode(ost, out);
        if (size < 0) E.Fail("Video encoding failed");
        // Size 0 means the encoder only buffered; lastSize keeps the last non-zero amount.
        if (size > 0) {
            E.Counters.VideoSize += size;
            lastSize = size;
        }
        if (E.PreviewFlags() != 0) ShowPreview(out, enc);
        ++ost.SyncPts;
        ++ost.FrameNumber;
    }
    return lastSize;
}

// Reads the flags under the lock and delivers the picture to the bitmap callback or the preview
// window, at most once per PreviewIntervalUs. It then clears the flag of a sink that failed and
// drops the previewer whenever window preview is off.
void TTranscoder::ShowPreview(const AVFrame* picture, const AVCodecContext* enc) {
    int flags;
    {
        std::lock_guard<std::mutex> lock(PreviewLock);
        flags = E.FPreviewFlags;
        E.FShowingPreview = true;
    }
    const int64_t now = ff::av_gettime();
    // The callbacks receive the pts in microseconds.
    const int64_t pts = ff::av_rescale_q(picture->pts, enc->time_base, AVRational{1, AV_TIME_BASE});
    int cleared = 0;
    // When both flags are set and the callback exists, only the callback gets the picture.
    const bool bitmapSink = (flags & PreviewFlagBitmap) && E.OnPreviewBitmap;
    // LastPreviewTime moves only when a preview is attempted; with an interval of 200000 there are
    // at most five previews per second.
    if ((bitmapSink || (flags & PreviewFlagWindow)) && now - LastPreviewTime > E.PreviewIntervalUs) {
        TPicture source;
        std::copy_n(picture->data, 4, source.Data);
        std::copy_n(picture->linesize, 4, source.Linesize);
        const bool converted =
            PictureToBitmap(E.PreviewConverter, source, enc->pix_fmt, enc->height, enc->width);
        if (!converted) E.Log(0, "Cannot initialize the toRGB conversion context");
        // The sinks run without the preview lock: they may wait for the main thread, which may
        // be changing the flags.
        if (bitmapSink) {
            if (converted)
                E.OnPreviewBitmap(&E, E.PreviewConverter.Bitmap.get(), E.VideoFrameCount, pts);
            else
                cleared = PreviewFlagBitmap;
        } else {
            bool shown = false;
            if (converted) {
                if (!E.Previewer) E.Previewer = std::make_unique<TPreviewer>();
                shown = E.Previewer->ShowFrame(E.PreviewConverter.Bitmap.get(), E.VideoFrameCount, pts);
            }
            // A failed window show clears the window flag, so later pictures skip it.
            if (!shown) cleared = PreviewFlagWindow;
        }
        LastPreviewTime = now;
    }
    std::unique_ptr<TPreviewer> closing; // destroyed after the lock is released
    std::lock_guard<std::mutex> lock(PreviewLock);
    // The flags are read again under the lock, so a change the main thread made while the sinks
    // ran is kept, and only the failed sink's bit goes.
    E.FPreviewFlags &= ~cleared;
    E.FShowingPreview = false;
    // The window closes whenever window preview is off, whether it was cleared here or by the main
    // thread.
    if (!(E.FPreviewFlags & PreviewFlagWindow)) closing = std::move(E.Previewer);
}

} // namespace Transcoding
