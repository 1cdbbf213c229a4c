// Snapshots of a video frame as picture files: JPEG for a ".jpg" or ".jpeg" name, PNG for a ".png"
// one (any letter case), a 24-bit BMP for any other.
#pragma once

#include "Pictures/Bitmap.h"
#include "GlobalObject.h"
#include "SnapshotType.h"
#include "UserPrompts.h"

#include <string>

// Writes the bitmap; jpegQuality runs from 1 (smallest) to 100 (best) and is used for JPEG only.
// False with "<file name>: <reason>" in *error when the file cannot be written.
bool WriteSnapshot(const std::string& fileName, const TBitmap& bitmap, int jpegQuality, std::string* error);

// One snapshot as the settings ask: into "SnapOutPutDir" (the default folder after the warning when
// that cannot be used) the fixed files whose size and format are on, `full` for the full-size ones
// and `small` for the panel-sized ones, JPEG at "jpgCmp". A file that cannot be written is reported
// with a warning. Returns the folder.
std::wstring SaveSnapshots(const TGlobalObject& global, TUserPrompts& prompts, const TBitmap& full,
                           const TBitmap& small);
