// The main loop of a transcoding pass: read from the input whose output is furthest behind,
// correct the packet's timestamps, decode it or pass it through, and hand the results to the
// output paths (TranscodeWrite.cpp encodes and writes); then drain the decoders, write the trailers
// and the final report.
#include "FFmpeg/Transcode.h"

#include "Libraries/FFmpegFunctions.h"
#include "Libraries/FFmpegLoader.h"
#include "Common/FrameData.h"
#include "Common/MediaTexts.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace Transcoding {

namespace {

// The unit of ist.Pts, NextPts, StartPoint, StartTime and RecordingTime.
constexpr AVRational Microseconds = {1, AV_TIME_BASE};

int64_t ToMicroseconds(int64_t ts, AVRational timeBase) {
    return ff::av_rescale_q(ts, timeBase, Microseconds);
}

// Microseconds one picture of the stream lasts, from the packet or frame duration when it has
// one, else from the stream's frame rate.
int64_t PictureDuration(const TInputStream& ist, int64_t duration) {
    // A duration is given in the stream's time base.
    if (duration > 0) return ToMicroseconds(duration, ist.St->time_base);
    AVRational rate = ist.St->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = ist.St->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) return 0;
    // With 30000/1001 this gives 1000000 × 1001 / 30000 = 33366.7, which av_rescale rounds to
    // 33367. It gives 0 when no rate is known, so NextPts does not advance.
    return ff::av_rescale(AV_TIME_BASE, rate.den, rate.num);
}

// A start-time seek lands on the key frame before the wanted time, so the decoded audio starts
// early; its samples before the start point are cut so that sound and pictures begin together.
// False when the whole frame lies before the start point; otherwise the frame begins at it.
bool CutBeforeStart(TInputStream& ist, AVFrame* frame) {
    // ist.Pts is the frame's start and ist.NextPts its end, both set by DecodeAudio just before
    // this call. Nothing is cut when there is no start point, when the frame starts at or after
    // it, or when the sample rate is unknown.
    if (ist.StartPoint == NoPts || ist.Pts >= ist.StartPoint || frame->sample_rate <= 0) return true;
    // A frame that ends at or before the start point is dropped whole.
    if (ist.NextPts <= ist.StartPoint) return false;
    // If the start point is 10000 µs past the frame's start at 48000 Hz, 480 samples are cut; the
    // count is clamped to the frame's length.
    const int cut = static_cast<int>(std::min<int64_t>(
        ff::av_rescale(ist.StartPoint - ist.Pts, frame->sample_rate, AV_TIME_BASE), frame->nb_samples));
    if (cut >= frame->nb_samples) return false;
    const AVSampleFormat format = static_cast<AVSampleFormat>(frame->format);
    const int sampleBytes = ff::av_get_bytes_per_sample(format);
    const bool planar = ff::av_sample_fmt_is_planar(format) != 0;
    const int planes = planar ? frame->ch_layout.nb_channels : 1;
    // A planar plane holds one channel, while a packed plane interleaves them all. For 480 stereo
    // s16 packed samples that is 480 × 2 × 2 = 1920 bytes.
    const int skip = cut * sampleBytes * (planar ? 1 : frame->ch_layout.nb_channels);
    // the samples stay in the frame's buffers; only the views move past the cut
    for (int p = 0; p < planes; ++p)
        frame->extended_data[p] += skip;
    // data mirrors only the first AV_NUM_DATA_POINTERS planes.
    for (int p = 0; p < planes && p < AV_NUM_DATA_POINTERS; ++p)
        frame->data[p] = frame->extended_data[p];
    frame->nb_samples -= cut;
    frame->linesize[0] -= skip;
    // The frame now starts at the start point, so the output paths see it there.
    ist.Pts = ist.StartPoint;
    return true;
}

// EAGAIN and EOF from sending are not failures: the frames the decoder holds are still received.
bool Decodable(int result) {
    return result >= 0 || result == AVERROR(EAGAIN) || result == AVERROR_EOF;
}

} // namespace

// Among outputs that are not finished and whose input file has not ended, picks the file feeding
// the one furthest behind. With InputSync that is by input time in µs; otherwise by output
// position in seconds, which is SyncPts times the encoder time base for encoded video and Position
// for all else. Any output at its frame limit stops the whole pass with -1.
int TTranscoder::ChooseInput(bool& limitReached) {
    double iptsMin = 1e100;
    double optsMin = 1e100;
    int chosen = -1;
    for (const TOutputStream& ost : Ost) {
        const TInputStream& ist = Ist[static_cast<size_t>(ost.SourceIndex)];
        const double opts = ost.Enc->codec_type == AVMEDIA_TYPE_VIDEO && ost.EncodingNeeded
                                ? static_cast<double>(ost.SyncPts) * av_q2d(ost.Enc->time_base)
                                : ost.Position;
        const double ipts = static_cast<double>(ist.Pts);
        if (!Files[static_cast<size_t>(ist.FileIndex)].EndOfFile && !ost.Finished) {
            if (ipts < iptsMin) {
                iptsMin = ipts;
                if (E.InputSync) chosen = ist.FileIndex;
            }
            if (opts < optsMin) {
                optsMin = opts;
                if (!E.InputSync) chosen = ist.FileIndex;
            }
        }
        const int type = ost.Enc->codec_type == AVMEDIA_TYPE_VIDEO      ? flVideo
                         : ost.Enc->codec_type == AVMEDIA_TYPE_AUDIO    ? flAudio
                         : ost.Enc->codec_type == AVMEDIA_TYPE_SUBTITLE ? flSubtitle
                                                                        : flData;
        // The first output found at its limit ends the search, whatever the others have done.
        if (ost.FrameNumber >= E.MaxFrames[static_cast<size_t>(type)]) {
            chosen = -1;
            break;
        }
    }
    // RecordingTime is in µs and optsMin in seconds. With RecordingTime 10,000,000, the limit is
    // reached once the rearmost output is at 10.0 s.
    limitReached = chosen >= 0 && optsMin >= static_cast<double>(E.RecordingTime) / 1000000;
    return chosen;
}

void TTranscoder::Loop() {
    // One packet is reused for every read and unreferenced after each use.
    const TOwnedPacket packetOwner = AllocatePacket();
    AVPacket* pkt = packetOwner.get();
    if (!pkt) E.Fail("av_mallocz fail");
    while (!E.StopRequested()) {
        E.WaitWhilePaused();
        if (E.StopRequested()) break;
        bool timeLimit = false;
        const int file = ChooseInput(timeLimit);
        // -1 means every input has ended, every output has finished, or a frame limit was hit.
        if (file < 0 || timeLimit) break;
        // Only the first output's current byte position is measured.
        if (E.LimitFileSize != 0) {
            AVIOContext* pb = E.OutputFiles.front()->pb;
            if (pb && ff::avio_seek(pb, 0, SEEK_CUR) > E.LimitFileSize) break;
        }
        AVFormatContext* ic = E.InputFiles[static_cast<size_t>(file)];
        const int read = ReadPacket(file, pkt);
        if (read == AVERROR(EAGAIN)) continue;
        // A read error counts as the file's end. With Shortest, the first file that ends stops the
        // loop.
        if (read < 0) {
            Files[static_cast<size_t>(file)].EndOfFile = true;
            if (E.Shortest) break;
            continue;
        }
        if (E.PktDump)
            ff::av_pkt_dump_log2(nullptr, AV_LOG_INFO, pkt, E.HexDump, ic->streams[pkt->stream_index]);
        const TInputFileState& state = Files[static_cast<size_t>(file)];
        // Packets of a stream numbered past the count recorded at set-up are dropped.
        if (pkt->stream_index >= state.StreamCount ||
            Ist[static_cast<size_t>(state.FirstStream + pkt->stream_index)].Available) {
            ff::av_packet_unref(pkt);
            continue;
        }
        const int index = state.FirstStream + pkt->stream_index;
        TInputStream& ist = Ist[static_cast<size_t>(index)];
        // Timestamps are corrected first, so the start-point test below works on the corrected
        // time line.
        AdjustTimestamps(pkt, file, ist);
        // A start-time seek may land inside a frame, whose tail then fails to decode: that is no
        // fault of the file while it lies before the start point.
        const bool beforeStart = ist.StartPoint != NoPts && pkt->dts != NoPts &&
                                 ToMicroseconds(pkt->dts, ist.St->time_base) < ist.StartPoint;
        // Decoding failures of packets before the start point are passed over silently.
        if (ProcessPacket(ist, pkt) < 0 && !beforeStart) {
            const std::string msg =
                Format("Error while decoding stream #%d.%d", ist.FileIndex, ist.StreamIndex);
            ff::av_packet_unref(pkt);
            if (E.ExitOnError) E.Fail(msg);
            if (E.Verbose >= 0) E.Log(1, msg);
            continue;
        }
        ff::av_packet_unref(pkt);
        const int64_t now = ff::av_gettime();
        // Reports are spaced by at least ProgressIntervalUs.
        if (now - E.Counters.LastReportTime > E.ProgressIntervalUs) {
            E.Counters.LastReportTime = now;
            PrintReport(false);
        }
    }
    // A null packet drains each decoder and then the encoders it feeds.
    for (size_t i = 0; i < Ist.size(); ++i)
        if (Ist[i].DecodingNeeded) ProcessPacket(Ist[i], nullptr);
    // Written after a stop as well, so that what was converted stays playable. Only an output
    // whose trailer is written may take its final name; one without a single packet is a failure
    // unless the run was stopped before anything came.
    std::string failure;
    // Every trailer is tried. Only the first failure is kept for the message raised after all of
    // them.
    for (AVFormatContext* oc : E.OutputFiles) {
        const int written = ff::av_write_trailer(oc);
        TOutputTarget* target = E.TargetOf(oc);
        const std::string name = target ? target->DisplayName : DiskNameOf(oc->url ? oc->url : "");
        if (written < 0) {
            if (failure.empty()) failure = UnfinishedOutputText(name, written);
            continue;
        }
        if (!target) continue;
        target->Complete = true;
        // An empty output fails only when the run was not stopped and nothing failed before it.
        if (target->Packets == 0 && !E.StopRequested() && failure.empty())
            failure = "Nothing was written to '" + name + "'";
    }
    // Raises before the final report and before the codecs are closed.
    if (!failure.empty()) E.Fail(failure);
    PrintReport(true);
    CloseCodecs();
    E.FFinished = !E.StopRequested();
}

// INT64_MAX means no recording limit. av_compare_ts compares the time base with µs without
// rounding.
bool TTranscoder::AtRecordingEnd(int64_t ts, AVRational timeBase) const {
    return E.RecordingTime != INT64_MAX && ts != NoPts &&
           ff::av_compare_ts(ts, timeBase, E.RecordingTime, Microseconds) >= 0;
}

// A stream that feeds no output gives false, so its pictures are not held back here.
bool TTranscoder::OutputsFinished(const TInputStream& ist) const {
    bool fed = false;
    for (const TOutputStream& ost : Ost) {
        if (&Ist[static_cast<size_t>(ost.SourceIndex)] != &ist) continue;
        if (!ost.Finished) return false;
        fed = true;
    }
    return fed;
}

// The packets read during the start-time seek come first, in order, and only then the demuxer's.
// Moving the reference out leaves an empty packet that pop_front discards.
int TTranscoder::ReadPacket(int file, AVPacket* pkt) {
    std::deque<TOwnedPacket>& ahead = E.InputReadAhead[static_cast<size_t>(file)];
    if (ahead.empty()) return ff::av_read_frame(E.InputFiles[static_cast<size_t>(file)], pkt);
    ff::av_packet_move_ref(pkt, ahead.front().get());
    ahead.pop_front();
    return 0;
}

// The file's offset in µs is added first, then both timestamps are multiplied by the scale, where
// 0 means no scale. Discontinuities are only looked for in formats flagged AVFMT_TS_DISCONT, once
// the stream has an expected next time.
void TTranscoder::AdjustTimestamps(AVPacket* pkt, int file, TInputStream& ist) {
    const AVRational tb = ist.St->time_base;
    const int64_t offset = ff::av_rescale_q(E.InputTsOffsets[static_cast<size_t>(file)], Microseconds, tb);
    if (pkt->dts != NoPts) pkt->dts += offset;
    if (pkt->pts != NoPts) pkt->pts += offset;
    const double scale = E.InputTsScale(file, ist.StreamIndex);
    if (scale != 0) {
        if (pkt->pts != NoPts) pkt->pts = std::llround(static_cast<double>(pkt->pts) * scale);
        if (pkt->dts != NoPts) pkt->dts = std::llround(static_cast<double>(pkt->dts) * scale);
    }
    const AVFormatContext* ic = E.InputFiles[static_cast<size_t>(file)];
    if (pkt->dts == NoPts || ist.NextPts == NoPts || !(ic->iformat->flags & AVFMT_TS_DISCONT)) return;
    const int64_t pktDts = ToMicroseconds(pkt->dts, tb);
    const int64_t delta = pktDts - ist.NextPts;
    // A jump is a dts further than the threshold, in seconds, from the expected NextPts, or one
    // that goes back before Pts. With a threshold of 10 s, NextPts at 5 s and a dts of 100 s,
    // delta is 95 s. The file's offset drops by 95 s for every later packet of its streams, and
    // this packet is shifted by the same amount. CopyTs turns this off.
    if ((std::llabs(delta) > static_cast<int64_t>(E.DtsDeltaThreshold * 1000000) || pktDts + 1 < ist.Pts) &&
        !E.CopyTs) {
        int64_t& fileOffset = E.InputTsOffsets[static_cast<size_t>(file)];
        fileOffset -= delta;
        if (E.Verbose >= 3 && E.OnLog)
            E.Log(1, Format("timestamp discontinuity %d, new offset= %d", static_cast<int>(delta),
                            static_cast<int>(fileOffset)));
        const int64_t shift = ff::av_rescale_q(delta, Microseconds, tb);
        pkt->dts -= shift;
        if (pkt->pts != NoPts) pkt->pts -= shift;
    }
}

int TTranscoder::ProcessPacket(TInputStream& ist, AVPacket* pkt) {
    // NextPts starts from Pts, and each packet with a dts resets both to that dts.
    if (ist.NextPts == NoPts) ist.NextPts = ist.Pts;
    if (pkt && pkt->dts != NoPts) ist.NextPts = ist.Pts = ToMicroseconds(pkt->dts, ist.St->time_base);
    if (!ist.DecodingNeeded) {
        if (!pkt) return 0;
        // The packet's dts, or without one the time predicted from the previous packet.
        ist.Pts = ist.NextPts;
        AdvanceCopiedPts(ist, pkt);
        // A StartTime of 0 means no start limit; otherwise earlier packets are not copied.
        if (E.StartTime == 0 || ist.Pts >= E.StartTime) CopyPacket(ist, pkt);
        return 0;
    }
    int result = 0;
    switch (ist.Dec->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        result = DecodeAudio(ist, pkt);
        break;
    case AVMEDIA_TYPE_VIDEO:
        result = DecodeVideo(ist, pkt);
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        result = pkt ? DecodeSubtitle(ist, pkt) : 0;
        break;
    default:
        // Streams of other types report a failure, which the loop counts as a decoding error.
        return -1;
    }
    // The encoders are drained only after their decoder has given its last frames.
    if (!pkt) FlushEncoders(ist);
    return result;
}

int TTranscoder::DecodeAudio(TInputStream& ist, AVPacket* pkt) {
    const int sent = ff::avcodec_send_packet(ist.Dec, pkt);
    if (!Decodable(sent)) return -1;
    for (;;) {
        const int received = ff::avcodec_receive_frame(ist.Dec, DecodedFrame);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return 0;
        if (received < 0) return -1;
        // Each frame starts where the previous one ended. 1152 samples at 44100 Hz add 1000000 ×
        // 1152 / 44100, which truncates to 26122 µs.
        ist.Pts = ist.NextPts;
        if (DecodedFrame->sample_rate > 0)
            ist.NextPts +=
                static_cast<int64_t>(AV_TIME_BASE) * DecodedFrame->nb_samples / DecodedFrame->sample_rate;
        EmulateRate(ist);
        // Rate emulation waits for the frame's original start, before the cut moves Pts to the
        // start point.
        if (!CutBeforeStart(ist, DecodedFrame)) {
            ff::av_frame_unref(DecodedFrame);
            continue;
        }
        if (E.AudioVolume != 256) ScaleVolume(DecodedFrame, E.AudioVolume);
        if (E.StartTime == 0 || ist.Pts >= E.StartTime)
            for (TOutputStream& ost : Ost)
                if (&Ist[static_cast<size_t>(ost.SourceIndex)] == &ist && ost.EncodingNeeded)
                    AudioOut(ost, ist, DecodedFrame);
        ff::av_frame_unref(DecodedFrame);
    }
}

// EAGAIN returns to await more packets. EOF only comes while draining, and it leads on to the
// pictures the deinterlacer still holds.
int TTranscoder::DecodeVideo(TInputStream& ist, AVPacket* pkt) {
    const int sent = ff::avcodec_send_packet(ist.Dec, pkt);
    if (!Decodable(sent)) return -1;
    for (;;) {
        const int received = ff::avcodec_receive_frame(ist.Dec, DecodedFrame);
        if (received == AVERROR(EAGAIN)) return 0;
        if (received == AVERROR_EOF) break;
        if (received < 0) return -1;
        // A decoder hands pictures back in display order, later than their packets; the picture's
        // own timestamp is its time.
        const int64_t best = DecodedFrame->best_effort_timestamp;
        ist.Pts = best != NoPts ? ToMicroseconds(best, ist.St->time_base) : ist.NextPts;
        // The expected time of the next picture, for pictures that carry no timestamp of their
        // own.
        ist.NextPts = ist.Pts + PictureDuration(ist, DecodedFrame->pkt_duration);
        ist.Quality = static_cast<float>(DecodedFrame->quality);
        DeinterlaceAndOutput(ist, DecodedFrame);
        ff::av_frame_unref(DecodedFrame);
    }
    // The end of the stream: pictures the deinterlacer still holds.
    if (ist.Deinterlacer && ist.Deinterlacer->Push(nullptr))
        while (ist.Deinterlacer->Pull(DecodedFrame)) {
            ist.Pts = ToMicroseconds(DecodedFrame->pts, ist.Deinterlacer->OutputTimeBase());
            OutputPicture(ist, DecodedFrame);
            ff::av_frame_unref(DecodedFrame);
        }
    return 0;
}

// The pts handed on is the packet's, in the input stream's time base. release frees the subtitle
// after every output has encoded it.
int TTranscoder::DecodeSubtitle(TInputStream& ist, AVPacket* pkt) {
    AVSubtitle sub{};
    int got = 0;
    if (ff::avcodec_decode_subtitle2(ist.Dec, &sub, &got, pkt) < 0) return -1;
    if (!got) return 0;
    const std::unique_ptr<AVSubtitle, void (*)(AVSubtitle*)> release(
        &sub, [](AVSubtitle* s) { ff::avsubtitle_free(s); });
    if (E.StartTime == 0 || ist.Pts >= E.StartTime)
        for (TOutputStream& ost : Ost)
            if (&Ist[static_cast<size_t>(ost.SourceIndex)] == &ist && ost.EncodingNeeded)
                SubtitleOut(ost, ist, sub, pkt->pts);
    return 0;
}

// The deinterlacer is built from the first picture's format. If that fails, deinterlacing is off
// for the rest of the pass, while a failed push passes only that one picture through as it is.
void TTranscoder::DeinterlaceAndOutput(TInputStream& ist, AVFrame* frame) {
    if (!E.Deinterlace || DeinterlaceFailed) {
        OutputPicture(ist, frame);
        return;
    }
    if (!ist.Deinterlacer) {
        ist.Deinterlacer = std::make_unique<TFrameFilter>();
        if (!ist.Deinterlacer->Configure(TFrameFilterInput::Of(*frame), "yadif", frame->format, "")) {
            ist.Deinterlacer.reset();
            DeinterlaceFailed = true;
            E.Log(0, "Deinterlacing failed.");
            OutputPicture(ist, frame);
            return;
        }
    }
    frame->pts = ist.Pts;
    if (!ist.Deinterlacer->Push(frame)) {
        E.Log(0, "Deinterlacing failed.");
        OutputPicture(ist, frame);
        return;
    }
    // The deinterlacer looks one picture ahead, so its pictures come one call later.
    const TOwnedFrame out = AllocateFrame();
    while (out && ist.Deinterlacer->Pull(out.get())) {
        // the deinterlacer counts in half its input's time units (room for a picture per field)
        ist.Pts = ToMicroseconds(out->pts, ist.Deinterlacer->OutputTimeBase());
        OutputPicture(ist, out.get());
        ff::av_frame_unref(out.get());
    }
}

void TTranscoder::OutputPicture(TInputStream& ist, AVFrame* frame) {
    // pictures before the input's start point were decoded only to reach it, and those after the
    // recording time only because the sound has not reached it yet
    if ((ist.StartPoint != NoPts && ist.Pts < ist.StartPoint) || OutputsFinished(ist)) return;
    // The hooks and the picture count run before the StartTime test, so they also see pictures
    // that are not written.
    AVFrame* picture = PreProcessVideo(ist, frame);
    EmulateRate(ist);
    if (E.StartTime != 0 && ist.Pts < E.StartTime) return;
    const auto encodeFor = [&](const AVFrame* pic) {
        for (TOutputStream& ost : Ost) {
            if (&Ist[static_cast<size_t>(ost.SourceIndex)] != &ist || !ost.EncodingNeeded) continue;
            const int64_t size = VideoOut(ost, ist, pic);
            if (E.VStatsFileName && size > 0) VideoStats(ost, size);
        }
    };
    // Without a filter chain, the same picture goes to every encoding output of this stream.
    if (!E.UsingFilters || !ist.Filters) {
        encodeFor(picture);
        return;
    }
    picture->pts = ist.Pts;
    if (!ist.Filters->Push(picture)) return;
    const TOwnedFrame filtered = AllocateFrame();
    while (filtered && ist.Filters->Pull(filtered.get())) {
        // Each filtered picture carries its own time, converted back to µs.
        if (filtered->pts != NoPts) ist.Pts = ToMicroseconds(filtered->pts, ist.Filters->OutputTimeBase());
        // A pixel aspect ratio given by the filters becomes the encoders' own.
        if (filtered->sample_aspect_ratio.num)
            for (TOutputStream& ost : Ost)
                if (&Ist[static_cast<size_t>(ost.SourceIndex)] == &ist && ost.EncodingNeeded)
                    ost.Enc->sample_aspect_ratio = filtered->sample_aspect_ratio;
        encodeFor(filtered.get());
        ff::av_frame_unref(filtered.get());
    }
}

void TTranscoder::AdvanceCopiedPts(TInputStream& ist, const AVPacket* pkt) {
    const AVCodecParameters* par = ist.St->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
        // A fixed frame size of 1152 at 48000 Hz adds 24000 µs per packet. Streams that are
        // neither audio nor video never advance.
        if (par->frame_size > 0 && par->sample_rate > 0)
            ist.NextPts += static_cast<int64_t>(AV_TIME_BASE) * par->frame_size / par->sample_rate;
        else if (pkt->duration > 0)
            ist.NextPts += ToMicroseconds(pkt->duration, ist.St->time_base);
    } else if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
        ist.NextPts += PictureDuration(ist, pkt->duration);
    }
}

void TTranscoder::CopyPacket(TInputStream& ist, const AVPacket* pkt) {
    for (TOutputStream& ost : Ost) {
        if (&Ist[static_cast<size_t>(ost.SourceIndex)] != &ist || ost.EncodingNeeded || ost.Finished)
            continue;
        // An output's first packet must be a key frame unless CopyInitialNonKeyframes is set; the
        // packets before it are dropped uncounted.
        if (ost.FrameNumber == 0 && !(pkt->flags & AV_PKT_FLAG_KEY) && !E.CopyInitialNonKeyframes) continue;
        // A copied stream ends at its first packet decoded at or after the recording time.
        const int64_t decodedAt = pkt->dts != NoPts ? pkt->dts : pkt->pts;
        const int64_t startTs = ff::av_rescale_q(E.StartTime, Microseconds, ist.St->time_base);
        // The recording time counts from StartTime. With a StartTime of 5 s and a RecordingTime of
        // 10 s, the output ends at the first packet decoded at 15 s or later.
        if (decodedAt != NoPts && AtRecordingEnd(decodedAt - startTs, ist.St->time_base)) {
            ost.Finished = true;
            continue;
        }
        const TOwnedPacket owned = AllocatePacket();
        AVPacket* out = owned.get();
        if (!out || ff::av_packet_ref(out, pkt) < 0) E.Fail("av_mallocz fail");
        out->stream_index = ost.StreamIndex;
        const AVMediaType type = ist.St->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_AUDIO) E.Counters.AudioSize += out->size;
        if (type == AVMEDIA_TYPE_VIDEO) {
            E.Counters.VideoSize += out->size;
            ++ost.SyncPts;
        }
        // Encoded streams start at the output's start time; copied ones start there as well.
        const AVRational tb = ist.St->time_base;
        const int64_t start = ff::av_rescale_q(E.StartTime, Microseconds, tb);
        const AVRational otb = ost.St->time_base;
        // Times are shifted so that StartTime becomes 0. A missing dts is taken from ist.Pts.
        out->pts = pkt->pts != NoPts ? ff::av_rescale_q(pkt->pts - start, tb, otb) : NoPts;
        out->dts = pkt->dts != NoPts ? ff::av_rescale_q(pkt->dts - start, tb, otb)
                                     : ff::av_rescale_q(ist.Pts - E.StartTime, Microseconds, otb);
        out->duration = ff::av_rescale_q(pkt->duration, tb, otb);
        // -1 because the byte position in the input does not hold in the output.
        out->pos = -1;
        WritePacket(ost, out);
        ++ost.FrameNumber;
    }
}

void TTranscoder::EmulateRate(const TInputStream& ist) const {
    if (!E.RateEmulation) return;
    const int64_t elapsed = ff::av_gettime() - ist.Start;
    // Sleeps until the wall clock since ist.Start reaches Pts, allowing up to 1 ms ahead. With Pts
    // at 2,000,000 µs and 1,500,000 µs elapsed, it sleeps 500 ms.
    if (ist.Pts > elapsed + 1000)
        std::this_thread::sleep_for(std::chrono::milliseconds((ist.Pts - elapsed) / 1000));
}

void TTranscoder::SubtitleOut(TOutputStream& ost, TInputStream& ist, AVSubtitle& sub, int64_t pts) {
    if (pts == NoPts) {
        if (E.ExitOnError) E.Fail("Subtitle packets must have a pts");
        E.Log(0, "Subtitle packets must have a pts");
        return;
    }
    if (ost.Finished) return;
    const AVRational tb = ist.St->time_base;
    if (AtRecordingEnd(pts - ff::av_rescale_q(E.StartTime, Microseconds, tb), tb)) {
        ost.Finished = true;
        return;
    }
    const bool dvb = ost.Enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE;
    // A 64 KiB buffer is made once and reused for every subtitle.
    if (SubtitleBuffer.empty()) SubtitleBuffer.resize(65536);
    // DVB subtitles are encoded twice, with pts placed at the start and at the end display time,
    // at 90 output units per millisecond.
    for (int i = 0; i < (dvb ? 2 : 1); ++i) {
        const int size = ff::avcodec_encode_subtitle(ost.Enc, SubtitleBuffer.data(),
                                                     static_cast<int>(SubtitleBuffer.size()), &sub);
        if (size < 0) E.Fail("Subtitle encoding failed");
        const TOwnedPacket owned = AllocatePacket();
        AVPacket* out = owned.get();
        if (!out || ff::av_new_packet(out, size) < 0) E.Fail("av_mallocz fail");
        std::copy_n(SubtitleBuffer.data(), size, out->data);
        out->stream_index = ost.StreamIndex;
        out->pts = ff::av_rescale_q(pts, ist.St->time_base, ost.St->time_base);
        if (dvb)
            out->pts += 90 * static_cast<int64_t>(i == 0 ? sub.start_display_time : sub.end_display_time);
        out->dts = out->pts;
        // Display times are in milliseconds.
        out->duration = ff::av_rescale_q(sub.end_display_time - sub.start_display_time, AVRational{1, 1000},
                                         ost.St->time_base);
        WritePacket(ost, out);
        ++ost.FrameNumber;
    }
}

void TTranscoder::CloseCodecs() {
    // This is the same lock the opening took. Each context leaves the engine's list once it is
    // closed.
    std::lock_guard<std::mutex> lock(CodecLock);
    const auto forget = [](std::vector<AVCodecContext*>& list, AVCodecContext* ctx) {
        list.erase(std::remove(list.begin(), list.end(), ctx), list.end());
    };
    for (TOutputStream& ost : Ost) {
        if (!ost.EncodingNeeded) continue;
        ff::av_freep(&ost.Enc->stats_in);
        ff::avcodec_close(ost.Enc);
        forget(E.OpenedEncoders, ost.Enc);
    }
    for (TInputStream& ist : Ist) {
        if (!ist.DecodingNeeded) continue;
        ff::avcodec_close(ist.Dec);
        forget(E.OpenedDecoders, ist.Dec);
    }
}

} // namespace Transcoding
