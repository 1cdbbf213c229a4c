// The picture options of the engine: frame rate, size, aspect ratio, pixel format, crop, pad and
// pad colour, and the logged lists of the pixel and sample formats.
#include "Engine.h"
#include "Libraries/FFmpegFunctions.h"
#include "OptionValues.h"

#include <climits>
#include <cstdint>

namespace {

// Turns a side letter into the word used in crop and pad error messages; any letter other than
// 't', 'b' or 'l' reads as "Right".
const char* SideName(char side) {
    switch (side) {
    case 't':
        return "Top";
    case 'b':
        return "Bottom";
    case 'l':
        return "Left";
    default:
        return "Right";
    }
}

} // namespace

// Takes what av_parse_video_rate takes, such as "25", "30000/1001" or a named rate; a negative
// return means the text was not understood and Fail raises.
void TCustomFFmpeg::OptFrameRate(const std::string&, const std::string& value) {
    if (ff::av_parse_video_rate(&FrameRate, value.c_str()) < 0) Fail("Incorrect frame rate");
}

// Empty text keeps the current rate; anything else goes through the same handler as the "r"
// option.
void TCustomFFmpeg::SetFrameRate(const std::string& text) {
    if (!text.empty()) OptFrameRate("r", text);
}

void TCustomFFmpeg::OptFrameSize(const std::string&, const std::string& value) {
    // The limit check adds 128 to each side: 1920x1080 gives 2048*1208 = 2,473,984, far below
    // INT_MAX / 8 = 268,435,455, while 32768x16384 gives 32896*16512 = 543,178,752 and is refused.
    // An odd size such as 721x480 passes the limit but fails the evenness check.
    if (ff::av_parse_video_size(&FrameWidth, &FrameHeight, value.c_str()) < 0) Fail("Incorrect frame size");
    // The picture libraries' own limit: a picture's bytes must stay countable in an int.
    if ((static_cast<int64_t>(FrameWidth) + 128) * (static_cast<int64_t>(FrameHeight) + 128) >= INT_MAX / 8)
        Fail("Frame size " + value + " is too large");
    // The size stays stored even when it is refused here.
    if (FrameWidth % 2 != 0 || FrameHeight % 2 != 0) Fail("Frame size must be a multiple of 2");
}

void TCustomFFmpeg::SetFrameSize(const std::string& text) {
    if (!text.empty()) OptFrameSize("s", text);
}

void TCustomFFmpeg::OptAspect(const std::string&, const std::string& value) {
    const float ratio = OptionValues::ParseAspectRatio(value);
    // A result of 0 marks text the parser refused; FrameAspectRatio is written only after this
    // check, so a refused value keeps the previous ratio.
    if (ratio == 0) Fail("Incorrect aspect ratio specification.");
    FrameAspectRatio = ratio;
}

void TCustomFFmpeg::SetAspectRatio(const std::string& text) {
    if (!text.empty()) OptAspect("aspect", text);
}

void TCustomFFmpeg::OptPixFmt(const std::string&, const std::string& value) {
    // "list" only logs the pixel formats and leaves FramePixFmt alone; any other name is looked
    // up, and av_get_pix_fmt yields AV_PIX_FMT_NONE for a name it does not know, without raising.
    if (value == "list")
        LogFormatList(true);
    else
        FramePixFmt = ff::av_get_pix_fmt(value.c_str());
}

void TCustomFFmpeg::SetPixelFormat(const std::string& name) {
    // Unlike the other picture setters, empty text is not skipped but handed to the handler.
    OptPixFmt("pix_fmt", name);
}

void TCustomFFmpeg::LogFormatList(bool pixelFormats) {
    // Without a log handler neither list is produced; each line is formatted into the 128-byte
    // buffer and trimmed before it is logged at level 1.
    if (!OnLog) return;
    char line[128];
    // The header line first, then every format this library build knows.
    if (pixelFormats) {
        Log(1, OptionValues::Trim(ff::av_get_pix_fmt_string(line, sizeof line, AV_PIX_FMT_NONE)));
        // Pixel formats are numbered from 0 with no count used here; the loop stops at the first
        // number for which av_pix_fmt_desc_get returns null.
        for (int f = 0; ff::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f)); ++f)
            Log(1, OptionValues::Trim(
                       ff::av_get_pix_fmt_string(line, sizeof line, static_cast<AVPixelFormat>(f))));
    } else {
        Log(1, OptionValues::Trim(ff::av_get_sample_fmt_string(line, sizeof line, AV_SAMPLE_FMT_NONE)));
        for (int f = 0; f < AV_SAMPLE_FMT_NB; ++f)
            Log(1, OptionValues::Trim(
                       ff::av_get_sample_fmt_string(line, sizeof line, static_cast<AVSampleFormat>(f))));
    }
}

// ---- crop and pad ----

void TCustomFFmpeg::SetCrop(char side, int value) {
    // A negative value changes nothing and raises nothing.
    if (value < 0) return;
    // An odd value raises before any field changes, e.g. 3 on 't' gives "Top crop size must be a
    // multiple of 2".
    if (value % 2 != 0) Fail(std::string(SideName(side)) + " crop size must be a multiple of 2");
    // The crop reduces the frame size at once, so crops belong after the input that sets the
    // size and before any "s".
    if (side == 't' || side == 'b') {
        // The crop must leave at least one row: with FrameHeight 480, a top crop of 480 is refused
        // and 478 leaves 2.
        if (value >= FrameHeight)
            Fail("Vertical crop dimensions are outside the range of the original image.\n"
                 "Remember to crop first and scale second.");
        (side == 't' ? CropTop : CropBottom) = value;
        // The height shrinks from its current value, so every crop call removes more, while
        // CropTop or CropBottom holds only the latest value for its side.
        FrameHeight -= value;
    } else {
        // Every side other than 't' and 'b' is horizontal; of those, only 'l' sets CropLeft and
        // the rest set CropRight.
        if (value >= FrameWidth)
            Fail("Horizontal crop dimensions are outside the range of the original image.\n"
                 "Remember to crop first and scale second.");
        (side == 'l' ? CropLeft : CropRight) = value;
        FrameWidth -= value;
    }
}

void TCustomFFmpeg::OptCrop(const std::string& name, const std::string& value) {
    // Index 4 is the first letter after "crop", giving 't', 'b', 'l' or 'r' for the four table
    // names.
    SetCrop(name[4], OptionValues::ParseInt(value)); // "crop" + side
}

void TCustomFFmpeg::SetCropTop(int value) {
    SetCrop('t', value);
}

void TCustomFFmpeg::SetCropBottom(int value) {
    SetCrop('b', value);
}

void TCustomFFmpeg::SetCropLeft(int value) {
    SetCrop('l', value);
}

void TCustomFFmpeg::SetCropRight(int value) {
    SetCrop('r', value);
}

void TCustomFFmpeg::SetPad(char side, int value) {
    // Pads keep the crop rules for sign and evenness but only store the value; the frame size is
    // not changed.
    if (value < 0) return;
    if (value % 2 != 0) Fail(std::string(SideName(side)) + " pad size must be a multiple of 2");
    (side == 't' ? PadTop : side == 'b' ? PadBottom : side == 'l' ? PadLeft : PadRight) = value;
}

void TCustomFFmpeg::OptPad(const std::string& name, const std::string& value) {
    SetPad(name[3], OptionValues::ParseInt(value)); // "pad" + side
}

void TCustomFFmpeg::SetPadTop(int value) {
    SetPad('t', value);
}

void TCustomFFmpeg::SetPadBottom(int value) {
    SetPad('b', value);
}

void TCustomFFmpeg::SetPadLeft(int value) {
    SetPad('l', value);
}

void TCustomFFmpeg::SetPadRight(int value) {
    SetPad('r', value);
}

void TCustomFFmpeg::OptPadColor(const std::string&, const std::string& value) {
    SetPadColor(OptionValues::ParseInt(value));
}

void TCustomFFmpeg::SetPadColor(int rgb) {
    PadColor = OptionValues::PadColorFromRGB(rgb);
}

void TCustomFFmpeg::SetVideoFilters(const std::string& chain) {
    // Empty text keeps the previous chain.
    if (!chain.empty()) VideoFilters = chain;
}
