// The stream builders of output files: one stream and one encoder context (opened later by the
// pass) per call, with parameters from the option state, which each builder then consumes.
#include "Engine.h"
#include "FFmpeg/AudioEncoderFit.h"
#include "Libraries/FFmpegFunctions.h"
#include "Common/MediaTexts.h"
#include "Common/Rationals.h"
#include "FFmpeg/OptionStore.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// "start,end,q" entries separated by "/"; q above 0 is a quantiser, else -q percent quality.
std::vector<RcOverride> ParseRcOverride(const std::string& text) {
    // "0,100,5/200,300,-50" gives frames 0-100 at quantiser 5 with quality factor 1, then frames
    // 200-300 with qscale 0 and quality factor 0.5. Text after the third number, up to the next
    // '/', is skipped. A missing comma throws, and empty text gives no entries.
    std::vector<RcOverride> entries;
    const char* p = text.c_str();
    while (p && *p) {
        char* end = nullptr;
        const int start = static_cast<int>(std::strtol(p, &end, 10));
        if (*end != ',') throw FFmpegException("error parsing rc_override");
        const int last = static_cast<int>(std::strtol(end + 1, &end, 10));
        if (*end != ',') throw FFmpegException("error parsing rc_override");
        const int q = static_cast<int>(std::strtol(end + 1, &end, 10));
        RcOverride entry{};
        entry.start_frame = start;
        entry.end_frame = last;
        entry.qscale = q > 0 ? q : 0;
        entry.quality_factor = q > 0 ? 1.0f : -static_cast<float>(q) / 100.0f;
        entries.push_back(entry);
        p = std::strchr(end, '/');
        if (p) ++p;
    }
    return entries;
}

uint16_t* CopyMatrix(const TQuantMatrix& matrix) {
    // Allocated with av_malloc because the codec context takes the buffer and frees it together
    // with the context.
    auto* copy = static_cast<uint16_t*>(ff::av_malloc(sizeof(uint16_t) * matrix.size()));
    if (!copy) throw FFmpegException("Cannot allocate a quantiser matrix");
    std::memcpy(copy, matrix.data(), sizeof(uint16_t) * matrix.size());
    return copy;
}

template <typename T> bool Listed(const T* list, T end, T value) {
    // The list must end with the end marker; a value equal to the marker is never found.
    for (; *list != end; ++list)
        if (*list == value) return true;
    return false;
}

AVRational SampleAspect(float frameAspect, int width, int height) {
    // Sample aspect is display aspect times height over width: 4:3 on 720x576 gives 1.333*576/720,
    // about 1.067. When either size is 0, a 4:3 picture is assumed, so the result is
    // frameAspect*3/4. The 255 limit is passed to DoubleToRational with the ratio.
    const double ratio = width != 0 && height != 0 ? static_cast<double>(frameAspect) * height / width
                                                   : static_cast<double>(frameAspect) * 3 / 4;
    return DoubleToRational(ratio, 255);
}

// Encoders come with defaults of their own (some refuse the generic ones), so the stream's
// context is made anew for its codec, keeping what was already set on it.
void UseCodecDefaults(TOutputStream& stream, const AVCodec* codec) {
    // Only the type, id, thread count, tag and flag bits carry over, and the flags are ORed onto
    // the encoder's own defaults. Anything else set earlier is lost, so callers set other fields
    // only after this. With no encoder, the old context stays.
    if (!codec) return;
    AVCodecContext* fresh = ff::avcodec_alloc_context3(codec);
    if (!fresh) throw FFmpegException("Could not alloc stream");
    const AVCodecContext* old = stream.Codec;
    fresh->codec_type = old->codec_type;
    fresh->codec_id = codec->id;
    fresh->thread_count = old->thread_count;
    fresh->codec_tag = old->codec_tag;
    fresh->flags |= old->flags;
    fresh->flags2 |= old->flags2;
    ff::avcodec_free_context(&stream.Codec);
    stream.Codec = fresh;
}

// The stream's encoder: the one named, else the container's default for the type; the stream's
// context is made anew with the encoder's defaults and takes the generic options set for the type.
const AVCodec* ChooseEncoder(TCustomFFmpeg& engine, TOutputStream& stream, AVFormatContext* oc,
                             const std::optional<std::string>& codecName, AVMediaType type) {
    // A named encoder that cannot be found throws with the engine's last error. A guessed id may
    // have no encoder; codec is then null and the context keeps the guessed id. Generic options
    // are applied after the fresh context exists, since on the old one they would be lost.
    AVCodecContext* ctx = stream.Codec;
    const AVCodec* codec;
    if (codecName) {
        codec = engine.FindCodecByName(*codecName, type, true);
        if (!codec) throw FFmpegException(engine.LastError());
        ctx->codec_id = codec->id;
    } else {
        ctx->codec_id = ff::av_guess_codec(oc->oformat, nullptr, oc->url, nullptr, type);
        codec = ff::avcodec_find_encoder(ctx->codec_id);
    }
    UseCodecDefaults(stream, codec);
    if (AVCodecContext* options = engine.OptionContexts.CodecOptions[type]) {
        const int kind = type == AVMEDIA_TYPE_VIDEO ? AV_OPT_FLAG_VIDEO_PARAM : AV_OPT_FLAG_AUDIO_PARAM;
        ApplyOptions(engine.OptionContexts, stream.Codec, options, kind | AV_OPT_FLAG_ENCODING_PARAM);
    }
    return codec;
}

// Which audio parameters came from the source rather than from the user; only these may be moved
// to fit the encoder.
struct TFromSource {
    bool Layout;
    bool Rate;
    bool Format;
};

std::string LayoutText(const AVChannelLayout& layout) {
    // Falls back to a channel count when the layout cannot be described.
    char text[128] = {};
    if (ff::av_channel_layout_describe(&layout, text, sizeof text) < 0)
        return std::to_string(layout.nb_channels) + " channels";
    return text;
}

std::string SampleFormatText(AVSampleFormat format) {
    const char* name = ff::av_get_sample_fmt_name(format);
    return name ? name : "?";
}

// Moves the parameters the source gave (those in fromSource) to the nearest ones the encoder
// lists; the text says what changed ("does not take X; encoding Y instead"), empty when nothing
// did. Parameters the user set stay, so an encoder that refuses them fails when it opens.
std::string FitSourceAudio(AVCodecContext& ctx, const AVCodec& codec, TFromSource fromSource) {
    // refused and chosen grow in step, so the message pairs them by position. If FitSampleRate
    // picks 48000 for a 44100 Hz source, the result reads "does not take 44100 Hz; encoding 48000
    // Hz instead".
    std::string refused;
    std::string chosen;
    const auto note = [&](const std::string& from, const std::string& to) {
        refused += (refused.empty() ? "" : ", ") + from;
        chosen += (chosen.empty() ? "" : ", ") + to;
    };
    AVChannelLayout layout{};
    // A true result from FitChannelLayout means layout holds a replacement. The old layout is
    // uninitialised before being overwritten so its storage is released.
    if (fromSource.Layout && FitChannelLayout(codec.ch_layouts, ctx.ch_layout, layout)) {
        note(LayoutText(ctx.ch_layout), LayoutText(layout));
        ff::av_channel_layout_uninit(&ctx.ch_layout);
        ctx.ch_layout = layout;
    }
    const int rate =
        fromSource.Rate ? FitSampleRate(codec.supported_samplerates, ctx.sample_rate) : ctx.sample_rate;
    if (rate != ctx.sample_rate) {
        note(std::to_string(ctx.sample_rate) + " Hz", std::to_string(rate) + " Hz");
        ctx.sample_rate = rate;
    }
    const AVSampleFormat format =
        fromSource.Format ? FitSampleFormat(codec.sample_fmts, ctx.sample_fmt) : ctx.sample_fmt;
    if (format != ctx.sample_fmt) {
        note(SampleFormatText(ctx.sample_fmt) + " samples", SampleFormatText(format) + " samples");
        ctx.sample_fmt = format;
    }
    return refused.empty() ? std::string() : "does not take " + refused + "; encoding " + chosen + " instead";
}

} // namespace

TOutputStream& TCustomFFmpeg::NewOutputStream(AVFormatContext* oc, int file, AVMediaType type,
                                              TFilterChainType chain) {
    // st->id is the stream's index in oc. The codec context starts without a codec; ChooseEncoder
    // replaces it once the encoder is known.
    AVStream* st = ff::avformat_new_stream(oc, nullptr);
    if (!st) throw FFmpegException("Could not alloc stream");
    st->id = static_cast<int>(oc->nb_streams) - 1;
    TOutputStream stream;
    stream.Codec = ff::avcodec_alloc_context3(nullptr);
    if (!stream.Codec) throw FFmpegException("Could not alloc stream");
    stream.Codec->codec_type = type;
    stream.Codec->thread_count = CodecThreadCount;
    auto& files = OutputStreams;
    // The per-file tables grow on demand, so a file index past their end is accepted.
    if (files.size() <= static_cast<size_t>(file)) files.resize(static_cast<size_t>(file) + 1);
    files[static_cast<size_t>(file)].push_back(stream);
    if (OutputBitstreamFilters.size() <= static_cast<size_t>(file))
        OutputBitstreamFilters.resize(static_cast<size_t>(file) + 1);
    auto& chains = OutputBitstreamFilters[static_cast<size_t>(file)];
    // The file's filter table keeps one entry per stream of oc. The pending chain for this type
    // moves to the new stream and is emptied, so it applies to one stream only.
    chains.resize(oc->nb_streams);
    chains.back() = std::move(PendingBitstreamFilters[chain]);
    PendingBitstreamFilters[chain].clear();
    // The reference points into the file's vector and stays valid only until another stream is
    // added to that file.
    return files[static_cast<size_t>(file)].back();
}

void TCustomFFmpeg::new_video_stream(AVFormatContext* oc, int file) {
    // The name is consumed whatever happens to the stream.
    const std::optional<std::string> codecName = std::exchange(VideoCodecName, std::nullopt);
    TOutputStream& stream = NewOutputStream(oc, file, AVMEDIA_TYPE_VIDEO, fcVideo);
    AVStream* st = oc->streams[oc->nb_streams - 1];
    AVCodecContext* ctx = stream.Codec;
    AVCodecContext* videoOptions = OptionContexts.CodecOptions[AVMEDIA_TYPE_VIDEO];
    if (VideoCodecTag) ctx->codec_tag = VideoCodecTag;
    // Bit 1 forces global headers, and 0 defers to the muxer's AVFMT_GLOBALHEADER flag; bit 2 asks
    // for local headers. The flags are also set on the generic option context, which ChooseEncoder
    // later applies to the encoder's fresh context.
    if ((VideoGlobalHeader & 1) || (VideoGlobalHeader == 0 && (oc->oformat->flags & AVFMT_GLOBALHEADER))) {
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (videoOptions) videoOptions->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (VideoGlobalHeader & 2) {
        ctx->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
        if (videoOptions) videoOptions->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
    }

    const AVCodec* codec = nullptr;
    // A copied stream gets only the sample aspect; no encoder is chosen and codec stays null.
    if (VideoStreamCopy) {
        stream.StreamCopy = true;
        st->sample_aspect_ratio = ctx->sample_aspect_ratio =
            SampleAspect(FrameAspectRatio, FrameWidth, FrameHeight);
    } else {
        // The frame rate defaults to 25/1. An encoder with a fixed list gets the nearest listed
        // rate unless ForceFps is set: 24/1 against a list of 24000/1001 and 25/1 becomes
        // 24000/1001.
        AVRational rate = FrameRate.num ? FrameRate : AVRational{25, 1};
        codec = ChooseEncoder(*this, stream, oc, codecName, AVMEDIA_TYPE_VIDEO);
        // ctx is read again because ChooseEncoder replaced the context.
        ctx = stream.Codec;
        if (codec && codec->supported_framerates && !ForceFps)
            rate = codec->supported_framerates[ff::av_find_nearest_q_idx(rate, codec->supported_framerates)];
        ctx->framerate = rate;
        ctx->time_base = av_inv_q(rate);
        // The encoded size includes padding: 640x360 with 60 on top and bottom gives 640x480, and
        // the sample aspect is computed for that padded size.
        ctx->width = FrameWidth + PadLeft + PadRight;
        ctx->height = FrameHeight + PadTop + PadBottom;
        st->sample_aspect_ratio = ctx->sample_aspect_ratio =
            SampleAspect(FrameAspectRatio, ctx->width, ctx->height);
        ctx->pix_fmt = static_cast<AVPixelFormat>(FramePixFmt);
        // A pixel format the encoder does not list is replaced by its first listed one.
        if (codec && codec->pix_fmts && !Listed(codec->pix_fmts, AV_PIX_FMT_NONE, ctx->pix_fmt))
            ctx->pix_fmt = codec->pix_fmts[0];
        if (IntraOnly) ctx->gop_size = 0;
        // SameQuality sets QSCALE even when VideoQScale is 0, leaving global_quality at 0.
        // Otherwise q 4 gives 4*FF_QP2LAMBDA as lambda.
        if (VideoQScale != 0 || SameQuality) {
            ctx->flags |= AV_CODEC_FLAG_QSCALE;
            stream.Quality = FF_QP2LAMBDA * VideoQScale;
            ctx->global_quality = static_cast<int>(stream.Quality);
        }
        if (IntraMatrix) ctx->intra_matrix = CopyMatrix(*IntraMatrix);
        if (InterMatrix) ctx->inter_matrix = CopyMatrix(*InterMatrix);
        // Malformed override text throws here, and the exception reaches AddOutputStreams. Parsed
        // entries go into an av_malloc buffer because the context frees it, as it does the
        // matrices.
        const std::vector<RcOverride> overrides = ParseRcOverride(VideoRcOverride);
        if (!overrides.empty()) {
            ctx->rc_override = static_cast<RcOverride*>(ff::av_malloc(sizeof(RcOverride) * overrides.size()));
            if (!ctx->rc_override) throw FFmpegException("Cannot allocate the rate-control overrides");
            std::memcpy(ctx->rc_override, overrides.data(), sizeof(RcOverride) * overrides.size());
            ctx->rc_override_count = static_cast<int>(overrides.size());
        }
        // Filled only when nothing set it: a buffer size of 1000000 starts 750000 full.
        if (ctx->rc_initial_buffer_occupancy == 0)
            ctx->rc_initial_buffer_occupancy = ctx->rc_buffer_size * 3 / 4;
        // IntraDcPrecision counts bits from 8, so 8 gives 0 and 10 gives 2.
        ctx->intra_dc_precision = IntraDcPrecision - 8;
        if (DoPsnr) ctx->flags |= AV_CODEC_FLAG_PSNR;
        if (DoPass == 1) ctx->flags |= AV_CODEC_FLAG_PASS1;
        if (DoPass == 2) ctx->flags |= AV_CODEC_FLAG_PASS2;
    }
    // Both paths hand ctx->time_base to the stream; for a copy it is whatever the context holds.
    st->time_base = ctx->time_base;
    // Each builder that completes adds one entry. It is null unless the user named the encoder, so
    // the entries follow stream order.
    OutputCodecs.push_back(codecName ? codec : nullptr);
    // Disable and copy requests are reset after each stream, so they apply to one stream only.
    VideoDisable = false;
    VideoStreamCopy = false;
}

void TCustomFFmpeg::new_audio_stream(AVFormatContext* oc, int file) {
    // The codec name and language are taken at once, so a failure below still consumes them.
    const std::optional<std::string> codecName = std::exchange(AudioCodecName, std::nullopt);
    const std::string language = std::exchange(AudioLanguage, std::string());
    TOutputStream& stream = NewOutputStream(oc, file, AVMEDIA_TYPE_AUDIO, fcAudio);
    AVStream* st = oc->streams[oc->nb_streams - 1];
    AVCodecContext* ctx = stream.Codec;
    AVCodecContext* audioOptions = OptionContexts.CodecOptions[AVMEDIA_TYPE_AUDIO];
    if (AudioCodecTag) ctx->codec_tag = AudioCodecTag;
    if (oc->oformat->flags & AVFMT_GLOBALHEADER) {
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (audioOptions) audioOptions->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    const AVCodec* codec = nullptr;
    if (AudioStreamCopy) {
        stream.StreamCopy = true;
        // A copied audio stream gets only the default layout for AudioChannels.
        ff::av_channel_layout_default(&ctx->ch_layout, AudioChannels);
    } else {
        codec = ChooseEncoder(*this, stream, oc, codecName, AVMEDIA_TYPE_AUDIO);
        ctx = stream.Codec;
        // A value of -99999 or below means no audio quality was set.
        if (AudioQScale > -99999) {
            ctx->flags |= AV_CODEC_FLAG_QSCALE;
            stream.Quality = FF_QP2LAMBDA * AudioQScale;
            ctx->global_quality = static_cast<int>(stream.Quality);
        }
        // The input's layout holds only when the channel count was not changed after it.
        ff::av_channel_layout_uninit(&ctx->ch_layout);
        // The stored mask is used only when its bit count equals AudioChannels. A two-bit stereo
        // mask with AudioChannels 6 falls back to the default six-channel layout.
        if (ChannelLayout == 0 || __builtin_popcountll(ChannelLayout) != AudioChannels ||
            ff::av_channel_layout_from_mask(&ctx->ch_layout, ChannelLayout) < 0)
            ff::av_channel_layout_default(&ctx->ch_layout, AudioChannels);
        ctx->sample_fmt = static_cast<AVSampleFormat>(AudioSampleFmt);
        // The encoder's first format replaces the sample format only when the user set it or none
        // is known. A source format the encoder lacks is left for FitSourceAudio.
        if (codec && codec->sample_fmts && !Listed(codec->sample_fmts, AV_SAMPLE_FMT_NONE, ctx->sample_fmt) &&
            (AudioSampleFmtSet || ctx->sample_fmt == AV_SAMPLE_FMT_NONE))
            ctx->sample_fmt = codec->sample_fmts[0];
    }
    // The rate is set on both paths before fitting, so FitSourceAudio sees it.
    ctx->sample_rate = AudioSampleRate;
    if (codec) {
        const std::string fitted =
            FitSourceAudio(*ctx, *codec, {!AudioChannelsSet, !AudioSampleRateSet, !AudioSampleFmtSet});
        if (!fitted.empty())
            Log(1, Format("Output #%d.%d: the %s encoder %s", file, static_cast<int>(oc->nb_streams) - 1,
                          codec->name, fitted.c_str()));
    }
    // The audio time base is one sample: 48000 Hz gives 1/48000.
    ctx->time_base = AVRational{1, ctx->sample_rate};
    st->time_base = ctx->time_base;
    if (!language.empty()) ff::av_dict_set(&st->metadata, "language", language.c_str(), 0);
    OutputCodecs.push_back(codecName ? codec : nullptr);
    AudioDisable = false;
    AudioStreamCopy = false;
}

void TCustomFFmpeg::new_subtitle_stream(AVFormatContext* oc, int file) {
    const std::optional<std::string> codecName = std::exchange(SubtitleCodecName, std::nullopt);
    const std::string language = std::exchange(SubtitleLanguage, std::string());
    TOutputStream& stream = NewOutputStream(oc, file, AVMEDIA_TYPE_SUBTITLE, fcSubtitle);
    AVStream* st = oc->streams[oc->nb_streams - 1];
    const AVCodec* codec = nullptr;
    if (SubtitleStreamCopy) {
        stream.StreamCopy = true;
    } else {
        // The user's generic subtitle options reach the encoder like the video and audio ones.
        if (AVCodecContext* subtitleOptions = OptionContexts.CodecOptions[AVMEDIA_TYPE_SUBTITLE])
            ApplyOptions(OptionContexts, stream.Codec, subtitleOptions,
                         AV_OPT_FLAG_SUBTITLE_PARAM | AV_OPT_FLAG_ENCODING_PARAM);
        if (codecName) {
            codec = FindCodecByName(*codecName, AVMEDIA_TYPE_SUBTITLE, true);
            if (!codec) throw FFmpegException(LastError());
            stream.Codec->codec_id = codec->id;
        } else {
            // Without a name the muxer's own subtitle format is written.
            stream.Codec->codec_id =
                ff::av_guess_codec(oc->oformat, nullptr, oc->url, nullptr, AVMEDIA_TYPE_SUBTITLE);
        }
    }
    if (!language.empty()) ff::av_dict_set(&st->metadata, "language", language.c_str(), 0);
    // Unlike video and audio, the codec is pushed as found, which is null unless a name was given.
    OutputCodecs.push_back(codec);
    SubtitleDisable = false;
    SubtitleStreamCopy = false;
}
