// The audio parameters an output takes from its source, moved to the nearest ones its encoder
// lists when the encoder does not take the source's own.
#pragma once

#include "Libraries/MediaHeaders.h"

// The layout for a source of `source` among an encoder's `supported` layouts (a list ended by a
// layout of no channels; null means any): the source's own when listed, else the listed layout
// with the most channels not above the source's (more channels in common with the source win a
// tie), else the one with the fewest channels. Fills chosen and returns true when it differs
// from the source.
bool FitChannelLayout(const AVChannelLayout* supported, const AVChannelLayout& source,
                      AVChannelLayout& chosen);

// The rate itself when listed (or when supported is null), else the nearest higher listed rate,
// else the nearest lower one. supported ends with 0.
int FitSampleRate(const int* supported, int rate);

// The format itself when listed (or when supported is null), else the listed format closest in
// kind: the same samples in the other layout (planar or packed), then the same kind (integer or
// floating point) with at least as many bytes, then the nearest size. supported ends with NONE.
AVSampleFormat FitSampleFormat(const AVSampleFormat* supported, AVSampleFormat format);
