// The moving waveform an audio-only file shows in place of a picture: the recent samples kept in a
// ring, a steady trigger point so the trace does not jump, and the drawing of one trace per channel.
#pragma once

#include "Pictures/Bitmap.h"

#include <cstdint>

inline constexpr int WaveformRingSize = 131072;

// How many sample frames behind the newest written sample the trace starts.
// pendingBytes: bytes of the current audio block not yet handed to the device; sinceCallbackUs: time
// since the last device callback, negative when none is known.
int WaveformDelay(int pendingBytes, int channels, int64_t sinceCallbackUs, int sampleRate, int areaWidth);

// The ring index where the trace starts: delay sample frames back from ringIndex, then moved to the
// steadiest rising edge found within the last 1000 samples before it.
int WaveformStart(const int16_t* ring, int ringIndex, int channels, int delay);

// Draws the traces into the bitmap (black background, white traces, a white line between channels).
void DrawWaveform(TBitmap& image, const int16_t* ring, int start, int channels);
