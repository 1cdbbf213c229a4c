/*
 * Prepare builds or reuses a cached libswscale context and sets FStep, and Scale relies on both,
 * so Scale must get a picture of the geometry Prepare saw. The destructor frees the context only
 * when one exists and the function is bound.
 */
#include "Pictures/PictureScaler.h"

#include "Libraries/FFmpegFunctions.h"

TPictureScaler::~TPictureScaler() {
    // a scaler never made holds nothing of the libraries, which need not be loaded
    if (FContext && ff::sws_freeContext) ff::sws_freeContext(FContext);
}

bool TPictureScaler::Prepare(const TVideoPicture& picture, int width, int height) {
    FStep = 1;
    // The step doubles while half as many rows still cover the target: for height 1080 into 200
    // the steps are 2, then 4, then 1080/8=135 stops, so 270 rows are read.
    while (picture.Height / (FStep * 2) >= height)
        FStep *= 2;
    FContext =
        ff::sws_getCachedContext(FContext, picture.Width, picture.Height / FStep, AV_PIX_FMT_YUV420P, width,
                                 height, AV_PIX_FMT_RGB32, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    return FContext != nullptr;
}

void TPictureScaler::Scale(const TVideoPicture& picture, uint8_t* target, int pitch) {
    // Multiplying every pitch by the step makes swscale skip step-1 rows between the rows it
    // reads.
    const int pitches[3] = {picture.Pitches[0] * FStep, picture.Pitches[1] * FStep,
                            picture.Pitches[2] * FStep};
    uint8_t* const targets[4] = {target, nullptr, nullptr, nullptr};
    const int targetPitches[4] = {pitch, 0, 0, 0};
    ff::sws_scale(FContext, picture.Planes, pitches, 0, picture.Height / FStep, targets, targetPitches);
}
