// Target presets: the option state for VCD, SVCD, DVD and DV outputs, in the norm the user named
// or the one the opened inputs' frame rates suggest.
#include "Engine.h"
#include "Libraries/FFmpegFunctions.h"
#include "OptionValues.h"

#include <cmath>

namespace {

// Three norms; NormOfRate uses -1 to mean that none fits.
enum TNorm { nmPAL, nmNTSC, nmFILM };

// PAL, NTSC or FILM for a frame rate in thousandths of a frame per second; -1 when none fits.
int NormOfRate(long milliFps) {
    // Rates are compared exactly in thousandths. 30000/1001 gives 29970.03, which rounds to 29970,
    // and 24000/1001 gives 23976.02, which rounds to 23976. Both map to NTSC, so detection never
    // yields FILM.
    if (milliFps == 25000) return nmPAL;
    if (milliFps == 29970 || milliFps == 23976) return nmNTSC;
    return -1;
}

// Rounds to the nearest thousandth. Callers must pass a nonzero den: the configured rate is
// checked first, and streams with a zero den are skipped.
long MilliFps(AVRational rate) {
    return std::lround(static_cast<double>(rate.num) * 1000.0 / rate.den);
}

} // namespace

// Only the exact norms "pal", "ntsc" and "film" are taken as given. Any other value detects the
// norm from the configured frame rate, then from each video stream of the opened inputs in order;
// the first rate that fits wins, and defaultNorm is the last resort.
void TCustomFFmpeg::SetTarget(const std::string& type, const std::string& norm,
                              const std::string& defaultNorm) {
    int chosen;
    if (norm == "pal") {
        chosen = nmPAL;
    } else if (norm == "ntsc") {
        chosen = nmNTSC;
    } else if (norm == "film") {
        chosen = nmFILM;
    } else {
        if (FrameRate.den == 0) Fail("frame_rate is invalid.");
        chosen = NormOfRate(MilliFps(FrameRate));
        // Both loops stop as soon as a norm is found.
        for (size_t f = 0; chosen < 0 && f < InputFiles.size(); ++f) {
            const AVFormatContext* ic = InputFiles[f];
            for (unsigned i = 0; chosen < 0 && i < ic->nb_streams; ++i) {
                const AVStream* st = ic->streams[i];
                if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || !st->avg_frame_rate.den) continue;
                chosen = NormOfRate(MilliFps(st->avg_frame_rate));
            }
        }
        // A defaultNorm other than "film" or "ntsc" means PAL.
        if (chosen < 0) chosen = defaultNorm == "film" ? nmFILM : defaultNorm == "ntsc" ? nmNTSC : nmPAL;
        if (Verbose > 0)
            Log(1, std::string("Assuming ") + (chosen == nmPAL ? "PAL" : "NTSC") + " for target.");
    }
    // FILM counts as not PAL, so it takes NTSC's GOP of 18 and NTSC's frame sizes below; only its
    // rate differs.
    const bool pal = chosen == nmPAL;
    const char* rate = pal ? "25" : chosen == nmNTSC ? "30000/1001" : "24000/1001";
    const char* gop = pal ? "15" : "18";

    // The aspect ratio is only assumed when none was set, which is when FrameAspectRatio is 0.
    auto assumeAspect = [this](const char* aspect) {
        if (FrameAspectRatio != 0) return;
        Log(1, std::string("Assuming ") + aspect + " for aspect ratio");
        SetAspectRatio(aspect);
    };
    auto generic = [this](const char* name, const char* value) { SetGenericOption(name, value); };

    if (type == "vcd") {
        SetCodecName('v', "mpeg1video");
        SetCodecName('a', "mp2");
        SetOutputFormat("vcd");
        SetFrameSize(pal ? "352x288" : "352x240");
        SetFrameRate(rate);
        generic("g", gop);
        generic("b", "1150000");
        generic("maxrate", "1150000");
        generic("minrate", "1150000");
        generic("bufsize", "327680");
        generic("ab", "224000");
        generic("packetsize", "2324");
        generic("muxrate", "1411200");
        // VCD sets both the sample rate and the channel count outright. SVCD and DVD only raise
        // mono to stereo and keep any other channel count.
        AudioSampleRate = 44100;
        AudioChannels = 2;
        MuxPreload = 0.44f;
        assumeAspect("4:3");
    } else if (type == "svcd") {
        SetCodecName('v', "mpeg2video");
        SetCodecName('a', "mp2");
        SetOutputFormat("svcd");
        SetFrameSize(pal ? "480x576" : "480x480");
        SetFrameRate(rate);
        generic("g", gop);
        generic("b", "2040000");
        generic("maxrate", "2516000");
        generic("minrate", "0");
        generic("bufsize", "1835008");
        // Scan offsets used to be a codec flag; the MPEG-2 encoder now has its own option.
        generic("scan_offset", "1");
        generic("ab", "224000");
        generic("packetsize", "2324");
        AudioSampleRate = 44100;
        if (AudioChannels == 1) AudioChannels = 2;
        assumeAspect("4:3");
    } else if (type == "dvd") {
        SetCodecName('v', "mpeg2video");
        SetCodecName('a', "ac3");
        SetOutputFormat("dvd");
        SetFrameSize(pal ? "720x576" : "720x480");
        SetFrameRate(rate);
        generic("g", gop);
        generic("b", "6000000");
        generic("maxrate", "9000000");
        generic("minrate", "0");
        generic("bufsize", "1835008");
        generic("packetsize", "2048");
        generic("muxrate", "10080000");
        generic("ab", "448000");
        AudioSampleRate = 48000;
        if (AudioChannels == 1) AudioChannels = 2;
        assumeAspect("16:9");
    } else if (type == "dv" || type == "dv50") {
        SetOutputFormat("dv");
        SetFrameSize(pal ? "720x576" : "720x480");
        // dv50 is always 4:2:2. Plain dv is 4:2:0 for PAL and 4:1:1 for NTSC and FILM.
        SetPixelFormat(type == "dv50" ? "yuv422p" : pal ? "yuv420p" : "yuv411p");
        SetFrameRate(rate);
        AudioSampleRate = 48000;
        AudioChannels = 2;
    } else {
        // Any type name not matched exactly above is refused.
        Fail("Unknown target type");
    }
}

// A value such as "pal-dvd" splits into norm "pal" and type "dvd". Without a prefix the norm stays
// "auto", which SetTarget detects, falling back to NTSC.
void TCustomFFmpeg::OptTarget(const std::string&, const std::string& value) {
    std::string type = OptionValues::Trim(value);
    std::string norm = "auto";
    for (const char* prefix : {"pal-", "ntsc-", "film-"}) {
        const std::string p = prefix;
        if (type.compare(0, p.size(), p) == 0) {
            // The prefix without its trailing dash.
            norm = p.substr(0, p.size() - 1);
            type = type.substr(p.size());
            break;
        }
    }
    SetTarget(type, norm, "ntsc");
}
