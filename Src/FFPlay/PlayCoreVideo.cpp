// The video decode thread: packets from the video queue become pictures in the one-slot queue.
#include "FFPlay/PlayContext.h"

#include "Libraries/FFmpegFunctions.h"
#include "Pictures/PictureRotation.h"

#include <atomic>
#include <cmath>

namespace {

double FrameDuration(const TPlayContext* ctx) {
    AVRational rate = ctx->VideoCodec->framerate;
    if (rate.num <= 0 || rate.den <= 0) rate = ctx->VideoStream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) return 0;
    return av_q2d(av_inv_q(rate));
}

bool SlotFits(const TPictureSlot& slot, int width, int height) {
    return !slot.Overlay.empty() && slot.Width == width && slot.Height == height;
}

// Waits for room in the slot and for an overlay of the picture's size; false once aborted.
bool WaitForSlot(TPlayContext* ctx, int width, int height) {
    std::unique_lock<std::mutex> lock(ctx->PictureMutex);
    ctx->PictureCond.wait(lock, [&] { return ctx->PictureCount < 1 || ctx->VideoQueue.Aborted(); });
    if (ctx->VideoQueue.Aborted()) return false;
    if (!ctx->Slot.Allocated || !SlotFits(ctx->Slot, width, height)) {
        ctx->Slot.Allocated = false;
        ctx->Slot.WantedWidth = width;
        ctx->Slot.WantedHeight = height;
        // overlays are made on the event-loop thread only
        PushPlayEvent(ctx, peAllocatePicture);
        ctx->PictureCond.wait(lock, [&] {
            return (ctx->Slot.Allocated && SlotFits(ctx->Slot, width, height)) || ctx->VideoQueue.Aborted();
        });
        if (ctx->VideoQueue.Aborted()) return false;
    }
    return true;
}

// Returns when playback runs again or the video queue was aborted; the resume and the close
// both signal the picture condition.
// While paused the decoder rests, once the place it is at has its picture: the first picture
// after the open or a seek is still decoded, so that a paused preview shows where it was moved to.
void WaitWhilePaused(TPlayContext* ctx, int outputGeneration) {
    std::unique_lock<std::mutex> lock(ctx->PictureMutex);
    ctx->PictureCond.wait(lock, [ctx, outputGeneration] {
        return !ctx->Paused || ctx->VideoQueue.Aborted() || outputGeneration < ctx->SeekGeneration.load();
    });
}

// Keeps a reference to the decoded picture and points the slot's planes at it; false when no
// reference could be taken.
bool ShowDecodedPicture(TPictureSlot& slot, AVFrame* frame) {
    if (!slot.Frame) slot.Frame = ff::av_frame_alloc();
    if (!slot.Frame) return false;
    ff::av_frame_unref(slot.Frame);
    if (ff::av_frame_ref(slot.Frame, frame) < 0) return false;
    for (int i = 0; i < 3; ++i) {
        slot.Planes[i] = slot.Frame->data[i];
        slot.Pitches[i] = slot.Frame->linesize[i];
    }
    return true;
}

// The picture converted into the slot's overlay; false (logged) when no converter can be made.
bool ConvertIntoOverlay(TPlayContext* ctx, AVFrame* frame) {
    ctx->Scaler = ff::sws_getCachedContext(
        ctx->Scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
        frame->height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!ctx->Scaler) {
        ctx->Events->PlayError("Cannot initialize the conversion context.");
        return false;
    }
    TPictureSlot& slot = ctx->Slot;
    ff::sws_scale(ctx->Scaler, frame->data, frame->linesize, 0, frame->height, slot.Planes, slot.Pitches);
    return true;
}

// Numbers the pictures of every player in the process, so that a host never takes a picture
// prepared for one file or one position for another.
uint64_t NextPictureSerial() {
    static std::atomic<uint64_t> last{0};
    return ++last;
}

// Offers a picture the display takes as decoded to the host while it is fresh from the decoder;
// its number, or 0 when nothing was offered.
uint64_t OfferToHost(TPlayContext* ctx, const AVFrame* frame) {
    TVideoHost* host = ctx->Options.Host;
    if (!host || frame->format != AV_PIX_FMT_YUV420P) return 0;
    TVideoPicture picture;
    for (int i = 0; i < 3; ++i) {
        picture.Planes[i] = frame->data[i];
        picture.Pitches[i] = frame->linesize[i];
    }
    picture.Width = frame->width;
    picture.Height = frame->height;
    picture.Serial = NextPictureSerial();
    host->PreparePicture(picture);
    return picture.Serial;
}

int OutputPicture(TPlayContext* ctx, AVFrame* frame, double pts, int generation) {
    // a damaged picture without a size has nothing to show
    if (frame->width <= 0 || frame->height <= 0) return 0;
    pts = PicturePts(ctx->VideoClock, pts, FrameDuration(ctx), frame->repeat_pict);
    // before the wait for the slot: by the time the slot is free, the decoder has moved on and
    // the picture's pixels have left the cache
    const uint64_t serial = OfferToHost(ctx, frame);
    if (!WaitForSlot(ctx, frame->width, frame->height)) return -1;
    TPictureSlot& slot = ctx->Slot;
    TPlayEvents* events = ctx->Events;
    // the handler runs before the overlay is locked: the picture still on screen stays available
    // to a redisplay and to CurrentFrame however long it takes
    const bool hooked = events->HookPicture(frame, std::llround(pts * 1000000.0) - ctx->StartTime);
    {
        std::lock_guard<std::mutex> lock(slot.OverlayLock);
        // A decoded picture that already is what the display takes is shown as it is.
        const bool asDecoded =
            !hooked && frame->format == AV_PIX_FMT_YUV420P && ShowDecodedPicture(slot, frame);
        if (!asDecoded) {
            slot.UseOverlay();
            if (hooked)
                events->HookedPictureToYUV(slot.Planes, slot.Pitches, frame->height);
            else if (!ConvertIntoOverlay(ctx, frame))
                return -1;
        }
        // what the host was offered is shown only when the picture is shown as decoded
        slot.Serial = asDecoded ? serial : 0;
        slot.Pts = pts;
        slot.Generation = generation;
    }
    std::lock_guard<std::mutex> lock(ctx->PictureMutex);
    ++ctx->PictureCount;
    WakeRestingRefresh(ctx);
    return 0;
}

} // namespace

TPictureSlot::~TPictureSlot() {
    // a slot that never held a decoded picture calls nothing: the libraries may be gone by now
    if (Frame) ff::av_frame_free(&Frame);
}

void TPictureSlot::UseOverlay() {
    if (Frame) ff::av_frame_unref(Frame);
    for (int i = 0; i < 3; ++i) {
        Planes[i] = OverlayPlanes[i];
        Pitches[i] = OverlayPitches[i];
    }
}

void VideoDecodeThread(TPlayContext* ctx) {
    AVCodecContext* codec = ctx->VideoCodec;
    const AVRational timeBase = ctx->VideoStream->time_base;
    AVPacket* packet = ff::av_packet_alloc();
    AVFrame* frame = ff::av_frame_alloc();
    // Pictures whose stream asks for a turn are shown upright: turned into the rotator's own
    // frame, which the slot may keep a reference to like any decoded picture.
    const int rotation = ctx->VideoRotation;
    TPictureRotator rotator;
    bool drained = false;      // the decoder was told the stream ended and has nothing more to give
    int generation = 0;        // the flushes taken: which seek the pictures belong to
    int outputGeneration = -1; // the generation of the last picture put in the slot
    bool failed = !packet || !frame;
    while (!failed) {
        WaitWhilePaused(ctx, outputGeneration);
        if (ctx->VideoQueue.Get(packet, true) < 0) break;
        PacketTaken(ctx);
        if (IsFlushPacket(packet)) {
            ff::avcodec_flush_buffers(codec);
            drained = false;
            ++generation;
            // A picture without a time of its own (or at 0) takes the clock: after a seek it
            // belongs at the seek's target, not after the pictures of the old place.
            ctx->VideoClock = ctx->SeekTarget.load() / 1000000.0;
            ff::av_packet_unref(packet);
            continue;
        }
        int sent = 0;
        if (packet->size == 0) {
            if (!drained) sent = ff::avcodec_send_packet(codec, nullptr);
            drained = true;
        } else {
            sent = ff::avcodec_send_packet(codec, packet);
        }
        ff::av_packet_unref(packet);
        if (sent < 0) continue;
        while (!failed && ff::avcodec_receive_frame(codec, frame) == 0) {
            const int64_t stamp = frame->best_effort_timestamp;
            const double pts = stamp != AV_NOPTS_VALUE ? stamp * av_q2d(timeBase) : 0;
            AVFrame* picture = rotation != 0 ? rotator.Rotate(frame, rotation) : frame;
            if (picture) {
                failed = OutputPicture(ctx, picture, pts, generation) < 0;
                outputGeneration = generation;
            } else
                ctx->Events->PlayError("Cannot turn the picture upright.");
            ff::av_frame_unref(frame);
        }
    }
    ff::av_packet_free(&packet);
    ff::av_frame_free(&frame);
}
