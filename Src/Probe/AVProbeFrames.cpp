// Frame access of the probe: single video frames decoded into 24-bit bitmaps, with a one-frame
// cache, an end-of-stream state and seeks only where they are needed.
#include "Probe/AVProbe.h"

#include "Libraries/FFmpegFunctions.h"
#include "Libraries/FFmpegLoader.h"
#include "Common/FrameData.h"
#include "Common/MediaTexts.h"
#include "Pictures/RGBConverter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <strings.h>
#include <utility>

namespace {

constexpr AVRational MicrosecondBase{1, 1000000};

int64_t KnownOrZero(int64_t value) {
    return value == AV_NOPTS_VALUE ? 0 : value;
}

// Position (microseconds from the stream's start) in the stream's own time stamps.
int64_t StreamTarget(const AVStream* st, int64_t position) {
    return ff::av_rescale_q(position, MicrosecondBase, st->time_base) + KnownOrZero(st->start_time);
}

} // namespace

TAVProbe::~TAVProbe() {
    CloseFrameAccess();
}

void TAVProbe::Close() {
    // the decoder and the scaler refer to the file's streams: release them before the file
    CloseFrameAccess();
    TCustomAVProbe::Close();
}

void TAVProbe::CloseFrameAccess() {
    FIsImage2 = false;
    FCacheValid = false;
    FFramePTS = -1;
    FLastPosition = -1;
    FLastStream = -1;
    FAtEnd = false;
    FSeekedBackward = false;
    FFrameBitmap.SetSize(0, 0);
    FLastFrame.SetSize(0, 0);
    // a probe that never decoded holds nothing of the libraries, which need not be loaded
    ResetRGBConverter(FConverter);
    FRotator.reset();
    CloseDecoder();
    FCounts = TFrameAccessCounts{};
}

bool TAVProbe::IsImage2Format() const {
    const AVFormatContext* ic = FormatContext();
    return ic && ic->iformat && strcasecmp(ic->iformat->name, "image2") == 0;
}

bool TAVProbe::Seek(int streamIndex, int64_t position) {
    if (!FormatContext()) {
        Error(1, "file not loaded.");
        return false;
    }
    if (!OwnsContext()) {
        // the context belongs to a conversion or a player; moving its read position would break it
        const char* text = "file cannot be seeked, handle is readonly.";
        Error(1, text);
        throw std::runtime_error(text);
    }
    return InternalSeek(streamIndex, TSeekWay::Forward, position);
}

int TAVProbe::SeekFile(int stream, int64_t target, int flags) {
    ++FCounts.Seeks;
    return ff::av_seek_frame(FormatContext(), stream, target, flags);
}

bool TAVProbe::InternalSeek(int streamIndex, TSeekWay way, int64_t position) {
    FSeekedBackward = false;
    if (IsImage2Format()) {
        LogText(1, "\"image2\" format cannot to be seeked.\n");
        return true;
    }
    const int64_t from = std::max<int64_t>(position, 0);
    int stream = streamIndex;
    if (stream < 0)
        stream = FirstVideoStream() >= 0   ? FirstVideoStream()
                 : FirstAudioStream() >= 0 ? FirstAudioStream()
                                           : FirstSubtitleStream();
    if (stream >= StreamCount()) {
        Error(0, Format("stream index #%d is invalid.", stream));
        return false;
    }
    AVFormatContext* ic = FormatContext();
    const int64_t target =
        stream < 0 ? from + KnownOrZero(ic->start_time) : StreamTarget(ic->streams[stream], from);

    if (FDecoder) ff::avcodec_flush_buffers(FDecoder);
    FDecoderDrained = false;
    FLastPosition = -1;
    FAtEnd = false;

    int result;
    if (way == TSeekWay::Backward) {
        FSeekedBackward = true;
        result = SeekFile(stream, target, AVSEEK_FLAG_BACKWARD);
    } else if (position > 0) {
        // a forward seek lands on the first key frame at or after the target; past the last key
        // frame only a backward seek works, and the frames up to the target must be decoded
        result = SeekFile(stream, target, 0);
        if (result < 0 && way == TSeekWay::ForwardOrBackward) {
            FSeekedBackward = true;
            result = SeekFile(stream, target, AVSEEK_FLAG_BACKWARD);
        }
    } else {
        result = SeekFile(stream, 0, AVSEEK_FLAG_BACKWARD);
        if (result < 0) result = SeekFile(stream, target, 0);
    }
    if (result < 0) {
        Error(0, Format("could not seek to position %0.3f", position / 1000000.0));
        return false;
    }
    return true;
}

bool TAVProbe::CheckVideoStream(int& stream) {
    if (!FormatContext()) {
        Error(0, "file not loaded.");
        return false;
    }
    if (stream < 0) {
        stream = FirstVideoStream();
        if (stream < 0) {
            Error(0, "no video stream.");
            return false;
        }
    }
    if (stream >= StreamCount()) {
        Error(0, Format("stream index #%d is invalid.", stream));
        return false;
    }
    if (FormatContext()->streams[stream]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
        Error(0, Format("stream #%d is not video stream.", stream));
        return false;
    }
    return true;
}

TBitmap& TAVProbe::GetFrameBitmap(int streamIndex, int64_t position) {
    const bool cacheWasValid = FCacheValid;
    FCacheValid = false;
    FFramePTS = -1;
    if (FormatContext() && !OwnsContext()) {
        // reading would take packets away from the context's owner
        const char* text = "frame cannot be read, handle is readonly.";
        Error(1, text);
        throw std::runtime_error(text);
    }
    int stream = streamIndex;
    if (!CheckVideoStream(stream)) return FFrameBitmap;
    if (FIsImage2 && IsImage2Format()) {
        // a still-image sequence cannot seek: it keeps showing the picture it has
        FFrameBitmap.Assign(FLastFrame);
        FCacheValid = true;
        return FFrameBitmap;
    }

    int64_t target = AV_NOPTS_VALUE;
    if (position >= 0) {
        if (cacheWasValid && position == FLastPosition && stream == FLastStream) {
            FFrameBitmap.Assign(FLastFrame);
            FCacheValid = true;
            return FFrameBitmap;
        }
        if (FAtEnd && position == FLastPosition && stream == FLastStream) {
            Error(2, "stream eof reached.");
            FFrameBitmap.FillBlack();
            return FFrameBitmap;
        }
        // after a backward seek the decoder already stands before any later position of the
        // same stream: decoding on is cheaper than seeking back to the key frame again, unless
        // it has given up all it had at the end of the file
        const bool continueForward = FSeekedBackward && cacheWasValid && !FDecoderDrained &&
                                     FLastPosition >= 0 && FLastPosition < position && stream == FLastStream;
        if (!continueForward && !InternalSeek(streamIndex, TSeekWay::ForwardOrBackward, position)) {
            LogText(0, LastErrMsg() + "\n");
            return FFrameBitmap;
        }
        target = StreamTarget(FormatContext()->streams[stream], position);
    }

    const AVStream* st = FormatContext()->streams[stream];
    const AVCodecParameters* par = st->codecpar;
    if (par->width == 0 || par->height == 0) {
        LogText(0, "frame size of codec is invalid.\n");
        SetLastErrMsg("frame size of codec is invalid");
        return FFrameBitmap;
    }
    if (stream != FDecoderStream && !OpenDecoder(stream)) return FFrameBitmap;
    // the frame stands upright, as a player shows it
    int width = par->width;
    int height = par->height;
    if (SwapsSides(StreamRotation(st))) std::swap(width, height);
    if (FFrameBitmap.Width() != width || FFrameBitmap.Height() != height) FFrameBitmap.SetSize(width, height);
    bool ended = !DecodeFrame(stream, position, target);
    // Nothing before the end of the file: the position lies past the last key frame, and the
    // decoder stood after it (decoding on) or the seek landed there (demuxers that seek by time
    // stamps alone, such as MPEG program and transport streams, land on any picture). Seeking
    // further back reaches the key frame; the last picture is then the one passed over last.
    for (int64_t back = 0; ended && position > 0; back = back == 0 ? 500000 : 2 * back) {
        const int64_t from = std::max<int64_t>(position - back, 0);
        if (!InternalSeek(streamIndex, TSeekWay::Backward, from)) break;
        ended = !DecodeFrame(stream, position, target);
        if (from == 0) break;
    }
    if (ended) EndOfStream(stream, position);
    return FFrameBitmap;
}

bool TAVProbe::OpenDecoder(int stream) {
    CloseDecoder();
    const AVStream* st = FormatContext()->streams[stream];
    const AVCodec* codec = ff::avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
        Error(0,
              Format("Unsupported codec (id=%d) for input file stream #%d", st->codecpar->codec_id, stream));
        return false;
    }
    AVCodecContext* decoder = ff::avcodec_alloc_context3(codec);
    bool opened = false;
    if (decoder && ff::avcodec_parameters_to_context(decoder, st->codecpar) >= 0) {
        // frames then carry time stamps in the stream's time base
        decoder->pkt_timebase = st->time_base;
        std::lock_guard<std::mutex> lock(CodecLock);
        opened = ff::avcodec_open2(decoder, codec, nullptr) >= 0;
    }
    if (!opened) {
        {
            std::lock_guard<std::mutex> lock(CodecLock);
            ff::avcodec_free_context(&decoder);
        }
        // logging may reach other locks: never while the codec lock is held
        Error(0, Format("Error while opening codec for input file stream #%d", stream));
        return false;
    }
    FDecoder = decoder;
    FDecoderStream = stream;
    return true;
}

void TAVProbe::CloseDecoder() {
    if (FDecoder) {
        std::lock_guard<std::mutex> lock(CodecLock);
        ff::avcodec_free_context(&FDecoder);
    }
    FDecoder = nullptr;
    FDecoderStream = -1;
    FDecoderDrained = false;
}

void TAVProbe::EndOfStream(int stream, int64_t position) {
    Error(2, "stream eof reached.");
    FFrameBitmap.FillBlack();
    FLastPosition = position;
    FLastStream = stream;
    FAtEnd = true;
}

bool TAVProbe::DecodeFrame(int stream, int64_t position, int64_t target) {
    const TOwnedPacket packet = AllocatePacket();
    TOwnedFrame frame = AllocateFrame();
    // the last picture passed over on the way to the target: when the stream ends before a
    // picture at or after the target, it is the one that shows the target's time
    TOwnedFrame passed = AllocateFrame();
    if (!packet || !frame || !passed) {
        Error(0, "out of memory");
        return true;
    }
    AVFormatContext* ic = FormatContext();
    bool passedOver = false;
    for (;;) {
        // a packet may hold several pictures and a decoder may hold pictures back: take what it
        // has before reading more
        const int received = ff::avcodec_receive_frame(FDecoder, frame.get());
        if (received >= 0) {
            if (FSeekedBackward) {
                const int64_t time = FrameTime(*frame);
                if (time == AV_NOPTS_VALUE || time < target) {
                    ff::av_frame_unref(passed.get());
                    std::swap(frame, passed);
                    passedOver = true;
                    continue;
                }
            }
            ShowFrame(*frame, stream, position);
            return true;
        }
        if (received == AVERROR_EOF || FDecoderDrained) {
            if (!passedOver) return false;
            ShowFrame(*passed, stream, position);
            return true;
        }
        ++FCounts.PacketReads;
        if (ff::av_read_frame(ic, packet.get()) < 0) {
            // no more packets: let the decoder give up the pictures it still holds
            FDecoderDrained = true;
            ff::avcodec_send_packet(FDecoder, nullptr);
            continue;
        }
        // a damaged packet gives no picture; the next ones may
        if (packet->stream_index == stream) ff::avcodec_send_packet(FDecoder, packet.get());
        ff::av_packet_unref(packet.get());
    }
}

int64_t TAVProbe::FrameTime(const AVFrame& frame) {
    return frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
}

void TAVProbe::ShowFrame(const AVFrame& frame, int stream, int64_t position) {
    const AVStream* st = FormatContext()->streams[stream];
    const AVFrame* picture = &frame;
    if (const int rotation = StreamRotation(st); rotation != 0) {
        if (!FRotator) FRotator = std::make_unique<TPictureRotator>();
        picture = FRotator->Rotate(&frame, rotation);
        if (!picture) {
            Error(0, "Cannot turn the picture upright");
            FFrameBitmap.FillBlack();
            return;
        }
    }
    if (!ConvertFrame(*picture)) {
        Error(0, "Cannot initialize the toRGB conversion context");
        FFrameBitmap.FillBlack();
        return;
    }
    if (const int64_t time = FrameTime(frame); time != AV_NOPTS_VALUE)
        FFramePTS = ff::av_rescale_q(time - KnownOrZero(st->start_time), st->time_base, MicrosecondBase);
    FLastFrame.Assign(FFrameBitmap);
    FIsImage2 = IsImage2Format();
    FCacheValid = true;
    FLastPosition = position;
    FLastStream = stream;
}

bool TAVProbe::ConvertFrame(const AVFrame& frame) {
    const int width = frame.width;
    const int height = frame.height;
    if (FFrameBitmap.Width() != width || FFrameBitmap.Height() != height) FFrameBitmap.SetSize(width, height);
    TPicture picture;
    std::copy_n(frame.data, 4, picture.Data);
    std::copy_n(frame.linesize, 4, picture.Linesize);
    // the converter's scaler is made anew whenever a picture's size or format differs from the last
    if (!PictureToRGB(FConverter, picture, frame.format, width, height)) return false;
    CopyBitmapRows(FFrameBitmap, FConverter.Current, width, height, true);
    return true;
}
