/*
 * Maps a file name's lowercased extension to a snapshot picture type.
 */
#include "SnapshotType.h"

#include <cctype>
#include <filesystem>

namespace {

std::string LowerExtension(const std::string& fileName) {
    // extension() keeps the dot and only the last suffix, so "a.tar.JPG" gives ".jpg"; no
    // extension gives an empty string, which matches no type.
    std::string ext = std::filesystem::path(fileName).extension().string();
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

} // namespace

std::optional<TSnapshotType> SnapshotTypeOf(const std::string& fileName) {
    const std::string ext = LowerExtension(fileName);
    if (ext == ".jpg" || ext == ".jpeg") return TSnapshotType::Jpeg;
    if (ext == ".png") return TSnapshotType::Png;
    if (ext == ".bmp") return TSnapshotType::Bmp;
    return std::nullopt;
}
