// Opening input files: the demuxer, one decoder context per stream, and the option state taken
// from the streams so that the output opened next inherits the input's parameters.
#include "Engine.h"
#include "FFmpeg/StartSeek.h"
#include "Libraries/FFmpegFunctions.h"
#include "Libraries/FFmpegLoader.h"
#include "Pictures/PictureRotation.h"
#include "FileNames/UnicodeProtocol.h"
#include "FileNames/WideText.h"
#include "Common/MediaTexts.h"
#include "FFmpeg/OptionStore.h"

#include <cmath>
#include <cstdio>

namespace {

std::string RateText(AVRational rate) {
    return std::to_string(rate.num) + "/" + std::to_string(rate.den);
}

// Parameters for demuxers of files without headers (raw video and audio): what the option state
// says the file holds. Demuxers that do not know an entry leave it unused.
AVDictionary* FormatParameters(const TEngineOptionState& s) {
    AVDictionary* parameters = nullptr;
    if (s.AudioSampleRate > 0) ff::av_dict_set_int(&parameters, "sample_rate", s.AudioSampleRate, 0);
    if (s.AudioChannels > 0) ff::av_dict_set_int(&parameters, "channels", s.AudioChannels, 0);
    if (s.FrameRate.num > 0 && s.FrameRate.den > 0)
        ff::av_dict_set(&parameters, "framerate", RateText(s.FrameRate).c_str(), 0);
    const int width = s.FrameWidth + s.PadLeft + s.PadRight;
    const int height = s.FrameHeight + s.PadTop + s.PadBottom;
    if (width > 0 && height > 0)
        ff::av_dict_set(&parameters, "video_size",
                        (std::to_string(width) + "x" + std::to_string(height)).c_str(), 0);
    if (s.FramePixFmt != AV_PIX_FMT_NONE) {
        const char* name = ff::av_get_pix_fmt_name(static_cast<AVPixelFormat>(s.FramePixFmt));
        if (name) ff::av_dict_set(&parameters, "pixel_format", name, 0);
    }
    if (s.VideoChannel != 0) ff::av_dict_set_int(&parameters, "channel", s.VideoChannel, 0);
    if (!s.VideoStandard.empty()) ff::av_dict_set(&parameters, "standard", s.VideoStandard.c_str(), 0);
    // Image sequences are the demuxers that can start over at their end.
    if (s.LoopInput) ff::av_dict_set_int(&parameters, "loop", 1, 0);
    return parameters;
}

} // namespace

bool TCustomFFmpeg::OpenInput(const std::wstring& fileName) {
    const std::string url = FileNameToURL(fileName);
    const bool opened = OpenInputFile(fileName, url);
    // Input-side choices belong to this file only, whether it opened or not.
    InputFormat = nullptr;
    OutputFormat = nullptr;
    VideoChannel = 0;
    VideoCodecName.reset();
    AudioCodecName.reset();
    SubtitleCodecName.reset();
    return opened;
}

bool TCustomFFmpeg::OpenInputFile(const std::wstring& fileName, const std::string& url) {
    AVFormatContext* ic = ff::avformat_alloc_context();
    if (!ic) {
        FLastError = OpenErrorText(fileName, AVERROR(ENOMEM));
        return false;
    }
    // Forced decoders are checked before anything is opened.
    const AVCodec* forced[3] = {};
    const std::optional<std::string>* names[3] = {&VideoCodecName, &AudioCodecName, &SubtitleCodecName};
    const AVMediaType types[3] = {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_SUBTITLE};
    for (int i = 0; i < 3; ++i) {
        if (!*names[i]) continue;
        forced[i] = FindCodecByName(**names[i], types[i], false);
        if (!forced[i]) {
            ff::avformat_free_context(ic);
            return false;
        }
    }
    if (PgmyuvCompatibility && !forced[0]) forced[0] = ff::avcodec_find_decoder(AV_CODEC_ID_PGMYUV);
    if (OptionContexts.FormatOptions)
        ApplyOptions(OptionContexts, ic, OptionContexts.FormatOptions, AV_OPT_FLAG_DECODING_PARAM);
    ic->video_codec = forced[0];
    ic->audio_codec = forced[1];
    ic->subtitle_codec = forced[2];
    ic->video_codec_id = forced[0] ? forced[0]->id : AV_CODEC_ID_NONE;
    ic->audio_codec_id = forced[1] ? forced[1]->id : AV_CODEC_ID_NONE;
    ic->subtitle_codec_id = forced[2] ? forced[2]->id : AV_CODEC_ID_NONE;

    AVDictionary* parameters = FormatParameters(*this);
    const int opened = OpenMediaInput(&ic, url, InputFormat, &parameters);
    ff::av_dict_free(&parameters);
    if (opened < 0) {
        // The open freed the context.
        FLastError = OpenErrorText(fileName, opened);
        return false;
    }

    if (ProgramId != 0)
        for (unsigned i = 0; i < ic->nb_programs; ++i)
            if (ic->programs[i]->id != ProgramId) ic->programs[i]->discard = AVDISCARD_ALL;

    int found;
    {
        // Reading stream information opens and closes decoders.
        std::lock_guard<std::mutex> lock(CodecLock);
        found = ff::avformat_find_stream_info(ic, nullptr);
    }
    if (found < 0 && Verbose >= 0) {
        FLastError = WideText::ToUtf8(fileName) + ": could not find codec parameters";
        CloseMediaInput(&ic);
        return false;
    }

    // The start time counts from the file's own start.
    int64_t timestamp = StartTime;
    if (ic->start_time != AV_NOPTS_VALUE) timestamp += ic->start_time;
    const bool seekStart = StartTime != 0;
    StartTime = 0;

    // The table holds the file from here, so FreeAll also releases it if a stream raises.
    const int index = static_cast<int>(InputFiles.size());
    InputFiles.push_back(ic);
    InputReadAhead.emplace_back();
    InputStreamContexts.emplace_back();
    InputTsOffsets.push_back(CopyTs ? InputTsOffset : InputTsOffset - timestamp);
    InputStartPoints.push_back(seekStart ? timestamp + InputTsOffsets.back() : AV_NOPTS_VALUE);
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVCodecParameters* par = ic->streams[i]->codecpar;
        AVCodecContext* ctx = ff::avcodec_alloc_context3(nullptr);
        if (!ctx) throw FFmpegException("Cannot allocate a decoder context");
        InputStreamContexts.back().push_back(ctx);
        if (ff::avcodec_parameters_to_context(ctx, par) < 0)
            throw FFmpegException("Cannot copy the parameters of stream " + std::to_string(i));
        ctx->pkt_timebase = ic->streams[i]->time_base;
        ctx->thread_count = CodecThreadCount;
        TakeInputStream(ic, i, ctx);
    }
    // After the streams are taken, so that the seek's check leaves out the discarded ones.
    if (seekStart) InputReadAhead.back() = SeekToStartPoint(ic, timestamp);

    if (ic->duration != AV_NOPTS_VALUE && ic->duration / 1000 > TotalDurationMs)
        TotalDurationMs = ic->duration / 1000;
    if (Verbose >= 0) ff::av_dump_format(ic, index, url.c_str(), 0);
    return true;
}

void TCustomFFmpeg::TakeInputStream(AVFormatContext* ic, unsigned index, AVCodecContext* ctx) {
    AVStream* st = ic->streams[index];
    switch (ctx->codec_type) {
    case AVMEDIA_TYPE_VIDEO: {
        ApplyOptions(OptionContexts, ctx, OptionContexts.CodecOptions[AVMEDIA_TYPE_VIDEO],
                     AV_OPT_FLAG_VIDEO_PARAM | AV_OPT_FLAG_DECODING_PARAM);
        // The output takes the size and shape of the pictures the pass hands on: turned upright
        // when the stream's display matrix asks for it.
        const TPictureShape shape =
            RotatedShape({ctx->width, ctx->height, ctx->pix_fmt,
                          st->sample_aspect_ratio.num ? st->sample_aspect_ratio : ctx->sample_aspect_ratio},
                         NoAutoRotate ? 0 : StreamRotation(st));
        FrameHeight = shape.Height;
        FrameWidth = shape.Width;
        const AVRational sar = shape.SampleAspect;
        const float aspect = sar.num && sar.den ? static_cast<float>(av_q2d(sar)) : 0.0f;
        if (shape.Width != 0 && shape.Height != 0)
            FrameAspectRatio =
                aspect != 0 ? static_cast<float>(shape.Width) * aspect / static_cast<float>(shape.Height)
                            : static_cast<float>(shape.Width) / static_cast<float>(shape.Height);
        else
            FrameAspectRatio = aspect != 0 ? aspect : 4.0f / 3.0f;
        FramePixFmt = ctx->pix_fmt == AV_PIX_FMT_NONE ? AV_PIX_FMT_YUV420P : ctx->pix_fmt;
        // The codec's own rate is the average the stream's timing shows; the container's is the
        // real base rate the demuxer guessed.
        const AVRational codecRate = st->avg_frame_rate;
        const AVRational rate = st->r_frame_rate;
        if (codecRate.num && codecRate.den && (codecRate.num != rate.num || codecRate.den != rate.den) &&
            Verbose > 0 && OnLog) {
            char line[256];
            std::snprintf(
                line, sizeof line,
                "Seems stream %d codec frame rate differs from container frame rate: %2.2f (%d/%d) -> "
                "%2.2f (%d/%d)",
                static_cast<int>(index), av_q2d(codecRate), codecRate.num, codecRate.den,
                rate.den ? av_q2d(rate) : 0.0, rate.num, rate.den);
            Log(1, line);
        }
        FrameRate = rate;
        InputCodecs.push_back(VideoCodecName ? ic->video_codec : nullptr);
        if (VideoDisable)
            st->discard = AVDISCARD_ALL;
        else if (VideoDiscard != 0)
            st->discard = static_cast<AVDiscard>(VideoDiscard);
        break;
    }
    case AVMEDIA_TYPE_AUDIO:
        ApplyOptions(OptionContexts, ctx, OptionContexts.CodecOptions[AVMEDIA_TYPE_AUDIO],
                     AV_OPT_FLAG_AUDIO_PARAM | AV_OPT_FLAG_DECODING_PARAM);
        ChannelLayout = ctx->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? ctx->ch_layout.u.mask : 0;
        AudioChannels = ctx->ch_layout.nb_channels;
        AudioSampleRate = ctx->sample_rate;
        AudioSampleFmt = ctx->sample_fmt;
        AudioChannelsSet = AudioSampleRateSet = AudioSampleFmtSet = false;
        InputCodecs.push_back(AudioCodecName ? ic->audio_codec : nullptr);
        if (AudioDisable) st->discard = AVDISCARD_ALL;
        break;
    case AVMEDIA_TYPE_DATA:
        // Data streams have no decoder entry, so later entries do not line up with the
        // streams' global numbering; the pass falls back to the stream's codec id there.
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        InputCodecs.push_back(SubtitleCodecName ? ic->subtitle_codec : nullptr);
        if (SubtitleDisable) st->discard = AVDISCARD_ALL;
        break;
    case AVMEDIA_TYPE_ATTACHMENT:
    case AVMEDIA_TYPE_UNKNOWN:
        InputCodecs.push_back(nullptr);
        break;
    default:
        throw FFmpegException("invalid codec_type");
    }
}
