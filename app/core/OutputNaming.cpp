#include "OutputNaming.h"

#include "Platform.h"

#include <QString>

#include <filesystem>

namespace {

const std::string SettingsSection = "settings";
const std::string OutputFolderKey = "OutPutDir";

std::string Utf8(const std::wstring& text) {
    return QString::fromStdWString(text).toStdString();
}

bool CreateFolder(const std::wstring& folder) {
    if (folder.empty()) return false;
    std::error_code error;
    std::filesystem::create_directories(Platform::NativePath(folder), error);
    return !error && std::filesystem::is_directory(Platform::NativePath(folder), error);
}

bool FileExists(const std::wstring& fileName) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(Platform::NativePath(fileName), error));
}

// The file-name part of a path without its extension; a name that starts with its only dot
// (".hidden") has no extension.
std::wstring BaseName(const std::wstring& fileName) {
    const size_t slash = fileName.rfind(L'/');
    std::wstring name = slash == std::wstring::npos ? fileName : fileName.substr(slash + 1);
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos && dot > 0) name.erase(dot);
    return name;
}

} // namespace

std::wstring UsableFolder(const TGlobalObject& global, TUserPrompts& prompts, const std::string& key) {
    TIniFile settings = global.Settings();
    const std::wstring defaultFolder = global.DefaultOutputFolder();
    std::wstring folder =
        QString::fromStdString(settings.ReadString(SettingsSection, key, Utf8(defaultFolder))).toStdWString();
    if (!CreateFolder(folder) || !global.FolderWritable(folder)) {
        prompts.Warning("Cannot create output directory:" + Utf8(folder) +
                        ".It will create default directory " + Utf8(defaultFolder) + "!");
        CreateFolder(defaultFolder);
        settings.WriteString(SettingsSection, key, Utf8(defaultFolder));
        folder = defaultFolder;
    }
    return folder;
}

std::wstring NewOutputName(const std::wstring& folder, const std::wstring& sourceFile,
                           const std::wstring& suffix, const TTakenNames* taken) {
    std::wstring base = folder;
    if (TGlobalObject::LastChars(base, 1) != L"/") base += L"/";
    base += BaseName(sourceFile);
    std::wstring candidate = base + L"_(new)" + suffix;
    const auto used = [taken](const std::wstring& name) {
        return FileExists(name) || (taken && taken->contains(name));
    };
    for (int n = 1; used(candidate); ++n)
        candidate = base + L"_(new_" + std::to_wstring(n) + L")" + suffix;
    return candidate;
}

std::wstring MakeOutputName(const TGlobalObject& global, TUserPrompts& prompts,
                            const std::wstring& sourceFile, const std::wstring& suffix,
                            const TTakenNames* taken) {
    return NewOutputName(UsableFolder(global, prompts, OutputFolderKey), sourceFile, suffix, taken);
}
