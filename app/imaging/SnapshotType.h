// The picture types a snapshot can be written in, chosen by the file name's extension. Plain C++:
// the command line checks a name long before it loads the picture writer.
#pragma once

#include <optional>
#include <string>

enum class TSnapshotType { Bmp, Jpeg, Png };

// The type a name's extension asks for: JPEG for ".jpg" or ".jpeg", PNG for ".png", BMP for
// ".bmp" (any letter case); none for an extension no writer here knows, which a snapshot writes
// as BMP.
std::optional<TSnapshotType> SnapshotTypeOf(const std::string& fileName);
inline constexpr const char* SnapshotExtensions = ".bmp, .png, .jpg or .jpeg";
