// The set-up of a transcoding pass: which input stream feeds each output stream, copy or encode,
// the geometry of scaling, cropping and padding, the filter graph, the stream mapping, the metadata
// and the file headers (the codecs open in TranscodeCodecs.cpp). Every failure raises through the
// engine.
#include "FFmpeg/Transcode.h"

#include "Libraries/FFmpegFunctions.h"
#include "FFmpeg/OptionValues.h"
#include "FileNames/UnicodeProtocol.h"
#include "Common/MediaTexts.h"

#include <cstring>

namespace Transcoding {

namespace {

AVMediaType TypeOf(const TInputStream& ist) {
    return ist.St->codecpar->codec_type;
}

bool SameType(const TInputStream& ist, const TOutputStream& ost) {
    return TypeOf(ist) == ost.Enc->codec_type;
}

} // namespace

// Allocates the decoded frame, work picture and encoded packet that all streams share; any
// allocation failure raises through the engine. CustomHookOn records whether a custom hook was set
// at construction, and PrepareStreamCopy uses it to refuse video stream copy.
TTranscoder::TTranscoder(TCustomFFmpeg& engine) : E(engine) {
    DecodedFrame = ff::av_frame_alloc();
    WorkPicture = ff::av_frame_alloc();
    EncodedPacket = ff::av_packet_alloc();
    if (!DecodedFrame || !WorkPicture || !EncodedPacket) E.Fail("av_mallocz fail");
    CustomHookOn = static_cast<bool>(E.OnCustomHook);
}

// Releases what each output stream holds (pass log, audio FIFO, temp picture, scaler, resampler,
// bitstream filters), then the shared frames and packet; the av_*_free calls take the pointer's
// address and reset it.
TTranscoder::~TTranscoder() {
    for (TOutputStream& ost : Ost) {
        if (ost.LogFile) std::fclose(ost.LogFile);
        if (ost.Fifo) ff::av_audio_fifo_free(ost.Fifo);
        ff::av_frame_free(&ost.TempPicture);
        if (ost.Scaler) ff::sws_freeContext(ost.Scaler);
        ff::swr_free(&ost.Resampler);
        for (AVBSFContext*& bsf : ost.BitstreamFilters)
            ff::av_bsf_free(&bsf);
    }
    ff::av_frame_free(&DecodedFrame);
    ff::av_frame_free(&WorkPicture);
    ff::av_frame_free(&AudioBlock);
    ff::av_packet_free(&EncodedPacket);
}

// Prints the output file's layout (the final 1 marks it as an output) before raising, so the error
// follows a dump of what the file was set up to hold.
void TTranscoder::DumpAndFail(int file, const std::string& msg) {
    AVFormatContext* oc = E.OutputFiles[static_cast<size_t>(file)];
    ff::av_dump_format(oc, file, oc->url, 1);
    E.Fail(msg);
}

// The order matters: Files must exist before maps are checked, sources are chosen before streams
// are prepared, encoders open before decoders, and metadata is copied before the headers are
// written so the muxer sees the mapped tags.
void TTranscoder::Setup() {
    BuildInputStreams();
    // Every output file needs at least one stream record; a file with no entry in OutputStreams
    // counts as empty.
    for (size_t f = 0; f < E.OutputFiles.size(); ++f)
        if (f >= E.OutputStreams.size() || E.OutputStreams[f].empty())
            DumpAndFail(static_cast<int>(f),
                        Format("Output file #%d does not contain any stream", static_cast<int>(f)));
    CheckStreamMaps();
    ChooseSources();
    for (size_t i = 0; i < Ost.size(); ++i) {
        PrepareStream(Ost[i]);
        // A pass log is opened only for encoded streams, keyed by the flat output index i that
        // runs across all files.
        if (Ost[i].EncodingNeeded) OpenPassLog(Ost[i], static_cast<int>(i));
    }
    for (size_t f = 0; f < E.OutputFiles.size(); ++f)
        ff::av_dump_format(E.OutputFiles[f], static_cast<int>(f), E.OutputFiles[f]->url, 1);
    LogStreamMapping();
    ApplyAutomaticCodecThreads();
    OpenEncoders();
    OpenDecoders();
    // Input timing is reset after the decoders open: position 0, next timestamp unknown, and
    // IsStart set until the first packet.
    for (TInputStream& ist : Ist) {
        ist.Pts = 0;
        ist.NextPts = NoPts;
        ist.IsStart = true;
    }
    CopyMetaData();
    WriteHeaders();
    E.Counters.TimerStart = E.Counters.LastReportTime = ff::av_gettime();
}

// Flattens every input file's streams into Ist in file order and records each file's first flat
// index and stream count, so pair (f, s) is Ist[FirstStream + s]; with files of 3 and 2 streams,
// #1.1 is Ist[4].
void TTranscoder::BuildInputStreams() {
    int nonDataStreams = 0; // the forced-decoder table has no entries for data streams
    for (size_t f = 0; f < E.InputFiles.size(); ++f) {
        AVFormatContext* ic = E.InputFiles[f];
        Files.push_back({false, static_cast<int>(Ist.size()), static_cast<int>(ic->nb_streams)});
        for (unsigned s = 0; s < ic->nb_streams; ++s) {
            TInputStream ist;
            ist.FileIndex = static_cast<int>(f);
            ist.StartPoint = E.InputStartPoints[f];
            ist.StreamIndex = static_cast<int>(s);
            ist.St = ic->streams[s];
            ist.Dec = E.InputStreamContexts[f][s];
            // The forced-decoder table is indexed by a counter of non-data streams across all
            // files: video, data, audio gives the audio stream InputCodecs[1]; streams past the
            // table's end keep their default Decoder.
            if (ist.St->codecpar->codec_type != AVMEDIA_TYPE_DATA) {
                if (static_cast<size_t>(nonDataStreams) < E.InputCodecs.size())
                    ist.Decoder = E.InputCodecs[static_cast<size_t>(nonDataStreams)];
                ++nonDataStreams;
            }
            // Under rate emulation each stream records the wall-clock time it was created, in
            // microseconds.
            if (E.RateEmulation) ist.Start = ff::av_gettime();
            Ist.push_back(std::move(ist));
        }
    }
}

// With maps given there must be exactly one per output stream, in flat order (outputs of 2 and 1
// streams need 3 maps), and both the source and the sync pair must name existing input streams.
void TTranscoder::CheckStreamMaps() {
    if (E.StreamMaps.empty()) return;
    size_t outputs = 0;
    for (const auto& file : E.OutputStreams)
        outputs += file.size();
    if (E.StreamMaps.size() != outputs) E.Fail("Number of stream maps must match number of output streams");
    const auto exists = [this](int file, int stream) {
        return file >= 0 && static_cast<size_t>(file) < Files.size() && stream >= 0 &&
               stream < Files[static_cast<size_t>(file)].StreamCount;
    };
    for (const TStreamMap& map : E.StreamMaps) {
        if (!exists(map.FileIndex, map.StreamIndex))
            E.Fail(Format("Could not find input stream #%d.%d", map.FileIndex, map.StreamIndex));
        if (!exists(map.SyncFileIndex, map.SyncStreamIndex))
            E.Fail(Format("Could not find sync stream #%d.%d", map.SyncFileIndex, map.SyncStreamIndex));
    }
}

// Picks one input stream per output stream by explicit map, by program id, or by first free stream
// of the same media type, marking each chosen input unavailable so later outputs prefer other
// streams.
void TTranscoder::ChooseSources() {
    for (size_t f = 0; f < E.OutputStreams.size(); ++f) {
        for (size_t s = 0; s < E.OutputStreams[f].size(); ++s) {
            const ::TOutputStream& record = E.OutputStreams[f][s];
            TOutputStream ost;
            ost.FileIndex = static_cast<int>(f);
            ost.StreamIndex = static_cast<int>(s);
            ost.St = E.OutputFiles[f]->streams[s];
            ost.Enc = record.Codec;
            ost.Quality = record.Quality;
            ost.EncodingNeeded = !record.StreamCopy;
            // The flat output index; it selects the map at the same position, which
            // CheckStreamMaps already validated.
            const size_t index = Ost.size();
            int source = -1;
            int sync = -1;
            if (!E.StreamMaps.empty()) {
                const TStreamMap& map = E.StreamMaps[index];
                source = Files[static_cast<size_t>(map.FileIndex)].FirstStream + map.StreamIndex;
                sync = Files[static_cast<size_t>(map.SyncFileIndex)].FirstStream + map.SyncStreamIndex;
                // A mapped source must have the output's media type, or the file layout is dumped
                // and the set-up fails.
                if (!SameType(Ist[static_cast<size_t>(source)], ost))
                    DumpAndFail(ost.FileIndex,
                                Format("Codec type mismatch for mapping #%d.%d -> #%d.%d", map.FileIndex,
                                       map.StreamIndex, ost.FileIndex, ost.StreamIndex));
            } else if (E.ProgramId != 0) {
                // Searches every input file for programs with the requested id and takes the first
                // still-available stream of matching type; the break leaves only the stream loop,
                // and the outer loops stop once source is set. If every candidate is taken, source
                // stays -1.
                for (size_t i = 0; i < E.InputFiles.size() && source < 0; ++i) {
                    const AVFormatContext* ic = E.InputFiles[i];
                    for (unsigned p = 0; p < ic->nb_programs && source < 0; ++p) {
                        const AVProgram* program = ic->programs[p];
                        if (program->id != E.ProgramId) continue;
                        for (unsigned k = 0; k < program->nb_stream_indexes; ++k) {
                            const int candidate =
                                Files[i].FirstStream + static_cast<int>(program->stream_index[k]);
                            const TInputStream& ist = Ist[static_cast<size_t>(candidate)];
                            if (ist.Available && SameType(ist, ost)) {
                                source = candidate;
                                break;
                            }
                        }
                    }
                }
            } else {
                // Example: one audio input and two audio outputs; the first output takes the
                // stream, the second finds none available and falls back to lastOfType, the same
                // stream.
                int lastOfType = -1; // reused when every stream of the type already feeds an output
                for (size_t i = 0; i < Ist.size() && source < 0; ++i) {
                    if (!SameType(Ist[i], ost)) continue;
                    if (Ist[i].Available) source = static_cast<int>(i);
                    lastOfType = static_cast<int>(i);
                }
                if (source < 0) source = lastOfType;
            }
            // Reached only when no input stream of the needed type exists, or the program search
            // found none free.
            if (source < 0)
                DumpAndFail(ost.FileIndex, Format("Could not find input stream matching output stream #%d.%d",
                                                  ost.FileIndex, ost.StreamIndex));
            ost.SourceIndex = source;
            // Without an explicit map the stream syncs to its own source.
            ost.SyncIndex = sync >= 0 ? sync : source;
            Ist[static_cast<size_t>(source)].Available = false;
            Ost.push_back(ost);
        }
    }
}

// Copies the source's language tag unless the output already has one, and copies its disposition.
// A copied stream returns before DecodingNeeded is set, so its source is decoded only if another
// output encodes from it.
void TTranscoder::PrepareStream(TOutputStream& ost) {
    TInputStream& ist = Ist[static_cast<size_t>(ost.SourceIndex)];
    const AVDictionaryEntry* language = ff::av_dict_get(ist.St->metadata, "language", nullptr, 0);
    if (language && !ff::av_dict_get(ost.St->metadata, "language", nullptr, 0))
        ff::av_dict_set(&ost.St->metadata, "language", language->value, 0);
    ost.St->disposition = ist.St->disposition;
    if (!ost.EncodingNeeded) {
        PrepareStreamCopy(ost, ist);
        return;
    }
    AVCodecContext* enc = ost.Enc;
    switch (enc->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        // Audio needs resampling when the sample rates differ or AudioSyncMethod exceeds 1.
        ost.AudioResample = enc->sample_rate != ist.Dec->sample_rate || E.AudioSyncMethod > 1;
        break;
    case AVMEDIA_TYPE_VIDEO:
        PrepareVideoEncoding(ost, ist);
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        // Text subtitle encoders write the styles the decoder read.
        enc->time_base = AVRational{1, AV_TIME_BASE};
        if (ist.Dec->subtitle_header && !enc->subtitle_header) {
            // One extra zeroed byte from av_mallocz ends the copied header as a string; the copy
            // happens only when the encoder has no header of its own.
            enc->subtitle_header =
                static_cast<uint8_t*>(ff::av_mallocz(static_cast<size_t>(ist.Dec->subtitle_header_size) + 1));
            if (!enc->subtitle_header) E.Fail("av_mallocz fail");
            std::memcpy(enc->subtitle_header, ist.Dec->subtitle_header,
                        static_cast<size_t>(ist.Dec->subtitle_header_size));
            enc->subtitle_header_size = ist.Dec->subtitle_header_size;
        }
        break;
    default:
        E.Fail("invalid codec_type of output stream");
    }
    // Any encoded output forces its source to be decoded.
    ist.DecodingNeeded = true;
}

void TTranscoder::PrepareStreamCopy(TOutputStream& ost, TInputStream& ist) {
    AVCodecParameters* par = ost.St->codecpar;
    const AVCodecParameters* ipar = ist.St->codecpar;
    // The requested tag is saved first because avcodec_parameters_copy overwrites codec_tag.
    const uint32_t wantedTag = ost.Enc->codec_tag;
    if (ff::avcodec_parameters_copy(par, ipar) < 0) E.Fail("av_mallocz fail");
    par->codec_tag = wantedTag;
    // With no tag requested, the input tag is kept when the muxer has no tag table, when the table
    // maps that tag back to the same codec, or when the table has no tag for the codec; otherwise
    // the tag stays 0.
    if (wantedTag == 0) {
        const AVCodecTag* const* tags = E.OutputFiles[static_cast<size_t>(ost.FileIndex)]->oformat->codec_tag;
        if (!tags || ff::av_codec_get_id(tags, ipar->codec_tag) == ipar->codec_id ||
            ff::av_codec_get_tag(tags, ipar->codec_id) == 0)
            par->codec_tag = ipar->codec_tag;
    }
    ost.St->time_base = ist.St->time_base;
    switch (ipar->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        // Volume changes need decoded samples, so any value other than 256 conflicts with audio
        // copy.
        if (E.AudioVolume != 256) E.Fail("-acodec copy and -vol are incompatible (frames are not decoded)");
        // block_align is cleared for MP3 streams whose value is 1 and for every AC3 stream.
        if ((par->block_align == 1 && par->codec_id == AV_CODEC_ID_MP3) || par->codec_id == AV_CODEC_ID_AC3)
            par->block_align = 0;
        break;
    case AVMEDIA_TYPE_VIDEO:
        // Each of these hooks works on decoded frames, which a copied video stream never produces.
        if (CustomHookOn) E.Fail("-vcodec copy and CustomHook are incompatible (frames are not decoded)");
        if (E.UsingVHook) E.Fail("-vcodec copy and -vhook are incompatible (frames are not decoded)");
        if (E.PreviewFlags() != 0)
            E.Fail("-vcodec copy and PostHooks are incompatible (frames are not decoded)");
        // Aspect ratio and frame rates are copied at stream level, next to the parameters copied
        // above.
        ost.St->sample_aspect_ratio = ist.St->sample_aspect_ratio;
        ost.St->avg_frame_rate = ist.St->avg_frame_rate;
        ost.St->r_frame_rate = ist.St->r_frame_rate;
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        break;
    default:
        E.Fail("invalid codec_type of output stream");
    }
}

// The decoder's size, pixel format and sample aspect, passed through RotatedShape with the
// rotation chosen in PrepareVideoEncoding.
TPictureShape TTranscoder::DecodedShape(const TInputStream& ist) const {
    const AVCodecContext* dec = ist.Dec;
    return RotatedShape({dec->width, dec->height, dec->pix_fmt, dec->sample_aspect_ratio}, ist.Rotation);
}

void TTranscoder::PrepareVideoEncoding(TOutputStream& ost, TInputStream& ist) {
    AVCodecContext* enc = ost.Enc;
    // Crop, scale and filters take the pictures turned upright (a copied stream is never turned).
    ist.Rotation = E.NoAutoRotate ? 0 : StreamRotation(ist.St);
    if (ist.Rotation != 0)
        E.Log(1, Format("Stream #%d.%d: the pictures are turned %d degrees clockwise to stand upright",
                        ist.FileIndex, ist.StreamIndex, ist.Rotation));
    const TPictureShape dec = DecodedShape(ist);
    // A damaged file can leave a stream without a known picture size or pixel format: the scaler
    // would be asked to convert from nothing (the library asserts on that).
    if (dec.Width <= 0 || dec.Height <= 0 || dec.PixelFormat == AV_PIX_FMT_NONE)
        E.Fail(Format(
            "Cannot convert the pictures of input stream #%d.%d: their size or pixel format is unknown "
            "(a damaged file?)",
            ist.FileIndex, ist.StreamIndex));
    // Any non-zero crop side turns cropping on.
    ost.Crop = E.CropTop || E.CropBottom || E.CropLeft || E.CropRight;
    // The crop options were checked against the size known when they were set, which a frame
    // size given before them or a later input can change: check them against the decoded size.
    if (dec.Height > 0 && static_cast<int64_t>(E.CropTop) + E.CropBottom >= dec.Height)
        E.Fail("Vertical crop dimensions are outside the range of the original image.\n"
               "Remember to crop first and scale second.");
    if (dec.Width > 0 && static_cast<int64_t>(E.CropLeft) + E.CropRight >= dec.Width)
        E.Fail("Horizontal crop dimensions are outside the range of the original image.\n"
               "Remember to crop first and scale second.");
    ost.Pad = E.PadTop || E.PadBottom || E.PadLeft || E.PadRight;
    // Only the top and left bands are stored; the right and bottom crops enter through the
    // scaler's source size.
    if (ost.Crop) {
        ost.TopBand = E.CropTop;
        ost.LeftBand = E.CropLeft;
    }
    if (ost.Pad) {
        ost.PadTop = E.PadTop;
        ost.PadBottom = E.PadBottom;
        ost.PadLeft = E.PadLeft;
        ost.PadRight = E.PadRight;
    }
    // Cleared so a filter failure reports only the message from this call.
    E.FLastError.clear();
    if (E.UsingFilters && !ConfigureFilters(ost, ist))
        E.Fail(E.FLastError.empty() ? std::string("Error opening filters!")
                                    : "Error opening filters: " + E.FLastError);
    // The expected size is decoded minus crop plus pad: 720 wide with 8 cropped each side and no
    // pad expects 704, so an encoder width of 704 needs no resize unless the pixel formats differ.
    ost.Resize = enc->width != dec.Width - E.CropLeft - E.CropRight + E.PadLeft + E.PadRight ||
                 enc->height != dec.Height - E.CropTop - E.CropBottom + E.PadTop + E.PadBottom ||
                 enc->pix_fmt != dec.PixelFormat;
    // A full encoder-size picture is needed whenever padding is on, or when resizing happens
    // without filters.
    if (ost.Pad || (ost.Resize && !E.UsingFilters)) {
        ost.TempPicture = ff::av_frame_alloc();
        if (ost.TempPicture) {
            ost.TempPicture->format = enc->pix_fmt;
            ost.TempPicture->width = enc->width;
            ost.TempPicture->height = enc->height;
        }
        if (!ost.TempPicture || ff::av_frame_get_buffer(ost.TempPicture, 0) < 0)
            E.Fail(ost.Resize ? "Cannot allocate temp picture, check pix fmt" : "avpicture_alloc fail");
    }
    if (ost.Resize && !E.UsingFilters) {
        // A sws_flags value in the scaler option context overrides the engine default and is
        // written back into E.SwsFlags.
        int64_t flags = E.SwsFlags;
        if (E.OptionContexts.ScalerOptions)
            ff::av_opt_get_int(E.OptionContexts.ScalerOptions, "sws_flags", 0, &flags);
        E.SwsFlags = static_cast<int>(flags);
        // The scaler maps the cropped region to the encoder size minus padding: a 720x576 encoder
        // with 48 rows padded top and bottom scales to 720x480.
        ost.Scaler = ff::sws_getContext(
            dec.Width - E.CropLeft - E.CropRight, dec.Height - E.CropTop - E.CropBottom,
            static_cast<AVPixelFormat>(dec.PixelFormat), enc->width - E.PadLeft - E.PadRight,
            enc->height - E.PadTop - E.PadBottom, enc->pix_fmt, E.SwsFlags, nullptr, nullptr, nullptr);
        if (!ost.Scaler) E.Fail("Cannot get resampling context");
    }
}

// Builds the video filter graph on the input stream and sets the encoder size from its output;
// failures return false with the reason in FLastError instead of raising.
bool TTranscoder::ConfigureFilters(TOutputStream& ost, TInputStream& ist) {
    if (E.CropTop || E.CropBottom || E.CropLeft || E.CropRight) {
        E.FLastError = "Cannot enable crop options and filters at the same time.";
        return false;
    }
    AVCodecContext* enc = ost.Enc;
    const TPictureShape dec = DecodedShape(ist);
    std::string chain;
    // A scale step is prepended when decoded size plus padding differs from the encoder size;
    // 1920x1080 into 1280x720 with no padding gives "scale=1280:720", and user filters follow
    // after a comma.
    if (dec.Width + E.PadLeft + E.PadRight != enc->width ||
        dec.Height + E.PadTop + E.PadBottom != enc->height)
        chain =
            Format("scale=%d:%d", enc->width - E.PadLeft - E.PadRight, enc->height - E.PadTop - E.PadBottom);
    if (!E.VideoFilters.empty()) chain += (chain.empty() ? "" : ",") + E.VideoFilters;
    int64_t flags = E.SwsFlags;
    if (E.OptionContexts.ScalerOptions)
        ff::av_opt_get_int(E.OptionContexts.ScalerOptions, "sws_flags", 0, &flags);
    const TFrameFilterInput input =
        TFrameFilterInput::Of(dec.Width, dec.Height, dec.PixelFormat, dec.SampleAspect);
    // The graph belongs to the input stream and replaces any earlier one.
    ist.Filters = std::make_unique<TFrameFilter>();
    if (!ist.Filters->Configure(input, chain, enc->pix_fmt, Format("flags=%d", static_cast<int>(flags)))) {
        E.FLastError = ist.Filters->Error();
        return false;
    }
    const int width = ist.Filters->OutputWidth();
    const int height = ist.Filters->OutputHeight();
    // With padding, the filter output must equal FrameWidth by FrameHeight; any other size means a
    // filter resized the frame.
    if (E.PadTop + E.PadBottom + E.PadLeft + E.PadRight != 0 &&
        !(width == E.FrameWidth && height == E.FrameHeight)) {
        E.FLastError =
            "Cannot enable pad options and the filters which resize frame at the same time. (crop, "
            "rotate, scale, transpose, etc.)";
        return false;
    }
    // The encoder size becomes the filter output plus padding, which the caller then compares in
    // its Resize test.
    enc->width = width + E.PadLeft + E.PadRight;
    enc->height = height + E.PadTop + E.PadBottom;
    return true;
}

// Nothing is logged when verbosity is negative or no log handler is set; a sync stream is shown
// only when it differs from the source.
void TTranscoder::LogStreamMapping() {
    if (E.Verbose < 0 || !E.OnLog) return;
    E.Log(1, "Stream mapping:");
    for (const TOutputStream& ost : Ost) {
        const TInputStream& source = Ist[static_cast<size_t>(ost.SourceIndex)];
        E.Log(1, Format("  Stream #%d.%d -> #%d.%d", source.FileIndex, source.StreamIndex, ost.FileIndex,
                        ost.StreamIndex));
        if (ost.SyncIndex != ost.SourceIndex) {
            const TInputStream& sync = Ist[static_cast<size_t>(ost.SyncIndex)];
            E.Log(1, Format(" [sync #%d.%d]", sync.FileIndex, sync.StreamIndex));
        }
    }
}

// Each map copies every file-level tag of one input into one output; an empty key with
// AV_DICT_IGNORE_SUFFIX walks all entries, and flags 0 replace existing keys. Both indexes are
// checked first and a bad one raises.
void TTranscoder::CopyMetaData() {
    const int outputs = static_cast<int>(E.OutputFiles.size());
    const int inputs = static_cast<int>(E.InputFiles.size());
    for (const TMetaDataMap& map : E.MetaDataMaps) {
        if (map.OutFile < 0 || map.OutFile >= outputs)
            E.Fail(Format("Invalid output file index %d map_meta_data(%d,%d)", map.OutFile, map.OutFile,
                          map.InFile));
        if (map.InFile < 0 || map.InFile >= inputs)
            E.Fail(Format("Invalid input file index %d map_meta_data(%d,%d)", map.InFile, map.OutFile,
                          map.InFile));
        const AVDictionary* from = E.InputFiles[static_cast<size_t>(map.InFile)]->metadata;
        AVDictionary** to = &E.OutputFiles[static_cast<size_t>(map.OutFile)]->metadata;
        const AVDictionaryEntry* tag = nullptr;
        while ((tag = ff::av_dict_get(from, "", tag, AV_DICT_IGNORE_SUFFIX)))
            ff::av_dict_set(to, tag->key, tag->value, 0);
    }
}

void TTranscoder::WriteHeaders() {
    // Starts true only when there is at least one output, so an empty list never prints an SDP.
    bool allRtp = !E.OutputFiles.empty();
    for (size_t f = 0; f < E.OutputFiles.size(); ++f) {
        AVFormatContext* oc = E.OutputFiles[f];
        AVDictionary* options = nullptr;
        // A copy is passed because avformat_write_header replaces the dictionary with the options
        // it left unused; the engine's own dictionary stays intact and the copy is freed either
        // way.
        if (f < E.OutputFileOptions.size()) ff::av_dict_copy(&options, E.OutputFileOptions[f], 0);
        const int written = ff::avformat_write_header(oc, &options);
        ff::av_dict_free(&options);
        if (written < 0)
            E.Fail(Format("Could not write header for output file #%d (incorrect codec parameters ?)",
                          static_cast<int>(f)));
        if (std::strcmp(oc->oformat->name, "rtp") != 0) allRtp = false;
    }
    // The SDP is printed only when every output uses the rtp muxer; it is written into a zeroed
    // 2048-byte buffer and trimmed before logging.
    if (allRtp && E.OnLog) {
        char sdp[2048] = {};
        ff::av_sdp_create(E.OutputFiles.data(), static_cast<int>(E.OutputFiles.size()), sdp, sizeof sdp);
        E.Log(1, "SDP: " + OptionValues::Trim(sdp));
    }
}

} // namespace Transcoding
