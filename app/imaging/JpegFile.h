// JPEG and PNG pictures through Qt's image writer (libjpeg-turbo and Qt's own PNG writer underneath).
#pragma once

#include <cstdint>
#include <string>

// Writes a picture given as top-down rows of blue, green, red bytes, Stride bytes apart, with a
// quality of 1 (smallest) to 100 (best). False with "<file name>: <reason>" in *error.
bool WriteJpeg(const std::string& fileName, int width, int height, const uint8_t* pixels, int stride,
               int quality, std::string* error);

// The same rows as a lossless PNG.
bool WritePng(const std::string& fileName, int width, int height, const uint8_t* pixels, int stride,
              std::string* error);
