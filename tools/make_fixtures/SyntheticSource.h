// Synthetic picture and sound for the media fixtures: colour bars with a bright square that moves
// one step per frame (or a still corner mark), and sine tones. Content depends only on the frame
// or sample index, so every run writes the same files.
#pragma once

#include "MediaDescription.h"
#include "Libraries/MediaHeaders.h"

namespace Synthetic {

// Side of the moving square and its horizontal step per frame, in pixels; the square is
// vertically centred and pure white (bars stay at 75%), so a test can find it in decoded luma.
int SquareSize(int height);
int SquareLeft(int frameIndex, int width, int height);

// Height of each black bar of the letterboxed pattern.
int LetterboxBar(int height);

// Side of the corner mark: a yellow square (RGB 255, 255, 0) in the top-left corner on dark grey
// (RGB 64, 64, 64), the same in every picture.
int CornerMarkSize(int height);

// Fills a writable YUV420P, YUV422P, RGB24 or BGR24 frame with picture number frameIndex of the
// pattern; false for any other pixel format.
bool FillPicture(AVFrame* frame, int frameIndex, TPicturePattern pattern = TPicturePattern::MovingSquare);

// Fills frame->nb_samples samples of a sine tone of frequency hz that starts at sample
// firstSample; every channel carries the same tone. False for a sample format it cannot write.
bool FillTone(AVFrame* frame, int64_t firstSample, double hz);

} // namespace Synthetic
