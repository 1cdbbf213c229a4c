// Scales the player's 4:2:0 pictures into 32-bit RGB images of any size (the video panel's
// conversion). One scaler per thread that converts; it keeps its libswscale context between
// pictures of the same geometry.
#pragma once

#include "FFPlay/VideoHost.h"

#include <cstdint>

struct SwsContext;

class TPictureScaler {
  public:
    TPictureScaler() = default;
    TPictureScaler(const TPictureScaler&) = delete;
    TPictureScaler& operator=(const TPictureScaler&) = delete;
    ~TPictureScaler();

    // Makes the scaler from picture to a width x height image; false when none can be made.
    // A picture shrunk to under half its height is read on every step-th line only, as long as at
    // least as many lines are read as are shown: the scaler then reads a fraction of a picture that
    // has left the cache since it was decoded (rows of the 4:2:0 chroma planes follow in step).
    bool Prepare(const TVideoPicture& picture, int width, int height);
    // Scales picture (the one Prepare saw) into the 32-bit RGB rows at target, pitch bytes apart.
    void Scale(const TVideoPicture& picture, uint8_t* target, int pitch);

  private:
    SwsContext* FContext = nullptr;
    int FStep = 1;
};
