/*
 * Writes snapshots through the shared picture writer, choosing the format from the name. It saves
 * each configured file into the snapshot folder.
 */
#include "SnapshotWriter.h"

#include "PictureFile.h"
#include "Snapshots.h"
#include "FileNames/WideText.h"

bool WriteSnapshot(const std::string& fileName, const TBitmap& bitmap, int jpegQuality, std::string* error) {
    // An unknown extension falls back to BMP, so "shot.gif" is written as a BMP under that name.
    return WritePictureFile(fileName, SnapshotTypeOf(fileName).value_or(TSnapshotType::Bmp), bitmap.Width(),
                            bitmap.Height(), bitmap.Bits(), bitmap.Stride(), jpegQuality, error);
}

std::wstring SaveSnapshots(const TGlobalObject& global, TUserPrompts& prompts, const TBitmap& full,
                           const TBitmap& small) {
    const std::wstring folder = SnapshotFolder(global, prompts);
    const TSnapshotSettings settings =
        ReadSnapshotSettings(global.Settings(), WideText::ToUtf8(global.DefaultOutputFolder()));
    std::string base = WideText::ToUtf8(folder);
    // A slash is appended only when the folder does not already end in one.
    if (TGlobalObject::LastChars(base, 1) != "/") base += "/";
    for (const TSnapshotFile& file : SnapshotFiles(settings)) {
        std::string error;
        // A failed file only warns, and the loop goes on to the rest. Full-size entries take
        // `full` and the others `small`.
        if (!WriteSnapshot(base + file.Name, file.Copy == TSnapshotCopy::Full ? full : small,
                           settings.JpgQuality, &error))
            prompts.Warning(error);
    }
    return folder;
}
