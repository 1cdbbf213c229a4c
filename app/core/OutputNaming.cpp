/*
 * Chooses output file names. MakeOutputName resolves the output folder stored in the settings and
 * falls back to the default folder with a warning. It then either numbers "_(new)" candidates with
 * NewOutputName, whose default test is whether anything exists under a name, or goes through
 * TRunNames::Take. Take tests each candidate with Used against the run's TOutputCollisions and
 * records the name it picks.
 */
#include "OutputNaming.h"

#include "Platform.h"

#include <QString>

#include <filesystem>

namespace {

const std::string SettingsSection = "settings";

// toStdString yields UTF-8, the form used for the settings values and the warning text.
std::string Utf8(const std::wstring& text) {
    return QString::fromStdWString(text).toStdString();
}

// Creates the folder with its parents; the system's reason when it cannot, empty when it exists.
std::string CreateFolder(const std::wstring& folder) {
    if (folder.empty()) return "no folder is named";
    std::error_code error;
    std::filesystem::create_directories(Platform::NativePath(folder), error);
    if (error) return error.message();
    // Checked after creating, because a name that already exists need not be a folder.
    return std::filesystem::is_directory(Platform::NativePath(folder), error) ? std::string()
                                                                              : "Not a directory";
}

bool FileExists(const std::wstring& fileName) {
    std::error_code error;
    // symlink_status does not follow links, so a dangling link still counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(Platform::NativePath(fileName), error));
}

// The file-name part of a path without its extension; a name that starts with its only dot
// (".hidden") has no extension.
std::wstring BaseName(const std::wstring& fileName) {
    const size_t slash = fileName.rfind(L'/');
    std::wstring name = slash == std::wstring::npos ? fileName : fileName.substr(slash + 1);
    // Example: "a/clip.tar.gz" gives "clip.tar", "a/clip" stays "clip", and "a/.hidden" stays
    // ".hidden" because dot > 0 fails.
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos && dot > 0) name.erase(dot);
    return name;
}

} // namespace

std::wstring StoredFolder(const TGlobalObject& global, const std::string& key) {
    return QString::fromStdString(
               global.Settings().ReadString(SettingsSection, key, Utf8(global.DefaultOutputFolder())))
        .toStdWString();
}

std::wstring UsableFolder(const TGlobalObject& global, TUserPrompts& prompts, const std::string& key) {
    TIniFile settings = global.Settings();
    const std::wstring defaultFolder = global.DefaultOutputFolder();
    std::wstring folder = StoredFolder(global, key);
    std::string reason = CreateFolder(folder);
    // A folder that exists but cannot be written to takes the same fallback path as one that could
    // not be created.
    if (reason.empty() && !global.FolderWritable(folder)) reason = "not writable, or on read-only media";
    if (!reason.empty()) {
        prompts.Warning("Cannot create output directory:" + Utf8(folder) + " (" + reason +
                        ").It will create default directory " + Utf8(defaultFolder) + "!");
        CreateFolder(defaultFolder);
        settings.WriteString(SettingsSection, key, Utf8(defaultFolder));
        folder = defaultFolder;
    }
    return folder;
}

std::wstring NewOutputName(const std::wstring& folder, const std::wstring& sourceFile,
                           const std::wstring& suffix, const std::function<bool(const std::wstring&)>& used) {
    std::wstring base = folder;
    // Adds a slash only when the folder lacks one, so "out" and "out/" both give "out/clip".
    if (TGlobalObject::LastChars(base, 1) != L"/") base += L"/";
    base += BaseName(sourceFile);
    // An empty `used` function falls back to FileExists.
    const auto taken = used ? used : FileExists;
    std::wstring candidate = base + L"_(new)" + suffix;
    // Example: if "clip_(new).mp4" and "clip_(new_1).mp4" are taken, the result is
    // "clip_(new_2).mp4"; the loop ends only when the test returns false.
    for (int n = 1; taken(candidate); ++n)
        candidate = base + L"_(new_" + std::to_wstring(n) + L")" + suffix;
    return candidate;
}

std::wstring MakeOutputName(const TGlobalObject& global, TUserPrompts& prompts,
                            const std::wstring& sourceFile, const std::wstring& suffix, TRunNames* names) {
    const std::wstring folder = UsableFolder(global, prompts, OutputFolderKey);
    return names ? names->Take(folder, sourceFile, suffix) : NewOutputName(folder, sourceFile, suffix);
}

void TRunNames::AddInput(const std::wstring& source) {
    FCollisions.AddInput(Platform::NativePath(source));
}

bool TRunNames::Used(const std::wstring& source, const std::wstring& name) const {
    const std::filesystem::path target = Platform::NativePath(name);
    // Passes true so that Check reports only inputs and other jobs' outputs; existing files are
    // judged below by FReplaceExisting.
    if (FCollisions.Check(Platform::NativePath(source), target, true).Kind != TOutputCollision::None)
        return true;
    if (!FileExists(name)) return false;
    // only a plain file can be replaced; a folder or a link under the name stays
    std::error_code error;
    // Without replacement, anything existing blocks the name. With replacement, only a regular
    // file, judged without following links, may be passed over.
    return !FReplaceExisting ||
           !std::filesystem::is_regular_file(std::filesystem::symlink_status(target, error));
}

std::wstring TRunNames::Take(const std::wstring& folder, const std::wstring& source,
                             const std::wstring& suffix) {
    const std::wstring name = NewOutputName(
        folder, source, suffix, [&](const std::wstring& candidate) { return Used(source, candidate); });
    // Recorded at once so that later Take calls treat the name as taken even before its file
    // exists.
    FCollisions.AddOutput(Platform::NativePath(source), Platform::NativePath(name));
    return name;
}
