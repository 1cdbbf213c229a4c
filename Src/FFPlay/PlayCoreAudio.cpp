// The audio device callback: decodes audio blocks from the audio queue, places them on the sound's
// timeline (which starts with the first picture), keeps the clock of the sound heard and mixes the
// samples into the device buffer at the volume the player sets.
#include "FFPlay/PlayContext.h"

#include "Libraries/FFmpegFunctions.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace {

// Silence on the timeline after the sound has ended, a block at a time.
constexpr int SilenceBlockSize = 4096;

bool NeedsConverter(const TPlayContext* ctx, const AVFrame* frame) {
    return frame->format != AV_SAMPLE_FMT_S16 || frame->ch_layout.nb_channels != ctx->AudioChannels ||
           frame->sample_rate != ctx->AudioSampleRate;
}

// Makes the converter for the frame's format and rate; false (logged) when it cannot be made.
bool PrepareConverter(TPlayContext* ctx, AVFrame* frame) {
    if (ctx->Converter && frame->format == ctx->SourceSampleFormat &&
        frame->sample_rate == ctx->SourceSampleRate)
        return true;
    ff::swr_free(&ctx->Converter);
    AVChannelLayout outLayout;
    ff::av_channel_layout_default(&outLayout, ctx->AudioChannels);
    const int result = ff::swr_alloc_set_opts2(
        &ctx->Converter, &outLayout, AV_SAMPLE_FMT_S16, ctx->AudioSampleRate, &frame->ch_layout,
        static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
    if (result < 0 || ff::swr_init(ctx->Converter) < 0) {
        ff::swr_free(&ctx->Converter);
        const char* from = ff::av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format));
        ctx->Events->PlayError(std::string("Cannot convert ") + (from ? from : "?") + " sample format to " +
                               ff::av_get_sample_fmt_name(AV_SAMPLE_FMT_S16) + " sample format");
        return false;
    }
    ctx->SourceSampleFormat = frame->format;
    ctx->SourceSampleRate = frame->sample_rate;
    return true;
}

// The frame as signed 16-bit samples at the device's rate in the audio buffer; the byte count,
// or -1 when the frame cannot be converted.
int FrameToBlock(TPlayContext* ctx, AVFrame* frame) {
    const int frameBytes = 2 * ctx->AudioChannels;
    if (!NeedsConverter(ctx, frame)) {
        const int size = std::min(frame->nb_samples * frameBytes, static_cast<int>(ctx->AudioBuffer.size()));
        std::memcpy(ctx->AudioBuffer.data(), frame->data[0], static_cast<size_t>(size));
        return size;
    }
    if (!PrepareConverter(ctx, frame)) return -1;
    // Resampling up gives more samples than came in; the whole frame goes out as one block.
    const int64_t needed =
        static_cast<int64_t>(ff::swr_get_out_samples(ctx->Converter, frame->nb_samples)) * frameBytes;
    if (needed > static_cast<int64_t>(ctx->AudioBuffer.size()))
        ctx->AudioBuffer.resize(static_cast<size_t>(needed));
    uint8_t* out = ctx->AudioBuffer.data();
    const int samples = ff::swr_convert(
        ctx->Converter, &out, static_cast<int>(ctx->AudioBuffer.size() / static_cast<size_t>(frameBytes)),
        const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (samples < 0) {
        ctx->Events->PlayError("av_audio_convert() failed");
        return -1;
    }
    return samples * frameBytes;
}

void KeepForWaveform(TPlayContext* ctx, const uint8_t* block, int size) {
    std::lock_guard<std::mutex> lock(ctx->WaveLock);
    const int count = size / 2;
    for (int i = 0; i < count; ++i) {
        int16_t sample;
        std::memcpy(&sample, block + 2 * i, sizeof sample);
        ctx->SampleRing[ctx->RingIndex] = sample;
        ctx->RingIndex = (ctx->RingIndex + 1) % WaveformRingSize;
    }
}

double BytesPerSecond(const TPlayContext* ctx) {
    return 2.0 * ctx->AudioChannels * ctx->AudioSampleRate;
}

// A flush: what was decoded belongs to the old place, and the timeline waits for the new one's
// first picture.
void StartGeneration(TPlayContext* ctx) {
    ff::avcodec_flush_buffers(ctx->AudioCodec);
    ctx->AudioDecoderFed = false;
    ctx->AudioDrained = false;
    ctx->PendingBlockBytes = 0;
    ctx->TimelineRunning = false;
    ctx->TimelineTaken = 0;
    ctx->GateWaited = 0;
    ++ctx->AudioGeneration;
    std::lock_guard<std::mutex> lock(ctx->AudioClockLock);
    ctx->BlockIndex = ctx->BlockSize;
    ctx->Heard.Running = false;
    ctx->Heard.Generation = ctx->AudioGeneration;
}

// Decodes the next block into AudioBuffer as the pending block; false when none is to be had now
// (the queue is empty or aborted, or the decoder gave all it had).
bool DecodePendingBlock(TPlayContext* ctx) {
    AVCodecContext* codec = ctx->AudioCodec;
    for (;;) {
        while (ctx->AudioDecoderFed) {
            const int received = ff::avcodec_receive_frame(codec, ctx->AudioFrame);
            if (received < 0) {
                ctx->AudioDecoderFed = false;
                if (received == AVERROR_EOF) ctx->AudioDrained = true;
                break;
            }
            const int64_t stamp = ctx->AudioFrame->best_effort_timestamp;
            const double pts =
                stamp != AV_NOPTS_VALUE ? stamp * av_q2d(ctx->AudioStream->time_base) : ctx->DecodeClock;
            const int size = FrameToBlock(ctx, ctx->AudioFrame);
            ff::av_frame_unref(ctx->AudioFrame);
            if (size <= 0) continue;
            ctx->PendingBlockBytes = size;
            ctx->PendingBlockPts = pts;
            ctx->DecodeClock = pts + AudioBlockSeconds(size, ctx->AudioSampleRate, ctx->AudioChannels);
            return true;
        }
        if (ctx->AudioQueue.Aborted()) return false;
        if (ctx->AudioQueue.Get(ctx->AudioPacket, false) <= 0) return false;
        PacketTaken(ctx);
        if (IsFlushPacket(ctx->AudioPacket)) {
            ff::av_packet_unref(ctx->AudioPacket);
            StartGeneration(ctx);
            continue;
        }
        // the empty packet at the end of the file makes the decoder give up what it holds
        const AVPacket* sent = ctx->AudioPacket->size > 0 ? ctx->AudioPacket : nullptr;
        ctx->AudioDecoderFed = ff::avcodec_send_packet(codec, sent) >= 0;
        if (!sent && !ctx->AudioDecoderFed) ctx->AudioDrained = true;
        ff::av_packet_unref(ctx->AudioPacket);
    }
}

// Starts the timeline when the sound may start: at once without a picture to wait for, else where
// the first picture of this generation starts (at the open, sound that starts earlier is heard from
// its own start; after a seek the picture leads), or alone once the picture is long overdue.
bool StartTimeline(TPlayContext* ctx, int requestBytes) {
    if (ctx->TimelineRunning) return true;
    if (ctx->PendingBlockBytes == 0) DecodePendingBlock(ctx);
    const bool pending = ctx->PendingBlockBytes > 0;
    double start = 0;
    if (!ctx->VideoStream) {
        if (!pending) return false;
        start = ctx->PendingBlockPts;
    } else if (ctx->GateGeneration.load() == ctx->AudioGeneration) {
        start = ctx->GatePts.load();
        if (ctx->AudioGeneration == 0 && pending) start = std::min(start, ctx->PendingBlockPts);
    } else if (ctx->GateWaited >= SoundGateFallback && pending) {
        start = ctx->PendingBlockPts;
    } else {
        ctx->GateWaited += requestBytes / BytesPerSecond(ctx);
        return false;
    }
    ctx->TimelineRunning = true;
    ctx->TimelinePosition = start;
    ctx->TimelineTaken = 0;
    return true;
}

void SetBlock(TPlayContext* ctx, const uint8_t* block, int size) {
    ctx->AudioBlock = block;
    std::lock_guard<std::mutex> lock(ctx->AudioClockLock);
    ctx->BlockSize = size;
    ctx->BlockIndex = 0;
}

// Makes the next block of the timeline current; false when there is nothing to play now (paused,
// waiting for the first picture, the queue run dry): the device then gets silence that is not
// on the timeline, and the clock stops where the sound stops.
bool NextBlock(TPlayContext* ctx, int requestBytes) {
    if (ctx->Paused || !ctx->AudioCodec) return false;
    const int frameBytes = 2 * ctx->AudioChannels;
    // a few rounds: a flush or a dropped block ends one
    for (int round = 0; round < 64; ++round) {
        if (!StartTimeline(ctx, requestBytes)) return false;
        if (ctx->PendingBlockBytes == 0 && !DecodePendingBlock(ctx)) {
            if (!ctx->TimelineRunning) continue;
            // Without pictures the clock stops where the sound stops: an estimated duration is
            // not reported as reached by silence.
            if (!ctx->AudioDrained || !ctx->VideoStream) return false;
            // the sound has ended: the timeline runs on in silence, and the pictures after it
            // keep their time
            SetBlock(ctx, nullptr, SilenceBlockSize);
            return true;
        }
        if (!ctx->TimelineRunning) continue;
        const TBlockPlacement placement =
            PlaceAudioBlock(ctx->TimelinePosition, ctx->PendingBlockPts, ctx->PendingBlockBytes, frameBytes,
                            ctx->AudioSampleRate);
        if (placement.Jump) ctx->TimelinePosition = ctx->PendingBlockPts;
        if (placement.Drop) {
            ctx->PendingBlockBytes = 0;
            continue;
        }
        if (placement.SilenceBytes > 0) {
            // the block waits while the gap before it plays
            SetBlock(ctx, nullptr, placement.SilenceBytes);
            return true;
        }
        const uint8_t* block = ctx->AudioBuffer.data() + placement.SkipBytes;
        const int size = ctx->PendingBlockBytes - placement.SkipBytes;
        ctx->PendingBlockBytes = 0;
        SetBlock(ctx, block, size);
        if (ctx->WaveformMode) KeepForWaveform(ctx, block, size);
        return true;
    }
    return false;
}

} // namespace

void AudioDeviceCallback(void* userdata, uint8_t* stream, int len) {
    auto* ctx = static_cast<TPlayContext*>(userdata);
    const TPlaySettings* settings = ctx->Settings;
    const int64_t now = ff::av_gettime();
    ctx->LastAudioCallback = now;
    std::memset(stream, 0, static_cast<size_t>(len));
    const double bytesPerSecond = BytesPerSecond(ctx);
    ctx->TimelineTaken = 0;
    while (len > 0) {
        if (ctx->BlockIndex >= ctx->BlockSize && !NextBlock(ctx, len)) break;
        if (ctx->AudioQueue.Aborted()) return;
        const int index = ctx->BlockIndex;
        const int count = std::min(len, ctx->BlockSize - index);
        // muted, the block is still used up: the clock runs on and the device keeps the silence
        if (ctx->AudioBlock && !settings->Mute)
            ff::SDL_MixAudioFormat(stream, ctx->AudioBlock + index, AUDIO_S16SYS, static_cast<Uint32>(count),
                                   settings->AudioVolume);
        stream += count;
        len -= count;
        if (bytesPerSecond > 0) {
            ctx->TimelinePosition += count / bytesPerSecond;
            ctx->TimelineTaken += count / bytesPerSecond;
        }
        std::lock_guard<std::mutex> lock(ctx->AudioClockLock);
        ctx->BlockIndex = index + count;
    }
    std::lock_guard<std::mutex> lock(ctx->AudioClockLock);
    ctx->Heard.Running = ctx->TimelineRunning;
    ctx->Heard.Generation = ctx->AudioGeneration;
    DeviceTookSound(ctx->Heard, ctx->TimelinePosition - ctx->TimelineTaken, ctx->TimelinePosition,
                    ctx->DeviceLatency, now);
}
