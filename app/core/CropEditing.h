// The crop editor's arithmetic: the picture's place in the preview image, the crop between source
// and screen pixels, the zoom choice, the position slider and its slideshow, and the rubber band
// (tracker) that follows the spin edits and the mouse.
#pragma once

#include "OutputOptionsBuilder.h"

#include <cstdint>
#include <string>

// The preview image the frames are fitted into.
constexpr int CropPreviewWidth = 370;
constexpr int CropPreviewHeight = 253;
// The tracker never gets narrower or lower than this.
constexpr int MinTrackerSize = 10;

// A rectangle on the form: left, top and size.
struct TScreenRect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    int Right() const { return Left + Width; }
    int Bottom() const { return Top + Height; }
    bool operator==(const TScreenRect&) const = default;
};

// Where a frame of frameWidth x frameHeight is shown in the preview image (in the image's
// coordinates): the largest rectangle of its shape, centred. Empty for a frame without size.
TScreenRect CropPictureRect(int frameWidth, int frameHeight);

// The four crop values, in source or screen pixels.
struct TCropMargins {
    int Up = 0, Down = 0, Left = 0, Right = 0;
    bool operator==(const TCropMargins&) const = default;
};

// The zoom box's index for the record's ZoomMode ("full" 0, "lbox" 1, "orig" 2, "cent" 3, else 0),
// and the ZoomMode Ok stores: the two boxes it offers set "full" and "lbox", the others leave the
// record's text as it was.
int ZoomIndexOf(const std::string& zoomMode);
std::string ZoomModeAfterOk(const std::string& zoomMode, int zoomIndex);

// Source pixels to screen pixels for the picture shown at `picture` (rounded to the nearest, ties
// to even); all 0 for a source without video.
TCropMargins ScreenCrop(const TCropMargins& source, const TScreenRect& picture, int videoWidth,
                        int videoHeight);
// Screen pixels back to source pixels, rounded the same way and then made even (down), since the
// encoders take even crops only; all 0 for a source without video.
TCropMargins SourceCrop(const TCropMargins& screen, const TScreenRect& picture, int videoWidth,
                        int videoHeight);
// The record's crop as the spins show it on opening, and Ok: the spins and the zoom index into the
// record's CropTop/Bottom/Left/Right and ZoomMode.
TCropMargins RecordScreenCrop(const TlvFilesRecord& record, const TScreenRect& picture, int videoWidth,
                              int videoHeight);
void StoreCrop(TlvFilesRecord& record, const TCropMargins& screen, const TScreenRect& picture, int videoWidth,
               int videoHeight, int zoomIndex);

// What the editor keeps between spin edits and mouse moves, in form coordinates.
struct TCropEditState {
    TScreenRect Picture;
    TScreenRect Tracker;
    TCropMargins Spins;    // what the four spin edits show
    TCropMargins Accepted; // the values last taken, which a spin is put back to when refused
    int AnchorLeft = 0;    // where the tracker's left and top go back to when it is pushed out
    int AnchorTop = 0;
    bool operator==(const TCropEditState&) const = default;
};

// Opening: the tracker over the picture inside the screen crop, the spins showing it.
TCropEditState CropEditStart(const TScreenRect& picture, const TCropMargins& screen);

enum class TCropEdge { Up, Down, Left, Right };
// A spin edit of one edge changed to `value`. At the tracker's minimum size a value that would
// shrink it further is put back to the accepted one and nothing moves; negative values read 0.
// The result's Spins carry the value the edit shows afterwards.
TCropEditState SpinChanged(const TCropEditState& state, TCropEdge edge, int value);

// A mouse move over the tracker, whose bounds in `state` are where the user dragged it;
// (mouseX, mouseY) is the mouse in the tracker's coordinates as they were at the event. Pulls the
// tracker back over the picture, then the spins (and the accepted values) follow its bounds.
TCropEditState TrackerMoved(const TCropEditState& state, int mouseX, int mouseY);

// The position slider for a file of durationUs microseconds and a slider sliderWidth pixels wide:
// one step of the slider is StepUs, the first power of ten from 10 that keeps the maximum within
// 32767.
struct TCropSlider {
    int64_t StepUs = 10;
    int Maximum = 0;
    int Frequency = 0; // tick spacing: about one tick every ten pixels
    int LineSize = 1;
    int PageSize = 5;
    bool operator==(const TCropSlider&) const = default;
};
TCropSlider CropSliderSetup(int64_t durationUs, int sliderWidth);

// Where a slider position shows the file: position × StepUs, the very end at the maximum.
int64_t CropSeekTarget(const TCropSlider& slider, int position, int64_t durationUs);

// "12.340": a time in microseconds as seconds with milliseconds; the position's label and, with
// " Second" after it, the length label.
std::string CropTimeText(int64_t us);
std::string CropLengthText(int64_t durationUs);

// One step of the slideshow (every 500 ms): at the maximum it goes back to 0 and stops; otherwise
// it advances by 100 and by a second's share of the slider (all of it for a file of a second or
// less), at most to the maximum.
struct TSlideshowStep {
    int Position = 0;
    bool Stop = false;
    bool operator==(const TSlideshowStep&) const = default;
};
TSlideshowStep SlideshowStep(int position, int maximum, int64_t durationUs);
