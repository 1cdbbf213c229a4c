// The audio output path: keeps an output audio stream in step with its input's clock (silence,
// dropped samples or resampler compensation), converts channels, rate and sample format, queues
// the samples and encodes them in the encoder's frame size.
#include "FFmpeg/Transcode.h"

#include "Libraries/FFmpegFunctions.h"
#include "Common/FrameData.h"
#include "Common/MediaTexts.h"

#include <algorithm>
#include <cmath>

namespace Transcoding {

namespace {

// The largest block that silence insertion may produce, in 16-bit sample bytes.
constexpr int64_t MaxSilenceBlockBytes = 131072;

template <typename T> void ScaleIntegers(uint8_t* data, size_t count, int volume, int64_t low, int64_t high) {
    T* samples = reinterpret_cast<T*>(data);
    for (size_t i = 0; i < count; ++i) {
        const int64_t scaled = (static_cast<int64_t>(samples[i]) * volume + 128) >> 8;
        samples[i] = static_cast<T>(std::clamp(scaled, low, high));
    }
}

template <typename T> void ScaleFloats(uint8_t* data, size_t count, int volume) {
    T* samples = reinterpret_cast<T*>(data);
    const T factor = static_cast<T>(volume) / 256;
    for (size_t i = 0; i < count; ++i)
        samples[i] = std::clamp(samples[i] * factor, static_cast<T>(-1), static_cast<T>(1));
}

bool VariableFrameSize(const AVCodecContext* enc) {
    return enc->frame_size <= 1 ||
           (enc->codec && (enc->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE));
}

} // namespace

void ScaleVolume(AVFrame* frame, int volume) {
    if (ff::av_frame_make_writable(frame) < 0) return;
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const bool planar = ff::av_sample_fmt_is_planar(format);
    const int channels = frame->ch_layout.nb_channels;
    const int planes = planar ? channels : 1;
    const size_t count = static_cast<size_t>(frame->nb_samples) * static_cast<size_t>(planar ? 1 : channels);
    for (int p = 0; p < planes; ++p) {
        uint8_t* data = frame->extended_data[p];
        switch (ff::av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_U8:
            // Unsigned samples are centred on 128.
            for (size_t i = 0; i < count; ++i)
                data[i] = static_cast<uint8_t>(std::clamp<int64_t>(
                    (((static_cast<int64_t>(data[i]) - 128) * volume + 128) >> 8) + 128, 0, 255));
            break;
        case AV_SAMPLE_FMT_S16:
            ScaleIntegers<int16_t>(data, count, volume, INT16_MIN, INT16_MAX);
            break;
        case AV_SAMPLE_FMT_S32:
            ScaleIntegers<int32_t>(data, count, volume, INT32_MIN, INT32_MAX);
            break;
        case AV_SAMPLE_FMT_FLT:
            ScaleFloats<float>(data, count, volume);
            break;
        case AV_SAMPLE_FMT_DBL:
            ScaleFloats<double>(data, count, volume);
            break;
        default:
            break;
        }
    }
}

void TTranscoder::EnsureResampler(TOutputStream& ost, const AVFrame* frame) {
    AVCodecContext* enc = ost.Enc;
    const bool inputChanged = ost.Resampler && (frame->format != ost.ResamplerInput.Format ||
                                                frame->sample_rate != ost.ResamplerInput.Rate ||
                                                frame->ch_layout.nb_channels != ost.ResamplerInput.Channels);
    if (ost.Resampler && !inputChanged) return;
    ff::swr_free(&ost.Resampler);
    AVChannelLayout inLayout{};
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        ff::av_channel_layout_default(&inLayout, frame->ch_layout.nb_channels);
    else
        ff::av_channel_layout_copy(&inLayout, &frame->ch_layout);
    const int made =
        ff::swr_alloc_set_opts2(&ost.Resampler, &enc->ch_layout, enc->sample_fmt, enc->sample_rate, &inLayout,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
    ff::av_channel_layout_uninit(&inLayout);
    if (made < 0 || ff::swr_init(ost.Resampler) < 0) {
        ff::swr_free(&ost.Resampler);
        if (ost.AudioResample)
            E.Fail(Format("Can not resample %d channels @ %d Hz to %d channels @ %d Hz",
                          frame->ch_layout.nb_channels, frame->sample_rate, enc->ch_layout.nb_channels,
                          enc->sample_rate));
        const char* from = ff::av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format));
        const char* to = ff::av_get_sample_fmt_name(enc->sample_fmt);
        E.Fail(
            Format("Cannot convert %s sample format to %s sample format", from ? from : "?", to ? to : "?"));
    }
    ost.ResamplerInput = {frame->format, frame->sample_rate, frame->ch_layout.nb_channels};
}

void TTranscoder::QueueSilence(TOutputStream& ost, int samples) {
    if (samples <= 0) return;
    const AVCodecContext* enc = ost.Enc;
    uint8_t** planes = nullptr;
    if (ff::av_samples_alloc_array_and_samples(&planes, nullptr, enc->ch_layout.nb_channels, samples,
                                               enc->sample_fmt, 0) < 0)
        E.Fail("av_malloc failed");
    ff::av_samples_set_silence(planes, 0, samples, enc->ch_layout.nb_channels, enc->sample_fmt);
    const int written = ff::av_audio_fifo_write(ost.Fifo, reinterpret_cast<void**>(planes), samples);
    ff::av_freep(&planes[0]);
    ff::av_freep(&planes);
    if (written < samples) E.Fail("av_fifo_realloc2() failed");
}

void TTranscoder::AudioOut(TOutputStream& ost, TInputStream& ist, const AVFrame* frame) {
    if (ost.Finished) return;
    AVCodecContext* enc = ost.Enc;
    const int decChannels = frame->ch_layout.nb_channels;
    const int decRate = frame->sample_rate;
    if (decChannels <= 0 || decRate <= 0 || frame->nb_samples <= 0) return;
    if (enc->ch_layout.nb_channels != decChannels) ost.AudioResample = true;
    const bool convert = ost.AudioResample || frame->format != enc->sample_fmt || decRate != enc->sample_rate;
    if (convert) EnsureResampler(ost, frame);

    const int isize = ff::av_get_bytes_per_sample(static_cast<AVSampleFormat>(frame->format));
    int skip = 0; // input samples dropped from the front of the block
    int count = frame->nb_samples;
    const double syncTime =
        static_cast<double>(Ist[static_cast<size_t>(ost.SyncIndex)].Pts - E.StartTime) / 1000000.0;
    const int64_t queued = ff::av_audio_fifo_size(ost.Fifo) +
                           (ost.Resampler ? ff::swr_get_delay(ost.Resampler, enc->sample_rate) : 0);
    if (E.AudioSyncMethod == 0) {
        ost.SyncPts = std::llround(syncTime * enc->sample_rate) - queued;
    } else {
        const double delta = syncTime * enc->sample_rate - static_cast<double>(ost.SyncPts + queued);
        const double idelta = delta * decRate / enc->sample_rate;
        int64_t byteDelta = static_cast<int64_t>(idelta) * 2 * decChannels;
        if (std::fabs(delta) > 50) {
            if (ist.IsStart || std::fabs(delta) > E.AudioDriftThreshold * enc->sample_rate) {
                const int64_t size = static_cast<int64_t>(count) * isize * decChannels;
                if (byteDelta < 0) {
                    skip = std::min(static_cast<int>(-static_cast<int64_t>(idelta)), count);
                    count -= skip;
                    if (E.Verbose > 2 && E.OnLog)
                        E.Log(1, Format("discarding %d audio samples", static_cast<int>(-delta)));
                    if (count == 0) return;
                    ist.IsStart = false;
                } else {
                    if (size + byteDelta <= MaxSilenceBlockBytes)
                        ist.IsStart = false;
                    else
                        byteDelta = std::max<int64_t>(MaxSilenceBlockBytes - size, 0);
                    const int silence = static_cast<int>(byteDelta / (2 * decChannels));
                    if (ost.Resampler)
                        ff::swr_inject_silence(ost.Resampler, silence);
                    else
                        QueueSilence(ost, silence);
                    if (E.Verbose > 2 && E.OnLog)
                        E.Log(1, Format("adding %d audio samples of silence", static_cast<int>(delta)));
                }
            } else if (E.AudioSyncMethod > 1 && ost.Resampler) {
                const int comp = std::clamp(static_cast<int>(delta), -E.AudioSyncMethod, E.AudioSyncMethod);
                if (E.Verbose > 2 && E.OnLog)
                    E.Log(1, Format("compensating audio timestamp drift:%f compensation:%d in:%d", delta,
                                    comp, enc->sample_rate));
                ff::swr_set_compensation(ost.Resampler, comp, enc->sample_rate);
            }
        }
    }

    // The block from its first kept sample on.
    const bool planar = ff::av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format));
    const int planes = planar ? decChannels : 1;
    std::vector<const uint8_t*> input(static_cast<size_t>(planes));
    for (int p = 0; p < planes; ++p)
        input[static_cast<size_t>(p)] =
            frame->extended_data[p] + static_cast<ptrdiff_t>(skip) * isize * (planar ? 1 : decChannels);

    if (!convert) {
        if (ff::av_audio_fifo_write(ost.Fifo, reinterpret_cast<void**>(const_cast<uint8_t**>(input.data())),
                                    count) < count)
            E.Fail("av_fifo_realloc2() failed");
    } else {
        ConvertIntoFifo(ost, input.data(), count);
    }
    EncodeQueuedAudio(ost, false);
}

void TTranscoder::ConvertIntoFifo(TOutputStream& ost, const uint8_t* const* input, int count) {
    const AVCodecContext* enc = ost.Enc;
    const int room = ff::swr_get_out_samples(ost.Resampler, count);
    if (room <= 0) return;
    if (!AudioBlock) AudioBlock = ff::av_frame_alloc();
    if (!AudioBlock) E.Fail("av_malloc failed");
    if (AudioBlock->nb_samples < room || AudioBlock->format != enc->sample_fmt ||
        AudioBlock->ch_layout.nb_channels != enc->ch_layout.nb_channels) {
        ff::av_frame_unref(AudioBlock);
        AudioBlock->format = enc->sample_fmt;
        AudioBlock->nb_samples = room;
        ff::av_channel_layout_copy(&AudioBlock->ch_layout, &enc->ch_layout);
        if (ff::av_frame_get_buffer(AudioBlock, 0) < 0) E.Fail("av_malloc failed");
    }
    const int converted = ff::swr_convert(ost.Resampler, AudioBlock->extended_data, room,
                                          const_cast<const uint8_t**>(input), count);
    if (converted < 0) {
        if (E.ExitOnError) E.Fail("av_audio_convert() failed");
        E.Log(0, "av_audio_convert() failed");
        return;
    }
    if (converted > 0 &&
        ff::av_audio_fifo_write(ost.Fifo, reinterpret_cast<void**>(AudioBlock->extended_data), converted) <
            converted)
        E.Fail("av_fifo_realloc2() failed");
}

void TTranscoder::DrainResampler(TOutputStream& ost) {
    if (!ost.Resampler) return;
    // What the resampler's filter still holds comes out with an empty input.
    while (ff::swr_get_delay(ost.Resampler, ost.Enc->sample_rate) > 0) {
        const int64_t before = ff::av_audio_fifo_size(ost.Fifo);
        ConvertIntoFifo(ost, nullptr, 0);
        if (ff::av_audio_fifo_size(ost.Fifo) == before) break;
    }
}

void TTranscoder::PadWithSilence(TOutputStream& ost) {
    AVCodecContext* enc = ost.Enc;
    const bool shortLast = enc->codec && (enc->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
    if (ost.Finished || VariableFrameSize(enc) || shortLast) return;
    // An encoder that takes whole blocks only gets the last one filled up with silence; one that
    // keeps samples back without being flushable (the transform overlap of AC-3 and WMA) also
    // gets enough silence after the sound to push the last real samples out.
    const bool flushable = enc->codec && (enc->codec->capabilities & AV_CODEC_CAP_DELAY);
    const int held = flushable ? 0 : std::max(enc->initial_padding, 0);
    const int queued = ff::av_audio_fifo_size(ost.Fifo);
    int silence = (enc->frame_size - queued % enc->frame_size) % enc->frame_size;
    while (silence < held)
        silence += enc->frame_size;
    if (silence == 0 || (queued == 0 && held == 0)) return;
    const TOwnedFrame block = AllocateFrame();
    if (!block) E.Fail("av_malloc failed");
    block->format = enc->sample_fmt;
    block->nb_samples = silence;
    ff::av_channel_layout_copy(&block->ch_layout, &enc->ch_layout);
    if (ff::av_frame_get_buffer(block.get(), 0) < 0) E.Fail("av_malloc failed");
    ff::av_samples_set_silence(block->extended_data, 0, silence, enc->ch_layout.nb_channels, enc->sample_fmt);
    if (ff::av_audio_fifo_write(ost.Fifo, reinterpret_cast<void**>(block->extended_data), silence) < silence)
        E.Fail("av_fifo_realloc2() failed");
}

// Blocks follow one another without holes: the input clock moves the next block only when it has
// jumped ahead by more than the drift threshold (a real gap in the source). Smaller steps are the
// container's timestamp rounding (Matroska counts milliseconds) and would leave holes that
// sample-counting muxers such as DV refuse. Encoders need rising timestamps, so a clock that steps
// back is not followed either.
int64_t TTranscoder::NextBlockPts(const TOutputStream& ost) const {
    if (ost.NextAudioPts == NoPts) return ost.SyncPts;
    const int64_t ahead = ost.SyncPts - ost.NextAudioPts;
    return ahead > std::llround(E.AudioDriftThreshold * ost.Enc->sample_rate) ? ost.SyncPts
                                                                              : ost.NextAudioPts;
}

void TTranscoder::EncodeQueuedAudio(TOutputStream& ost, bool last) {
    AVCodecContext* enc = ost.Enc;
    const bool variable = VariableFrameSize(enc);
    const bool shortLast = enc->codec && (enc->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
    // Blocks are stamped in samples.
    const int64_t endPts = E.RecordingTime == INT64_MAX
                               ? INT64_MAX
                               : ff::av_rescale(E.RecordingTime, enc->sample_rate, AV_TIME_BASE);
    while (!ost.Finished) {
        const int available = ff::av_audio_fifo_size(ost.Fifo);
        int samples = variable ? std::min(available, 4096) : enc->frame_size;
        if (available <= 0) return;
        // The recording time cuts the block it falls into: only the samples before it are
        // encoded, in a short last frame; an encoder that takes whole frames only ends with the
        // last whole one.
        const int64_t room = endPts == INT64_MAX ? INT64_MAX : endPts - NextBlockPts(ost);
        if (room <= 0 || (samples > room && !variable && !shortLast)) {
            ost.Finished = true; // what is still queued stays unused
            return;
        }
        if (samples > room) samples = static_cast<int>(room);
        if (!variable && available < samples) {
            // The rest is under a frame: it waits for more, or at the end goes out as a short
            // last frame, which the codec library pads with silence for an encoder that only
            // takes whole frames, so the output keeps all of the sound.
            if (!last) return;
            samples = available;
        }
        const TOwnedFrame block = AllocateFrame();
        if (!block) E.Fail("av_malloc failed");
        block->format = enc->sample_fmt;
        block->nb_samples = samples;
        block->sample_rate = enc->sample_rate;
        ff::av_channel_layout_copy(&block->ch_layout, &enc->ch_layout);
        if (ff::av_frame_get_buffer(block.get(), 0) < 0) E.Fail("av_malloc failed");
        ff::av_audio_fifo_read(ost.Fifo, reinterpret_cast<void**>(block->extended_data), samples);
        block->pts = NextBlockPts(ost);
        ost.NextAudioPts = block->pts + samples;
        const int64_t size = Encode(ost, block.get());
        if (size < 0) E.Fail("Audio encoding failed");
        E.Counters.AudioSize += size;
        ost.SyncPts += samples;
        ++ost.FrameNumber;
        if (samples == room) ost.Finished = true;
    }
}

} // namespace Transcoding
