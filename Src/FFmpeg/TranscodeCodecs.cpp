// The codecs of a transcoding pass: the two-pass statistics files, the encoders with their
// bitstream filters, and the decoders, opened under CodecLock. Every failure raises through the engine.
#include "FFmpeg/Transcode.h"

#include "Common/MediaTexts.h"
#include "FFmpeg/OptionStore.h"
#include "Libraries/FFmpegFunctions.h"
#include "Libraries/FFmpegLoader.h"

namespace Transcoding {

// Acts only for encoders flagged for pass 1 or pass 2. With an empty prefix and index 3 the name
// is "ffmpeg2pass-3.log". Pass 1 keeps the file open for writing in ost.LogFile; pass 2 reads the
// whole file into the encoder's stats_in before the encoder is opened.
void TTranscoder::OpenPassLog(TOutputStream& ost, int index) {
    AVCodecContext* enc = ost.Enc;
    if (!(enc->flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2))) return;
    std::string name = (E.PassLogFilePrefix.empty() ? std::string("ffmpeg2pass") : E.PassLogFilePrefix) +
                       "-" + std::to_string(index) + ".log";
    // Long names are cut to 1023 characters.
    if (name.size() > 1023) name.resize(1023);
    // Pass 1 is tested first, so when both flags are set the file is written.
    if (enc->flags & AV_CODEC_FLAG_PASS1) {
        ost.LogFile = ff::my_fopen(name.c_str(), "w");
        if (!ost.LogFile) E.Fail(Format("Cannot write log file %s for pass-1 encoding", name.c_str()));
        return;
    }
    FILE* file = ff::my_fopen(name.c_str(), "r");
    if (!file) E.Fail(Format("Cannot read log file %s for pass-2 encoding", name.c_str()));
    // The size is found by seeking to the end. A negative ftell leaves text null and ends in the
    // allocation failure below.
    ff::my_fseek(file, 0, SEEK_END);
    const long size = ff::my_ftell(file);
    ff::my_fseek(file, 0, SEEK_SET);
    // The extra byte is for the terminating zero that stats_in needs.
    char* text = size >= 0 ? static_cast<char*>(ff::av_malloc(static_cast<size_t>(size) + 1)) : nullptr;
    if (!text) {
        ff::my_fclose(file);
        E.Fail("Could not allocate log buffer");
    }
    // Fewer bytes than the size may be read; the terminator goes right after what was read.
    const size_t read = ff::my_fread(text, 1, static_cast<size_t>(size), file);
    text[read] = 0;
    ff::my_fclose(file);
    // Any earlier statistics are freed before the new buffer is taken over. The buffer comes from
    // av_malloc, so the av_freep in CloseCodecs can release it.
    ff::av_freep(&enc->stats_in);
    enc->stats_in = text;
}

// Streams that are copied get only their bitstream filters. For the others the encoder is the one
// chosen for the same index in OutputCodecs, else the library's default encoder for the context's
// codec id.
void TTranscoder::OpenEncoders() {
    for (size_t i = 0; i < Ost.size(); ++i) {
        TOutputStream& ost = Ost[i];
        if (!ost.EncodingNeeded) {
            OpenBitstreamFilters(ost);
            continue;
        }
        const AVCodec* codec = i < E.OutputCodecs.size() ? E.OutputCodecs[i] : nullptr;
        if (!codec) codec = ff::avcodec_find_encoder(ost.Enc->codec_id);
        if (!codec)
            E.Fail(Format("Unsupported codec for output stream #%d.%d", ost.FileIndex, ost.StreamIndex));
        ost.Encoder = codec;
        AVDictionary* options = nullptr;
        // The private options gathered for this encoder go in through the dictionary; whatever the
        // encoder leaves unused is freed right after.
        AddPrivateOptions(E.OptionContexts, codec->priv_class, &options);
        int opened;
        {
            // CloseCodecs takes the same lock, so a context joins OpenedEncoders only once it is
            // open and under that lock.
            std::lock_guard<std::mutex> lock(CodecLock);
            opened = ff::avcodec_open2(ost.Enc, codec, &options);
            if (opened >= 0) E.OpenedEncoders.push_back(ost.Enc);
        }
        ff::av_dict_free(&options);
        // the encoder and the library's reason say which value it refused
        if (opened < 0)
            E.Fail(
                Format("Error while opening codec for output stream #%d.%d - maybe incorrect parameters such "
                       "as bit_rate, rate, width or height (%s: %s)",
                       ost.FileIndex, ost.StreamIndex, codec->name, ErrorReason(opened).c_str()));
        E.Counters.ExtraSize += ost.Enc->extradata_size;
        // The parameters are copied after opening, so the stream carries what the encoder settled,
        // such as its extradata.
        if (ff::avcodec_parameters_from_context(ost.St->codecpar, ost.Enc) < 0) E.Fail("av_mallocz fail");
        ost.St->time_base = ost.Enc->time_base;
        if (ost.Enc->codec_type == AVMEDIA_TYPE_VIDEO) ost.St->avg_frame_rate = ost.Enc->framerate;
        if (ost.Enc->codec_type == AVMEDIA_TYPE_AUDIO) {
            // The FIFO matches the encoder's sample format and channel count. It starts with room
            // for 1024 samples and grows on write.
            ost.Fifo = ff::av_audio_fifo_alloc(ost.Enc->sample_fmt, ost.Enc->ch_layout.nb_channels, 1024);
            if (!ost.Fifo) E.Fail("av_fifo_init fail");
        }
        // The filters are opened last, so the first one sees the encoder's final parameters and
        // time base.
        OpenBitstreamFilters(ost);
    }
}

// Missing entries for the file or the stream mean no filters. Each filter takes the previous one's
// output parameters and time base, and the first takes the stream's.
void TTranscoder::OpenBitstreamFilters(TOutputStream& ost) {
    const auto& files = E.OutputBitstreamFilters;
    if (static_cast<size_t>(ost.FileIndex) >= files.size()) return;
    const auto& chains = files[static_cast<size_t>(ost.FileIndex)];
    if (static_cast<size_t>(ost.StreamIndex) >= chains.size()) return;
    const AVCodecParameters* par = ost.St->codecpar;
    AVRational timeBase = ost.St->time_base;
    for (const TBitstreamFilterChoice& choice : chains[static_cast<size_t>(ost.StreamIndex)]) {
        AVBSFContext* bsf = nullptr;
        if (ff::av_bsf_alloc(choice.Filter, &bsf) < 0) E.Fail("av_mallocz fail");
        // Kept in the list right after allocation, before any step that can fail.
        ost.BitstreamFilters.push_back(bsf);
        ff::avcodec_parameters_copy(bsf->par_in, par);
        bsf->time_base_in = timeBase;
        if (!choice.Args.empty() && bsf->priv_data &&
            ff::av_opt_set_from_string(bsf->priv_data, choice.Args.c_str(), nullptr, "=", ":") < 0)
            E.Fail(Format("Invalid arguments \"%s\" for bitstream filter %s", choice.Args.c_str(),
                          choice.Filter->name));
        if (ff::av_bsf_init(bsf) < 0)
            E.Fail(Format("Cannot initialise bitstream filter %s", choice.Filter->name));
        par = bsf->par_out;
        timeBase = bsf->time_base_out;
        // The names are joined with commas, for example "a,b".
        ost.BitstreamFilterNames +=
            std::string(ost.BitstreamFilterNames.empty() ? "" : ",") + choice.Filter->name;
    }
    if (!ost.BitstreamFilters.empty()) {
        // The muxer sees what the last filter gives.
        ff::avcodec_parameters_copy(ost.St->codecpar, par);
        ost.St->time_base = timeBase;
    }
}

// Runs only when the user gave no thread count, and applies the engine's count to every context
// that exists.
void TTranscoder::ApplyAutomaticCodecThreads() {
    // The contexts took the count when they were made; a share set later reaches them here.
    if (E.CodecThreadsChosen) return;
    for (TInputStream& ist : Ist)
        if (ist.Dec) ist.Dec->thread_count = E.CodecThreadCount;
    for (TOutputStream& ost : Ost)
        if (ost.Enc) ost.Enc->thread_count = E.CodecThreadCount;
}

// Uses the decoder chosen earlier, else the library's default for the codec id, and opens it
// without options. It registers under CodecLock just as the encoders do.
void TTranscoder::OpenDecoders() {
    for (TInputStream& ist : Ist) {
        if (!ist.DecodingNeeded) continue;
        const AVCodec* codec = ist.Decoder ? ist.Decoder : ff::avcodec_find_decoder(ist.Dec->codec_id);
        if (!codec)
            E.Fail(Format("Unsupported codec (id=%d) for input stream #%d.%d",
                          static_cast<int>(ist.Dec->codec_id), ist.FileIndex, ist.StreamIndex));
        int opened;
        {
            std::lock_guard<std::mutex> lock(CodecLock);
            opened = ff::avcodec_open2(ist.Dec, codec, nullptr);
            if (opened >= 0) E.OpenedDecoders.push_back(ist.Dec);
        }
        if (opened < 0)
            E.Fail(
                Format("Error while opening codec for input stream #%d.%d", ist.FileIndex, ist.StreamIndex));
    }
}

} // namespace Transcoding
