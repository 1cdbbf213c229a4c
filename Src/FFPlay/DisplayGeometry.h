// Where the player's picture goes: the size of the drawing surface and the rectangle inside it that
// keeps the wanted aspect ratio, centred, with bars left as they are.
#pragma once

#include "Libraries/MediaHeaders.h"

struct TDisplayRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const TDisplayRect&) const = default;
};

struct TDisplaySize {
    int Width = 0;
    int Height = 0;
    bool operator==(const TDisplaySize&) const = default;
};

// The surface takes the owner's screen size when it has one, else the video's own size, else 640x480.
TDisplaySize DrawingSurfaceSize(int screenWidth, int screenHeight, bool hasVideo, int videoWidth,
                                int videoHeight);

// The shown picture's width/height ratio: aspectRatio < 0 fills the area, > 0 is taken as it is,
// 0 follows the stream's sample aspect ratio (else the codec's, else square pixels).
double DisplayAspectRatio(float aspectRatio, const TDisplayRect& area, int codecWidth, int codecHeight,
                          AVRational streamSar, AVRational codecSar);

// The picture rectangle inside the area: as high as the area unless that makes it too wide; both
// sides rounded to the nearest integer (ties to even) and made even.
TDisplayRect PictureRect(const TDisplayRect& area, double aspect);
