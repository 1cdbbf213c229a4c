// The engine's typed setters and the handlers of its option table. Each checks its value before
// it changes anything, so an option that raises leaves the state as it was (apart from the frame
// size and rate, which the library parsers write before the checks).
#include "Engine.h"
#include "Libraries/FFmpegFunctions.h"
#include "OptionValues.h"
#include "FFmpeg/OptionStore.h"
#include "Libraries/LibraryFacts.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The deprecated "pgmyuv" format is the image2 format with a flag; the flag is applied only
// when the lookup succeeds.
struct TFormatName {
    std::string Name;
    // True only when the caller asked for "pgmyuv", so the compatibility flag can follow a
    // successful lookup.
    bool Pgmyuv;
};

// Only "pgmyuv" is rewritten, to "image2"; every other name passes through unchanged.
TFormatName ResolveFormatName(const std::string& name) {
    if (name == "pgmyuv") return {"image2", true};
    return {name, false};
}

// Rounds to the nearest whole second with halves away from zero: 1,500,000 gives 2, 1,499,999
// gives 1 and -1,500,000 gives -2.
int64_t RoundedSeconds(int64_t microseconds) {
    return microseconds >= 0 ? (microseconds + 500000) / 1000000 : -((-microseconds + 500000) / 1000000);
}

} // namespace

// ---- formats ----

void TCustomFFmpeg::SetFormat(const std::string& name) {
    const TFormatName format = ResolveFormatName(name);
    const AVInputFormat* demuxer = ff::av_find_input_format(format.Name.c_str());
    const AVOutputFormat* muxer = ff::av_guess_format(format.Name.c_str(), nullptr, nullptr);
    // The name counts as known when either side knows it; Fail raises before either field changes.
    if (!demuxer && !muxer) Fail("Unknown input or output format: " + name);
    // Both fields are overwritten, so a name known only as a demuxer leaves OutputFormat null, and
    // the reverse.
    InputFormat = demuxer;
    OutputFormat = muxer;
    if (format.Pgmyuv) {
        PgmyuvCompatibility = true;
        Log(1, "pgmyuv format is deprecated, use image2");
    }
}

// Only InputFormat changes; OutputFormat keeps its value.
void TCustomFFmpeg::SetInputFormat(const std::string& name) {
    const TFormatName format = ResolveFormatName(name);
    const AVInputFormat* demuxer = ff::av_find_input_format(format.Name.c_str());
    if (!demuxer) Fail("Unknown input format: " + name);
    InputFormat = demuxer;
    if (format.Pgmyuv) {
        PgmyuvCompatibility = true;
        Log(1, "pgmyuv format is deprecated, use image2");
    }
}

void TCustomFFmpeg::SetOutputFormat(const std::string& name) {
    const TFormatName format = ResolveFormatName(name);
    const AVOutputFormat* muxer = ff::av_guess_format(format.Name.c_str(), nullptr, nullptr);
    if (!muxer) Fail("Unknown output format: " + name);
    // Only OutputFormat changes; InputFormat keeps its value.
    OutputFormat = muxer;
    if (format.Pgmyuv) {
        PgmyuvCompatibility = true;
        Log(1, "pgmyuv format is deprecated, use image2");
    }
}

void TCustomFFmpeg::OptFormat(const std::string&, const std::string& value) {
    SetFormat(value);
}

// ---- generic options and verbosity ----

bool TCustomFFmpeg::SetGenericOption(const std::string& name, const std::string& value) {
    // The holders exist only between Reinitialize and FreeAll.
    if (!OptionContexts.FormatOptions) return false;
    // SetOptionByName tries the codec holders, then the format and scaler holders, then the name
    // without an a, v or s prefix, then encoder and muxer private options; it returns false when
    // nothing knows the name or the value is refused.
    return SetOptionByName(OptionContexts, name, value);
}

bool TCustomFFmpeg::SetGenericIntOption(const std::string& name, int value) {
    // The integer becomes decimal text so it takes the same path as a text value.
    return SetGenericOption(name, std::to_string(value));
}

void SetLibraryLogScale(int scale) {
    // The library function is checked before the call, so without it only LogThreshold changes.
    if (ff::av_log_set_level) ff::av_log_set_level(LibraryLogLevel(scale));
    LogThreshold = scale;
}

void TCustomFFmpeg::SetVerbose(int level) {
    Verbose = level;
    SetLibraryLogScale(level);
}

void TCustomFFmpeg::SetAutomaticCodecThreads(int count) {
    // Once the "threads" option has set CodecThreadsChosen, automatic counts are ignored; a
    // negative count becomes 0.
    if (!CodecThreadsChosen) CodecThreadCount = std::max(0, count);
}

void TCustomFFmpeg::OptVerbose(const std::string&, const std::string& value) {
    SetVerbose(OptionValues::ParseInt(value));
}

void TCustomFFmpeg::OptBitRate(const std::string& name, const std::string& value) {
    // Nothing more happens when the option was refused or there is no log handler to warn through.
    if (!SetGenericOption(name, value) || !OnLog) return;
    // Names starting with 'a' read the audio holder and all others the video holder, since "b" and
    // "vb" both set a video rate.
    const AVCodecContext* holder =
        OptionContexts.CodecOptions[name[0] == 'a' ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO];
    // A value such as 800, meant as kbit/s, leaves bit_rate at 800 bit/s and triggers the warning.
    if (holder && holder->bit_rate < 1000)
        Log(1, "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s");
}

void TCustomFFmpeg::OptDoNothing(const std::string& name, const std::string&) {
    Log(1, "Do nothing: option - " + name);
}

void TCustomFFmpeg::OptOverwrite(const std::string& name, const std::string&) {
    // "y" replaces existing files; any other name, which in the table is only "n", refuses them.
    ExistingOutputs = name == "y" ? eoReplace : eoRefuse;
}

void TCustomFFmpeg::OptThreads(const std::string&, const std::string& value) {
    const int count = OptionValues::ParseInt(value);
    // The count is checked before either field changes, so a refused value leaves an earlier
    // choice in place.
    if (count < 0) Fail("threads must be 0 (automatic) or more");
    CodecThreadCount = count;
    CodecThreadsChosen = true;
}

// ---- times ----

void TCustomFFmpeg::OptDuration(const std::string& name, const std::string& value) {
    const std::optional<int64_t> time = OptionValues::ParseTime(value, true);
    if (!time) Fail("Invalid duration specification for " + name + ": " + value);
    // "t" goes through SetRecordingTime, which ignores values of 0 or less, while "ss" and
    // "itsoffset" store the parsed value directly, negative ones included.
    if (name == "t")
        SetRecordingTime(*time);
    else if (name == "ss")
        StartTime = *time;
    else
        InputTsOffset = *time;
}

void TCustomFFmpeg::OptRecTimestamp(const std::string& name, const std::string& value) {
    const std::optional<int64_t> time = OptionValues::ParseTime(value, false);
    if (!time) Fail("Invalid date specification for " + name + ": " + value);
    // The parsed date arrives in microseconds and is stored in whole seconds.
    RecTimestamp = RoundedSeconds(*time);
}

void TCustomFFmpeg::SetRecordingTime(int64_t microseconds) {
    if (microseconds <= 0) return;
    RecordingTime = microseconds;
    // Integer division truncates: 1,999,999 microseconds give 1999 ms.
    TotalDurationMs = microseconds / 1000;
}

void TCustomFFmpeg::SetRecordingTimeMs(int milliseconds) {
    if (milliseconds <= 0) return;
    // Widening before the multiply keeps large values from overflowing int: 3,000,000 ms give
    // 3,000,000,000 microseconds.
    RecordingTime = static_cast<int64_t>(milliseconds) * 1000;
    TotalDurationMs = milliseconds;
}

void TCustomFFmpeg::SetStartTime(int64_t microseconds) {
    // Unlike the "ss" option, this setter ignores zero and negative values.
    if (microseconds > 0) StartTime = microseconds;
}

// ---- maps, scales, metadata, limits ----

void TCustomFFmpeg::OptMap(const std::string&, const std::string& value) {
    StreamMaps.push_back(OptionValues::ParseStreamMap(value));
}

void TCustomFFmpeg::OptMapMetaData(const std::string&, const std::string& value) {
    MetaDataMaps.push_back(OptionValues::ParseMetaDataMap(value));
}

void TCustomFFmpeg::OptInputTsScale(const std::string&, const std::string& value) {
    char* rest = nullptr;
    // The value is "stream:scale", e.g. "1:0.5" gives stream 1 and scale 0.5; strtol stops at the
    // separator, and one character after it, whatever it is, is skipped.
    const long stream = std::strtol(value.c_str(), &rest, 10);
    if (*rest) ++rest;
    // Without a separator, as in "2", rest points at the end and the scale reads as 0.
    const double scale = std::strtod(rest, nullptr);
    // The index is checked only after parsing; valid indexes run from 0 to MaxStreams - 1.
    if (stream >= MaxStreams) Fail("stream index over MAX_STREAMS(" + std::to_string(MaxStreams) + ")");
    if (stream < 0) Fail("Invalid stream index " + std::to_string(stream));
    // The scale belongs to the input file opened next.
    const size_t file = InputFiles.size();
    // The table grows by value-initialised rows so that it reaches the input file about to be
    // opened.
    if (InputTsScales.size() <= file) InputTsScales.resize(file + 1, {});
    InputTsScales[file][static_cast<size_t>(stream)] = scale;
}

double TCustomFFmpeg::InputTsScale(int file, int stream) const {
    // Any index outside the table reads as 0.
    if (file < 0 || stream < 0 || stream >= MaxStreams || static_cast<size_t>(file) >= InputTsScales.size())
        return 0;
    return InputTsScales[static_cast<size_t>(file)][static_cast<size_t>(stream)];
}

void TCustomFFmpeg::OptMetadata(const std::string&, const std::string& value) {
    // Splitting at the first '=' turns "title=a=b" into key "title" and value "a=b"; an empty key
    // is let through.
    const size_t equals = value.find('=');
    if (equals == std::string::npos) Fail("Missing =");
    AddMetadata(value.substr(0, equals), value.substr(equals + 1));
}

void TCustomFFmpeg::AddMetadata(const std::string& key, const std::string& value) {
    // Repeated keys are appended, not replaced.
    Metadata.emplace_back(key, value);
}

void TCustomFFmpeg::OptMaxFrames(const std::string& name, const std::string& value) {
    const int frames = OptionValues::ParseInt(value);
    // The first letter picks the limit: 'v' for video, 'a' for audio, and any other letter, as in
    // "dframes", for data.
    MaxFrames[name[0] == 'v' ? flVideo : name[0] == 'a' ? flAudio : flData] = frames;
}

void TCustomFFmpeg::OptFileSize(const std::string&, const std::string& value) {
    LimitFileSize = OptionValues::ParseInt64(value);
}

void TCustomFFmpeg::SetProgramId(int id) {
    if (id >= 0) ProgramId = id;
}

void TCustomFFmpeg::SetHookTimeRanges(const std::vector<THookTimeRange>& ranges) {
    HookTimeRanges = ranges;
    // Sorted by End with a stable sort, so ranges with equal End keep their given order; the index
    // reset restarts the scan at the first range.
    std::stable_sort(HookTimeRanges.begin(), HookTimeRanges.end(),
                     [](const THookTimeRange& a, const THookTimeRange& b) { return a.End < b.End; });
    HookRangeIndex = 0;
}

// ---- audio ----

void TCustomFFmpeg::OptAudioRate(const std::string&, const std::string& value) {
    SetAudioRate(OptionValues::ParseInt(value));
}

void TCustomFFmpeg::OptAudioChannels(const std::string&, const std::string& value) {
    SetAudioChannels(OptionValues::ParseInt(value));
}

void TCustomFFmpeg::SetAudioRate(int rate) {
    // Zero or negative rates are ignored, and the Set flag records that a rate was chosen.
    if (rate <= 0) return;
    AudioSampleRate = rate;
    AudioSampleRateSet = true;
}

void TCustomFFmpeg::SetAudioChannels(int channels) {
    // Zero or negative counts are ignored, and the Set flag records that a count was chosen.
    if (channels <= 0) return;
    AudioChannels = channels;
    AudioChannelsSet = true;
}

void TCustomFFmpeg::SetAudioVolume(int volume) {
    if (volume >= 0) AudioVolume = volume;
}

void TCustomFFmpeg::OptSampleFmt(const std::string&, const std::string& value) {
    // "list" only logs the sample formats and does not mark a format as chosen.
    if (value == "list") {
        LogFormatList(false);
        return;
    }
    // An unknown name yields AV_SAMPLE_FMT_NONE, and the flag is still set.
    AudioSampleFmt = ff::av_get_sample_fmt(value.c_str());
    AudioSampleFmtSet = true;
}

void TCustomFFmpeg::SetSampleFormat(const std::string& name) {
    OptSampleFmt("sample_fmt", name);
}

// ---- muxing ----

void TCustomFFmpeg::SetMuxMaxDelay(float seconds) {
    if (seconds > 0) MuxMaxDelay = seconds;
}

void TCustomFFmpeg::SetMuxPreload(float seconds) {
    if (seconds > 0) MuxPreload = seconds;
}

void TCustomFFmpeg::OptVStats(const std::string&, const std::string&) {
    VStatsFileName = OptionValues::DefaultVStatsFileName();
}

void TCustomFFmpeg::OptVStatsFile(const std::string&, const std::string& value) {
    VStatsFileName = value;
}

// ---- codecs ----

void TCustomFFmpeg::SetCodecName(char type, const std::string& value) {
    // 'v' and 'a' pick their stream kind; any other letter picks subtitles.
    std::optional<std::string>& name = type == 'v'   ? VideoCodecName
                                       : type == 'a' ? AudioCodecName
                                                     : SubtitleCodecName;
    bool& copy = type == 'v' ? VideoStreamCopy : type == 'a' ? AudioStreamCopy : SubtitleStreamCopy;
    // Resetting the name first means "copy" leaves no codec name behind.
    name.reset();
    if (value == "copy")
        copy = true;
    else
        name = value;
}

void TCustomFFmpeg::OptCodec(const std::string& name, const std::string& value) {
    // The first letter of "vcodec", "acodec" or "scodec" selects the stream kind.
    SetCodecName(name[0], value);
}

void TCustomFFmpeg::SetAudioCodec(const std::string& name) {
    if (!name.empty()) SetCodecName('a', name);
}

void TCustomFFmpeg::SetVideoCodec(const std::string& name) {
    if (!name.empty()) SetCodecName('v', name);
}

void TCustomFFmpeg::SetSubtitleCodec(const std::string& name) {
    if (!name.empty()) SetCodecName('s', name);
}

const AVCodec* TCustomFFmpeg::FindCodecByName(const std::string& name, AVMediaType type, bool encoder) {
    // Both library lookups share one signature, so one pointer serves encoders and decoders.
    const auto find = encoder ? ff::avcodec_find_encoder_by_name : ff::avcodec_find_decoder_by_name;
    const char* alias = OptionValues::CodecAlias(name);
    // Encoders prefer the alias (a stored name may still exist in a form that cannot encode);
    // decoders prefer the name itself.
    const AVCodec* codec = encoder && alias ? find(alias) : nullptr;
    // For an encoder with an alias this runs only when the alias found nothing; a decoder tries
    // the name first and the alias last.
    if (!codec) codec = find(name.c_str());
    if (!codec && alias) codec = find(alias);
    const std::string kind = encoder ? "encoder" : "decoder";
    // Errors are reported in FLastError with a null result instead of raising.
    if (!codec) {
        FLastError = "Unknown " + kind + " '" + name + "'";
        return nullptr;
    }
    // A codec found under the name but of another media type, such as an audio encoder asked for
    // as video, is refused too.
    if (codec->type != type) {
        FLastError = "Invalid " + kind + " type '" + name + "'";
        return nullptr;
    }
    return codec;
}

void TCustomFFmpeg::OptTag(const std::string& name, const std::string& value) {
    // Any name other than "vtag" is treated as the audio tag; the value must be exactly four
    // bytes.
    const bool video = name == "vtag";
    if (value.size() != 4)
        Fail(video ? "video tag parameter must be 4 chars" : "audio tag parameter must be 4 chars");
    (video ? VideoCodecTag : AudioCodecTag) = OptionValues::FourCC(value);
}

void TCustomFFmpeg::SetAudioTag(const std::string& tag) {
    OptTag("atag", tag);
}

void TCustomFFmpeg::SetVideoTag(const std::string& tag) {
    OptTag("vtag", tag);
}

void TCustomFFmpeg::OptBitstreamFilter(const std::string& name, const std::string& value) {
    // Empty text, or text with no name before '=', is ignored without raising.
    if (value.empty() || value[0] == '=') return;
    const size_t equals = value.find('=');
    const std::string filterName = value.substr(0, equals);
    const AVBitStreamFilter* filter = ff::av_bsf_get_by_name(filterName.c_str());
    if (!filter) Fail("Unknown bitstream filter " + OptionValues::Trim(value));
    const TFilterChainType chain = name[0] == 'v' ? fcVideo : name[0] == 'a' ? fcAudio : fcSubtitle;
    PendingBitstreamFilters[chain].push_back(
        {filter, equals == std::string::npos ? std::string() : value.substr(equals + 1)});
}

void TCustomFFmpeg::OptPass(const std::string&, const std::string& value) {
    const int pass = OptionValues::ParseInt(value);
    // Values other than 1 and 2 raise before DoPass changes.
    if (pass != 1 && pass != 2) Fail("pass number can be only 1 or 2");
    DoPass = pass;
}

void TCustomFFmpeg::OptQScale(const std::string&, const std::string& value) {
    const float q = OptionValues::ParseFloat(value);
    // Written as a negated range test so that a NaN is refused as well.
    if (!(q > 0 && q <= 255)) Fail("qscale must be > 0.0 and <= 255");
    VideoQScale = q;
}

void TCustomFFmpeg::OptMatrix(const std::string& name, const std::string& value) {
    // Any name other than "intra_matrix" sets the inter matrix.
    std::optional<TQuantMatrix>& matrix = name == "intra_matrix" ? IntraMatrix : InterMatrix;
    matrix.emplace(); // zero-filled
    // A negative result means every coefficient parsed; otherwise it is the index of the
    // coefficient that failed.
    const int failedAt = OptionValues::ParseQuantMatrix(value, *matrix);
    if (failedAt >= 0) Fail("Syntax error in matrix \"" + value + "\" at coeff " + std::to_string(failedAt));
}

// ---- frame hooks ----

void TCustomFFmpeg::OptVHook(const std::string&, const std::string& value) {
    // "|" separates the module and its arguments when present, so that arguments may hold blanks.
    const char* separators = value.find('|') != std::string::npos ? "|" : " \t";
    std::vector<std::string> tokens;
    size_t start = value.find_first_not_of(separators);
    // At most 63 tokens are kept so that argv, with its closing null, has at most 64 entries; runs
    // of separators give no empty tokens, e.g. "mod.so|-a x y" gives "mod.so" and "-a x y".
    while (start != std::string::npos && tokens.size() < 63) {
        const size_t end = value.find_first_of(separators, start);
        tokens.push_back(value.substr(start, end == std::string::npos ? std::string::npos : end - start));
        start = end == std::string::npos ? end : value.find_first_not_of(separators, end);
    }
    std::vector<char*> argv;
    // The pointers refer into tokens, which is not changed again, so they stay valid while
    // AddFrameHook runs.
    for (std::string& token : tokens)
        argv.push_back(token.data());
    argv.push_back(nullptr);
    if (AddFrameHook(FrameHooks, static_cast<int>(tokens.size()), argv.data()) != 0)
        Fail("Failed to add video hook function: " + value);
    // Set only after the hook was added.
    UsingVHook = true;
}
