#include "Common/MediaTexts.h"

#include "FFmpeg/OptionValues.h"
#include "FileNames/WideText.h"
#include "Libraries/FFmpegFunctions.h"

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

using OptionValues::Trim;

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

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
    if (ff::av_strerror(code, reason, sizeof reason) < 0)
        std::snprintf(reason, sizeof reason, "error %d", code);
    return reason;
}

std::string MetadataValue(const AVDictionary* metadata, const std::string& key,
                          const std::string& defaultValue) {
    // Whole keys in any letter case: containers differ in the case of their tag names.
    const AVDictionaryEntry* entry = ff::av_dict_get(metadata, key.c_str(), nullptr, 0);
    return entry ? std::string(entry->value) : defaultValue;
}

std::string CodecNameText(const AVCodecContext* ctx, bool encoder) {
    const AVCodec* codec =
        encoder ? ff::avcodec_find_encoder(ctx->codec_id) : ff::avcodec_find_decoder(ctx->codec_id);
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
    if (WideText::FromNarrow(osName) != fileName) osName = WideText::ToUtf8(fileName);
    struct stat info {};
    if (osName.empty() || stat(osName.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return -1;
    return static_cast<int64_t>(info.st_size);
}

std::string FormatFileSize(int64_t size) {
    if (size > 1073741824) return Format("%.2f GB", static_cast<double>(size) / 1073741824);
    if (size > 1048576) return Format("%.2f MB", static_cast<double>(size) / 1048576);
    if (size > 1024) return Format("%.2f KB", static_cast<double>(size) / 1024);
    return Format("%" PRId64 " Byte", size);
}
