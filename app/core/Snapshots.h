// Snapshots of the preview: the files one snapshot writes, the panel-sized copy of the picture and
// the folder they go into.
#pragma once

#include "Pictures/Bitmap.h"
#include "GlobalObject.h"
#include "PreferenceSettings.h"
#include "UserPrompts.h"

#include <string>
#include <vector>

enum class TSnapshotCopy { Full, Small };

struct TSnapshotFile {
    std::string Name;
    TSnapshotCopy Copy;
    bool operator==(const TSnapshotFile&) const = default;
};

// The files, in the order they are written: "Snapshot_full.bmp", "Snapshot_small.bmp",
// "Snapshot_full.jpg", "Snapshot_small.jpg", each only when both its size and its format are on.
// The names are fixed: every snapshot overwrites the last.
std::vector<TSnapshotFile> SnapshotFiles(const TSnapshotSettings& settings);

// `target` becomes width × height with the whole of `source` stretched over it, the aspect ratio not
// kept: each target pixel takes the source pixel under its centre. An empty source or size leaves
// the target black at that size.
void StretchBitmap(const TBitmap& source, TBitmap& target, int width, int height);

// "SnapOutPutDir", or the default folder after the warning when it cannot be used; the default is
// then stored for the next snapshot.
std::wstring SnapshotFolder(const TGlobalObject& global, TUserPrompts& prompts);
