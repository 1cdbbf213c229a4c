/*
 * Helpers for the media side: printf-style texts, times, error texts and file sizes; an option
 * store; picture-to-bitmap conversion; date-times; and rationals. The option store routes a named
 * option to the first holder that knows it: the per-kind codec contexts, then the format context,
 * then the scaler context, else any encoder's or muxer's private options. ApplyOptions later
 * copies the stored values onto real contexts. A store needs AllocOptionContexts before
 * SetOptionByName or ApplyOptions, and FreeOptionContexts afterwards. A TRGBConverter keeps its
 * buffer, scalers and bitmap between calls until ResetRGBConverter or its destructor runs.
 */
#include "Common/MediaUtils.h"

#include "Libraries/FFmpegFunctions.h"
#include "FileNames/WideText.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>

namespace {

bool IsBlank(char c) {
    // Any byte up to the space counts as blank, control characters included; the unsigned cast
    // keeps bytes of 128 and above non-blank.
    return static_cast<unsigned char>(c) <= ' ';
}

std::string Trim(const std::string& text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsBlank(text[first]))
        ++first;
    while (last > first && IsBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

} // namespace

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    // This first pass only measures the length; it uses up args, so the second pass writes from
    // the copy taken before it.
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // A negative length (a formatting failure) gives an empty string. The write below passes size
    // + 1 because the string has room for its terminator.
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

// Example: 3723456789 µs gives 3723 s, which is 1 h, 2 min and 3 s, plus 456 ms, so the text is
// "01:02:03.456"; the "%.2" precision pads integers to two digits.
std::string TimeToText(int64_t microseconds) {
    const int64_t seconds = microseconds / 1000000;
    const int64_t hours = seconds / 60 / 60;
    const int64_t minutes = seconds / 60 % 60;
    const int64_t milliseconds = microseconds % 1000000 * 1000 / 1000000;
    return Format("%.2" PRId64 ":%.2" PRId64 ":%.2" PRId64 ".%.3" PRId64, hours, minutes, seconds % 60,
                  milliseconds);
}

std::string OpenErrorText(const std::wstring& fileName, int code) {
    const char* text;
    switch (code) {
    case AVERROR(EILSEQ):
        text = "%s: Unknown format";
        break;
    case AVERROR(EDOM):
        text = "%s: Incorrect image filename syntax.\r\n"
               "Use '%%d' to specify the image number:\r\n"
               "  for img1.jpg, img2.jpg, ..., use 'img%%d.jpg';\r\n"
               "  for img001.jpg, img002.jpg, ..., use 'img%%03d.jpg'.";
        break;
    // The format library reports a file that no demuxer recognises with the same code as a
    // recognised file whose header is broken, so both get the header text: it is true for both,
    // while "Unknown format" would be wrong for a damaged file of a known format.
    case AVERROR(EINVAL):
    case AVERROR_INVALIDDATA:
        text = "%s: Error while parsing header";
        break;
    case AVERROR(ENOMEM):
        text = "%s: memory allocation error occurred";
        break;
    case AVERROR(EIO):
        text = "%s: I/O error occurred\r\nUsually that means that input file is truncated and/or corrupted.";
        break;
    case AVERROR(ENOENT):
        text = "%s: no such file or directory";
        break;
    case AVERROR_NOT_REGULAR_FILE:
        text = "%s: not a regular file";
        break;
    default:
        // The system's reason after the text: a full disk, a folder, no permission, a link loop.
        return Format("%s: Error while opening file: %s", WideText::ToUtf8(fileName).c_str(),
                      ErrorReason(code).c_str());
    }
    return Format(text, WideText::ToUtf8(fileName).c_str());
}

std::string WriteErrorText(const std::string& fileName, int code) {
    return "Could not write '" + fileName + "': " + ErrorReason(code);
}

std::string ProgramFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : program.parent_path().string();
}

std::string ErrorReason(int code) {
    // The system's own codes need no library; the libraries' tagged codes do.
    if (code < 0 && code > -4096) return std::strerror(-code);
    if (code == AVERROR_NOT_REGULAR_FILE) return "not a regular file";
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    // A code the library does not know still gets a text: "error N".
    if (ff::av_strerror(code, reason, sizeof reason) < 0)
        std::snprintf(reason, sizeof reason, "error %d", code);
    return reason;
}

// ---- option store ----

namespace {

// Indexed by media type: video 0, audio 1, data 2, subtitle 3, attachment 4; data and attachment
// have no flag of their own.
const int KindFlags[5] = {AV_OPT_FLAG_VIDEO_PARAM, AV_OPT_FLAG_AUDIO_PARAM, 0, AV_OPT_FLAG_SUBTITLE_PARAM, 0};

// The option of that name (not a named constant) whose flags contain all bits of flags.
const AVOption* FindOption(void* object, const char* name, int flags) {
    return ff::av_opt_find(object, name, nullptr, flags, 0);
}

// Sets a generic option if the object knows it; *found is that option, or null when it does not.
int SetIfKnown(void* object, const char* name, const std::string& value, const AVOption** found) {
    *found = FindOption(object, name, 0);
    // A name the object does not know returns 0 with *found null, so the caller moves on to the
    // next holder.
    return *found ? ff::av_opt_set(object, name, value.c_str(), 0) : 0;
}

void LogInvalidValue(const std::string& name, const std::string& value) {
    ff::av_log(nullptr, AV_LOG_ERROR, "Invalid value \"%s\" for option \"%s\"\n", value.c_str(),
               name.c_str());
}

const AVOption* FindPrivateOption(const AVClass* privClass, const char* name) {
    if (!privClass) return nullptr;
    const AVClass* holder = privClass;
    // AV_OPT_SEARCH_FAKE_OBJ searches the class itself, so no object of the codec or muxer has to
    // exist.
    return ff::av_opt_find2(&holder, name, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ, nullptr);
}

// The value is tried on a real private-data object of the codec (defaults applied), so named
// constants, flag sets and ranges are judged exactly as the codec will judge them when it opens.
bool EncoderAccepts(const AVCodec* codec, const std::string& name, const std::string& value) {
    // Allocating with the codec creates its private data with defaults, which a context allocated
    // without a codec lacks.
    AVCodecContext* probe = ff::avcodec_alloc_context3(codec);
    if (!probe) return false;
    const bool accepted =
        probe->priv_data && ff::av_opt_set(probe->priv_data, name.c_str(), value.c_str(), 0) >= 0;
    ff::avcodec_free_context(&probe);
    return accepted;
}

bool MuxerAccepts(const AVOutputFormat* muxer, const std::string& name, const std::string& value) {
    AVFormatContext* probe = nullptr;
    if (ff::avformat_alloc_output_context2(&probe, muxer, nullptr, nullptr) < 0 || !probe) return false;
    const bool accepted =
        probe->priv_data && ff::av_opt_set(probe->priv_data, name.c_str(), value.c_str(), 0) >= 0;
    ff::avformat_free_context(probe);
    return accepted;
}

enum class TPrivateResult { Unknown, Rejected, Accepted };

// A value counts as valid when any encoder or muxer that knows the name accepts it: which codec
// or muxer the option ends up with is decided later, and only that one receives it.
TPrivateResult CheckPrivateOption(const std::string& name, const std::string& value) {
    bool known = false;
    void* it = nullptr;
    // Encoders are tried first, then muxers; the first one that accepts ends the search, and a
    // name that neither kind knows stays Unknown.
    while (const AVCodec* codec = ff::av_codec_iterate(&it)) {
        if (!ff::av_codec_is_encoder(codec) || !FindPrivateOption(codec->priv_class, name.c_str())) continue;
        known = true;
        if (EncoderAccepts(codec, name, value)) return TPrivateResult::Accepted;
    }
    it = nullptr;
    while (const AVOutputFormat* muxer = ff::av_muxer_iterate(&it)) {
        if (!FindPrivateOption(muxer->priv_class, name.c_str())) continue;
        known = true;
        if (MuxerAccepts(muxer, name, value)) return TPrivateResult::Accepted;
    }
    return known ? TPrivateResult::Rejected : TPrivateResult::Unknown;
}

bool SetPrivateOption(TOptionContexts& c, const std::string& name, const std::string& value) {
    switch (CheckPrivateOption(name, value)) {
    case TPrivateResult::Unknown:
        return false;
    case TPrivateResult::Rejected:
        LogInvalidValue(name, value);
        return false;
    case TPrivateResult::Accepted:
        break;
    }
    // A repeated option replaces its value in place, so the list keeps the position of the first
    // setting.
    auto known = std::find_if(c.PrivateOptions.begin(), c.PrivateOptions.end(),
                              [&](const auto& option) { return option.first == name; });
    if (known != c.PrivateOptions.end())
        known->second = value;
    else
        c.PrivateOptions.emplace_back(name, value);
    return true;
}

} // namespace

void InitOptionContexts(TOptionContexts& c) {
    // Pointers are set to null without being freed, so this is for a store that holds nothing yet.
    c.Names.clear();
    c.Count = 0;
    std::fill(std::begin(c.CodecOptions), std::end(c.CodecOptions), nullptr);
    c.FormatOptions = nullptr;
    c.ScalerOptions = nullptr;
    c.OnVerbose = nullptr;
    c.PrivateOptions.clear();
}

bool AllocOptionContexts(TOptionContexts& c, int swsFlags) {
    for (int kind = 0; kind < 5; ++kind) {
        // A context is allocated for each media type 0..4, and its codec_type is set to that kind.
        c.CodecOptions[kind] = ff::avcodec_alloc_context3(nullptr);
        // On a failed allocation the loop stops; the check below then finds a null entry, and
        // FreeOptionContexts releases whatever was made.
        if (!c.CodecOptions[kind]) break;
        c.CodecOptions[kind]->codec_type = static_cast<AVMediaType>(kind);
    }
    c.FormatOptions = ff::avformat_alloc_context();
    // The scaler context only holds option values, so it is never initialised.
    c.ScalerOptions = ff::sws_alloc_context();
    if (c.ScalerOptions) {
        for (const char* size : {"srcw", "srch", "dstw", "dsth"})
            ff::av_opt_set_int(c.ScalerOptions, size, 16, 0);
        ff::av_opt_set_int(c.ScalerOptions, "src_format", 0, 0);
        ff::av_opt_set_int(c.ScalerOptions, "dst_format", 0, 0);
        ff::av_opt_set_int(c.ScalerOptions, "sws_flags", swsFlags, 0);
    }
    const bool complete = std::all_of(std::begin(c.CodecOptions), std::end(c.CodecOptions),
                                      [](AVCodecContext* ctx) { return ctx != nullptr; }) &&
                          c.FormatOptions && c.ScalerOptions;
    if (!complete) FreeOptionContexts(c);
    return complete;
}

void FreeOptionContexts(TOptionContexts& c) {
    for (AVCodecContext*& ctx : c.CodecOptions)
        if (ctx) ff::avcodec_free_context(&ctx);
    if (c.FormatOptions) ff::avformat_free_context(c.FormatOptions);
    c.FormatOptions = nullptr;
    if (c.ScalerOptions) ff::sws_freeContext(c.ScalerOptions);
    c.ScalerOptions = nullptr;
    c.Names.clear();
    c.Count = 0;
    c.PrivateOptions.clear();
}

bool SetOptionByName(TOptionContexts& c, const std::string& name, const std::string& value) {
    // A name or value that is empty or only blank is refused at once.
    if (Trim(name).empty() || Trim(value).empty()) return false;
    const char* text = name.c_str();
    const AVOption* option = nullptr;
    int result = 0;
    // The loop ends at the first rejected value; result then stays negative and is reported below.
    for (int kind = 0; kind < 5 && result >= 0; ++kind) {
        const AVOption* o = FindOption(c.CodecOptions[0], text, KindFlags[kind]);
        if (!o) continue;
        option = o;
        result = ff::av_opt_set(c.CodecOptions[kind], text, value.c_str(), 0);
    }
    if (!option) result = SetIfKnown(c.FormatOptions, text, value, &option);
    if (!option) result = SetIfKnown(c.ScalerOptions, text, value, &option);
    if (!option) {
        // A prefixed name such as "ab" is looked up without its first letter ("b") in the audio
        // context; Names then stores "b".
        const int kind = name[0] == 'a'   ? AVMEDIA_TYPE_AUDIO
                         : name[0] == 'v' ? AVMEDIA_TYPE_VIDEO
                         : name[0] == 's' ? AVMEDIA_TYPE_SUBTITLE
                                          : -1;
        if (kind >= 0) result = SetIfKnown(c.CodecOptions[kind], text + 1, value, &option);
    }
    // Names that no holder context knows are tried as private options of encoders and muxers.
    if (!option) return SetPrivateOption(c, name, value);
    if (result < 0) {
        LogInvalidValue(name, value);
        return false;
    }
    // One entry per option: values are read from the holder contexts when applied, so a second
    // entry would only apply the same value again; the first position keeps the list's order
    // stable when the user repeats an option.
    if (std::find(c.Names.begin(), c.Names.end(), option->name) == c.Names.end())
        c.Names.emplace_back(option->name);
    c.Count = static_cast<int>(c.Names.size());
    // A nonzero debug value on the holder contexts raises verbosity: through OnVerbose(2) when
    // set, else to the library's debug level.
    if ((c.CodecOptions[0] && c.CodecOptions[0]->debug != 0) ||
        (c.FormatOptions && c.FormatOptions->debug != 0)) {
        if (c.OnVerbose)
            c.OnVerbose(2);
        else
            ff::av_log_set_level(AV_LOG_DEBUG);
    }
    return true;
}

void ApplyOptions(const TOptionContexts& c, void* context, void* optionsContext, int flags) {
    for (const std::string& name : c.Names) {
        uint8_t* value = nullptr;
        // A name that optionsContext does not hold is skipped; only options that also carry the
        // flags are copied, and a failed set is ignored.
        if (ff::av_opt_get(optionsContext, name.c_str(), 0, &value) < 0) continue;
        if (FindOption(optionsContext, name.c_str(), flags))
            ff::av_opt_set(context, name.c_str(), reinterpret_cast<const char*>(value), 0);
        // The text from av_opt_get is freed on both paths.
        ff::av_free(value);
    }
}

// Maps the engine's scale to library levels: below 0 quiet, 0 error, 1 info, 2 debug, 3 and above
// trace.
int LibraryLogLevel(int scale) {
    if (scale < 0) return AV_LOG_QUIET;
    switch (scale) {
    case 0:
        return AV_LOG_ERROR;
    case 1:
        return AV_LOG_INFO;
    case 2:
        return AV_LOG_DEBUG;
    default:
        return AV_LOG_TRACE;
    }
}

// The inverse mapping by ranges: a warning level lies between error and info and maps to 1. Quiet
// and fatal map to -1, so LogScaleOf(LibraryLogLevel(s)) returns s for each s from -1 to 3.
int LogScaleOf(int libraryLevel) {
    if (libraryLevel <= AV_LOG_FATAL) return -1;
    if (libraryLevel <= AV_LOG_ERROR) return 0;
    if (libraryLevel <= AV_LOG_INFO) return 1;
    if (libraryLevel <= AV_LOG_DEBUG) return 2;
    return 3;
}

void AddPrivateOptions(const TOptionContexts& c, const AVClass* privClass, AVDictionary** dictionary) {
    // Only the names that this class knows go into the dictionary, so each encoder or muxer
    // receives its own options.
    for (const auto& [name, value] : c.PrivateOptions)
        if (FindPrivateOption(privClass, name.c_str()))
            ff::av_dict_set(dictionary, name.c_str(), value.c_str(), 0);
}

// ---- pictures to bitmaps ----

void TFrameRelease::operator()(AVFrame* frame) const {
    // av_frame_free frees the frame and nulls this local pointer copy; the packet release below
    // does the same for packets.
    ff::av_frame_free(&frame);
}

TOwnedFrame AllocateFrame() {
    return TOwnedFrame(ff::av_frame_alloc());
}

void TPacketRelease::operator()(AVPacket* packet) const {
    ff::av_packet_free(&packet);
}

TOwnedPacket AllocatePacket() {
    return TOwnedPacket(ff::av_packet_alloc());
}

TRGBConverter::~TRGBConverter() {
    ResetRGBConverter(*this);
}

void ResetRGBConverter(TRGBConverter& r) {
    // Resetting frees the buffer and both scalers and restores the defaults of BGR24 with a 24-bit
    // bitmap.
    r.Bitmap.reset();
    // A converter that never converted holds nothing of the libraries, which need not be loaded.
    if (r.Buffer) ff::av_free(r.Buffer);
    r.Buffer = nullptr;
    if (r.ToRGB) ff::sws_freeContext(r.ToRGB);
    r.ToRGB = nullptr;
    if (r.FromRGB) ff::sws_freeContext(r.FromRGB);
    r.FromRGB = nullptr;
    r.TargetPixFmt = AV_PIX_FMT_BGR24;
    r.BitmapPixelFormat = 24;
    r.BufferSize = 0;
    r.Picture = TPicture{};
    r.Current = TPicture{};
}

bool PrepareScalerBuffer(uint8_t*& buffer, int& bufferSize, TPicture& picture, AVPixelFormat format,
                         int width, int height) {
    constexpr int RowAlign = 64;
    constexpr int SpareRows = 2;
    if (width <= 0 || height <= 0) return false;
    // The size covers two spare rows with each line aligned to 64 bytes. Example: 100x50 BGR24 has
    // 300-byte lines padded to 320, so the size is 320 × 52 = 16640 bytes.
    const int size = ff::av_image_get_buffer_size(format, width, height + SpareRows, RowAlign);
    if (size < 0) return false;
    // The buffer only grows; a smaller picture reuses it. When allocation fails, buffer is null
    // and bufferSize is 0.
    if (!buffer || bufferSize < size) {
        if (buffer) ff::av_free(buffer);
        buffer = static_cast<uint8_t*>(ff::av_malloc(static_cast<size_t>(size)));
        bufferSize = buffer ? size : 0;
        if (!buffer) return false;
    }
    picture = TPicture{};
    // The plane pointers cover only the picture's own height; the spare rows stay beyond them.
    return ff::av_image_fill_arrays(picture.Data, picture.Linesize, buffer, format, width, height,
                                    RowAlign) >= 0;
}

std::unique_ptr<TBitmap> CreateFrameBitmap(int width, int height, int pixelFormat) {
    // Only 24-bit bitmaps exist here.
    if (pixelFormat != 24) return nullptr;
    return std::make_unique<TBitmap>(width, height);
}

bool PictureToRGB(TRGBConverter& r, const TPicture& picture, int srcPixFmt, int width, int height,
                  bool ownCopy) {
    if (width <= 0 || height <= 0) return false;
    // When the source is already in the target format, Current points at the caller's planes with
    // no copy. It stays valid only as long as those planes do.
    if (srcPixFmt == r.TargetPixFmt && !ownCopy) {
        r.Current = picture;
        return true;
    }
    const auto target = static_cast<AVPixelFormat>(r.TargetPixFmt);
    if (!PrepareScalerBuffer(r.Buffer, r.BufferSize, r.Picture, target, width, height)) return false;
    // The cached scaler is reused as long as the sizes and formats match the last call; otherwise
    // it is replaced.
    r.ToRGB = ff::sws_getCachedContext(r.ToRGB, width, height, static_cast<AVPixelFormat>(srcPixFmt), width,
                                       height, target, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!r.ToRGB) return false;
    ff::sws_scale(r.ToRGB, picture.Data, picture.Linesize, 0, height, r.Picture.Data, r.Picture.Linesize);
    r.Current = r.Picture;
    return true;
}

void CopyBitmapRows(TBitmap& bitmap, const TPicture& rgb, int width, int height, bool toBitmap) {
    // Only the overlap is copied, at 3 bytes per pixel. For example, a 640x480 picture into a
    // 320x240 bitmap copies 960 bytes from each of the first 240 rows.
    const int rows = std::min(height, bitmap.Height());
    const size_t rowBytes = static_cast<size_t>(std::min(width, bitmap.Width())) * 3;
    for (int row = 0; row < rows; ++row) {
        uint8_t* line = rgb.Data[0] + static_cast<ptrdiff_t>(row) * rgb.Linesize[0];
        if (toBitmap)
            std::memcpy(bitmap.ScanLine(row), line, rowBytes);
        else
            std::memcpy(line, bitmap.ScanLine(row), rowBytes);
    }
}

// Height comes before width here, unlike in PictureToRGB.
bool PictureToBitmap(TRGBConverter& r, const TPicture& picture, int srcPixFmt, int height, int width) {
    if (width <= 0 || height <= 0) return false;
    // The bitmap is created at the first call's size and kept for later calls.
    if (!r.Bitmap) r.Bitmap = CreateFrameBitmap(width, height, r.BitmapPixelFormat);
    if (!r.Bitmap) return false;
    if (!PictureToRGB(r, picture, srcPixFmt, width, height)) return false;
    // a reused bitmap keeps its size
    CopyBitmapRows(*r.Bitmap, r.Current, width, height, true);
    return true;
}

bool PrepareFromRGB(TRGBConverter& r, int width, int height, AVPixelFormat format) {
    // This scaler converts from the converter's RGB target format into the given format at the
    // same size.
    r.FromRGB = ff::sws_getCachedContext(r.FromRGB, width, height, static_cast<AVPixelFormat>(r.TargetPixFmt),
                                         width, height, format, SWS_BICUBIC, nullptr, nullptr, nullptr);
    return r.FromRGB != nullptr;
}

// ---- names, metadata, sizes ----

std::string MetadataValue(const AVDictionary* metadata, const std::string& key,
                          const std::string& defaultValue) {
    // Whole keys in any letter case: containers differ in the case of their tag names.
    const AVDictionaryEntry* entry = ff::av_dict_get(metadata, key.c_str(), nullptr, 0);
    return entry ? std::string(entry->value) : defaultValue;
}

std::string CodecNameText(const AVCodecContext* ctx, bool encoder) {
    const AVCodec* codec =
        encoder ? ff::avcodec_find_encoder(ctx->codec_id) : ff::avcodec_find_decoder(ctx->codec_id);
    // A found codec gives "name(long name)", or just the name when its long name is blank.
    if (codec) {
        const std::string longName = codec->long_name ? Trim(codec->long_name) : std::string();
        return longName.empty() ? std::string(codec->name) : Format("%s(%s)", codec->name, longName.c_str());
    }
    if (ctx->codec_id == AV_CODEC_ID_MPEG2TS) return "mpeg2ts";
    // The context's own codec name: the codec it was made for, else the name the library gives
    // the codec id even where this build has no codec for it.
    std::string name = ctx->codec && ctx->codec->name ? Trim(ctx->codec->name) : std::string();
    if (name.empty()) {
        const AVCodecDescriptor* descriptor = ff::avcodec_descriptor_get(ctx->codec_id);
        if (descriptor && descriptor->name) name = Trim(descriptor->name);
    }
    if (!name.empty()) return name;
    // As a last resort, the codec tag is read as four bytes, lowest byte first, and shown as
    // characters only when all four are printable.
    const unsigned tag = ctx->codec_tag;
    char chars[4];
    bool printable = true;
    for (int i = 0; i < 4; ++i) {
        const unsigned byte = (tag >> (8 * i)) & 0xFF;
        chars[i] = static_cast<char>(byte);
        printable = printable && byte >= 32 && byte <= 126;
    }
    if (printable) return Format("%c%c%c%c / 0x%04X", chars[0], chars[1], chars[2], chars[3], tag);
    return Format("0x%04x", tag);
}

int64_t GetFileSize(const std::wstring& fileName) {
    // The bytes the converter opens the file with: the locale's form when it carries the name,
    // otherwise UTF-8, as for a wide-name URL.
    std::string osName = WideText::ToNarrow(fileName);
    // When the narrow form does not convert back to the same wide name, the locale cannot carry
    // it, so UTF-8 is used.
    if (WideText::FromNarrow(osName) != fileName) osName = WideText::ToUtf8(fileName);
    struct stat info {};
    if (osName.empty() || stat(osName.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return -1;
    return static_cast<int64_t>(info.st_size);
}

std::string FormatFileSize(int64_t size) {
    // The thresholds are strictly greater: 1024 gives "1024 Byte", and 1536 gives "1.50 KB".
    if (size > 1073741824) return Format("%.2f GB", static_cast<double>(size) / 1073741824);
    if (size > 1048576) return Format("%.2f MB", static_cast<double>(size) / 1048576);
    if (size > 1024) return Format("%.2f KB", static_cast<double>(size) / 1024);
    return Format("%" PRId64 " Byte", size);
}

// ---- date-times ----

namespace {

const double UnixEpochDate = 25569; // 1970-01-01 as a date-time

// Days since 1970-01-01 to a civil date (proleptic Gregorian calendar).
void CivilFromDays(int64_t days, int64_t& year, int& month, int& day) {
    // Months are counted from March (monthIndex 0), so January and February (indices 10 and 11)
    // belong to the next civil year. Example: days 0 gives era 4, yearOfEra 369 and dayOfYear 306,
    // which is month 1, day 1 of 1970.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

} // namespace

// Uses the offset of the present moment for every value converted; when localtime_r fails, the
// offset is 0.
double TimeZoneOffset() {
    const time_t now = time(nullptr);
    struct tm local {};
    if (!localtime_r(&now, &local)) return 0;
    return static_cast<double>(local.tm_gmtoff) / 86400;
}

// Example: 86400 seconds is one day after the epoch, so the result is 25570 plus the offset.
double UnixToLocalDateTime(int64_t seconds) {
    return static_cast<double>(seconds) / 86400 + UnixEpochDate + TimeZoneOffset();
}

int64_t DateTimeToUnix(double value) {
    return std::llround((value - UnixEpochDate - TimeZoneOffset()) * 86400);
}

std::string FormatDateTimeText(const std::string& format, double value) {
    // Whole milliseconds first, so that a value a hair below midnight shows the next day.
    const int64_t totalMs = std::llround((value - UnixEpochDate) * 86400000.0);
    int64_t days = totalMs / 86400000;
    int64_t msOfDay = totalMs % 86400000;
    // This makes the division round down for times before 1970. Example: 25568.75 gives -21600000
    // ms, which becomes day -1 with 64800000 ms, so 1969-12-31 18:00:00.
    if (msOfDay < 0) {
        msOfDay += 86400000;
        --days;
    }
    int64_t year = 0;
    int month = 0;
    int day = 0;
    CivilFromDays(days, year, month, day);
    const int64_t secondOfDay = msOfDay / 1000;
    const struct {
        const char* Token;
        int64_t Value;
        int Digits;
    } fields[] = {
        {"yyyy", year, 4},
        {"mm", month, 2},
        {"dd", day, 2},
        {"hh", secondOfDay / 3600, 2},
        {"nn", secondOfDay / 60 % 60, 2},
        {"ss", secondOfDay % 60, 2},
    };
    std::string text;
    size_t i = 0;
    while (i < format.size()) {
        bool matched = false;
        // The first token that matches wins, so "mm" is always the month (minutes are "nn"). A
        // lone "y" or "h" is copied as it stands.
        for (const auto& field : fields) {
            if (format.compare(i, std::strlen(field.Token), field.Token) != 0) continue;
            text += Format("%0*" PRId64, field.Digits, field.Value);
            i += std::strlen(field.Token);
            matched = true;
            break;
        }
        if (!matched) text += format[i++];
    }
    return text;
}

// ---- rationals ----

int CompareRational(AVRational a, AVRational b) {
    // The cross products in 64 bits cannot overflow for int parts; the sign matches a − b when
    // both denominators are positive. For example, 1/3 against 2/6 gives 6 − 6 = 0.
    const int64_t difference = static_cast<int64_t>(a.num) * b.den - static_cast<int64_t>(b.num) * a.den;
    return difference < 0 ? -1 : difference > 0 ? 1 : 0;
}

double RationalToDouble(AVRational r) {
    return static_cast<double>(r.num) / r.den;
}

AVRational DoubleToRational(double value, int max) {
    // Values no 64-bit fraction can hold: 0/0 for no number, ±1/0 for out of range.
    if (std::isnan(value)) return AVRational{0, 0};
    // The 1e-20 keeps the logarithm finite for 0, which ends as 0/1 after av_reduce.
    const double binaryLog = std::log(std::fabs(value) + 1e-20) / std::log(2.0);
    // The negated test also catches infinities; any magnitude from about 2^61.5 up becomes ±1/0.
    if (!(binaryLog < 61.5)) return AVRational{value < 0 ? -1 : 1, 0};
    const long exponent = std::max(std::lround(binaryLog), 0L);
    // The denominator is 2^(61 − exponent), so the numerator stays near 2^61. Example: 0.5 has
    // exponent 0, so den is 2^61 and num is 2^60, which av_reduce turns into 1/2 within max.
    const int64_t den = int64_t{1} << (61 - exponent);
    const auto num = static_cast<int64_t>(value * static_cast<double>(den) + 0.5);
    AVRational result{0, 1};
    ff::av_reduce(&result.num, &result.den, num, den, max);
    return result;
}

int Clip(int value, int min, int max) {
    // Values below min give min, and values above max give max.
    return value < min ? min : value > max ? max : value;
}
