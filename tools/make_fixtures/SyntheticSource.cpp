/*
 * Produces the test inputs. Each pixel is computed as an RGB colour from the pattern, its position
 * and the frame index, then written in the frame's pixel format. Audio is a sine tone scaled to
 * the frame's sample format. The geometry functions at the end have external linkage, so other
 * code can work out where the square, bars and mark fall. FillPicture and FillTone return false
 * for any format they do not list.
 */
#include "SyntheticSource.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Synthetic {
namespace {

struct TRGB {
    uint8_t R, G, B;
};

// 75% colour bars: white, yellow, cyan, green, magenta, red, blue, black.
constexpr TRGB Bars[] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                         {191, 0, 191},   {191, 0, 0},   {0, 0, 191},   {16, 16, 16}};
constexpr TRGB SquareColour{255, 255, 255};
constexpr TRGB LetterboxBlack{0, 0, 0};
constexpr TRGB MarkColour{255, 255, 0};
constexpr TRGB MarkBackground{64, 64, 64};
constexpr double ToneAmplitude = 0.5;

// The corner mark replaces the whole picture, letterbox bars cover the square, and grain is added
// over the square and bars. The bar under x is x*8/width, so at width 320, x = 100 falls in bar 2,
// cyan.
TRGB PixelAt(TPicturePattern pattern, int x, int y, int frameIndex, int width, int height) {
    if (pattern == TPicturePattern::CornerMark) {
        const int size = CornerMarkSize(height);
        return x < size && y < size ? MarkColour : MarkBackground;
    }
    if (pattern == TPicturePattern::Letterboxed &&
        (y < LetterboxBar(height) || y >= height - LetterboxBar(height)))
        return LetterboxBlack;
    const int size = SquareSize(height);
    const int left = SquareLeft(frameIndex, width, height);
    const int top = (height - size) / 2;
    const TRGB plain =
        x >= left && x < left + size && y >= top && y < top + size ? SquareColour : Bars[x * 8 / width];
    if (pattern != TPicturePattern::Grain) return plain;
    // a hash of the position and the frame: the same grain on every run, a new one every frame
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
                 static_cast<uint32_t>(frameIndex) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // h % 49 lies in 0..48, so grain runs from -24 to +24; the sum is clamped, so 16 - 24 gives 0
    // and 191 + 24 gives 215.
    const int grain = static_cast<int>(h % 49) - 24;
    const auto add = [grain](uint8_t value) {
        return static_cast<uint8_t>(std::clamp(value + grain, 0, 255));
    };
    return {add(plain.R), add(plain.G), add(plain.B)};
}

// BT.601 limited range, the range the video encoders assume for YUV input.
uint8_t LumaOf(TRGB c) {
    // The white square (255) gives luma 235 and full black gives 16, the two ends of the limited
    // range.
    return static_cast<uint8_t>(((66 * c.R + 129 * c.G + 25 * c.B + 128) >> 8) + 16);
}
uint8_t BlueDiffOf(TRGB c) {
    // C++20 shifts negative values arithmetically; any grey (R = G = B) gives 128.
    return static_cast<uint8_t>(((-38 * c.R - 74 * c.G + 112 * c.B + 128) >> 8) + 128);
}
uint8_t RedDiffOf(TRGB c) {
    return static_cast<uint8_t>(((112 * c.R - 94 * c.G - 18 * c.B + 128) >> 8) + 128);
}

// 4:2:0 (chromaRowStep 2) or 4:2:2 (chromaRowStep 1): chroma is halved horizontally, and
// vertically only for 4:2:0.
void FillPlanarYUV(AVFrame* frame, TPicturePattern pattern, int frameIndex, int chromaRowStep) {
    for (int y = 0; y < frame->height; ++y) {
        uint8_t* luma = frame->data[0] + y * frame->linesize[0];
        for (int x = 0; x < frame->width; ++x)
            luma[x] = LumaOf(PixelAt(pattern, x, y, frameIndex, frame->width, frame->height));
    }
    // Rows round up, so an odd height of 241 in 4:2:0 gives 121 chroma rows. Each chroma sample
    // takes the colour of the top-left pixel of its block, without averaging.
    const int chromaRows = (frame->height + chromaRowStep - 1) / chromaRowStep;
    for (int y = 0; y < chromaRows; ++y) {
        uint8_t* cb = frame->data[1] + y * frame->linesize[1];
        uint8_t* cr = frame->data[2] + y * frame->linesize[2];
        for (int x = 0; x < (frame->width + 1) / 2; ++x) {
            const TRGB c =
                PixelAt(pattern, 2 * x, chromaRowStep * y, frameIndex, frame->width, frame->height);
            cb[x] = BlueDiffOf(c);
            cr[x] = RedDiffOf(c);
        }
    }
}

// Packed 24-bit pixels in red-first or blue-first byte order.
void FillPacked24(AVFrame* frame, TPicturePattern pattern, int frameIndex, bool blueFirst) {
    for (int y = 0; y < frame->height; ++y) {
        // Rows start linesize bytes apart, which may be more than 3 × width.
        uint8_t* row = frame->data[0] + y * frame->linesize[0];
        for (int x = 0; x < frame->width; ++x) {
            const TRGB c = PixelAt(pattern, x, y, frameIndex, frame->width, frame->height);
            row[3 * x] = blueFirst ? c.B : c.R;
            row[3 * x + 1] = c.G;
            row[3 * x + 2] = blueFirst ? c.R : c.B;
        }
    }
}

// Integer formats scale to full range: amplitude 0.5 gives an int16 peak of lround(16383.5) =
// 16384. Float formats keep -1..1.
template <typename T> T Scaled(double v);
template <> int16_t Scaled<int16_t>(double v) {
    return static_cast<int16_t>(std::lround(v * 32767.0));
}
template <> int32_t Scaled<int32_t>(double v) {
    return static_cast<int32_t>(std::lround(v * 2147483647.0));
}
template <> float Scaled<float>(double v) {
    return static_cast<float>(v);
}
template <> double Scaled<double>(double v) {
    return v;
}

// The phase comes from the absolute sample index firstSample + i, so consecutive blocks join
// without a jump. Every channel gets the same value, either in its own plane or interleaved in
// plane 0. At 440 Hz and 44100 Hz one period is about 100 samples.
template <typename T> void WriteTone(AVFrame* frame, int64_t firstSample, double hz, bool planar) {
    const int channels = frame->ch_layout.nb_channels;
    const double step = 2.0 * std::numbers::pi * hz / frame->sample_rate;
    for (int i = 0; i < frame->nb_samples; ++i) {
        const T value = Scaled<T>(ToneAmplitude * std::sin(step * static_cast<double>(firstSample + i)));
        for (int ch = 0; ch < channels; ++ch) {
            if (planar)
                reinterpret_cast<T*>(frame->extended_data[ch])[i] = value;
            else
                reinterpret_cast<T*>(frame->data[0])[i * channels + ch] = value;
        }
    }
}

} // namespace

int SquareSize(int height) {
    return height / 4;
}

// The square moves 4 pixels a frame and wraps: at 320×240 it is 60 wide and travel is 260, so
// frame 70 puts it at 280 % 260 = 20.
int SquareLeft(int frameIndex, int width, int height) {
    const int travel = width - SquareSize(height);
    const int step = 4;
    return frameIndex * step % travel;
}

int LetterboxBar(int height) {
    return height / 8;
}

int CornerMarkSize(int height) {
    return height / 4;
}

bool FillPicture(AVFrame* frame, int frameIndex, TPicturePattern pattern) {
    switch (frame->format) {
    case AV_PIX_FMT_YUV420P:
        FillPlanarYUV(frame, pattern, frameIndex, 2);
        return true;
    case AV_PIX_FMT_YUV422P:
        FillPlanarYUV(frame, pattern, frameIndex, 1);
        return true;
    case AV_PIX_FMT_RGB24:
        FillPacked24(frame, pattern, frameIndex, false);
        return true;
    case AV_PIX_FMT_BGR24:
        FillPacked24(frame, pattern, frameIndex, true);
        return true;
    default:
        return false;
    }
}

// Packed and planar variants share one writer; the planar flag picks the layout.
bool FillTone(AVFrame* frame, int64_t firstSample, double hz) {
    switch (frame->format) {
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S16P:
        WriteTone<int16_t>(frame, firstSample, hz, frame->format == AV_SAMPLE_FMT_S16P);
        return true;
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S32P:
        WriteTone<int32_t>(frame, firstSample, hz, frame->format == AV_SAMPLE_FMT_S32P);
        return true;
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP:
        WriteTone<float>(frame, firstSample, hz, frame->format == AV_SAMPLE_FMT_FLTP);
        return true;
    case AV_SAMPLE_FMT_DBL:
    case AV_SAMPLE_FMT_DBLP:
        WriteTone<double>(frame, firstSample, hz, frame->format == AV_SAMPLE_FMT_DBLP);
        return true;
    default:
        return false;
    }
}

} // namespace Synthetic
