// 24-bit BMP files, written without any image library: every picture viewer reads them.
#pragma once

#include <cstdint>
#include <string>

// Writes a picture given as top-down rows of blue, green, red bytes, Stride bytes apart. False
// with "<file name>: <reason>" in *error when the file cannot be written.
bool WriteBmp24(const std::string& fileName, int width, int height, const uint8_t* pixels, int stride,
                std::string* error);
