// Opening output files: the muxer, which media types the file gets, metadata, the byte stream
// and the muxing parameters. The streams themselves are built in OutputStreams.cpp.
#include "Engine.h"
#include "Libraries/FFmpegFunctions.h"
#include "FileNames/UnicodeProtocol.h"
#include "FileNames/WideText.h"
#include "Common/MediaTexts.h"
#include "FFmpeg/OptionStore.h"

#include <algorithm>
#include <cctype>
#include <ctime>

namespace {

// Filters that change the picture's size cannot be combined with padding, which is computed for
// the size before filtering.
bool HasResizingFilter(const std::string& chain) {
    // The chain is lower-cased and split at commas, and each item's name is the part before '='.
    // Wrapping the name in commas matches whole names only, so "Scale=640:480" matches while
    // "scaler" does not. An empty chain yields one empty name, which matches nothing.
    std::string lower = chain;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    size_t start = 0;
    while (start <= lower.size()) {
        size_t end = lower.find(',', start);
        if (end == std::string::npos) end = lower.size();
        const std::string item = lower.substr(start, end - start);
        const std::string name = item.substr(0, item.find('='));
        if (std::string(",crop,rotate,scale,transpose,").find("," + name + ",") != std::string::npos)
            return true;
        start = end + 1;
    }
    return false;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    // Compares from the ends backwards, ignoring case, so "feed.FFM" ends with ".ffm".
    if (text.size() < tail.size()) return false;
    return std::equal(tail.rbegin(), tail.rend(), text.rbegin(),
                      [](char a, char b) { return std::tolower(a) == std::tolower(b); });
}

// The creation time muxers write, from seconds since 1970.
std::string CreationTimeText(int64_t seconds) {
    // Always UTC with a zero fraction: 0 gives 1970-01-01T00:00:00.000000Z.
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&time, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000000Z", &utc);
    return text;
}

// AV_OPT_SEARCH_FAKE_OBJ lets av_opt_find2 search the class itself instead of an allocated object,
// so a muxer can be asked about an option before any is set. A muxer without a private class knows
// none.
bool PrivateOptionKnown(const AVClass* privClass, const char* name) {
    if (!privClass) return false;
    const AVClass* holder = privClass;
    return ff::av_opt_find2(&holder, name, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ, nullptr) != nullptr;
}

} // namespace

// Collects which media types occur across all opened inputs. Unknown, data and attachment streams
// are ignored, and any other type throws.
TInputMediaTypes TCustomFFmpeg::check_audio_video_sub_inputs() const {
    TInputMediaTypes types;
    for (const AVFormatContext* ic : InputFiles) {
        for (unsigned i = 0; i < ic->nb_streams; ++i) {
            switch (ic->streams[i]->codecpar->codec_type) {
            case AVMEDIA_TYPE_VIDEO:
                types.Video = true;
                break;
            case AVMEDIA_TYPE_AUDIO:
                types.Audio = true;
                break;
            case AVMEDIA_TYPE_SUBTITLE:
                types.Subtitle = true;
                break;
            case AVMEDIA_TYPE_UNKNOWN:
            case AVMEDIA_TYPE_DATA:
            case AVMEDIA_TYPE_ATTACHMENT:
                break;
            default:
                throw FFmpegException("invalid codec_type of input file");
            }
        }
    }
    return types;
}

int TCustomFFmpeg::OpenOutput(const std::wstring& fileName) {
    // The table size before the attempt marks what to roll back. On failure, every file added
    // since is dropped, and oc is freed here when it never reached the table. The chosen output
    // and input formats are cleared on both paths, so they apply to one file only.
    const size_t filesBefore = OutputFiles.size();
    AVFormatContext* oc = nullptr;
    const int result = OpenOutputFile(fileName, FileNameToURL(fileName), oc);
    if (result < 0) {
        // A context that made it into the table is freed with the table's entries.
        if (oc && OutputFiles.size() == filesBefore) ff::avformat_free_context(oc);
        DropOutputFilesFrom(filesBefore);
    }
    OutputFormat = nullptr;
    InputFormat = nullptr;
    return result;
}

int TCustomFFmpeg::OpenOutputFile(const std::wstring& fileName, const std::string& url,
                                  AVFormatContext*& oc) {
    const std::string displayName = WideText::ToUtf8(fileName);
    // These checks come before any allocation, so a refusal leaves nothing to free.
    if (!VideoFilters.empty() && (CropTop || CropBottom || CropLeft || CropRight)) {
        FLastError = "Cannot enable crop options and filters at the same time.";
        return -1;
    }
    if (PadTop + PadBottom + PadLeft + PadRight != 0 && HasResizingFilter(VideoFilters)) {
        FLastError = "Cannot enable pad options and the filters which resize frame at the same time. (crop, "
                     "rotate, scale, transpose, etc.)";
        return -1;
    }
    UsingFilters = !VideoFilters.empty();
    // A format chosen by option wins; otherwise av_guess_format guesses the muxer from the URL,
    // such as its extension.
    const AVOutputFormat* muxer =
        OutputFormat ? OutputFormat : ff::av_guess_format(nullptr, url.c_str(), nullptr);
    if (!muxer) {
        // Feeding a streaming server needs a muxer this library no longer has.
        FLastError = EndsWith(url, ".ffm")
                         ? "Server feeds (ffm) are not supported: '" + displayName + "'"
                         : "Unable to find a suitable output format for '" + displayName + "'";
        return -1;
    }
    // Any failure to allocate the context is reported as out of memory.
    if (ff::avformat_alloc_output_context2(&oc, muxer, nullptr, url.c_str()) < 0 || !oc) {
        FLastError = OpenErrorText(fileName, AVERROR(ENOMEM));
        return -1;
    }
    InstallWideNameIO(oc);
    // The new file's index is the current table size, since oc is pushed only after its streams
    // are built. OutputStreams gets a slot at that same index.
    const int file = static_cast<int>(OutputFiles.size());
    OutputStreams.resize(static_cast<size_t>(file) + 1);
    // If a stream builder fails, oc is not yet in the table, so OpenOutput frees it, and
    // DropOutputFilesFrom trims the OutputStreams slot made above.
    try {
        AddOutputStreams(oc, file);
    } catch (const FFmpegException& e) {
        FLastError = e.what();
        return -1;
    }

    // Set before the user's metadata, so a creation_time pair given by the user replaces it; a
    // RecTimestamp of 0 writes none.
    if (RecTimestamp != 0)
        ff::av_dict_set(&oc->metadata, "creation_time", CreationTimeText(RecTimestamp).c_str(), 0);
    // Last pair first, so that of two pairs with one key the first one given stays.
    for (auto pair = Metadata.rbegin(); pair != Metadata.rend(); ++pair)
        ff::av_dict_set(&oc->metadata, pair->first.c_str(), pair->second.c_str(), 0);
    // The metadata is consumed by this file, so the next output starts with none.
    Metadata.clear();

    // From here on oc belongs to the table. Later failures leave it there for DropOutputFilesFrom
    // to close and free, together with the option dictionary at the same index.
    OutputFiles.push_back(oc);
    OutputFileOptions.push_back(nullptr);
    // The image-sequence muxer writes one file per picture; without a number in the name every
    // picture after the first would have nowhere to go.
    const bool needsNumber = (muxer->flags & AVFMT_NEEDNUMBER) || std::string(muxer->name) == "image2";
    // av_filename_number_test looks for a frame-number pattern in the name: "img%03d.png" passes,
    // while "img.png" fails with EDOM.
    if (needsNumber && !ff::av_filename_number_test(url.c_str())) {
        FLastError = OpenErrorText(fileName, AVERROR(EDOM));
        return -1;
    }
    if (!OpenOutputTarget(fileName, url, oc)) return -1;

    // MuxMaxDelay is in seconds and the field in microseconds, so 0.5 gives 500000.
    oc->max_delay = static_cast<int>(MuxMaxDelay * 1000000);
    // The reference points at this file's own dictionary, the last entry pushed above.
    AVDictionary*& options = OutputFileOptions.back();
    // preload and loop are set only when the muxer has such a private option. They are gathered in
    // the file's dictionary, not set on oc.
    if (PrivateOptionKnown(muxer->priv_class, "preload"))
        ff::av_dict_set_int(&options, "preload", static_cast<int64_t>(MuxPreload * 1000000), 0);
    if (PrivateOptionKnown(muxer->priv_class, "loop")) ff::av_dict_set_int(&options, "loop", LoopOutput, 0);
    AddPrivateOptions(OptionContexts, muxer->priv_class, &options);
    if (OptionContexts.FormatOptions)
        ApplyOptions(OptionContexts, oc, OptionContexts.FormatOptions, AV_OPT_FLAG_ENCODING_PARAM);
    // Success returns the number of output files, which is always positive, unlike the -1 of
    // failures.
    return static_cast<int>(OutputFiles.size());
}

void TCustomFFmpeg::AddOutputStreams(AVFormatContext* oc, int file) {
    const AVOutputFormat* muxer = oc->oformat;
    // A type gets a stream when the muxer has a default codec for it or the user asked for a copy
    // or named a codec. With inputs open, an input stream of that type is needed too; with none,
    // only the muxer and the options decide.
    bool video = muxer->video_codec != AV_CODEC_ID_NONE || VideoStreamCopy || VideoCodecName;
    bool audio = muxer->audio_codec != AV_CODEC_ID_NONE || AudioStreamCopy || AudioCodecName;
    bool subtitle = muxer->subtitle_codec != AV_CODEC_ID_NONE || SubtitleStreamCopy || SubtitleCodecName;
    if (!InputFiles.empty()) {
        TInputMediaTypes inputs;
        try {
            inputs = check_audio_video_sub_inputs();
        } catch (const FFmpegException& e) {
            throw FFmpegException(std::string("check_audio_video_sub_inputs fail: ") + e.what());
        }
        video = video && inputs.Video;
        audio = audio && inputs.Audio;
        subtitle = subtitle && inputs.Subtitle;
    }
    // Builders run in the order video, audio, subtitle, so stream indices follow that order. A
    // failure stops the remaining builders and is prefixed with the builder's name.
    const struct {
        bool Wanted;
        void (TCustomFFmpeg::*Build)(AVFormatContext*, int);
        const char* Name;
    } builders[] = {
        {video && !VideoDisable, &TCustomFFmpeg::new_video_stream, "new_video_stream"},
        {audio && !AudioDisable, &TCustomFFmpeg::new_audio_stream, "new_audio_stream"},
        {subtitle && !SubtitleDisable, &TCustomFFmpeg::new_subtitle_stream, "new_subtitle_stream"},
    };
    for (const auto& builder : builders) {
        if (!builder.Wanted) continue;
        try {
            (this->*builder.Build)(oc, file);
        } catch (const FFmpegException& e) {
            throw FFmpegException(std::string(builder.Name) + " fail: " + e.what());
        }
    }
}

void TCustomFFmpeg::DropOutputFilesFrom(size_t count) {
    // Files are removed newest first. An opened byte stream is closed before its context is freed,
    // and each file's option dictionary goes with it. count is a file count, so the per-file
    // tables OutputBitstreamFilters and OutputStreams are cut to the same length, even when they
    // grew past OutputFiles, as after a failed stream build.
    while (OutputFiles.size() > count) {
        AVFormatContext* oc = OutputFiles.back();
        OutputFiles.pop_back();
        if (oc->pb) CloseMediaOutput(oc);
        ForgetTarget(oc);
        ff::avformat_free_context(oc);
        ff::av_dict_free(&OutputFileOptions.back());
        OutputFileOptions.pop_back();
    }
    if (OutputBitstreamFilters.size() > count) OutputBitstreamFilters.resize(count);
    while (OutputStreams.size() > count) {
        for (TOutputStream& stream : OutputStreams.back())
            ff::avcodec_free_context(&stream.Codec);
        OutputStreams.pop_back();
    }
}

void TCustomFFmpeg::FreeStreamContexts() {
    // avcodec_free_context nulls each pointer, and the tables are then cleared so no freed context
    // stays reachable. The output format contexts are not freed here.
    for (auto& file : InputStreamContexts)
        for (AVCodecContext*& ctx : file)
            ff::avcodec_free_context(&ctx);
    InputStreamContexts.clear();
    for (auto& file : OutputStreams)
        for (TOutputStream& stream : file)
            ff::avcodec_free_context(&stream.Codec);
    OutputStreams.clear();
    for (AVDictionary*& options : OutputFileOptions)
        ff::av_dict_free(&options);
    OutputFileOptions.clear();
}

void TCustomFFmpeg::OptNewStream(const std::string& name, const std::string&) {
    // The stream is added to the last output file opened; any name other than newvideo or newaudio
    // builds a subtitle stream.
    if (OutputFiles.empty()) Fail("At least one output file must be specified");
    const int file = static_cast<int>(OutputFiles.size()) - 1;
    AVFormatContext* oc = OutputFiles.back();
    if (name == "newvideo")
        new_video_stream(oc, file);
    else if (name == "newaudio")
        new_audio_stream(oc, file);
    else
        new_subtitle_stream(oc, file);
}
