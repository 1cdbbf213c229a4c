/*
 * Builds the whole 24-bit BMP in memory and then writes it with a single fwrite. The buffer holds
 * the 14-byte file header, the 40-byte info header with every field little-endian, and then the
 * pixel rows from the bottom row up, each padded with zero bytes to a multiple of four. If
 * opening, writing or closing fails, it reports the file name with the errno text. A failed write
 * or close also deletes the partial file.
 */
#include "BmpFile.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int FileHeaderSize = 14;
constexpr int InfoHeaderSize = 40;
constexpr int PixelsPerMetre = 2835; // 72 dots per inch

void PutU16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    PutU16(out, value & 0xffff);
    PutU16(out, value >> 16);
}

} // namespace

bool WriteBmp24(const std::string& fileName, int width, int height, const uint8_t* pixels, int stride,
                std::string* error) {
    // rows in the file are padded to 4 bytes and stored bottom-up (a positive height)
    const uint32_t rowBytes = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    // Each row is rounded up to four bytes, so a width of 5 pixels needs 15 bytes and is stored as
    // 16.
    const uint32_t imageSize = rowBytes * static_cast<uint32_t>(height);
    const uint32_t offset = FileHeaderSize + InfoHeaderSize;
    std::vector<uint8_t> file;
    file.reserve(offset + imageSize);
    file.push_back('B');
    file.push_back('M');
    PutU32(file, offset + imageSize);
    PutU32(file, 0); // reserved
    PutU32(file, offset);
    PutU32(file, InfoHeaderSize);
    PutU32(file, static_cast<uint32_t>(width));
    PutU32(file, static_cast<uint32_t>(height));
    PutU16(file, 1);  // planes
    PutU16(file, 24); // bits per pixel
    PutU32(file, 0);  // no compression
    PutU32(file, imageSize);
    PutU32(file, PixelsPerMetre);
    PutU32(file, PixelsPerMetre);
    PutU32(file, 0); // colours used
    PutU32(file, 0); // important colours
    // The last source row goes into the file first, as the positive height requires.
    for (int row = height - 1; row >= 0; --row) {
        const uint8_t* source = pixels + static_cast<std::ptrdiff_t>(row) * stride;
        file.insert(file.end(), source, source + static_cast<std::ptrdiff_t>(width) * 3);
        // This appends the zero padding bytes after each row's pixels, 1 byte in the 5-pixel
        // example.
        file.resize(file.size() + rowBytes - static_cast<uint32_t>(width) * 3, 0);
    }

    std::FILE* out = std::fopen(fileName.c_str(), "wb");
    if (!out) {
        if (error) *error = fileName + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // The write's errno is kept here because fclose can overwrite it.
    const int writeError = errno;
    const bool closed = std::fclose(out) == 0;
    if (written && closed) return true;
    // When the write succeeded, the failure came from fclose, so the errno read after closing is
    // the one reported.
    if (error) *error = fileName + ": " + std::strerror(written ? errno : writeError);
    // a cut picture is worse than none
    std::remove(fileName.c_str());
    return false;
}
