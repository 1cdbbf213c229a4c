/*
 * Answers questions about the loaded media libraries through the ff function table, and counts log
 * holds per thread. EncoderAvailable accepts a name or its alias, while EncoderThatRuns tries the
 * alias first so that it reports the encoder a conversion would run.
 */
#include "Libraries/LibraryFacts.h"

#include "FFmpeg/OptionValues.h"
#include "Libraries/FFmpegFunctions.h"

bool EncoderAvailable(const std::string& name) {
    if (ff::avcodec_find_encoder_by_name(name.c_str())) return true;
    const char* alias = OptionValues::CodecAlias(name);
    return alias && ff::avcodec_find_encoder_by_name(alias);
}

std::string EncoderThatRuns(const std::string& name) {
    const char* alias = OptionValues::CodecAlias(name);
    const AVCodec* codec = alias ? ff::avcodec_find_encoder_by_name(alias) : nullptr;
    if (!codec) codec = ff::avcodec_find_encoder_by_name(name.c_str());
    return codec && codec->name ? codec->name : "";
}

std::string MuxerExtension(const std::string& muxerName) {
    const AVOutputFormat* muxer = ff::av_guess_format(muxerName.c_str(), nullptr, nullptr);
    if (!muxer || !muxer->extensions || !*muxer->extensions) return {};
    const std::string extensions = muxer->extensions;
    // Keeps the text before the first comma: "mp4,m4a" gives "mp4"; with no comma find returns
    // npos and the whole list is kept.
    return extensions.substr(0, extensions.find(','));
}

std::string MediaTypeName(int type) {
    const char* name = ff::av_get_media_type_string(static_cast<AVMediaType>(type));
    return name ? name : "unknown";
}

void SetMediaLogLevel(int level) {
    ff::av_log_set_level(level);
}

namespace {

// Per thread, so a hold on one thread never silences another's log lines; nested holds just count
// up and down.
thread_local int LogHolds = 0;

} // namespace

TLibraryLogHold::TLibraryLogHold() {
    ++LogHolds;
}

TLibraryLogHold::~TLibraryLogHold() {
    --LogHolds;
}

bool LibraryLogHeld() {
    return LogHolds > 0;
}

int LibraryLogLevel(int scale) {
    // Any negative scale is quiet, and every scale above 2 gives trace.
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

int LogScaleOf(int libraryLevel) {
    // Each library level falls to the nearest scale step at or above it: AV_LOG_WARNING lies
    // between ERROR and INFO, so it gives 1.
    if (libraryLevel <= AV_LOG_FATAL) return -1;
    if (libraryLevel <= AV_LOG_ERROR) return 0;
    if (libraryLevel <= AV_LOG_INFO) return 1;
    if (libraryLevel <= AV_LOG_DEBUG) return 2;
    return 3;
}
