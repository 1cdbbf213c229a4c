/*
 * Turns an engine's opened files into plain report records. Inputs are read from each stream's
 * demuxer parameters, and outputs from the codec context of each output stream. Both go through
 * one helper that fills the media type name and codec name. That helper keeps width and height
 * only for video and sample rate and channel count only for audio, so other kinds get just kind
 * and codec. Output streams whose packets are copied get only their kind and the Copy flag.
 */
#include "FFmpeg/FileFacts.h"

#include "FFmpeg/Engine.h"
#include "Libraries/FFmpegFunctions.h"
#include "Libraries/LibraryFacts.h"

namespace {

TStreamFacts StreamFacts(AVMediaType type, AVCodecID codec, int width, int height, int sampleRate,
                         int channels) {
    TStreamFacts facts;
    facts.Kind = MediaTypeName(type);
    facts.Codec = ff::avcodec_get_name(codec);
    // Shape fields of any other media type stay at their zero defaults.
    if (type == AVMEDIA_TYPE_VIDEO) {
        facts.Width = width;
        facts.Height = height;
    } else if (type == AVMEDIA_TYPE_AUDIO) {
        facts.SampleRate = sampleRate;
        facts.Channels = channels;
    }
    return facts;
}

} // namespace

std::vector<TFileFacts> InputFileFacts(const TCustomFFmpeg& engine) {
    std::vector<TFileFacts> files;
    for (const AVFormatContext* ic : engine.InputFiles) {
        TFileFacts& file = files.emplace_back();
        file.Url = ic->url;
        file.Format = ic->iformat->name;
        for (unsigned s = 0; s < ic->nb_streams; ++s) {
            const AVCodecParameters* par = ic->streams[s]->codecpar;
            file.Streams.push_back(StreamFacts(par->codec_type, par->codec_id, par->width, par->height,
                                               par->sample_rate, par->ch_layout.nb_channels));
        }
    }
    return files;
}

std::vector<TFileFacts> OutputFileFacts(const TCustomFFmpeg& engine) {
    std::vector<TFileFacts> files;
    // OutputStreams is read by the same index f as OutputFiles: one list of streams per output
    // file.
    for (size_t f = 0; f < engine.OutputFiles.size(); ++f) {
        const AVFormatContext* oc = engine.OutputFiles[f];
        TFileFacts& file = files.emplace_back();
        file.Url = oc->url;
        file.Format = oc->oformat->name;
        for (const TOutputStream& stream : engine.OutputStreams[f]) {
            const AVCodecContext* ctx = stream.Codec;
            // A copied stream's record gets no codec name and no shape; only Kind and Copy are
            // filled.
            if (stream.StreamCopy) {
                TStreamFacts& facts = file.Streams.emplace_back();
                facts.Kind = MediaTypeName(ctx->codec_type);
                facts.Copy = true;
            } else {
                file.Streams.push_back(StreamFacts(ctx->codec_type, ctx->codec_id, ctx->width, ctx->height,
                                                   ctx->sample_rate, ctx->ch_layout.nb_channels));
            }
        }
    }
    return files;
}
