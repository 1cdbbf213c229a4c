#include "FFmpeg/StartSeek.h"

#include "Libraries/FFmpegFunctions.h"
#include "Common/FrameData.h"

#include <algorithm>
#include <vector>

namespace {

constexpr AVRational Microseconds = {1, AV_TIME_BASE};
// The first retry goes back this far from the target, each further one twice as far.
constexpr int64_t FirstStepBack = AV_TIME_BASE / 2;
// A stream with no packet by the time the others are this far past the target has none near it
// (it ended earlier or pauses there) and does not hold the check up; multiplexers keep the
// streams of a file much closer together than this.
constexpr int64_t QuietStreamMargin = 5 * AV_TIME_BASE;
// The check holds what it read in memory; past this much it takes what it has seen.
constexpr int64_t MaxCheckBytes = int64_t{64} << 20;

enum class TLanding { Undecided, Early, Late };

struct TStreamCheck {
    int Index = 0;
    bool Picture = false; // decoding begins at a key frame
    TLanding Landing = TLanding::Undecided;
};

// The picture and sound streams that are read and that begin before the target.
std::vector<TStreamCheck> StreamsToCheck(const AVFormatContext* ic, int64_t target) {
    std::vector<TStreamCheck> checks;
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVStream* st = ic->streams[i];
        const AVMediaType type = st->codecpar->codec_type;
        if (st->discard >= AVDISCARD_ALL || (st->disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
        if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) continue;
        if (st->start_time != AV_NOPTS_VALUE &&
            ff::av_compare_ts(st->start_time, st->time_base, target, Microseconds) > 0)
            continue;
        checks.push_back({static_cast<int>(i), type == AVMEDIA_TYPE_VIDEO});
    }
    return checks;
}

// Where a stream's decoding can begin, told by one of its packets; Undecided until a picture
// stream shows a key frame, or any packet of it past the target.
TLanding LandingOf(const TStreamCheck& check, const AVPacket* pkt, AVRational timeBase, int64_t target) {
    const int64_t shown = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    const int64_t decoded = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
    const auto after = [&](int64_t ts) { return ff::av_compare_ts(ts, timeBase, target, Microseconds) > 0; };
    if (!check.Picture || (pkt->flags & AV_PKT_FLAG_KEY)) {
        if (shown == AV_NOPTS_VALUE) return TLanding::Undecided;
        return after(shown) ? TLanding::Late : TLanding::Early;
    }
    // Packets come in decoding order: once one is past the target, so is the next key frame.
    return decoded != AV_NOPTS_VALUE && after(decoded) ? TLanding::Late : TLanding::Undecided;
}

// Reads from where the seek left the demuxer until each checked stream shows where its decoding
// begins; true when none begins after the target. The packets read are kept in `read`.
bool LandedInTime(AVFormatContext* ic, int64_t target, std::deque<TOwnedPacket>& read) {
    std::vector<TStreamCheck> checks = StreamsToCheck(ic, target);
    size_t undecided = checks.size();
    int64_t bytes = 0;
    int64_t furthest = AV_NOPTS_VALUE; // microseconds, of the latest packet read
    while (undecided > 0) {
        TOwnedPacket pkt = AllocatePacket();
        if (!pkt) return true;
        const int result = ff::av_read_frame(ic, pkt.get());
        if (result == AVERROR(EAGAIN)) continue;
        if (result < 0) break; // the end: the streams not seen have nothing after the target
        const AVStream* st = ic->streams[pkt->stream_index];
        const auto check = std::find_if(checks.begin(), checks.end(),
                                        [&](const TStreamCheck& c) { return c.Index == pkt->stream_index; });
        if (check != checks.end() && check->Landing == TLanding::Undecided) {
            check->Landing = LandingOf(*check, pkt.get(), st->time_base, target);
            if (check->Landing == TLanding::Late) return false;
            if (check->Landing == TLanding::Early) --undecided;
        }
        const int64_t ts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
        if (ts != AV_NOPTS_VALUE)
            furthest = std::max(furthest, ff::av_rescale_q(ts, st->time_base, Microseconds));
        bytes += pkt->size;
        read.push_back(std::move(pkt));
        if (bytes > MaxCheckBytes || (furthest != AV_NOPTS_VALUE && furthest > target + QuietStreamMargin))
            break;
    }
    return true;
}

bool Seek(AVFormatContext* ic, int64_t timestamp, std::deque<TOwnedPacket>& read) {
    read.clear();
    return ff::av_seek_frame(ic, -1, timestamp, AVSEEK_FLAG_BACKWARD) >= 0;
}

} // namespace

std::deque<TOwnedPacket> SeekToStartPoint(AVFormatContext* ic, int64_t target) {
    std::deque<TOwnedPacket> read;
    // A failed seek leaves reading at the file's beginning, which is early enough.
    if (!Seek(ic, target, read)) return read;
    if (!ic->pb || !(ic->pb->seekable & AVIO_SEEKABLE_NORMAL)) return read;
    if (LandedInTime(ic, target, read)) return read;

    const int64_t beginning = ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0;
    for (int64_t back = FirstStepBack; target - back > beginning; back *= 2) {
        if (!Seek(ic, target - back, read)) break;
        if (LandedInTime(ic, target, read)) return read;
    }
    if (Seek(ic, beginning, read) && LandedInTime(ic, target, read)) return read;
    // Even the time of the beginning does not take the demuxer there. Streams without a file
    // header, which can be read from any byte on, start over at the first byte instead.
    read.clear();
    if ((ic->iformat->flags & AVFMT_TS_DISCONT) && !(ic->iformat->flags & AVFMT_NO_BYTE_SEEK))
        ff::av_seek_frame(ic, -1, 0, AVSEEK_FLAG_BYTE);
    return read;
}
