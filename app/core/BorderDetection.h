// Finding the black bars of a source (letterbox above and below, pillars left and right) from a
// few decoded frames, as a crop proposal in source pixels.
#pragma once

#include "Probe/AVProbe.h"
#include "Pictures/Bitmap.h"

#include <vector>

struct TBorderCrop {
    int Top = 0, Bottom = 0, Left = 0, Right = 0;
    bool operator==(const TBorderCrop&) const = default;
};

// A row or column is dark when its mean luma (0-255) is below BorderDarkMean and no pixel of it
// reaches BorderDarkPeak: grain and the encoder's ringing near a bar's edge stay dark, a scene
// with anything lit in that line does not.
constexpr int BorderDarkMean = 24;
constexpr int BorderDarkPeak = 64;
// A proposal leaves at least this much picture in each direction, or crops nothing there.
constexpr int MinPictureLeft = 16;

// The dark lines of one frame counted from each edge inwards up to the first line that is not
// dark, exactly (not made even). Columns are judged over the rows between the frame's own top and
// bottom bars, so the bars do not darken them. An all-dark frame counts its full height and width.
TBorderCrop DarkEdges(const TBitmap& frame);

// The crop for frames of width x height whose dark edges are given: only what is dark on every
// frame is a bar. Made even (down); an axis that would keep less than MinPictureLeft pixels, or
// no frames at all, proposes 0.
TBorderCrop ProposeBorderCrop(const std::vector<TBorderCrop>& darkEdges, int width, int height);

// Both steps over decoded frames of one size; frames of another size than the first are left out.
TBorderCrop DetectBorders(const std::vector<const TBitmap*>& frames);

// Samples `sampleCount` frames of the first video stream spread over the file's duration (the first
// and last 5% left out, where titles and fades sit) and proposes their crop. Frames that do not
// decode are skipped; `framesUsed`, when given, says how many did. The probe must have opened the
// file itself; a file without video proposes 0.
TBorderCrop DetectBordersOfFile(TAVProbe& probe, int sampleCount = 8, int* framesUsed = nullptr);
