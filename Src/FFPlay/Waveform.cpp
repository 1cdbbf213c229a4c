/*
 * Turns the recent audio samples kept in a ring into an oscilloscope picture: the caller gets a
 * delay from WaveformDelay, passes it to WaveformStart to find a steady trigger index, then hands
 * that index to DrawWaveform. Every ring access goes through RingIndex, so offsets may run past
 * either end of the ring.
 */
#include "Waveform.h"

#include <climits>
#include <cstring>

namespace {

int RingIndex(int64_t index) {
    // The % operator keeps the sign of a negative index, so -5 gives -5 here and the line below
    // turns it into 131067.
    const int64_t wrapped = index % WaveformRingSize;
    return static_cast<int>(wrapped < 0 ? wrapped + WaveformRingSize : wrapped);
}

void WhitePixel(TBitmap& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.Width() || y >= image.Height()) return;
    std::memset(image.ScanLine(y) + 3 * x, 0xFF, 3);
}

} // namespace

int WaveformDelay(int pendingBytes, int channels, int64_t sinceCallbackUs, int sampleRate, int areaWidth) {
    // Samples are 16-bit, so for example 8192 stereo bytes are 2048 frames; 10000 us at 48000 Hz
    // adds 480, and an 800-wide area subtracts 400, giving 2128.
    int64_t delay = pendingBytes / (2 * channels);
    if (sinceCallbackUs >= 0) delay += sinceCallbackUs * sampleRate / 1000000;
    delay -= areaWidth / 2;
    // At least one area width back, so every sample drawn from the start lies behind the newest
    // written one.
    if (delay < areaWidth) delay = areaWidth;
    return static_cast<int>(delay);
}

int WaveformStart(const int16_t* ring, int ringIndex, int channels, int delay) {
    // The ring holds interleaved channels, so frames count channels entries each.
    const int from = RingIndex(static_cast<int64_t>(ringIndex) - static_cast<int64_t>(delay) * channels);
    int start = from;
    int best = INT_MIN;
    // Steps one frame at a time through up to 1000 ring entries before from.
    for (int i = 0; i < 1000; i += channels) {
        const int idx = RingIndex(from + WaveformRingSize - i);
        const int a = ring[idx];
        const int b = ring[RingIndex(idx + 4 * channels)];
        const int c = ring[RingIndex(idx + 5 * channels)];
        const int d = ring[RingIndex(idx + 9 * channels)];
        // a zero crossing between b and c (sign bits differ) with the largest fall around it
        if (a - d > best && (b ^ c) < 0) {
            best = a - d;
            start = idx;
        }
    }
    return start;
}

void DrawWaveform(TBitmap& image, const int16_t* ring, int start, int channels) {
    image.FillBlack();
    const int width = image.Width();
    // h2 is 45% of a channel's band: a full-scale sample at h = 200 gives h2 = 90 and a bar of
    // about 89 rows from the centre line.
    const int h = image.Height() / channels;
    const int h2 = h * 9 / 20;
    for (int ch = 0; ch < channels; ++ch) {
        const int y1 = ch * h + h / 2;
        int i = RingIndex(start + ch);
        for (int x = 0; x < width; ++x) {
            const int y = (ring[i] * h2) >> 15;
            const int top = y < 0 ? y1 + y : y1;
            const int rows = y < 0 ? -y : y;
            for (int r = 0; r < rows; ++r)
                WhitePixel(image, x, top + r);
            i = RingIndex(i + channels);
        }
    }
    // White rows at the band boundaries separate the channels.
    for (int ch = 1; ch < channels; ++ch)
        for (int x = 0; x < width; ++x)
            WhitePixel(image, x, ch * h);
}
