#include "SnapshotWriter.h"

#include "BmpFile.h"
#include "JpegFile.h"

#include <cctype>
#include <filesystem>

namespace {

bool IsJpegName(const std::string& fileName) {
    std::string ext = std::filesystem::path(fileName).extension().string();
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".jpg" || ext == ".jpeg";
}

} // namespace

bool WriteSnapshot(const std::string& fileName, const TBitmap& bitmap, int jpegQuality, std::string* error) {
    return IsJpegName(fileName)
               ? WriteJpeg(fileName, bitmap.Width(), bitmap.Height(), bitmap.Bits(), bitmap.Stride(),
                           jpegQuality, error)
               : WriteBmp24(fileName, bitmap.Width(), bitmap.Height(), bitmap.Bits(), bitmap.Stride(), error);
}
