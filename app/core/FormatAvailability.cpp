#include "FormatAvailability.h"

#include "FFmpeg/OptionValues.h"
#include "FFmpegFunctions.h"
#include "FFmpegLoader.h"
#include "FormatProfile.h"

#include <stdexcept>
#include <vector>

namespace {

// Under its own name or the one this library build has for a name stored profiles use.
bool EncoderInstalled(const std::string& name) {
    if (name.empty()) return true;
    if (ff::avcodec_find_encoder_by_name(name.c_str())) return true;
    const char* alias = OptionValues::CodecAlias(name);
    return alias && ff::avcodec_find_encoder_by_name(alias);
}

} // namespace

bool FormatInstalled(const TIniFile& catalogue, int code, std::string* reason) {
    if (!FFLoader.IsLoaded(LibAVCodec)) throw std::runtime_error("LibAVCodec not loaded.");
    const TDefaultCodecs codecs = DefaultCodecs(catalogue, code);
    std::vector<std::string> missing;
    for (const std::string& name : {codecs.Video, codecs.Audio})
        if (!EncoderInstalled(name)) missing.push_back("\"" + name + "\"");
    if (missing.empty()) return true;
    if (reason)
        *reason = missing.size() == 1 ? "The installed FFmpeg libraries have no encoder " + missing[0] + "."
                                      : "The installed FFmpeg libraries have no encoders " + missing[0] +
                                            " and " + missing[1] + ".";
    return false;
}
