// Where the player's pictures go. The application's video panel implements it; the player calls
// it on its event-loop thread only. What it receives is valid only during the call: a host that
// paints later copies it.
#pragma once

#include "Bitmap.h"
#include "FFPlay/DisplayGeometry.h"

#include <cstdint>

// A picture in YUV 4:2:0 at the video's own size: plane 0 is Y, 1 is U, 2 is V.
struct TVideoPicture {
    const uint8_t* Planes[3] = {};
    int Pitches[3] = {};
    int Width = 0;
    int Height = 0;
};

class TVideoHost {
  public:
    virtual ~TVideoHost() = default;
    // The picture scaled into Rect, a part of the drawing area Area; the bars outside Rect keep
    // what they held.
    virtual void ShowPicture(const TVideoPicture& picture, const TDisplayRect& rect,
                             const TDisplayRect& area) = 0;
    // The waveform of an audio-only file, drawn over the whole area.
    virtual void ShowWaveform(const TBitmap& image, const TDisplayRect& area) = 0;
};
