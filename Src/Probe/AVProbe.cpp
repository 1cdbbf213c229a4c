/*
 * Reads a media container's facts, either from a file it opens itself or from a format context
 * opened elsewhere. It keeps one parameters-only codec context per stream in FCodecs, kept in step
 * with the container's streams, along with stream counts and the first index of each media kind.
 * CountStreams rebuilds these whenever the context changes. Every query reads the open format
 * context and those codec contexts, so LoadFile or AttachContext must come first; before that, the
 * queries log "file not loaded." and give empty or false answers. Close releases the codec
 * contexts, and releases the format context only when the probe opened it itself.
 */
#include "Probe/AVProbe.h"

#include "Libraries/FFmpegFunctions.h"
#include "Libraries/FFmpegLoader.h"
#include "Libraries/LibraryFacts.h"
#include "Common/DateTimes.h"
#include "Common/MediaTexts.h"
#include "Common/Rationals.h"
#include "FileNames/UnicodeProtocol.h"
#include "FileNames/WideText.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <stdexcept>

namespace {

// The target time base for ToMicroseconds, where one unit is one microsecond.
constexpr AVRational MicrosecondBase{1, 1000000};

// Clamps a 64-bit value into the int range, so a bit rate of 3000000000 becomes INT32_MAX instead
// of wrapping.
int SaturatedInt(int64_t value) {
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int>(value);
}

// Unknown time stamps become -1. For example, 90000 in a 1/90000 time base gives 1000000.
int64_t ToMicroseconds(int64_t value, AVRational timeBase) {
    return value == AV_NOPTS_VALUE ? -1 : ff::av_rescale_q(value, timeBase, MicrosecondBase);
}

// The fields audio and video stream records share.
template <typename TInfo> void FillStreamInfo(TInfo& info, const AVStream* st, const AVCodecContext* codec) {
    // StartTime and Duration keep the stream's raw units, so an unknown value stays
    // AV_NOPTS_VALUE, while the US fields turn it into -1.
    info.Language = MetadataValue(st->metadata, "language", "");
    info.CodecName = CodecNameText(codec, false);
    info.StartTime = st->start_time;
    info.StartTimeUS = ToMicroseconds(st->start_time, st->time_base);
    info.Duration = st->duration;
    info.DurationUS = ToMicroseconds(st->duration, st->time_base);
}

// "%d.%.6d": whole seconds and the remaining microseconds.
std::string SecondsText(int64_t microseconds) {
    // For example, 1500000 gives "1.500000". The fraction is printed as an absolute value so that
    // a negative total does not print a second minus sign.
    return Format("%" PRId64 ".%.6d", microseconds / 1000000,
                  static_cast<int>(std::llabs(microseconds % 1000000)));
}

// The leading whole number of a metadata text ("2009-05-01" -> 2009, "3/12" -> 3), or -1.
int LeadingNumber(const std::string& text) {
    // strtol reads only the leading digits, so "3/12" stops at the slash.
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    // No digits at all (end still at the start), zero, negative or out-of-range values all give
    // -1.
    return end == text.c_str() || value <= 0 || value > INT32_MAX ? -1 : static_cast<int>(value);
}

// A rate written with two decimals only when it needs them, and in thousands when round.
std::string RateText(double value, const char* unit) {
    // Rounding to hundredths picks the form. 29.97 gives 2997, which leaves a remainder, so the
    // result is ", 29.97 tbr". 25 gives 2500, so it is ", 25 tbr". 90000 gives 9000000, a multiple
    // of 100000, so it is ", 90k tbn".
    const auto hundredths = static_cast<int64_t>(std::llround(value * 100));
    if (hundredths % 100 != 0) return Format(", %3.2f %s", value, unit);
    if (hundredths % 100000 != 0) return Format(", %1.0f %s", value, unit);
    return Format(", %1.0fk %s", value / 1000, unit);
}

} // namespace

// The qualified call closes only the base part. TAVProbe's own destructor has already released its
// frame access.
TCustomAVProbe::~TCustomAVProbe() {
    TCustomAVProbe::Close();
}

// Throws on the first library that is missing, checked in the order listed, before any library
// function is called.
void TCustomAVProbe::CheckLibraries() {
    const struct {
        TLibraryType Lib;
        const char* Text;
    } required[] = {{LibAVCodec, "LibAVCodec not loaded."},
                    {LibAVFormat, "LibAVFormat not loaded."},
                    {LibAVUtil, "LibAVUtil not loaded."},
                    {LibSwScale, "LibSwScale not loaded."}};
    // FFLoader reports each library separately, so a partly loaded set still fails here.
    for (const auto& r : required)
        if (!FFLoader.IsLoaded(r.Lib)) throw std::runtime_error(r.Text);
}

void TCustomAVProbe::Error(int level, const std::string& text) {
    FLastErrMsg = text;
    LogText(level, text + "\n");
}

// Maps the engine's log levels onto the library's levels; any level above 2 means trace.
void TCustomAVProbe::LogText(int level, const std::string& text) {
    // the engine's scale: -1 fatal, 0 error, 1 information, 2 debug, 3 all
    const int libraryLevel = level < 0    ? AV_LOG_FATAL
                             : level == 0 ? AV_LOG_ERROR
                             : level == 1 ? AV_LOG_INFO
                             : level == 2 ? AV_LOG_DEBUG
                                          : AV_LOG_TRACE;
    // When the logging function is not loaded, nothing is written.
    if (ff::av_log) ff::av_log(nullptr, libraryLevel, "%s", text.c_str());
}

// Closes first, so a failed load always leaves the probe closed, with its counts at -1.
bool TCustomAVProbe::LoadFile(const std::wstring& fileName, const std::string& formatName) {
    CheckLibraries();
    Close();
    const AVInputFormat* format = nullptr;
    if (!formatName.empty()) {
        format = ff::av_find_input_format(formatName.c_str());
        if (!format) {
            Error(0, "Unknown input format: " + formatName);
            return false;
        }
    }
    // FOwnsContext is set before opening, so the Close calls on the failure paths release whatever
    // context remains.
    FFormatContext = ff::avformat_alloc_context();
    FOwnsContext = true;
    if (!FFormatContext) {
        Error(0, OpenErrorText(fileName, AVERROR(ENOMEM)));
        return false;
    }
    int code = OpenMediaInput(&FFormatContext, FileNameToURL(fileName), format, nullptr);
    if (code < 0) {
        Error(0, OpenErrorText(fileName, code));
        Close();
        return false;
    }
    {
        // Finding stream info may open decoders, so it shares CodecLock with every other codec
        // open and free.
        std::lock_guard<std::mutex> lock(CodecLock);
        code = ff::avformat_find_stream_info(FFormatContext, nullptr);
    }
    if (code < 0) {
        Error(0, WideText::ToUtf8(fileName) + ": could not find codec parameters");
        Close();
        return false;
    }
    CountStreams();
    // Stays empty when the format was detected rather than named.
    FInputFormat = formatName;
    return true;
}

// A context that is not owned is never closed by Close; only the probe's pointer to it is dropped.
void TCustomAVProbe::AttachContext(AVFormatContext* context) {
    CheckLibraries();
    Close();
    FOwnsContext = false;
    FFormatContext = context;
    CountStreams();
}

// The codec contexts go before the format context. CountStreams then sees a null context and
// resets every count and first index to -1.
void TCustomAVProbe::Close() {
    FInputFormat.clear();
    FreeStreamCodecs();
    if (FFormatContext && FOwnsContext) CloseMediaInput(&FFormatContext);
    FFormatContext = nullptr;
    CountStreams();
}

void TCustomAVProbe::FreeStreamCodecs() {
    for (AVCodecContext*& codec : FCodecs)
        ff::avcodec_free_context(&codec);
    FCodecs.clear();
}

// Counts are -1 while nothing is open and start from 0 once a context exists. FCodecs gets exactly
// one entry per stream, even a null one when allocation fails, so stream indices can index it
// directly.
void TCustomAVProbe::CountStreams() {
    FStreamCount = FProgramCount = -1;
    FAudioStreamCount = FVideoStreamCount = FSubtitleStreamCount = -1;
    FFirstAudioStream = FFirstVideoStream = FFirstSubtitleStream = -1;
    FreeStreamCodecs();
    if (!FFormatContext) return;
    FStreamCount = static_cast<int>(FFormatContext->nb_streams);
    FProgramCount = static_cast<int>(FFormatContext->nb_programs);
    FAudioStreamCount = FVideoStreamCount = FSubtitleStreamCount = 0;
    for (int i = 0; i < FStreamCount; ++i) {
        const AVCodecParameters* par = FFormatContext->streams[i]->codecpar;
        // a parameters-only context: what the codec descriptions read, without opening a decoder
        AVCodecContext* codec = ff::avcodec_alloc_context3(nullptr);
        // When the parameters cannot be copied, the context stays in FCodecs but has no frame-rate
        // time base.
        if (codec && ff::avcodec_parameters_to_context(codec, par) >= 0) {
            const AVRational rate = FFormatContext->streams[i]->avg_frame_rate;
            // decoders no longer publish their time base; for progressive video it is one frame
            if (rate.num > 0 && rate.den > 0) codec->time_base = av_inv_q(rate);
        }
        // Stored in stream order, which is what StreamCodec and StreamLine rely on.
        FCodecs.push_back(codec);
        switch (par->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            ++FVideoStreamCount;
            if (FFirstVideoStream < 0) FFirstVideoStream = i;
            break;
        case AVMEDIA_TYPE_AUDIO:
            ++FAudioStreamCount;
            if (FFirstAudioStream < 0) FFirstAudioStream = i;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            ++FSubtitleStreamCount;
            if (FFirstSubtitleStream < 0) FFirstSubtitleStream = i;
            break;
        default:
            break;
        }
    }
}

// Turns the context's URL back into a file name; a context without a URL gives the name of an
// empty URL.
std::wstring TCustomAVProbe::FileName() {
    if (!FFormatContext) {
        Error(1, "file not loaded.");
        return {};
    }
    return URLToFileName(FFormatContext->url ? FFormatContext->url : "");
}

std::string TCustomAVProbe::FormatName() {
    if (!FFormatContext) {
        Error(1, "file not loaded.");
        return {};
    }
    return FFormatContext->iformat ? FFormatContext->iformat->name : "";
}

std::string TCustomAVProbe::FormatLongName() {
    if (!FFormatContext) {
        Error(1, "file not loaded.");
        return {};
    }
    const AVInputFormat* format = FFormatContext->iformat;
    return format && format->long_name ? format->long_name : "";
}

// Resets info first, so a failed call leaves every field at its default.
bool TCustomAVProbe::GetFileStreamInfo(TFileStreamInfo& info) {
    info = TFileStreamInfo{};
    if (!FFormatContext) {
        Error(1, "file not loaded.");
        return false;
    }
    const AVFormatContext* ic = FFormatContext;
    // The container's start and duration are already in microseconds; unknown values become -1.
    info.StartTime = ic->start_time == AV_NOPTS_VALUE ? -1 : ic->start_time;
    info.Duration = ic->duration == AV_NOPTS_VALUE ? -1 : ic->duration;
    info.BitRate = SaturatedInt(ic->bit_rate);
    // Files no longer have time stamp, year and track fields; their metadata carries them.
    const std::string created = MetadataValue(ic->metadata, "creation_time", "");
    int64_t createdUs = 0;
    // A date that cannot be parsed leaves TimeStamp at -1. A parsed date is microseconds since
    // 1970, which is cut down to whole seconds.
    if (!created.empty() && ff::av_parse_time(&createdUs, created.c_str(), 0) >= 0)
        info.TimeStamp = createdUs / 1000000;
    std::string year = MetadataValue(ic->metadata, "year", "");
    // "year" wins over "date", and both keep only their leading number, so "2009-05-01" gives
    // 2009.
    info.Year = LeadingNumber(year.empty() ? MetadataValue(ic->metadata, "date", "") : year);
    info.Track = LeadingNumber(MetadataValue(ic->metadata, "track", ""));
    info.Title = MetadataValue(ic->metadata, "title", "");
    // demuxers now name the author "artist"; an explicit "author" wins
    info.Author = MetadataValue(ic->metadata, "author", MetadataValue(ic->metadata, "artist", ""));
    info.Copyright = MetadataValue(ic->metadata, "copyright", "");
    info.Comment = MetadataValue(ic->metadata, "comment", "");
    info.Album = MetadataValue(ic->metadata, "album", "");
    info.Genre = MetadataValue(ic->metadata, "genre", "");
    return true;
}

// A negative index is replaced by the first stream of that kind and written back through the
// reference. notKind is a format text that takes the index.
bool TCustomAVProbe::CheckStreamIndex(int& index, AVMediaType kind, int first, const char* noStream,
                                      const char* notKind) {
    if (!FFormatContext) {
        Error(1, "file not loaded.");
        return false;
    }
    if (index < 0) {
        index = first;
        if (index < 0) {
            Error(0, noStream);
            return false;
        }
    }
    if (index >= FStreamCount) {
        Error(0, Format("stream index #%d is invalid.", index));
        return false;
    }
    if (FFormatContext->streams[index]->codecpar->codec_type != kind) {
        Error(0, Format(notKind, index));
        return false;
    }
    return true;
}

bool TCustomAVProbe::GetAudioStreamInfo(int index, TAudioStreamInfo& info) {
    info = TAudioStreamInfo{};
    if (!CheckStreamIndex(index, AVMEDIA_TYPE_AUDIO, FFirstAudioStream, "no audio stream.",
                          "stream #%d is not audio stream."))
        return false;
    const AVStream* st = FFormatContext->streams[index];
    // CheckStreamIndex has already kept the index below FStreamCount, so FCodecs[index] exists.
    FillStreamInfo(info, st, FCodecs[index]);
    info.BitRate = SaturatedInt(st->codecpar->bit_rate);
    info.Channels = st->codecpar->ch_layout.nb_channels;
    info.SampleRate = st->codecpar->sample_rate;
    info.SampleFormat = st->codecpar->format;
    return true;
}

bool TCustomAVProbe::GetVideoStreamInfo(int index, TVideoStreamInfo& info) {
    info = TVideoStreamInfo{};
    if (!CheckStreamIndex(index, AVMEDIA_TYPE_VIDEO, FFirstVideoStream, "no video stream.",
                          "stream #%d is not video stream."))
        return false;
    const AVStream* st = FFormatContext->streams[index];
    const AVCodecParameters* par = st->codecpar;
    FillStreamInfo(info, st, FCodecs[index]);
    info.BitRate = SaturatedInt(par->bit_rate);
    info.Height = par->height;
    info.Width = par->width;
    const AVRational sar = par->sample_aspect_ratio;
    // The display ratio is the sample aspect ratio times width over height. For 720x576 with 4:3
    // samples, 1.333 × 720 / 576 is about 1.667. It is 0 when the sample ratio is unknown or the
    // height is 0.
    info.AspectRatio = sar.num == 0 || sar.den == 0 || par->height == 0
                           ? 0.0f
                           : static_cast<float>(av_q2d(sar) * par->width / par->height);
    info.PixFmt = par->format;
    info.FrameRateNum = st->r_frame_rate.num;
    info.FrameRateDen = st->r_frame_rate.den;
    info.Rotation = StreamRotation(st);
    return true;
}

// Unlike StreamKind, an invalid index here is logged as an error and answered with false.
bool TCustomAVProbe::IsStreamOfKind(int index, AVMediaType kind) {
    if (!FFormatContext) {
        Error(1, "file not loaded.");
        return false;
    }
    if (index < 0 || index >= FStreamCount) {
        Error(0, Format("stream index #%d is invalid.", index));
        return false;
    }
    return FFormatContext->streams[index]->codecpar->codec_type == kind;
}

bool TCustomAVProbe::IsAudioStream(int index) {
    return IsStreamOfKind(index, AVMEDIA_TYPE_AUDIO);
}

bool TCustomAVProbe::IsVideoStream(int index) {
    return IsStreamOfKind(index, AVMEDIA_TYPE_VIDEO);
}

std::string TCustomAVProbe::StreamKind(int index) const {
    if (!FFormatContext || index < 0 || index >= static_cast<int>(FFormatContext->nb_streams))
        return "unknown";
    return MediaTypeName(FFormatContext->streams[index]->codecpar->codec_type);
}

// The caller must have an open context and a valid index; InfoText checks both before calling.
std::string TCustomAVProbe::StreamLine(int index) {
    const AVStream* st = FFormatContext->streams[index];
    const AVCodecContext* codec = FCodecs[index];
    std::string line = Format("Stream #%d", index);
    if (FFormatContext->iformat && (FFormatContext->iformat->flags & AVFMT_SHOW_IDS))
        line += Format("[0x%x]", st->id);
    const std::string language = MetadataValue(st->metadata, "language", "");
    if (!language.empty()) line += "(" + language + ")";
    // Reduces the time base before printing, so 2/50 is shown as 1/25. A zero gcd, as with 0/0,
    // leaves the time base out.
    const int g = ff::av_gcd(st->time_base.num, st->time_base.den);
    if (g != 0) line += Format(", %d/%d", st->time_base.num / g, st->time_base.den / g);
    char description[256] = {};
    // avcodec_string takes a non-const context, although the description only reads it. A null
    // codec context leaves the description empty.
    if (codec) ff::avcodec_string(description, sizeof description, const_cast<AVCodecContext*>(codec), 0);
    line += std::string(": ") + description;

    const AVRational par = st->sample_aspect_ratio;
    // The display ratio is shown only when the stream's sample ratio differs from the codec's. For
    // 720x576 at 16:15, 11520:8640 reduces to 4:3.
    if (par.num != 0 && CompareRational(par, st->codecpar->sample_aspect_ratio) != 0) {
        int darNum = 0, darDen = 0;
        ff::av_reduce(&darNum, &darDen, static_cast<int64_t>(st->codecpar->width) * par.num,
                      static_cast<int64_t>(st->codecpar->height) * par.den, 1024 * 1024);
        line = Format("%s, PAR %d:%d DAR %d:%d", line.c_str(), par.num, par.den, darNum, darDen);
    }
    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        // tbc comes from the time base that CountStreams derived from the average frame rate.
        if (st->r_frame_rate.num && st->r_frame_rate.den) line += RateText(av_q2d(st->r_frame_rate), "tbr");
        if (st->time_base.num && st->time_base.den) line += RateText(1 / av_q2d(st->time_base), "tbn");
        if (codec && codec->time_base.num && codec->time_base.den)
            line += RateText(1 / av_q2d(codec->time_base), "tbc");
    }
    if (st->start_time != AV_NOPTS_VALUE)
        line += ", StartTime: " + SecondsText(ToMicroseconds(st->start_time, st->time_base));
    // An unknown duration gives -1 and is printed as "N/A".
    const int64_t durationUs = ToMicroseconds(st->duration, st->time_base);
    line += durationUs >= 0 ? ", Duration: " + TimeToText(durationUs) : std::string(", Duration: N/A");
    return line;
}

std::string TCustomAVProbe::InfoText() {
    if (!FFormatContext) {
        Error(1, "file not loaded.");
        return {};
    }
    const AVFormatContext* ic = FFormatContext;
    const char* const eol = "\r\n";
    const std::wstring fileName = FileName();
    std::string text = "File Name: " + WideText::ToUtf8(fileName) + eol;
    text += std::string("Format Name: ") + (ic->iformat ? ic->iformat->name : "") + eol;
    text += std::string("Format Long Name: ") +
            (ic->iformat && ic->iformat->long_name ? ic->iformat->long_name : "") + eol;

    // A negative avio_size counts as 0, and in that case the size on disk is used instead when it
    // can be read.
    int64_t size = ic->pb ? std::max<int64_t>(ff::avio_size(ic->pb), 0) : 0;
    if (size == 0) {
        const int64_t onDisk = GetFileSize(fileName);
        if (onDisk >= 0) size = onDisk;
    }
    text += "File Size: " + FormatFileSize(size) + eol;

    if (ic->start_time != AV_NOPTS_VALUE) text += "StartTime: " + SecondsText(ic->start_time) + eol;
    text += (ic->duration != AV_NOPTS_VALUE ? "Duration: " + TimeToText(ic->duration)
                                            : std::string("Duration: N/A")) +
            eol;
    // For example, 1500000 bits per second is shown as "Bit Rate: 1500 Kbps".
    text += (ic->bit_rate >= 1 ? Format("Bit Rate: %d Kbps", SaturatedInt(ic->bit_rate / 1000))
                               : std::string("Bit Rate: N/A")) +
            eol;

    TFileStreamInfo info;
    // The context is known to be open here, so the result needs no check.
    GetFileStreamInfo(info);
    if (info.TimeStamp > 0)
        text +=
            "Time Stamp: " + FormatDateTimeText("yyyy-mm-dd hh:nn:ss", UnixToLocalDateTime(info.TimeStamp)) +
            eol;
    // Each pointer refers to a field of info, so every line shows what GetFileStreamInfo filled
    // in; empty fields are skipped.
    const std::pair<const char*, const std::string*> metadata[] = {
        {"Title", &info.Title},     {"Author", &info.Author}, {"Copyright", &info.Copyright},
        {"Comment", &info.Comment}, {"Album", &info.Album},   {"Genre", &info.Genre}};
    for (const auto& [label, value] : metadata)
        if (!value->empty()) text += std::string(label) + ": " + *value + eol;
    if (info.Year > 0) text += Format("Year: %d", info.Year) + eol;
    if (info.Track > 0) text += Format("Track: #%d", info.Track) + eol;

    // Without programs, every stream is listed once. With programs, only the streams that programs
    // name are listed, under each program that names them, and out-of-range indices are skipped.
    if (ic->nb_programs == 0) {
        for (int i = 0; i < FStreamCount; ++i)
            text += StreamLine(i) + eol;
    } else {
        for (unsigned p = 0; p < ic->nb_programs; ++p) {
            const AVProgram* program = ic->programs[p];
            // the transport stream demuxer names them after the service description's fields;
            // older libraries used the short keys
            const std::string provider =
                MetadataValue(program->metadata, "service_provider",
                              MetadataValue(program->metadata, "provider_name", "N/A"));
            const std::string name = MetadataValue(program->metadata, "service_name",
                                                   MetadataValue(program->metadata, "name", "N/A"));
            text += Format("Program %d %s@%s", program->id, provider.c_str(), name.c_str()) + eol;
            for (unsigned k = 0; k < program->nb_stream_indexes; ++k)
                if (program->stream_index[k] < ic->nb_streams)
                    text += StreamLine(static_cast<int>(program->stream_index[k])) + eol;
        }
    }
    return text;
}
