// Where the player's pictures go. The application's video panel implements it; the player calls
// PreparePicture on its video decode thread and the rest on its event-loop thread. What a call
// receives is valid only during the call: a host that paints later copies it.
#pragma once

#include "Pictures/Bitmap.h"
#include "FFPlay/DisplayGeometry.h"

#include <cstdint>

// A picture in YUV 4:2:0 at the video's own size: plane 0 is Y, 1 is U, 2 is V.
struct TVideoPicture {
    const uint8_t* Planes[3] = {};
    int Pitches[3] = {};
    int Width = 0;
    int Height = 0;
    // Which decoded picture this is, unique in the process: handed over again (a redisplay), a
    // picture keeps its number. 0: a picture that was not offered to PreparePicture as it is.
    uint64_t Serial = 0;
    // Set for a picture shown in its turn, not for a redisplay: its time from the file's start in
    // microseconds (-1 unknown), and while sound plays, how far it is ahead of the sound heard as
    // it is handed over, in seconds (negative: behind it).
    int64_t Position = -1;
    bool HasSoundOffset = false;
    double SoundOffset = 0;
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
    // Each decoded picture as it leaves the decoder, before it waits for its turn: its pixels are
    // still in the processor's cache, and a host that converts it now does so for a fraction of
    // what it costs at ShowPicture. A picture offered here may never be shown (late, or passed by
    // a seek); one that is shown comes to ShowPicture with the same Serial.
    virtual void PreparePicture(const TVideoPicture& picture) { (void)picture; }
};
