/*
 * Opens a media input through OpenMediaInput and decodes every stream to its end, tallying frames,
 * samples, errors and subtitle cues into a TDecodeReport that tests inspect. DecodeMedia installs
 * a log callback that counts error-level library messages and opens one decoder per stream. It
 * feeds each read packet to TDecoder, then sends a null packet to every open decoder to drain it.
 * TDecoder writes into the report by reference, so the report must outlive it. SampleAt reads one
 * channel-0 sample from a decoded audio frame so tests can check values.
 */
#include "MediaDecoding.h"

#include "Libraries/FFmpegFunctions.h"
#include "FileNames/UnicodeProtocol.h"

#include <atomic>
#include <memory>
#include <stdexcept>

namespace {

// Atomic because the log callback is process-wide and runs on whichever thread logs.
std::atomic<int> LoggedErrors{0};

// Lower levels are more severe, so this counts AV_LOG_ERROR and worse, then forwards to the
// default printer so the message is still shown.
void CountErrors(void* avcl, int level, const char* format, va_list args) {
    if (level <= AV_LOG_ERROR) ++LoggedErrors;
    ff::av_log_default_callback(avcl, level, format, args);
}

// Counts the libraries' error messages while it lives.
class TErrorLogCounter {
  public:
    // Resets the shared count, so only messages logged while this object lives are counted; a
    // second live instance would reset the count of the first.
    TErrorLogCounter() {
        LoggedErrors = 0;
        ff::av_log_set_callback(CountErrors);
    }
    // Restores the default callback, not whatever callback was installed before.
    ~TErrorLogCounter() { ff::av_log_set_callback(ff::av_log_default_callback); }
    int Count() const { return LoggedErrors; }
};

struct TCodecDeleter {
    void operator()(AVCodecContext* codec) const { ff::avcodec_free_context(&codec); }
};
using TCodecPtr = std::unique_ptr<AVCodecContext, TCodecDeleter>;

// Returns null when no decoder exists for the stream's codec or any setup step fails; DecodeMedia
// then records one error for that stream and skips its packets. pkt_timebase is set before opening
// because subtitle cue times are converted with it.
TCodecPtr OpenDecoder(const AVStream* stream) {
    const AVCodec* decoder = ff::avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder) return nullptr;
    TCodecPtr codec(ff::avcodec_alloc_context3(decoder));
    if (!codec || ff::avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0) return nullptr;
    codec->pkt_timebase = stream->time_base;
    if (ff::avcodec_open2(codec.get(), decoder, nullptr) < 0) return nullptr;
    return codec;
}

class TDecoder {
  public:
    TDecoder(const TFrameVisitor& visit, TDecodeReport& report) : FVisit(visit), FReport(report) {}

    // A null packet puts the decoder in flush mode, and the loop then takes every buffered frame
    // until AVERROR_EOF; EAGAIN means it needs more input. A refused send still goes on to
    // receive, so frames already buffered are still counted.
    void Decode(AVCodecContext* codec, int index, const AVPacket* packet) {
        TDecodedStream& stream = FReport.Streams[index];
        // Subtitle decoders use the one-call API and are not flushed, so a null packet is ignored
        // for them.
        if (codec->codec_type == AVMEDIA_TYPE_SUBTITLE) {
            if (packet) DecodeSubtitle(codec, stream, packet);
            return;
        }
        if (ff::avcodec_send_packet(codec, packet) < 0) ++stream.Errors;
        for (;;) {
            const int result = ff::avcodec_receive_frame(codec, FFrame.get());
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
            if (result < 0) {
                ++stream.Errors;
                return;
            }
            ++stream.Frames;
            // Decoded video frames have nb_samples 0, so Samples grows only for audio.
            stream.Samples += FFrame->nb_samples;
            if (FVisit) FVisit(index, *FFrame);
            // The one reused frame is unreferenced before the next receive so it does not keep the
            // previous buffers.
            ff::av_frame_unref(FFrame.get());
        }
    }

  private:
    // got stays 0 when the packet yields no subtitle. Only rectangles carrying ASS text become
    // cues, each timed from the packet pts in pkt_timebase units: pts 1500 at 1/1000 gives 1.5
    // seconds.
    void DecodeSubtitle(AVCodecContext* codec, TDecodedStream& stream, const AVPacket* packet) {
        AVSubtitle subtitle{};
        int got = 0;
        if (ff::avcodec_decode_subtitle2(codec, &subtitle, &got, const_cast<AVPacket*>(packet)) < 0) {
            ++stream.Errors;
            return;
        }
        if (!got) return;
        ++stream.Frames;
        for (unsigned i = 0; i < subtitle.num_rects; ++i)
            if (subtitle.rects[i]->ass)
                FReport.Cues.push_back({packet->pts * av_q2d(codec->pkt_timebase), subtitle.rects[i]->ass});
        ff::avsubtitle_free(&subtitle);
    }

    struct TFrameDeleter {
        void operator()(AVFrame* frame) const { ff::av_frame_free(&frame); }
    };
    const TFrameVisitor& FVisit;
    TDecodeReport& FReport;
    // One frame reused for every receive call.
    std::unique_ptr<AVFrame, TFrameDeleter> FFrame{ff::av_frame_alloc()};
};

} // namespace

// Stream info is probed only after a successful open; otherwise FInfoResult keeps its EINVAL
// default, so Ok() is false.
TMediaInput::TMediaInput(const std::string& url) {
    FOpenResult = OpenMediaInput(&FContext, url, nullptr, nullptr);
    if (FOpenResult >= 0) FInfoResult = ff::avformat_find_stream_info(FContext, nullptr);
}

TMediaInput::~TMediaInput() {
    CloseMediaInput(&FContext);
}

TDecodeReport DecodeMedia(const std::string& url, const TFrameVisitor& visit) {
    TErrorLogCounter logged;
    TDecodeReport report;
    TMediaInput input(url);
    // A failed open or probe returns a report with Opened false and no streams.
    if (!input.Ok()) return report;
    report.Opened = true;
    AVFormatContext* ic = input.Context();

    // codecs and report.Streams are parallel by stream index; a stream without a decoder starts
    // with one error.
    std::vector<TCodecPtr> codecs;
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        codecs.push_back(OpenDecoder(ic->streams[i]));
        report.Streams.push_back({ic->streams[i]->codecpar->codec_type, 0, 0, codecs.back() ? 0 : 1});
    }
    TDecoder decoder(visit, report);
    struct TPacketDeleter {
        void operator()(AVPacket* packet) const { ff::av_packet_free(&packet); }
    };
    std::unique_ptr<AVPacket, TPacketDeleter> packet(ff::av_packet_alloc());
    // The loop ends on the first negative read, which stays in ReadResult, normally AVERROR_EOF.
    while ((report.ReadResult = ff::av_read_frame(ic, packet.get())) >= 0) {
        const int index = packet->stream_index;
        // Packets of streams without a decoder are dropped.
        if (codecs[index]) decoder.Decode(codecs[index].get(), index, packet.get());
        ff::av_packet_unref(packet.get());
    }
    // Drains every open decoder after the last packet so delayed frames are counted too.
    for (unsigned i = 0; i < codecs.size(); ++i)
        if (codecs[i]) decoder.Decode(codecs[i].get(), static_cast<int>(i), nullptr);
    report.LoggedErrors = logged.Count();
    return report;
}

// Planar formats keep channel 0 in its own plane, so sample i is at index i; packed formats
// interleave channels, so in stereo sample 3 of channel 0 is at index 6. Integer samples are
// divided by 2^15 or 2^31, mapping full scale into [-1, 1). Any other format throws
// invalid_argument.
double SampleAt(const AVFrame& frame, int i) {
    const int channels = frame.ch_layout.nb_channels;
    const uint8_t* data = frame.extended_data[0];
    switch (frame.format) {
    case AV_SAMPLE_FMT_S16P:
        return reinterpret_cast<const int16_t*>(data)[i] / 32768.0;
    case AV_SAMPLE_FMT_S16:
        return reinterpret_cast<const int16_t*>(data)[i * channels] / 32768.0;
    case AV_SAMPLE_FMT_FLTP:
        return reinterpret_cast<const float*>(data)[i];
    case AV_SAMPLE_FMT_FLT:
        return reinterpret_cast<const float*>(data)[i * channels];
    case AV_SAMPLE_FMT_S32P:
        return reinterpret_cast<const int32_t*>(data)[i] / 2147483648.0;
    case AV_SAMPLE_FMT_S32:
        return reinterpret_cast<const int32_t*>(data)[i * channels] / 2147483648.0;
    default:
        throw std::invalid_argument(std::string("no sample reader for ") +
                                    ff::av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame.format)));
    }
}
