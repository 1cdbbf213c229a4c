/*
 * Each TStreamEncoder adds one stream to the output context and opens its encoder in the
 * constructor, set up by stream kind. FStart, FDone and FTotal give the next input's timestamp in
 * the encoder's time base and how far the stream has got. EncodeNext fills a picture or sample
 * block from the synthetic source, or builds one subtitle event. Every resulting packet is
 * rescaled to the stream's time base and handed to the interleaving muxer. A single thread and
 * bit-exact flags keep repeated runs byte-identical.
 */
#include "StreamEncoder.h"

#include "Libraries/FFmpegFunctions.h"
#include "FixtureErrors.h"
#include "SyntheticSource.h"

#include <algorithm>
#include <cmath>

namespace {

// Cue times are milliseconds, so in this time base a cue's StartMs is its timestamp with no
// conversion.
constexpr AVRational CueTimeBase{1, 1000};
// PCM and other encoders without a fixed frame size take blocks of this many samples.
constexpr int DefaultBlockSize = 1024;
constexpr int MaxCueBytes = 1024;
// sizeof counts the terminating NUL; OpenSubtitle copies it but leaves it out of the stated header
// size.
constexpr char ScriptHeader[] =
    "[Script Info]\r\n"
    "ScriptType: v4.00+\r\n"
    "PlayResX: 384\r\n"
    "PlayResY: 288\r\n"
    "\r\n"
    "[V4+ Styles]\r\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
    "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, "
    "Alignment, MarginL, MarginR, MarginV, Encoding\r\n"
    "Style: Default,Sans,16,&Hffffff,&Hffffff,&H0,&H0,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,1\r\n"
    "\r\n"
    "[Events]\r\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n";

// A null list means the encoder names no restriction; otherwise the list ends at a zero.
bool Supports(const int* values, int value) {
    if (!values) return true;
    for (; *values; ++values)
        if (*values == value) return true;
    return false;
}

} // namespace

// FIndex is read before avformat_new_stream adds the stream, so it equals the new stream's index:
// with two streams already present it is 2.
TStreamEncoder::TStreamEncoder(AVFormatContext* output, const TStreamDescription& description, double seconds,
                               double startSeconds)
    : FOutput(output), FDescription(description), FIndex(output->nb_streams), FSeconds(seconds),
      FStartSeconds(startSeconds) {
    FEncoder = ff::avcodec_find_encoder_by_name(FDescription.Encoder.c_str());
    if (!FEncoder) Fail("encoder \"" + FDescription.Encoder + "\" is not available");
    FCodec.reset(ff::avcodec_alloc_context3(FEncoder));
    FFrame.reset(ff::av_frame_alloc());
    FPacket.reset(ff::av_packet_alloc());
    FStream = ff::avformat_new_stream(FOutput, nullptr);
    // If any allocation failed, the unique_ptrs free the others; the stream stays in the output
    // context, which frees its streams when it is freed.
    if (!FCodec || !FFrame || !FPacket || !FStream) Fail(Describe() + ": out of memory");
    // one thread keeps the encoded bytes the same on every machine
    FCodec->thread_count = 1;
    FCodec->flags |= AV_CODEC_FLAG_BITEXACT;
    // Muxers that keep codec setup in their header need the encoder to put it in extradata rather
    // than in the stream.
    if (FOutput->oformat->flags & AVFMT_GLOBALHEADER) FCodec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (FDescription.BitRate > 0) FCodec->bit_rate = FDescription.BitRate;
    switch (FDescription.Kind) {
    case TStreamKind::Video:
        OpenVideo();
        break;
    case TStreamKind::Audio:
        OpenAudio();
        break;
    case TStreamKind::Subtitle:
        OpenSubtitle();
        break;
    }
    if (!FDescription.Language.empty())
        ff::av_dict_set(&FStream->metadata, "language", FDescription.Language.c_str(), 0);
}

void TStreamEncoder::TCodecFree::operator()(AVCodecContext* codec) const {
    ff::avcodec_free_context(&codec);
}
void TStreamEncoder::TFrameFree::operator()(AVFrame* frame) const {
    ff::av_frame_free(&frame);
}
void TStreamEncoder::TPacketFree::operator()(AVPacket* packet) const {
    ff::av_packet_free(&packet);
}

std::string TStreamEncoder::Describe() const {
    return "stream " + std::to_string(FIndex) + " (" + FDescription.Encoder + ")";
}

// One tick of the time base is one frame, so timestamps count frames: at 25 fps the time base is
// 1/25, a start of 1.0 s gives FStart 25, and 2 s without a FrameCount gives FTotal 50.
void TStreamEncoder::OpenVideo() {
    FCodec->width = FDescription.Width;
    FCodec->height = FDescription.Height;
    FCodec->pix_fmt = FDescription.PixelFormat;
    FCodec->framerate = FDescription.FrameRate;
    FCodec->time_base = av_inv_q(FDescription.FrameRate);
    FCodec->sample_aspect_ratio = FDescription.SampleAspect;
    OpenCodec();
    FStream->avg_frame_rate = FDescription.FrameRate;
    FStream->sample_aspect_ratio = FDescription.SampleAspect;
    if (FDescription.Rotation != 0) {
        auto* matrix = reinterpret_cast<int32_t*>(
            ff::av_stream_new_side_data(FStream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
        if (!matrix) Fail(Describe() + ": display matrix");
        // set takes the clockwise angle; reading it back gives the anticlockwise one, so a
        // quarter turn reads -90, as a phone's portrait recording does
        ff::av_display_rotation_set(matrix, FDescription.Rotation);
    }
    FStart = std::llround(FStartSeconds / av_q2d(FCodec->time_base));
    FTotal = FDescription.FrameCount > 0 ? FDescription.FrameCount
                                         : std::llround(FSeconds * av_q2d(FDescription.FrameRate));

    FFrame->format = FCodec->pix_fmt;
    FFrame->width = FCodec->width;
    FFrame->height = FCodec->height;
    Check(ff::av_frame_get_buffer(FFrame.get(), 0), Describe() + ": picture buffer");
}

void TStreamEncoder::OpenAudio() {
    if (!Supports(FEncoder->supported_samplerates, FDescription.SampleRate))
        Fail(Describe() + ": sample rate " + std::to_string(FDescription.SampleRate) + " is not supported");
    FCodec->sample_rate = FDescription.SampleRate;
    // The encoder's first listed sample format is used, or S16 when it lists none; EncodeFrame
    // fails if FillTone cannot write it.
    FCodec->sample_fmt = FEncoder->sample_fmts ? FEncoder->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    ff::av_channel_layout_default(&FCodec->ch_layout, FDescription.Channels);
    FCodec->time_base = AVRational{1, FDescription.SampleRate};
    OpenCodec();
    // Encoders with a fixed frame_size get exactly that many samples per block; the others, such
    // as those reporting 0, get DefaultBlockSize.
    const bool anyBlockSize =
        (FEncoder->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || FCodec->frame_size <= 0;
    FBlockSize = anyBlockSize ? DefaultBlockSize : FCodec->frame_size;
    // Encoders with a priming delay stamp their first packet initial_padding samples before their
    // first input. Feeding the input that much later keeps every packet at or after the start
    // time, so no muxer shifts the other streams to make room for negative timestamps.
    FStart = std::llround(FStartSeconds * FDescription.SampleRate) + FCodec->initial_padding;
    // FTotal counts samples, not blocks: 2 s at 44100 Hz is 88200.
    FTotal = std::llround(FSeconds * FDescription.SampleRate);

    FFrame->format = FCodec->sample_fmt;
    FFrame->sample_rate = FCodec->sample_rate;
    FFrame->nb_samples = FBlockSize;
    Check(ff::av_channel_layout_copy(&FFrame->ch_layout, &FCodec->ch_layout),
          Describe() + ": channel layout");
    Check(ff::av_frame_get_buffer(FFrame.get(), 0), Describe() + ": sample buffer");
}

// The codec context frees subtitle_header itself, so it must come from the library's allocator;
// the copy keeps a NUL after the stated size.
void TStreamEncoder::OpenSubtitle() {
    // text encoders read their cues as events of a styled-subtitle script and need its header
    const size_t size = sizeof ScriptHeader;
    FCodec->subtitle_header = static_cast<uint8_t*>(ff::av_mallocz(size));
    if (!FCodec->subtitle_header) Fail(Describe() + ": out of memory");
    std::copy_n(ScriptHeader, size, FCodec->subtitle_header);
    FCodec->subtitle_header_size = static_cast<int>(size - 1);
    FCodec->time_base = CueTimeBase;
    OpenCodec();
    FStart = std::llround(FStartSeconds * CueTimeBase.den);
    FTotal = static_cast<int64_t>(FDescription.Cues.size());
}

// avcodec_open2 removes each option it uses from the dictionary, so any entry left over is one the
// encoder does not know; a failed open is reported before it. Parameters are copied after opening
// because opening fills in extradata and frame size. The stream's time base is a request that
// avformat_write_header may change, which is why WritePacket rescales.
void TStreamEncoder::OpenCodec() {
    AVDictionary* options = nullptr;
    for (const auto& [name, value] : FDescription.PrivateOptions)
        ff::av_dict_set(&options, name.c_str(), value.c_str(), 0);
    const int result = ff::avcodec_open2(FCodec.get(), FEncoder, &options);
    const AVDictionaryEntry* unused = ff::av_dict_get(options, "", nullptr, AV_DICT_IGNORE_SUFFIX);
    const std::string unusedName = unused ? unused->key : "";
    ff::av_dict_free(&options);
    Check(result, Describe() + ": cannot open the encoder");
    if (!unusedName.empty()) Fail(Describe() + ": the encoder has no option \"" + unusedName + "\"");
    Check(ff::avcodec_parameters_from_context(FStream->codecpar, FCodec.get()),
          Describe() + ": stream parameters");
    FStream->time_base = FCodec->time_base;
}

// Subtitle times come from the cue's start, so FDone must be below the cue count; FurthestBehind
// asks only unfinished encoders. Video adds frames to FStart, and audio adds samples.
int64_t TStreamEncoder::NextTime() const {
    if (FDescription.Kind == TStreamKind::Subtitle) return FStart + FDescription.Cues[FDone].StartMs;
    return FStart + FDone;
}

void TStreamEncoder::EncodeNext() {
    if (FDescription.Kind == TStreamKind::Subtitle)
        EncodeCue();
    else
        EncodeFrame();
}

void TStreamEncoder::EncodeFrame() {
    // the encoder may still hold a reference to the previous picture or block
    Check(ff::av_frame_make_writable(FFrame.get()), Describe() + ": frame buffer");
    FFrame->pts = NextTime();
    bool filled;
    if (FDescription.Kind == TStreamKind::Video) {
        filled = Synthetic::FillPicture(FFrame.get(), static_cast<int>(FDone), FDescription.Pattern);
        ++FDone;
    } else {
        // The last audio block is cut short to end exactly at FTotal: 88200 samples in blocks of
        // 1024 give 86 full blocks, then 136 samples.
        FFrame->nb_samples = static_cast<int>(std::min<int64_t>(FBlockSize, FTotal - FDone));
        filled = Synthetic::FillTone(FFrame.get(), FDone, FDescription.ToneHz);
        // Audio advances by samples, so the next block's timestamp and the tone's phase follow on
        // without a gap.
        FDone += FFrame->nb_samples;
    }
    if (!filled) Fail(Describe() + ": the synthetic source cannot produce the encoder's input format");
    Send(FFrame.get());
}

void TStreamEncoder::EncodeCue() {
    const TCue& cue = FDescription.Cues[FDone];
    // the text encoders take each cue as an event line: ReadOrder, Layer, Style, Name, margins, Effect, Text
    std::string event = "0,0,Default,,0,0,0,," + cue.Text;
    AVSubtitleRect rect{};
    rect.type = SUBTITLE_ASS;
    rect.ass = event.data();
    AVSubtitleRect* rects[] = {&rect};
    AVSubtitle subtitle{};
    subtitle.format = 1; // text
    subtitle.end_display_time = static_cast<uint32_t>(cue.EndMs - cue.StartMs);
    subtitle.num_rects = 1;
    subtitle.rects = rects;
    // AVSubtitle pts is in AV_TIME_BASE units (microseconds): a cue at 1500 ms with FStart 0
    // becomes 1500000.
    subtitle.pts = ff::av_rescale_q(NextTime(), CueTimeBase, AV_TIME_BASE_Q);

    uint8_t buffer[MaxCueBytes];
    const int size = Check(ff::avcodec_encode_subtitle(FCodec.get(), buffer, sizeof buffer, &subtitle),
                           Describe() + ": cannot encode a cue");
    Check(ff::av_new_packet(FPacket.get(), size), Describe() + ": packet");
    std::copy_n(buffer, size, FPacket->data);
    // The packet's times stay in milliseconds; WritePacket rescales them to the stream's time
    // base.
    FPacket->pts = FPacket->dts = NextTime();
    FPacket->duration = cue.EndMs - cue.StartMs;
    ++FDone;
    WritePacket();
}

// Each cue is written as soon as it is encoded, so subtitle encoders hold nothing to drain.
void TStreamEncoder::Flush() {
    if (FDescription.Kind != TStreamKind::Subtitle) Send(nullptr);
}

// A null frame puts the encoder into draining; packets are taken until it wants more input
// (EAGAIN) or has none left (EOF).
void TStreamEncoder::Send(const AVFrame* frame) {
    Check(ff::avcodec_send_frame(FCodec.get(), frame), Describe() + ": encoding failed");
    for (;;) {
        const int result = ff::avcodec_receive_packet(FCodec.get(), FPacket.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
        Check(result, Describe() + ": encoding failed");
        // every video packet holds one picture, so it lasts one frame
        if (FDescription.Kind == TStreamKind::Video && FPacket->duration == 0) FPacket->duration = 1;
        WritePacket();
    }
}

// av_interleaved_write_frame takes the packet's data and resets it, so FPacket is empty for the
// next receive.
void TStreamEncoder::WritePacket() {
    FPacket->stream_index = FStream->index;
    ff::av_packet_rescale_ts(FPacket.get(), FCodec->time_base, FStream->time_base);
    Check(ff::av_interleaved_write_frame(FOutput, FPacket.get()), Describe() + ": cannot write a packet");
}
