// Snapshots of a video frame as picture files: JPEG for a ".jpg" or ".jpeg" name (any letter
// case), a 24-bit BMP for any other.
#pragma once

#include "Bitmap.h"

#include <string>

// Writes the bitmap; jpegQuality runs from 1 (smallest) to 100 (best) and is used for JPEG only.
// False with "<file name>: <reason>" in *error when the file cannot be written.
bool WriteSnapshot(const std::string& fileName, const TBitmap& bitmap, int jpegQuality, std::string* error);
