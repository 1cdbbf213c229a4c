// What a running pass reports: the periodic and final progress (to the progress sink, or as a
// report line in the log), the summary of stream sizes, and the per-frame video statistics file.
#include "FFmpeg/Transcode.h"

#include "Libraries/FFmpegFunctions.h"
#include "Common/MediaTexts.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace Transcoding {

namespace {

// d is the squared error divided by 255², so d=0.0001 gives 40 dB. A d of 0 gives infinity.
double Psnr(double d) {
    return -10.0 * std::log10(d);
}

// Returns the stream's total size. If that cannot be read, it falls back to the current write
// position. An output with no byte stream counts as 0.
int64_t OutputSize(AVFormatContext* oc) {
    if (!oc->pb) return 0;
    const int64_t size = ff::avio_size(oc->pb);
    return size >= 0 ? size : ff::avio_seek(oc->pb, 0, SEEK_CUR);
}

bool RunsThroughTheOutput(const TOutputStream& ost) {
    return ost.Enc->codec_type == AVMEDIA_TYPE_VIDEO || ost.Enc->codec_type == AVMEDIA_TYPE_AUDIO;
}

// Seconds of output that every stream running through it has written (subtitle and data streams
// are sparse and count only when there is nothing else). A stream that has written nothing yet
// stands at 0: an encoder that reorders pictures or looks ahead gives its first packet long after
// the sound's first ones, and a minimum over the streams that have written would fall back when
// it joins. Each stream's time only grows, so this minimum does too.
double WrittenTime(const std::vector<TOutputStream>& streams) {
    // When any video or audio stream exists, only those streams count. Otherwise every stream
    // counts. The starting value -1 marks that no stream has been seen yet, so an empty list
    // yields 0.
    const bool continuous = std::any_of(streams.begin(), streams.end(), RunsThroughTheOutput);
    double written = -1;
    for (const TOutputStream& ost : streams)
        if (!continuous || RunsThroughTheOutput(ost))
            written = written < 0 ? ost.Position : std::min(written, ost.Position);
    return std::max(written, 0.0);
}

} // namespace

// The size comes only from the first output file. The frame count, fps and q come from the first
// video stream, and each later video stream adds only its own q. Nothing is reported until that
// first stream has encoded a frame.
void TTranscoder::PrintReport(bool last) {
    if (E.OutputFiles.empty()) return;
    // Flushing first makes the size include bytes still held in the write buffer.
    if (E.OutputFiles.front()->pb) ff::avio_flush(E.OutputFiles.front()->pb);
    const int64_t totalSize = OutputSize(E.OutputFiles.front());
    std::string text;
    int frameNumber = -1;
    int fps = -1;
    float q = -1;
    bool firstVideo = true;
    for (const TOutputStream& ost : Ost) {
        const AVCodecContext* enc = ost.Enc;
        const float streamQ =
            ost.EncodingNeeded && ost.Coded.Valid ? static_cast<float>(ost.Coded.Quality) / FF_QP2LAMBDA : -1;
        if (enc->codec_type == AVMEDIA_TYPE_VIDEO && !firstVideo) text += Format("q=%2.1f ", streamQ);
        if (enc->codec_type == AVMEDIA_TYPE_VIDEO && firstVideo) {
            firstVideo = false;
            const double elapsed = static_cast<double>(ff::av_gettime() - E.Counters.TimerStart) / 1000000.0;
            frameNumber = ost.FrameNumber;
            if (frameNumber < 1) return;
            // The fps is rounded to the nearest whole number and shows 0 during the first second.
            fps = elapsed > 1 ? static_cast<int>(frameNumber / elapsed + 0.5) : 0;
            q = ost.EncodingNeeded ? streamQ : -1;
            text += Format("frame=%5d fps=%3d q=%3.1f ", frameNumber, fps, static_cast<double>(q));
            if (last) text += "L";
            if (E.QpHistogram) {
                // Each report adds the rounded q to one of 52 buckets, but only the first 32 are
                // printed. Each prints as round(log2(count+1)) in hex, so a count of 15 prints
                // "4".
                const long rounded = std::lround(q);
                if (rounded >= 0 && rounded <= 51)
                    ++E.Counters.QpHistogramCounts[static_cast<size_t>(rounded)];
                for (size_t j = 0; j < 32; ++j)
                    text += Format(
                        "%X", static_cast<int>(std::lround(std::log2(E.Counters.QpHistogramCounts[j] + 1))));
            }
            if (enc->flags & AV_CODEC_FLAG_PSNR) {
                double errorSum = 0;
                double scaleSum = 0;
                text += "PSNR=";
                const char letters[3] = {'Y', 'U', 'V'};
                for (int j = 0; j < 3; ++j) {
                    // The final report uses the encoder's cumulative error and multiplies the
                    // scale by the frame count. Earlier reports use the last coded frame alone. U
                    // and V count a quarter of the luma samples.
                    const double error =
                        static_cast<double>(last ? enc->error[j] : ost.Coded.Error[static_cast<size_t>(j)]);
                    double scale = static_cast<double>(enc->width) * enc->height * 255.0 * 255.0;
                    if (last) scale *= frameNumber;
                    if (j > 0) scale /= 4;
                    errorSum += error;
                    scaleSum += scale;
                    text += Format("%c:%2.2f ", letters[j], Psnr(error / scale));
                }
                text += Format("*:%2.2f ", Psnr(errorSum / scaleSum));
            }
        }
    }
    const double written = WrittenTime(Ost);
    // The time is floored at 10 ms so the bit rate stays finite at the start.
    const double tMin = std::max(written, 0.01);
    // With no sink, no verbosity and not the last report, the text is dropped, although the
    // histogram above was still counted.
    if (!(E.OnProgress || E.Verbose > 0 || last)) return;
    const double bitRate = static_cast<double>(totalSize) * 8 / tMin / 1000;
    text += Format("size=%8.0fkB time=%0.2f bitrate=%6.1fkbits/s", static_cast<double>(totalSize) / 1024,
                   tMin, bitRate);
    if (E.Verbose > 1) text += Format(" dup=%d drop=%d", E.Counters.DupFrames, E.Counters.DropFrames);
    if (E.OnProgress) {
        const int currentMs = static_cast<int>(std::min(written * 1000, static_cast<double>(INT_MAX)));
        E.OnProgress(&E, frameNumber, fps, currentMs, q, static_cast<float>(bitRate), totalSize,
                     static_cast<int>(std::min<int64_t>(E.TotalDurationMs, INT_MAX)));
    } else if (E.Verbose >= 0) {
        E.Log(1, text);
    }
    if (last && E.Verbose >= 0) {
        // The overhead is how far the file exceeds the encoded payload: a total of 1050 kB over a
        // raw 1000 kB gives 5%.
        const double raw =
            static_cast<double>(E.Counters.VideoSize + E.Counters.AudioSize + E.Counters.ExtraSize);
        E.Log(1, Format("video:%1.0fkB audio:%1.0fkB global headers:%1.0fkB muxing overhead %f%%\r\n",
                        static_cast<double>(E.Counters.VideoSize) / 1024,
                        static_cast<double>(E.Counters.AudioSize) / 1024,
                        static_cast<double>(E.Counters.ExtraSize) / 1024,
                        raw > 0 ? (static_cast<double>(totalSize) - raw) * 100 / raw : 0.0));
    }
}

void TTranscoder::VideoStats(TOutputStream& ost, int64_t frameSize) {
    const AVCodecContext* enc = ost.Enc;
    if (enc->codec_type != AVMEDIA_TYPE_VIDEO) return;
    if (!E.VStatsFile) {
        // The statistics file is opened on the first video frame and then appended to on every
        // later call.
        E.VStatsFile = ff::my_fopen(E.VStatsFileName->c_str(), "w");
        if (!E.VStatsFile) E.Fail("fopen fail: " + *E.VStatsFileName);
    }
    const double quality = static_cast<double>(ost.Coded.Quality) / FF_QP2LAMBDA;
    std::string line = Format("frame= %5d q= %2.1f ", ost.FrameNumber, quality);
    if (enc->flags & AV_CODEC_FLAG_PSNR)
        line += Format("PSNR= %6.2f ", Psnr(static_cast<double>(ost.Coded.Error[0]) /
                                            (static_cast<double>(enc->width) * enc->height * 255.0 * 255.0)));
    line += Format("f_size= %6d ", static_cast<int>(frameSize));
    const double timeBase = av_q2d(enc->time_base);
    double t = static_cast<double>(ost.SyncPts) * timeBase;
    if (t < 0.01) t = 0.01;
    // The frame's bits are divided by the time base as if the frame lasts one tick. With a time
    // base of 1/25, 5000 bytes gives 40000 × 25 / 1000 = 1000 kbits/s.
    const double br = static_cast<double>(frameSize) * 8 / timeBase / 1000;
    const double avg = static_cast<double>(E.Counters.VideoSize) * 8 / t / 1000;
    line += Format("s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ",
                   static_cast<double>(E.Counters.VideoSize) / 1024, t, br, avg);
    line +=
        Format("type= %c\n", ff::av_get_picture_type_char(static_cast<AVPictureType>(ost.Coded.PictType)));
    ff::my_fprintf(E.VStatsFile, "%s", line.c_str());
}

} // namespace Transcoding
