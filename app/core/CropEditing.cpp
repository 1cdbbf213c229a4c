#include "CropEditing.h"

#include "ConvertRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// value × to / from, to the nearest with ties to even like the rest of the picture arithmetic;
// 0 when either side has no size.
int Rescale(int value, int to, int from) {
    if (to <= 0 || from <= 0) return 0;
    return static_cast<int>(std::nearbyint(static_cast<double>(value) * to / from));
}

bool HasVideo(const TScreenRect& picture, int videoWidth, int videoHeight) {
    return picture.Width > 0 && picture.Height > 0 && videoWidth > 0 && videoHeight > 0;
}

int& EdgeOf(TCropMargins& margins, TCropEdge edge) {
    switch (edge) {
    case TCropEdge::Up:
        return margins.Up;
    case TCropEdge::Down:
        return margins.Down;
    case TCropEdge::Left:
        return margins.Left;
    case TCropEdge::Right:
        return margins.Right;
    }
    return margins.Up;
}

// One side of the tracker kept within [low, high]: the part sticking out is cut off, and a side
// shorter than the tracker's minimum grows back inwards (as far as the picture allows).
void ClampSpan(int& start, int& size, int low, int high) {
    int first = std::max(start, low);
    int last = std::min(start + size, high);
    if (last - first < MinTrackerSize) {
        first = std::min(first, high);
        last = std::min(first + MinTrackerSize, high);
        first = std::max(last - MinTrackerSize, low);
    }
    start = first;
    size = last - first;
}

// The tracker's bounds kept over the picture at its minimum size or more. The tracker clamps its
// size itself; keeping it inside the picture is ours: a drag past an edge, or an anchor left over
// from an earlier edit, must not leave it outside or with a negative size.
TScreenRect ClampToPicture(TScreenRect tracker, const TScreenRect& picture) {
    ClampSpan(tracker.Left, tracker.Width, picture.Left, picture.Right());
    ClampSpan(tracker.Top, tracker.Height, picture.Top, picture.Bottom());
    return tracker;
}

// The crop the tracker's bounds leave on each side of the picture.
TCropMargins MarginsOf(const TScreenRect& tracker, const TScreenRect& picture) {
    return {std::max(0, tracker.Top - picture.Top), std::max(0, picture.Bottom() - tracker.Bottom()),
            std::max(0, tracker.Left - picture.Left), std::max(0, picture.Right() - tracker.Right())};
}

// The tracker's inner rectangle lies 2 pixels inside its bounds (inside the handles), and it is
// what counts as sticking out of the picture, so a tracker up to 2 pixels over an edge does not.
constexpr int HandleInset = 2;
bool SticksOutRight(const TScreenRect& tracker, const TScreenRect& picture) {
    return tracker.Right() - HandleInset - picture.Left > picture.Width;
}
bool SticksOutBottom(const TScreenRect& tracker, const TScreenRect& picture) {
    return tracker.Bottom() - HandleInset - picture.Top > picture.Height;
}

} // namespace

TScreenRect CropPictureRect(int frameWidth, int frameHeight) {
    const TFitRect fit = FitFrame(frameWidth, frameHeight, CropPreviewWidth, CropPreviewHeight);
    return {fit.Left, fit.Top, fit.Width(), fit.Height()};
}

int ZoomIndexOf(const std::string& zoomMode) {
    if (zoomMode == "lbox") return 1;
    if (zoomMode == "orig") return 2;
    if (zoomMode == "cent") return 3;
    return 0;
}

std::string ZoomModeAfterOk(const std::string& zoomMode, int zoomIndex) {
    if (zoomIndex == 0) return "full";
    if (zoomIndex == 1) return "lbox";
    return zoomMode;
}

TCropMargins ScreenCrop(const TCropMargins& source, const TScreenRect& picture, int videoWidth,
                        int videoHeight) {
    if (!HasVideo(picture, videoWidth, videoHeight)) return {};
    return {
        Rescale(source.Up, picture.Height, videoHeight), Rescale(source.Down, picture.Height, videoHeight),
        Rescale(source.Left, picture.Width, videoWidth), Rescale(source.Right, picture.Width, videoWidth)};
}

TCropMargins SourceCrop(const TCropMargins& screen, const TScreenRect& picture, int videoWidth,
                        int videoHeight) {
    if (!HasVideo(picture, videoWidth, videoHeight)) return {};
    const auto even = [](int value) { return std::max(0, value) & ~1; };
    return {even(Rescale(screen.Up, videoHeight, picture.Height)),
            even(Rescale(screen.Down, videoHeight, picture.Height)),
            even(Rescale(screen.Left, videoWidth, picture.Width)),
            even(Rescale(screen.Right, videoWidth, picture.Width))};
}

TCropMargins RecordScreenCrop(const TlvFilesRecord& record, const TScreenRect& picture, int videoWidth,
                              int videoHeight) {
    return ScreenCrop({record.CropTop, record.CropBottom, record.CropLeft, record.CropRight}, picture,
                      videoWidth, videoHeight);
}

void StoreCrop(TlvFilesRecord& record, const TCropMargins& screen, const TScreenRect& picture, int videoWidth,
               int videoHeight, int zoomIndex) {
    const TCropMargins source = SourceCrop(screen, picture, videoWidth, videoHeight);
    record.CropTop = source.Up;
    record.CropBottom = source.Down;
    record.CropLeft = source.Left;
    record.CropRight = source.Right;
    record.ZoomMode = ZoomModeAfterOk(record.ZoomMode, zoomIndex);
}

TCropEditState CropEditStart(const TScreenRect& picture, const TCropMargins& screen) {
    TCropEditState state;
    state.Picture = picture;
    state.Tracker =
        ClampToPicture({picture.Left + screen.Left, picture.Top + screen.Up,
                        picture.Width - screen.Right - screen.Left, picture.Height - screen.Down - screen.Up},
                       picture);
    state.Spins = state.Accepted = screen;
    state.AnchorLeft = state.Tracker.Left;
    state.AnchorTop = state.Tracker.Top;
    return state;
}

TCropEditState SpinChanged(const TCropEditState& state, TCropEdge edge, int value) {
    TCropEditState next = state;
    const TScreenRect& picture = next.Picture;
    TScreenRect& tracker = next.Tracker;
    const bool vertical = edge == TCropEdge::Up || edge == TCropEdge::Down;
    const int size = vertical ? tracker.Height : tracker.Width;
    const int accepted = EdgeOf(next.Accepted, edge);
    if (size <= MinTrackerSize && value >= accepted) {
        EdgeOf(next.Spins, edge) = accepted;
        return next;
    }
    // a value stepped past the opposite edge would store a crop larger than the picture: it
    // stops where the tracker keeps its minimum size
    const TCropEdge opposite = edge == TCropEdge::Up     ? TCropEdge::Down
                               : edge == TCropEdge::Down ? TCropEdge::Up
                               : edge == TCropEdge::Left ? TCropEdge::Right
                                                         : TCropEdge::Left;
    const int most = std::max(0, (vertical ? picture.Height : picture.Width) - EdgeOf(next.Spins, opposite) -
                                     MinTrackerSize);
    EdgeOf(next.Spins, edge) = std::clamp(value, 0, most);
    const TCropMargins& spins = next.Spins;
    if (vertical) {
        tracker.Top = picture.Top + spins.Up;
        tracker.Height = picture.Height + picture.Top - spins.Down - tracker.Top;
        next.AnchorTop = picture.Top + spins.Up;
    } else {
        tracker.Left = picture.Left + spins.Left;
        tracker.Width = picture.Width + picture.Left - spins.Right - tracker.Left;
        next.AnchorLeft = picture.Left + spins.Left;
    }
    tracker = ClampToPicture(tracker, picture);
    next.Accepted = next.Spins;
    return next;
}

TCropEditState TrackerMoved(const TCropEditState& state, int mouseX, int mouseY) {
    TCropEditState next = state;
    const TScreenRect& picture = next.Picture;
    TScreenRect& tracker = next.Tracker;
    // the mouse stays where the event found it, whatever the steps below do to the tracker
    const int mouseFormX = state.Tracker.Left + mouseX;
    const int mouseFormY = state.Tracker.Top + mouseY;

    if (tracker.Left + HandleInset < picture.Left + 3) tracker.Left = picture.Left + next.Spins.Left;
    if (tracker.Top + HandleInset < picture.Top + 3) tracker.Top = picture.Top;
    // a right or bottom handle dragged past the picture goes back to the picture's edge
    if (SticksOutRight(tracker, picture) && mouseFormX >= picture.Right())
        tracker.Width = picture.Right() - tracker.Left - next.Spins.Right;
    if (tracker.Width > picture.Width) tracker.Width = picture.Right() - tracker.Left;
    if (SticksOutBottom(tracker, picture) && mouseFormY >= picture.Bottom())
        tracker.Height = picture.Bottom() - tracker.Top;
    if (tracker.Height > picture.Height) tracker.Height = picture.Bottom() - tracker.Top;
    // a tracker moved past the right or bottom edge goes back to its anchor, reaching to the edge
    if (SticksOutRight(tracker, picture) && SticksOutBottom(tracker, picture)) {
        tracker.Top = next.AnchorTop;
        tracker.Left = next.AnchorLeft;
        tracker.Width = picture.Right() - tracker.Left;
        tracker.Height = picture.Bottom() - tracker.Top;
    }
    if (SticksOutRight(tracker, picture)) {
        tracker.Left = next.AnchorLeft;
        tracker.Width = picture.Right() - tracker.Left;
    }
    if (SticksOutBottom(tracker, picture)) {
        tracker.Top = next.AnchorTop;
        tracker.Height = picture.Bottom() - tracker.Top;
    }
    // The steps above let the tracker stay up to the handle inset over the right and bottom
    // edges, and a stale anchor or spin value can push it further; it is kept over the picture.
    tracker = ClampToPicture(tracker, picture);
    next.Spins = next.Accepted = MarginsOf(tracker, picture);
    return next;
}

TCropSlider CropSliderSetup(int64_t durationUs, int sliderWidth) {
    TCropSlider slider;
    const int64_t duration = std::max<int64_t>(0, durationUs);
    while (duration / slider.StepUs > 32767)
        slider.StepUs *= 10;
    slider.Maximum = static_cast<int>(duration / slider.StepUs);
    // a slider too narrow for a tick every ten pixels gets one tick per step of its range
    const int ticks = std::max(1, (sliderWidth - 12) / 10);
    slider.Frequency = slider.Maximum / ticks;
    if (slider.Maximum > 10000)
        slider.LineSize = 1000;
    else if (slider.Maximum > 1000)
        slider.LineSize = 100;
    else if (slider.Maximum <= 100)
        slider.LineSize = 1;
    else
        slider.LineSize = 10;
    slider.PageSize = 5 * slider.LineSize;
    return slider;
}

int64_t CropSeekTarget(const TCropSlider& slider, int position, int64_t durationUs) {
    if (position >= slider.Maximum) return durationUs;
    return position * slider.StepUs;
}

std::string CropTimeText(int64_t us) {
    const int64_t ms = std::max<int64_t>(0, us) / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%.3d", static_cast<long long>(ms / 1000),
                  static_cast<int>(ms % 1000));
    return text;
}

std::string CropLengthText(int64_t durationUs) {
    return CropTimeText(durationUs) + " Second";
}

TSlideshowStep SlideshowStep(int position, int maximum, int64_t durationUs) {
    if (position >= maximum) return {0, true};
    if (maximum <= 0) return {position, false};
    int64_t next = static_cast<int64_t>(position) + 100;
    const int64_t seconds = durationUs / 1000000;
    next += durationUs <= 1000000 ? maximum : maximum / seconds;
    return {static_cast<int>(std::min<int64_t>(next, maximum)), false};
}
