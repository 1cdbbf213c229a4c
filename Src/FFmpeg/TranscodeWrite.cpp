// The output end of a transcoding pass: frames into the encoders, the encoders' quality figures
// from each packet, and packets through the bitstream filters into the muxer; the encoders are
// drained at the end. Every failure raises through the engine.
#include "FFmpeg/Transcode.h"

#include "Common/FrameData.h"
#include "Common/MediaTexts.h"
#include "FFmpeg/OutputTarget.h"
#include "FileNames/WideText.h"
#include "Libraries/FFmpegFunctions.h"

#include <algorithm>

namespace Transcoding {

namespace {

uint64_t ReadLittleEndian(const uint8_t* bytes, int count) {
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

} // namespace

void TTranscoder::FlushEncoders(TInputStream& ist) {
    for (TOutputStream& ost : Ost) {
        if (&Ist[static_cast<size_t>(ost.SourceIndex)] != &ist || !ost.EncodingNeeded) continue;
        switch (ost.Enc->codec_type) {
        case AVMEDIA_TYPE_AUDIO: {
            DrainResampler(ost);
            PadWithSilence(ost);
            EncodeQueuedAudio(ost, true);
            const int64_t size = Encode(ost, nullptr);
            if (size < 0) E.Fail("Audio encoding failed");
            E.Counters.AudioSize += size;
            break;
        }
        case AVMEDIA_TYPE_VIDEO: {
            const int64_t size = Encode(ost, nullptr);
            if (size < 0) E.Fail("Video encoding failed");
            E.Counters.VideoSize += size;
            break;
        }
        default:
            break;
        }
    }
}

int64_t TTranscoder::Encode(TOutputStream& ost, const AVFrame* frame) {
    const int sent = ff::avcodec_send_frame(ost.Enc, frame);
    if (sent < 0 && sent != AVERROR_EOF) return sent;
    int64_t total = 0;
    for (;;) {
        const int received = ff::avcodec_receive_packet(ost.Enc, EncodedPacket);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) break;
        if (received < 0) return received;
        ReadCodedFrame(ost, EncodedPacket);
        if (ost.LogFile && ost.Enc->stats_out) ff::my_fprintf(ost.LogFile, "%s", ost.Enc->stats_out);
        total += EncodedPacket->size;
        EncodedPacket->stream_index = ost.StreamIndex;
        ff::av_packet_rescale_ts(EncodedPacket, ost.Enc->time_base, ost.St->time_base);
        WritePacket(ost, EncodedPacket);
        ff::av_packet_unref(EncodedPacket);
    }
    return total;
}

void TTranscoder::ReadCodedFrame(TOutputStream& ost, const AVPacket* pkt) {
    TCodedFrame& coded = ost.Coded;
    coded.Valid = true;
    coded.Pts = pkt->pts;
    coded.KeyFrame = pkt->flags & AV_PKT_FLAG_KEY;
    size_t size = 0;
    const uint8_t* stats = ff::av_packet_get_side_data(pkt, AV_PKT_DATA_QUALITY_STATS, &size);
    if (!stats || size < 4) return;
    // u32le quality, u8 picture type, u8 error count, u16 reserved, then u64le errors
    coded.Quality = static_cast<int>(ReadLittleEndian(stats, 4));
    if (size >= 5) coded.PictType = stats[4];
    const int errors = size >= 6 ? std::min<int>(stats[5], 4) : 0;
    for (int i = 0; i < errors && 8 + 8 * static_cast<size_t>(i + 1) <= size; ++i)
        coded.Error[static_cast<size_t>(i)] = ReadLittleEndian(stats + 8 + 8 * i, 8);
}

void TTranscoder::WritePacket(TOutputStream& ost, AVPacket* pkt) {
    for (AVBSFContext* bsf : ost.BitstreamFilters) {
        const TOwnedPacket before(ff::av_packet_clone(pkt));
        int result = ff::av_bsf_send_packet(bsf, pkt);
        if (result >= 0) result = ff::av_bsf_receive_packet(bsf, pkt);
        // The filter keeps the packet for now; it gives it back with a later one.
        if (result == AVERROR(EAGAIN)) return;
        if (result < 0) {
            if (E.OnLog || E.ExitOnError) {
                const std::string what =
                    Format("%s failed for stream %d, codec %s", bsf->filter->name, pkt->stream_index,
                           ost.EncodingNeeded && ost.Encoder ? ost.Encoder->name : "copy");
                const std::string msg = OpenErrorText(WideText::FromUtf8(what), result);
                if (E.ExitOnError) E.Fail(msg);
                E.Log(0, msg);
            }
            if (before) ff::av_packet_move_ref(pkt, before.get());
        }
        pkt->stream_index = ost.StreamIndex;
    }
    if (pkt->pts != NoPts || pkt->dts != NoPts) {
        int64_t duration = std::max<int64_t>(pkt->duration, 0);
        // Video encoders leave the duration out; the pass stamps pictures one tick of the
        // encoder's time base apart, so the last picture still counts to the end of the output.
        if (duration == 0 && ost.EncodingNeeded && ost.Enc->codec_type == AVMEDIA_TYPE_VIDEO)
            duration = ff::av_rescale_q(1, ost.Enc->time_base, ost.St->time_base);
        const int64_t end = (pkt->pts != NoPts ? pkt->pts : pkt->dts) + duration;
        ost.Position = std::max(ost.Position, static_cast<double>(end) * av_q2d(ost.St->time_base));
    }
    AVFormatContext* oc = E.OutputFiles[static_cast<size_t>(ost.FileIndex)];
    const int written = ff::av_interleaved_write_frame(oc, pkt);
    TOutputTarget* target = E.TargetOf(oc);
    if (written < 0)
        E.Fail(WriteErrorText(target ? target->DisplayName : DiskNameOf(oc->url ? oc->url : ""), written));
    if (target) ++target->Packets;
}

} // namespace Transcoding
