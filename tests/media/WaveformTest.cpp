#include "FFPlay/Waveform.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

bool IsWhite(const TBitmap& image, int x, int y) {
    const uint8_t* p = image.ScanLine(y) + 3 * x;
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
}

int WhiteInRows(const TBitmap& image, int fromRow, int toRow) {
    int count = 0;
    for (int y = fromRow; y < toRow; ++y)
        for (int x = 0; x < image.Width(); ++x)
            count += IsWhite(image, x, y);
    return count;
}

TEST(Waveform, TheDelayCountsUnplayedSamplesAndKeepsAtLeastOneWidth) {
    // 8000 pending bytes of stereo s16 = 2000 frames, + 10 ms at 48 kHz = 480, - 320 / 2
    EXPECT_EQ(WaveformDelay(8000, 2, 10000, 48000, 320), 2000 + 480 - 160);
    EXPECT_EQ(WaveformDelay(8000, 2, -1, 48000, 320), 2000 - 160); // no callback time known yet
    EXPECT_EQ(WaveformDelay(0, 2, -1, 48000, 320), 320);
}

TEST(Waveform, TheTriggerSettlesOnTheSteepestZeroCrossing) {
    std::vector<int16_t> ring(WaveformRingSize, 0);
    // mono: a steep ramp falling through zero between offsets 4 and 5 after index 1200, and a
    // weaker one after index 1600; the search looks at the 1000 samples back from 2000
    for (int k = 0; k <= 9; ++k) {
        ring[1200 + k] = static_cast<int16_t>(9000 - 2000 * k);
        ring[1600 + k] = static_cast<int16_t>(450 - 100 * k);
    }
    EXPECT_EQ(WaveformStart(ring.data(), 2000 + 320, 1, 320), 1200);
    // a crossing further back than 1000 samples is out of reach
    EXPECT_EQ(WaveformStart(ring.data(), 2500 + 320, 1, 320), 1600);
    EXPECT_EQ(WaveformStart(ring.data(), 2700 + 320, 1, 320), 2700);
}

TEST(Waveform, WithoutAZeroCrossingTheTraceStartsAtTheDelay) {
    std::vector<int16_t> ring(WaveformRingSize, 100);
    EXPECT_EQ(WaveformStart(ring.data(), 5000, 2, 1000), 3000);
    // the start wraps around the ring
    EXPECT_EQ(WaveformStart(ring.data(), 10, 1, 20), WaveformRingSize - 10);
}

TEST(Waveform, AStereoFileDrawsTwoTracesAndOneSeparator) {
    std::vector<int16_t> ring(WaveformRingSize, 0);
    for (int i = 0; i < WaveformRingSize / 2; ++i) {
        ring[2 * i] = static_cast<int16_t>(20000 * std::sin(i * 0.05));      // left
        ring[2 * i + 1] = static_cast<int16_t>(-12000 * std::sin(i * 0.11)); // right
    }
    TBitmap image(200, 100);
    DrawWaveform(image, ring.data(), 0, 2);

    for (int x = 0; x < 200; ++x)
        EXPECT_TRUE(IsWhite(image, x, 50)) << x; // the separator
    EXPECT_GT(WhiteInRows(image, 0, 50), 0);
    EXPECT_GT(WhiteInRows(image, 51, 100), 0);
    // each trace stays in its half: the left one reaches 20000 * 22 >> 15 = 13 rows around row 25
    EXPECT_EQ(WhiteInRows(image, 0, 11), 0);
    EXPECT_GT(WhiteInRows(image, 11, 14), 0);
    EXPECT_EQ(WhiteInRows(image, 40, 50), 0);
    // the first column shows sample 0 of each channel: silence draws nothing there
    EXPECT_FALSE(IsWhite(image, 0, 25));
}

TEST(Waveform, AMonoTraceHasNoSeparatorAndIsRedrawnFromBlack) {
    std::vector<int16_t> ring(WaveformRingSize, 0);
    TBitmap image(64, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x)
            image.ScanLine(y)[3 * x] = 255;
    ring[5] = 32767; // one positive peak: a column of (32767 * 18) >> 15 = 17 rows down from row 20
    DrawWaveform(image, ring.data(), 0, 1);
    EXPECT_EQ(WhiteInRows(image, 0, 40), (32767 * (40 * 9 / 20)) >> 15);
    EXPECT_TRUE(IsWhite(image, 5, 20));
    EXPECT_FALSE(IsWhite(image, 5, 19));
    EXPECT_EQ(image.ScanLine(0)[0], 0); // the old picture is gone
}

} // namespace
