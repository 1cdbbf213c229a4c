// The audio device callback: decodes audio blocks from the audio queue, keeps the audio clock and
// mixes the samples into the device buffer at the volume the player sets.
#include "FFPlay/PlayContext.h"

#include "Libraries/FFmpegFunctions.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace {

// What the device plays when decoding gives nothing.
constexpr int SilenceBlockSize = 1024;
const uint8_t Silence[SilenceBlockSize] = {};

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

// The next block of samples, or -1 when paused, aborted or out of packets.
int DecodeAudioBlock(TPlayContext* ctx) {
    AVCodecContext* codec = ctx->AudioCodec;
    for (;;) {
        while (ctx->AudioDecoderFed) {
            if (ff::avcodec_receive_frame(codec, ctx->AudioFrame) < 0) {
                ctx->AudioDecoderFed = false;
                break;
            }
            const int size = FrameToBlock(ctx, ctx->AudioFrame);
            ff::av_frame_unref(ctx->AudioFrame);
            if (size <= 0) continue;
            ctx->AudioBlock = ctx->AudioBuffer.data();
            ctx->DecodeClock += AudioBlockSeconds(size, ctx->AudioSampleRate, ctx->AudioChannels);
            return size;
        }
        if (ctx->Paused || ctx->AudioQueue.Aborted()) return -1;
        if (ctx->AudioQueue.Get(ctx->AudioPacket, true) < 0) return -1;
        PacketTaken(ctx);
        if (IsFlushPacket(ctx->AudioPacket)) {
            ff::avcodec_flush_buffers(codec);
            ff::av_packet_unref(ctx->AudioPacket);
            continue;
        }
        if (ctx->AudioPacket->pts != AV_NOPTS_VALUE)
            ctx->DecodeClock = ctx->AudioPacket->pts * av_q2d(ctx->AudioStream->time_base);
        ctx->AudioDecoderFed = ff::avcodec_send_packet(codec, ctx->AudioPacket) >= 0;
        ff::av_packet_unref(ctx->AudioPacket);
    }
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

} // namespace

void AudioDeviceCallback(void* userdata, uint8_t* stream, int len) {
    auto* ctx = static_cast<TPlayContext*>(userdata);
    const TPlaySettings* settings = ctx->Settings;
    ctx->LastAudioCallback = ff::av_gettime();
    std::memset(stream, 0, static_cast<size_t>(len));
    while (len > 0) {
        if (ctx->BlockIndex >= ctx->BlockSize) {
            const int size = DecodeAudioBlock(ctx);
            if (ctx->AudioQueue.Aborted()) return;
            if (size < 0) ctx->AudioBlock = Silence;
            {
                std::lock_guard<std::mutex> lock(ctx->AudioClockLock);
                ctx->AudioClock = ctx->DecodeClock;
                ctx->BlockSize = size < 0 ? SilenceBlockSize : size;
                ctx->BlockIndex = 0;
                ctx->AudioStarted = ctx->AudioStarted || size >= 0;
            }
            if (size >= 0 && ctx->WaveformMode) KeepForWaveform(ctx, ctx->AudioBlock, size);
        }
        const int index = ctx->BlockIndex;
        const int count = std::min(len, ctx->BlockSize - index);
        // muted, the block is still used up: the clock runs on and the device keeps the silence
        if (!settings->Mute)
            ff::SDL_MixAudioFormat(stream, ctx->AudioBlock + index, AUDIO_S16SYS, static_cast<Uint32>(count),
                                   settings->AudioVolume);
        stream += count;
        len -= count;
        std::lock_guard<std::mutex> lock(ctx->AudioClockLock);
        ctx->BlockIndex = index + count;
    }
}
