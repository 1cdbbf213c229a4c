/*
 * Checks a format's default encoders, as DefaultCodecs reads them from the catalogue, against the
 * loaded codec library and words the answer for the user.
 */
#include "FormatAvailability.h"

#include "Libraries/FFmpegLoader.h"
#include "FormatProfile.h"
#include "Libraries/LibraryFacts.h"

#include <stdexcept>
#include <vector>

bool FormatInstalled(const TIniFile& catalogue, int code, std::string* reason) {
    if (!FFLoader.IsLoaded(LibAVCodec)) throw std::runtime_error("LibAVCodec not loaded.");
    const TDefaultCodecs codecs = DefaultCodecs(catalogue, code);
    std::vector<std::string> missing;
    // An empty name (no valid default, or no known encoder for the item) is not checked; at most
    // two names, video then audio, can be missing.
    for (const std::string& name : {codecs.Video, codecs.Audio})
        if (!name.empty() && !EncoderAvailable(name)) missing.push_back("\"" + name + "\"");
    if (missing.empty()) return true;
    if (reason)
        *reason = missing.size() == 1 ? "The installed FFmpeg libraries have no encoder " + missing[0] + "."
                                      : "The installed FFmpeg libraries have no encoders " + missing[0] +
                                            " and " + missing[1] + ".";
    return false;
}
