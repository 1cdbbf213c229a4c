#include "OutputOptionsBuilder.h"

#include "FormatProfile.h"
#include "JobEdits.h"
#include "OutputNaming.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string TrimBlanks(const std::string& text) {
    const size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return {};
    return text.substr(start, text.find_last_not_of(' ') - start + 1);
}

int IntegerValue(const std::string& text) {
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

// even(v): v rounded toward zero to an even integer.
int Even(int v) {
    return v / 2 * 2;
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

bool HasPicture(const TSourceVideo& source) {
    return source.Width > 0 && source.Height > 0;
}

struct TPictureSize {
    int Width = 0;
    int Height = 0;
};

// The source's picture without the crop bands, made even. A crop that leaves nothing keeps the
// whole picture's size here; the engine then refuses that crop with its own message.
TPictureSize CroppedPicture(const TSourceVideo& source, int cw, int ch) {
    const int width = source.Width - cw > 0 ? source.Width - cw : source.Width;
    const int height = source.Height - ch > 0 ? source.Height - ch : source.Height;
    return {Even(width), Even(height)};
}

std::string SizeText(int w, int h) {
    return std::to_string(w) + "x" + std::to_string(h);
}

std::string AspectText(int w, int h) {
    return std::to_string(w) + ":" + std::to_string(h);
}

void PadVertically(double r, int h0, int w, int h, int cw, int ch, TOutputOptions& out) {
    const int scaled = Even(static_cast<int>(h0 / r));
    const int p = 2 * ((h - scaled) / 4);
    out.PadTop = out.PadBottom = p;
    const int hc = Even(h - 2 * p);
    out.FrameSize = SizeText(w + cw, hc + ch);
    out.Aspect = AspectText(w, h);
}

void PadHorizontally(double r, int w0, int w, int h, int cw, int ch, TOutputOptions& out) {
    const int scaled = Even(static_cast<int>(w0 / r));
    const int p = 2 * ((w - scaled) / 4);
    out.PadLeft = out.PadRight = p;
    const int wc = Even(w - 2 * p);
    out.FrameSize = SizeText(wc + cw, h + ch);
    out.Aspect = AspectText(w, h);
}

void PadByRatios(int w0, int h0, int w, int h, int cw, int ch, TOutputOptions& out) {
    const double rw = static_cast<double>(w0) / w;
    const double rh = static_cast<double>(h0) / h;
    if (rw > rh) {
        PadVertically(rw, h0, w, h, cw, ch, out);
    } else if (rw < rh) {
        PadHorizontally(rh, w0, w, h, cw, ch, out);
    } else {
        out.FrameSize = SizeText(w + cw, h + ch);
        out.Aspect = AspectText(w, h);
    }
}

// The audio fields shared by audio-only and video formats.
void ApplyAudioRates(const TIniFile& settings, const std::string& section, TOutputOptions& out) {
    const std::string rate = settings.ReadString(section, "paraSampleRate", "44100");
    if (rate != "as source" && IsInteger(rate) && IntegerValue(rate) > 0)
        out.AudioSampleRate = IntegerValue(rate);
    const std::string bitRate = settings.ReadString(section, "paraAudioBitRate", "128");
    if (bitRate != "as source" && (IsFloat(bitRate) || IsInteger(bitRate)) && !TrimBlanks(bitRate).empty()) {
        const double bits = std::strtod(bitRate.c_str(), nullptr) * 1000;
        if (bits > 0) out.AudioBitrate = static_cast<int>(bits);
    }
    const std::string volume = settings.ReadString(section, "paraVolume", "3");
    if (volume != "256") {
        if (!IsInteger(volume))
            throw std::invalid_argument("'" + volume + "' is not a valid integer value (paraVolume of " +
                                        section + ")");
        out.Volume = IntegerValue(volume);
    }
}

// The H.264 extras reach the encoder as options: the level, the fixed quantiser, the rate
// control buffer and ceiling (bit/s), the entropy coder (0 CAVLC, 1 CABAC) and bit-exact output.
std::string H264Extras(const TIniFile& settings, const std::string& section, TOutputOptions& out) {
    const auto read = [&](const char* key) { return settings.ReadString(section, key, ""); };
    const auto number = [&](const char* key, const std::string& value) {
        if (!IsInteger(value))
            throw std::invalid_argument("'" + value + "' is not a valid integer value (" + key + " of " +
                                        section + ")");
        return IntegerValue(value);
    };
    const std::string gop = read("paraGop");
    if (!gop.empty() && number("paraGop", gop) > 0) out.GopSize = number("paraGop", gop);
    std::string lines;
    const auto add = [&lines](const std::string& line) { lines += (lines.empty() ? "" : "\n") + line; };
    if (Lower(read("paraBitExact")) == "true") add("flags=+bitexact");
    const std::pair<const char*, const char*> positive[] = {{"paraLevel", "level"},
                                                            {"paraQscale", "qscale"},
                                                            {"paraBufferSize", "bufsize"},
                                                            {"paraMaxBitrate", "maxrate"}};
    for (const auto& [key, option] : positive) {
        const std::string value = read(key);
        if (!value.empty() && number(key, value) > 0) add(std::string(option) + "=" + value);
    }
    const std::string coder = read("paraCoder");
    if (!coder.empty() && number("paraCoder", coder) >= 0) add("coder=" + coder);
    return lines;
}

void AddExtOption(std::string& lines, const std::string& line) {
    lines += (lines.empty() ? "" : "\n") + line;
}

// The encoders of the modern formats: the constant-quality value of each named level on the
// encoder's own scale (lower is better), and the speed settings that keep a 720p picture at a
// third of real time or faster on two cores (docs/performance.md has the measurements).
struct TModernEncoder {
    const char* Name;
    int High, Balanced, Small; // crf
    const char* Speed;         // option lines
};

// "Balanced" is the encoder's own default where it has one (x265, SVT-AV1); libvpx has none, and
// 35 keeps about the picture quality (PSNR) of SVT-AV1's default on the benchmark clip. "High" and
// "Small" take about twice and half the bit rate of "Balanced".
const TModernEncoder ModernEncoders[] = {
    // x265 prints its own banner and statistics to the terminal unless told otherwise
    {"libx265", 23, 28, 33, "preset=faster\nx265-params=log-level=error"},
    {"libsvtav1", 29, 35, 42, "preset=10"},
    // "good" at libvpx's fastest setting for it; "realtime" would take a third of the processor
    // time for half as much size again at the same quality. The bit rate stays 0 with a crf,
    // which makes libvpx hold the quality rather than a rate.
    {"libvpx-vp9", 29, 35, 41, "deadline=good\ncpu-used=5\nrow-mt=1"},
};

const TModernEncoder* ModernEncoder(const std::string& encoder) {
    for (const TModernEncoder& modern : ModernEncoders)
        if (encoder == modern.Name) return &modern;
    return nullptr;
}

// A modern encoder's quality: a named level gives its crf (and no bit rate), "bitrate" leaves
// the bit rate of the profile; anything else is the default level, "balanced". True when the
// quality is held constant.
bool ApplyQuality(const TModernEncoder& modern, const std::string& quality, TOutputOptions& out) {
    AddExtOption(out.ExtOptions, modern.Speed);
    if (quality == "bitrate") return false;
    const int crf = quality == "high" ? modern.High : quality == "small" ? modern.Small : modern.Balanced;
    AddExtOption(out.ExtOptions, "crf=" + std::to_string(crf));
    return true;
}

// The lossless encoders' compression level (FLAC: 0 fastest .. 8 smallest), when the profile has
// one.
void ApplyCompression(const TIniFile& settings, const std::string& section, TOutputOptions& out) {
    const std::string level = settings.ReadString(section, "paraCompression", "");
    if (IsInteger(level) && IntegerValue(level) >= 0)
        AddExtOption(out.ExtOptions, "compression_level=" + std::to_string(IntegerValue(level)));
}

// The video part of a video format: codec, rates, the frame size with its letterbox pads, crop.
void ApplyVideo(const TIniFile& settings, const std::string& section, const std::string& f,
                const std::string& extension, const std::string& encoder, const std::string& videoSize,
                const TlvFilesRecord& job, const TSourceVideo& source, TOutputOptions& out,
                TUserPrompts& prompts) {
    bool constantQuality = false;
    static const char* const plain[] = {"libxvid", "mpeg1video", "msmpeg4",  "msmpeg4v1", "msmpeg4v2",
                                        "huffyuv", "dvvideo",    "rawvideo", "h263p",     "h263",
                                        "rv10",    "rv20",       "ljpeg",    "mjpeg",     "svq1",
                                        "zlib",    "wmv1",       "wmv2"};
    if (encoder == "mpeg4") {
        out.VideoCodec = "mpeg4";
        // Only AVI files carry the DIVX tag; MP4 and Matroska muxers refuse a foreign tag.
        if (extension == "avi" || f == "avi") out.VideoTag = "DIVX";
    } else if (encoder == "mpeg2video") {
        out.VideoCodec = "mpeg2video";
        out.TargetType = 3;
    } else if (encoder == "libx264") {
        out.VideoCodec = "libx264";
        out.ExtOptions = H264Extras(settings, section, out);
    } else if (const TModernEncoder* modern = ModernEncoder(encoder)) {
        out.VideoCodec = encoder;
        constantQuality = ApplyQuality(*modern, settings.ReadString(section, "paraQuality", "balanced"), out);
        // Players of phones and televisions take H.265 in MP4 only under this tag.
        if (encoder == "libx265" && (extension == "mp4" || extension == "mov")) out.VideoTag = "hvc1";
    } else if (std::find(std::begin(plain), std::end(plain), encoder) != std::end(plain)) {
        out.VideoCodec = encoder;
    }

    const std::string videoBitRate = settings.ReadString(section, "paraVideoBitRate", "512");
    // with a quality level the encoder chooses the rate that holds it
    if (!constantQuality && videoBitRate != "as source" && IsInteger(videoBitRate)) {
        if (IntegerValue(videoBitRate) > 0) out.VideoBitrate = IntegerValue(videoBitRate) * 1000;
    } else if (!constantQuality && source.BitRate > 0) {
        out.VideoBitrate = static_cast<int>(std::min<int64_t>(source.BitRate, INT_MAX));
    }
    const std::string frameRate = settings.ReadString(section, "paraFrameRate", "29.97");
    if (frameRate != "as source" && (IsFloat(frameRate) || IsInteger(frameRate)) &&
        std::strtod(frameRate.c_str(), nullptr) > 0)
        out.FrameRate = frameRate;

    // A margin beyond any picture (from a stored job list, say) is kept beyond it, where the
    // engine refuses it with its crop-range message, but small enough for the sums below.
    for (int* crop : {&out.CropTop, &out.CropBottom, &out.CropLeft, &out.CropRight})
        *crop = *crop == -1 ? 0 : std::min(*crop, MaxCropMargin);
    const int cw = out.CropLeft + out.CropRight;
    const int ch = out.CropTop + out.CropBottom;
    // The picture that is fitted is the cropped one, so a crop never changes its shape. Sizes
    // taken from it are made even (down): the encoders take no odd sizes, and the engine refuses
    // them as frame sizes. A size the user typed stays as typed.
    const TPictureSize picture = CroppedPicture(source, cw, ch);
    const int w0 = picture.Width;
    const int h0 = picture.Height;
    int w = w0;
    int h = h0;
    std::string vs = videoSize;
    const size_t x = vs.find('x');
    const size_t p = x == std::string::npos ? 0 : x + 1; // 1-based position, 0 when none
    if (vs != "as source" && p > 1 && p < vs.size()) {
        const std::string left = vs.substr(0, p - 1);
        const std::string right = vs.substr(p);
        w = IsInteger(left) ? IntegerValue(left) : w0;
        h = IsInteger(right) ? IntegerValue(right) : h0;
        if (Lower(out.VideoCodec) == "h263" &&
            std::string("704x576,352x288,176x144,160x120,128x96").find(vs) == std::string::npos) {
            if (w > 176 && w <= 352) w = 352, h = 288;
            if (w > 352) w = 704, h = 576;
        }
    } else if (vs != "as source") {
        if (prompts.Question("Warning", "Error output Video Size.Use the default size 320x240?")) {
            w = 320;
            h = 240;
        } else {
            vs = "as source";
        }
    }
    if (vs == "as source") {
        w = w0;
        h = h0;
    }
    // DV at 29.97 frames per second carries 4:1:1 pictures.
    if (out.VideoCodec == "dvvideo" && h == 480)
        out.ExtOptions += std::string(out.ExtOptions.empty() ? "" : "\n") + "pix_fmt=yuv411p";

    // The engine takes the crop off the frame size it is given, so the crops are added to the
    // size the picture is to have. "ylbox", "orig" and "cent" leave the size to the engine.
    if (job.ZoomMode == "full") {
        out.FrameSize = SizeText(w + cw, h + ch);
        out.Aspect = AspectText(w, h);
    } else if (job.ZoomMode == "lbox") {
        ApplyLetterbox(w0, h0, w, h, cw, ch, out);
    }
}

// A source without pictures: no video stream, and no crop or pads that would be measured against
// a picture that does not exist.
void DropPicture(TOutputOptions& out) {
    out.NoVideo = true;
    for (int* crop : {&out.CropTop, &out.CropBottom, &out.CropLeft, &out.CropRight})
        *crop = -1;
}

// Containers that cannot hold sound without pictures.
bool NeedsPicture(const std::string& format, const std::string& extension) {
    return format == "dv" || extension == "dv";
}

} // namespace

bool IsInteger(const std::string& text) {
    const size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return false;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str() + start, &end, 10);
    return end != text.c_str() + start && *end == 0 && errno == 0 && value >= INT_MIN && value <= INT_MAX;
}

bool IsFloat(const std::string& text) {
    const size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return false;
    char* end = nullptr;
    std::strtod(text.c_str() + start, &end);
    return end != text.c_str() + start && *end == 0 && text.find(',') == std::string::npos;
}

void ApplyLetterbox(int w0, int h0, int w, int h, int cw, int ch, TOutputOptions& out) {
    if (w <= 0 || h <= 0 || w0 <= 0 || h0 <= 0) return;
    if (w <= w0 && h >= h0) PadVertically(static_cast<double>(w0) / w, h0, w, h, cw, ch, out);
    if (w >= w0 && h <= h0) PadHorizontally(static_cast<double>(h0) / h, w0, w, h, cw, ch, out);
    if (w >= w0 && h >= h0) PadByRatios(w0, h0, w, h, cw, ch, out);
    if (w <= w0 && h <= h0) PadByRatios(w0, h0, w, h, cw, ch, out);
    if (w == w0 && h == h0) {
        out.FrameSize = SizeText(w + cw, h + ch);
        out.Aspect = AspectText(w, h);
    }
}

void BuildOutputOptions(const TIniFile& settings, const TIniFile& catalogue, int code,
                        const TlvFilesRecord& job, TOutputOptions& out, const TSourceVideo& source,
                        TInputOptions& in, TUserPrompts& prompts) {
    const std::string section = FormatSection(code);
    const std::string format = catalogue.ReadString(section, "Format", "null");
    const std::string f = Lower(format);
    const std::string videoSize = settings.ReadString(section, "paraVideoSize", "null");
    struct TPreset {
        const char* Name;
        int Type;
        int Norm;
        const char* WideSize; // the size that makes a DVD 16:9
    };
    static const TPreset presets[] = {{"ntsc-dvd", 3, 2, "720x480"}, {"pal-dvd", 3, 1, "720x576"},
                                      {"ntsc-vcd", 1, 2, nullptr},   {"pal-vcd", 1, 1, nullptr},
                                      {"ntsc-svcd", 2, 2, nullptr},  {"pal-svcd", 2, 1, nullptr}};
    for (const TPreset& preset : presets) {
        if (f != preset.Name) continue;
        out.TargetType = preset.Type;
        out.TargetNorm = preset.Norm;
        out.Aspect = preset.WideSize && videoSize == preset.WideSize ? "16:9" : "4:3";
        if (!HasPicture(source)) DropPicture(out);
        return;
    }

    const std::string encoder = settings.ReadString(section, "paraVideoEncoder", "");
    if (TrimBlanks(encoder).empty()) {
        out.AudioCodec = settings.ReadString(section, "paraAudioEncoder", "libfaac");
        const std::string channel = settings.ReadString(section, "paraChannel", "2");
        if (channel != "as source" && IsInteger(channel) && IntegerValue(channel) > 0)
            out.AudioChannels = IntegerValue(channel);
        ApplyAudioRates(settings, section, out);
        ApplyCompression(settings, section, out);
        in.ExtOptions = "vn=1";
        out.NoVideo = true;
        out.NoSubtitle = true;
        return;
    }

    const std::string extension = Lower(catalogue.ReadString(section, "FileExt", "mp4"));
    if (HasPicture(source))
        ApplyVideo(settings, section, f, extension, encoder, videoSize, job, source, out, prompts);
    else if (NeedsPicture(f, extension))
        throw std::invalid_argument("The source has no picture, and a " + Upper(extension) +
                                    " file cannot be written without one");
    else
        DropPicture(out);
    static const char* const containers[] = {"ipod", "3gp", "3g2", "avi",    "psp",
                                             "mov",  "vcd", "flv", "mpegts", "vob"};
    if (std::find(std::begin(containers), std::end(containers), f) != std::end(containers))
        out.FileFormat = format;

    out.AudioCodec = settings.ReadString(section, "paraAudioEncoder", "");
    out.NoAudio = TrimBlanks(out.AudioCodec).empty();
    const std::string channel = settings.ReadString(section, "paraChannel", "2");
    if (channel != "as source" && IsInteger(channel)) out.AudioChannels = IntegerValue(channel);
    ApplyAudioRates(settings, section, out);
    ApplyCompression(settings, section, out);
    out.PadColor = 0;
}

TJobOptions BuildJob(const TGlobalObject& global, int code, TlvFilesRecord& job, const TSourceVideo& source,
                     TUserPrompts& prompts, const std::wstring& outputFolder, const std::string& zoomMode,
                     TRunNames* names) {
    TIniFile settings = global.Settings();
    const TIniFile catalogue = global.Formats();
    EnsureProfile(settings, catalogue, code);
    const std::string section = FormatSection(code);
    TJobOptions result;
    TInputOptions& in = result.Input;
    TOutputOptions& out = result.Output;
    InitInputOptions(in);
    in.FileName = job.SourceFile;
    if (job.TrimStart >= 0) in.StartTime = job.TrimStart;
    const std::string extension = catalogue.ReadString(section, "FileExt", "mp4");
    const std::wstring suffix = L"." + std::wstring(extension.begin(), extension.end());
    if (outputFolder.empty())
        result.OutputFile = MakeOutputName(global, prompts, job.SourceFile, suffix, names);
    else
        result.OutputFile = names ? names->Take(outputFolder, job.SourceFile, suffix)
                                  : NewOutputName(outputFolder, job.SourceFile, suffix);
    job.ZoomMode = zoomMode.empty() ? settings.ReadString(section, "parazoom", "lbox") : zoomMode;
    InitOutputOptions(out);
    out.FileName = result.OutputFile;
    if (job.CropTop > 0 || job.CropBottom > 0 || job.CropLeft > 0 || job.CropRight > 0) {
        out.CropTop = job.CropTop;
        out.CropBottom = job.CropBottom;
        out.CropLeft = job.CropLeft;
        out.CropRight = job.CropRight;
    }
    BuildOutputOptions(settings, catalogue, code, job, out, source, in, prompts);
    // A user who sets an end time expects the output to end there.
    if (job.TrimLength > 0) out.Duration = job.TrimLength;
    return result;
}
