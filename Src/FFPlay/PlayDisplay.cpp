// The display side of the playback core, run on the player's event-loop thread: the drawing area,
// the slot's picture buffer, the hand-over of pictures and waveforms to the host, and the refresh
// that paces them.
#include "FFPlay/PlayContext.h"

#include "Libraries/FFmpegFunctions.h"
#include "Pictures/PictureRotation.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace {

int Align32(int value) {
    return (value + 31) & ~31;
}

// The codec's picture size as shown: the decode thread turns the pictures upright.
void UprightCodecSize(const TPlayContext* ctx, int& width, int& height) {
    width = ctx->VideoCodec->width;
    height = ctx->VideoCodec->height;
    if (SwapsSides(ctx->VideoRotation)) std::swap(width, height);
}

// How a picture shown in its turn kept time; none for a redisplay.
struct TShownTiming {
    int64_t Position = -1;
    std::optional<double> SoundOffset;
};

void DrawPicture(TPlayContext* ctx, TVideoHost* host, const TShownTiming& timing) {
    TPictureSlot& slot = ctx->Slot;
    std::lock_guard<std::mutex> lock(slot.OverlayLock);
    if (slot.Overlay.empty()) return;
    const AVCodecContext* codec = ctx->VideoCodec;
    // the slot holds the picture turned upright, its pixels turned with it
    const int rotation = ctx->VideoRotation;
    const double aspect =
        DisplayAspectRatio(ctx->Settings->AspectRatio, ctx->Area, slot.Width, slot.Height,
                           RotatedSampleAspect(ctx->VideoStream->sample_aspect_ratio, rotation),
                           RotatedSampleAspect(codec->sample_aspect_ratio, rotation));
    TVideoPicture picture;
    for (int i = 0; i < 3; ++i) {
        picture.Planes[i] = slot.Planes[i];
        picture.Pitches[i] = slot.Pitches[i];
    }
    picture.Width = slot.Width;
    picture.Height = slot.Height;
    picture.Serial = slot.Serial;
    picture.Position = timing.Position;
    picture.HasSoundOffset = timing.SoundOffset.has_value();
    picture.SoundOffset = timing.SoundOffset.value_or(0);
    host->ShowPicture(picture, PictureRect(ctx->Area, aspect), ctx->Area);
}

void DrawAudioWaveform(TPlayContext* ctx, TVideoHost* host) {
    const int channels = ctx->AudioChannels;
    const int pending = PendingAudioBytes(ctx);
    int start;
    {
        std::lock_guard<std::mutex> lock(ctx->WaveLock);
        if (ctx->Paused) {
            start = ctx->LastStart;
        } else {
            const int64_t lastCallback = ctx->LastAudioCallback;
            const int64_t since = lastCallback > 0 ? ff::av_gettime() - lastCallback : -1;
            const int delay = WaveformDelay(pending, channels, since, ctx->AudioSampleRate, ctx->Area.Width);
            start = WaveformStart(ctx->SampleRing.data(), ctx->RingIndex, channels, delay);
            ctx->LastStart = start;
        }
        if (ctx->WaveImage.Width() != ctx->Area.Width || ctx->WaveImage.Height() != ctx->Area.Height)
            ctx->WaveImage.SetSize(ctx->Area.Width, ctx->Area.Height);
        DrawWaveform(ctx->WaveImage, ctx->SampleRing.data(), start, channels);
    }
    host->ShowWaveform(ctx->WaveImage, ctx->Area);
}

void ShowOnHost(TPlayContext* ctx, const TShownTiming& timing) {
    if (!ctx->SurfaceOpen) OpenVideoSurface(ctx);
    TVideoHost* host = ctx->Options.Host;
    if (!host) return;
    if (ctx->AudioStream && ctx->WaveformMode)
        DrawAudioWaveform(ctx, host);
    else if (ctx->VideoStream)
        DrawPicture(ctx, host, timing);
}

// While the sound of a picture's generation has not started, the display looks again this often.
constexpr int SoundStartPollMs = 2;

// The picture in the slot is shown when the master clock reaches it: the sound heard when there is
// sound, else the frame timer. The first picture after the open or a seek opens the sound gate:
// the sound starts where it starts, so both begin together. A picture from before a seek is
// shown at once.
void RefreshPicture(TPlayContext* ctx) {
    int count;
    bool rest = false;
    {
        std::lock_guard<std::mutex> lock(ctx->PictureMutex);
        count = ctx->PictureCount;
        // paused with nothing to show, no picture comes until the resume (but for one the
        // decoder had under way, which wakes the display): looking again and again for one
        // would keep the processor awake for nothing
        if (count == 0 && ctx->Paused) rest = ctx->RefreshResting = true;
    }
    if (count == 0) {
        if (!rest) ScheduleRefresh(ctx, 1);
        ctx->Events->PositionChanged();
        return;
    }
    double pts;
    int generation;
    {
        std::lock_guard<std::mutex> lock(ctx->Slot.OverlayLock);
        pts = ctx->Slot.Pts;
        generation = ctx->Slot.Generation;
    }
    const bool stale = generation < ctx->SeekGeneration;
    // While paused the clocks stand still, but the picture a seek (or the open) lands on is shown
    // at once: a paused preview shows where the bar was moved to.
    const bool pausedLanding = ctx->Paused && generation != ctx->ShownGeneration;
    const bool soundLeads = ctx->SyncSource == 0 && ctx->AudioStream;
    const int64_t now = ff::av_gettime();
    std::optional<double> offset;
    int waitMs = 0;
    if (!stale && soundLeads) {
        if (ctx->GateGeneration.load() < generation || ctx->GateGeneration.load() == -1) {
            ctx->GatePts = pts;
            ctx->GateGeneration = generation;
        }
        const THeardClock heard = HeardClockNow(ctx);
        if (pausedLanding) {
            waitMs = 0;
        } else if (!heard.Running || heard.Generation != generation) {
            waitMs = SoundStartPollMs;
        } else {
            const double clock = HeardPosition(heard, now);
            waitMs = WaitMs(SoundWait(pts, clock));
            offset = pts - clock;
        }
    } else if (!stale && !pausedLanding) {
        std::lock_guard<std::mutex> lock(ctx->TimingLock);
        waitMs = WaitMs(FrameTimerWait(ctx->Timer, pts, now / 1000000.0));
    }
    if (waitMs > 0) {
        {
            // paused, the clock stands still: the resume wakes the display
            std::lock_guard<std::mutex> lock(ctx->PictureMutex);
            rest = ctx->RefreshResting = ctx->Paused.load();
        }
        if (!rest) ScheduleRefresh(ctx, waitMs);
        ctx->Events->PositionChanged();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(ctx->TimingLock);
        ctx->CurrentPts = pts;
        ctx->CurrentPtsTime = now;
        if (!stale) FrameTimerShown(ctx->Timer, pts, now / 1000000.0);
    }
    ctx->ShownOffset = offset;
    ctx->PictureShown = true;
    ctx->ShownGeneration = generation;
    // the position and the offset are published before the host sees the picture
    ctx->Events->PositionChanged();
    ShowOnHost(ctx, {std::llround(pts * 1000000.0) - ctx->StartTime, offset});
    {
        std::lock_guard<std::mutex> lock(ctx->PictureMutex);
        --ctx->PictureCount;
        ctx->PictureCond.notify_all();
    }
    ScheduleRefresh(ctx, 1);
}

} // namespace

void OpenVideoSurface(TPlayContext* ctx) {
    const TPlaySettings* settings = ctx->Settings;
    const bool hasVideo = ctx->VideoStream != nullptr;
    int width = 0;
    int height = 0;
    if (hasVideo) UprightCodecSize(ctx, width, height);
    const TDisplaySize size =
        DrawingSurfaceSize(settings->ScreenWidth, settings->ScreenHeight, hasVideo, width, height);
    ctx->Area = {0, 0, size.Width, size.Height};
    ctx->SurfaceOpen = true;
}

void AllocatePicture(TPlayContext* ctx) {
    TPictureSlot& slot = ctx->Slot;
    int width;
    int height;
    {
        // the buffer takes the picture that waits for it, whatever size the codec last reported
        std::lock_guard<std::mutex> lock(ctx->PictureMutex);
        UprightCodecSize(ctx, width, height);
        if (slot.WantedWidth > 0) width = slot.WantedWidth;
        if (slot.WantedHeight > 0) height = slot.WantedHeight;
    }
    {
        std::lock_guard<std::mutex> lock(slot.OverlayLock);
        const int lumaPitch = Align32(width);
        const int chromaPitch = Align32((width + 1) / 2);
        const int chromaHeight = (height + 1) / 2;
        const size_t lumaSize = static_cast<size_t>(lumaPitch) * height;
        const size_t chromaSize = static_cast<size_t>(chromaPitch) * chromaHeight;
        slot.Overlay.assign(lumaSize + 2 * chromaSize, 0);
        // black until the first picture arrives
        std::fill(slot.Overlay.begin(), slot.Overlay.begin() + static_cast<ptrdiff_t>(lumaSize), uint8_t(16));
        std::fill(slot.Overlay.begin() + static_cast<ptrdiff_t>(lumaSize), slot.Overlay.end(), uint8_t(128));
        slot.OverlayPlanes[0] = slot.Overlay.data();
        slot.OverlayPlanes[1] = slot.OverlayPlanes[0] + lumaSize;
        slot.OverlayPlanes[2] = slot.OverlayPlanes[1] + chromaSize;
        slot.OverlayPitches[0] = lumaPitch;
        slot.OverlayPitches[1] = slot.OverlayPitches[2] = chromaPitch;
        slot.UseOverlay();
        slot.Width = width;
        slot.Height = height;
        slot.Serial = 0;
    }
    std::lock_guard<std::mutex> lock(ctx->PictureMutex);
    slot.Allocated = true;
    ctx->PictureCond.notify_all();
}

void Display(TPlayContext* ctx) {
    ShowOnHost(ctx, {});
}

void Refresh(TPlayContext* ctx) {
    if (ctx->VideoStream) {
        RefreshPicture(ctx);
    } else if (ctx->AudioStream) {
        bool rest;
        {
            // paused, the waveform stands still: it is drawn once more and then the display rests
            std::lock_guard<std::mutex> lock(ctx->PictureMutex);
            rest = ctx->RefreshResting = ctx->Paused;
        }
        if (!rest) ScheduleRefresh(ctx, 40);
        Display(ctx);
        ctx->Events->PositionChanged();
    } else {
        ScheduleRefresh(ctx, 100);
    }
}

void WakeRestingRefresh(TPlayContext* ctx) {
    if (ctx->RefreshResting) ctx->RefreshResting = !PushPlayEvent(ctx, peRefresh);
}
