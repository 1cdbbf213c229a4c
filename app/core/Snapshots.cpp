/*
 * Lists the snapshot files that the settings switch on, scales a three-byte-per-pixel picture by
 * nearest sampling, and finds the snapshot folder through UsableFolder.
 */
#include "Snapshots.h"

#include "OutputNaming.h"

#include <cstring>

std::vector<TSnapshotFile> SnapshotFiles(const TSnapshotSettings& s) {
    std::vector<TSnapshotFile> files;
    const struct {
        bool Format;
        bool Size;
        const char* Name;
        TSnapshotCopy Copy;
    } all[] = {
        {s.Bmp, s.FullSize, "Snapshot_full.bmp", TSnapshotCopy::Full},
        {s.Bmp, s.SmallSize, "Snapshot_small.bmp", TSnapshotCopy::Small},
        {s.Jpg, s.FullSize, "Snapshot_full.jpg", TSnapshotCopy::Full},
        {s.Jpg, s.SmallSize, "Snapshot_small.jpg", TSnapshotCopy::Small},
    };
    for (const auto& f : all)
        if (f.Format && f.Size) files.push_back({f.Name, f.Copy});
    return files;
}

void StretchBitmap(const TBitmap& source, TBitmap& target, int width, int height) {
    target.SetSize(width, height);
    // The size is set before the checks, so an empty source or size still leaves a target of the
    // requested size.
    if (source.Width() <= 0 || source.Height() <= 0 || width <= 0 || height <= 0) return;
    std::vector<int> columns(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
        columns[static_cast<size_t>(x)] =
            static_cast<int>((2LL * x + 1) * source.Width() / (2LL * width)) * 3;
    for (int y = 0; y < height; ++y) {
        const uint8_t* from =
            source.ScanLine(static_cast<int>((2LL * y + 1) * source.Height() / (2LL * height)));
        uint8_t* to = target.ScanLine(y);
        for (int x = 0; x < width; ++x)
            std::memcpy(to + 3 * x, from + columns[static_cast<size_t>(x)], 3);
    }
}

std::wstring SnapshotFolder(const TGlobalObject& global, TUserPrompts& prompts) {
    return UsableFolder(global, prompts, "SnapOutPutDir");
}
