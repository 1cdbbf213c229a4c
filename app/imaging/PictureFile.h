// Picture files through Qt's image writer: JPEG (libjpeg-turbo underneath), PNG and 24-bit BMP.
#pragma once

#include "SnapshotType.h"

#include <cstdint>
#include <string>

// Writes a picture given as top-down rows of blue, green, red bytes, `stride` bytes apart; the
// quality, 1 (smallest) to 100 (best), is used for JPEG only. The name is taken byte for byte.
// False with "<file name>: <reason>" in *error, and no cut file left behind, when the file cannot
// be written.
bool WritePictureFile(const std::string& fileName, TSnapshotType type, int width, int height,
                      const uint8_t* pixels, int stride, int quality, std::string* error);
