/*
 * Works out the drawing surface size, the width/height ratio to show, and a centred rectangle of
 * that ratio with even sides inside the display area.
 */
#include "DisplayGeometry.h"

#include <cmath>

namespace {

// Nearest integer with ties to even (the FPU's default rounding), lowest bit cleared.
int EvenRounded(double value) {
    return static_cast<int>(std::nearbyint(value)) & ~1;
}

} // namespace

TDisplaySize DrawingSurfaceSize(int screenWidth, int screenHeight, bool hasVideo, int videoWidth,
                                int videoHeight) {
    // Only the screen width is tested: a positive width with a zero height still returns the
    // screen size.
    if (screenWidth > 0) return {screenWidth, screenHeight};
    if (hasVideo && videoWidth > 0) return {videoWidth, videoHeight};
    return {640, 480};
}

double DisplayAspectRatio(float aspectRatio, const TDisplayRect& area, int codecWidth, int codecHeight,
                          AVRational streamSar, AVRational codecSar) {
    if (aspectRatio < 0 && area.Width != 0 && area.Height != 0)
        return static_cast<double>(area.Width) / area.Height;
    if (aspectRatio > 0) return aspectRatio;
    const AVRational sarRational = streamSar.num != 0 ? streamSar : codecSar;
    double sar = sarRational.num != 0 && sarRational.den != 0 ? av_q2d(sarRational) : 0;
    if (sar <= 0) sar = 1.0;
    // Example: 720x576 with a 16/15 sample aspect ratio gives 720*16/15/576 = 768/576 = 1.333.
    return codecHeight > 0 ? codecWidth * sar / codecHeight : sar;
}

TDisplayRect PictureRect(const TDisplayRect& area, double aspect) {
    int height = area.Height;
    int width = EvenRounded(height * aspect);
    if (width > area.Width) {
        width = area.Width;
        // Example: area 1920x1080 with aspect 2.35 gives 1080*2.35 = 2538, which is too wide, so
        // the width becomes 1920 and the height 1920/2.35 = 817.02, rounded to 817 and made even
        // as 816; then y = (1080-816)/2 = 132.
        height = EvenRounded(width / aspect);
    }
    const int x = (area.Width - width) / 2;
    const int y = (area.Height - height) / 2;
    return {area.Left + x, area.Top + y, width, height};
}
