#include "SnapshotWriter.h"

#include "BmpFile.h"
#include "JpegFile.h"
#include "Snapshots.h"
#include "FileNames/WideText.h"

#include <cctype>
#include <filesystem>

namespace {

std::string LowerExtension(const std::string& fileName) {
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

bool WriteSnapshot(const std::string& fileName, const TBitmap& bitmap, int jpegQuality, std::string* error) {
    switch (SnapshotTypeOf(fileName).value_or(TSnapshotType::Bmp)) {
    case TSnapshotType::Jpeg:
        return WriteJpeg(fileName, bitmap.Width(), bitmap.Height(), bitmap.Bits(), bitmap.Stride(),
                         jpegQuality, error);
    case TSnapshotType::Png:
        return WritePng(fileName, bitmap.Width(), bitmap.Height(), bitmap.Bits(), bitmap.Stride(), error);
    case TSnapshotType::Bmp:
        break;
    }
    return WriteBmp24(fileName, bitmap.Width(), bitmap.Height(), bitmap.Bits(), bitmap.Stride(), error);
}

std::wstring SaveSnapshots(const TGlobalObject& global, TUserPrompts& prompts, const TBitmap& full,
                           const TBitmap& small) {
    const std::wstring folder = SnapshotFolder(global, prompts);
    const TSnapshotSettings settings =
        ReadSnapshotSettings(global.Settings(), WideText::ToUtf8(global.DefaultOutputFolder()));
    std::string base = WideText::ToUtf8(folder);
    if (TGlobalObject::LastChars(base, 1) != "/") base += "/";
    for (const TSnapshotFile& file : SnapshotFiles(settings)) {
        std::string error;
        if (!WriteSnapshot(base + file.Name, file.Copy == TSnapshotCopy::Full ? full : small,
                           settings.JpgQuality, &error))
            prompts.Warning(error);
    }
    return folder;
}
