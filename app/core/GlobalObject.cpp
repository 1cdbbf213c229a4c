/*
 * Works out where the settings file, the format catalogue and the job journal live, and fills in
 * the application's fixed texts. CurrentAppLocations gathers the running process's folders and
 * environment. The TGlobalObject constructor turns them into paths. It keeps all three files
 * beside the executable only for a portable copy whose folder can be written. Otherwise it uses
 * the XDG configuration and state folders and the install's data folder.
 */
#include "GlobalObject.h"

#include "Platform.h"

#include <filesystem>
#include <utility>

namespace {

// Joins with exactly one "/" unless the folder already ends in one, so "/opt/app/" + "x.ini" gives
// "/opt/app/x.ini"; an empty folder gives the bare name.
std::wstring Join(const std::wstring& folder, const std::wstring& name) {
    if (folder.empty() || folder.back() == L'/') return folder + name;
    return folder + L"/" + name;
}

} // namespace

const char* ProgramVersion() {
    return VELMORA_VERSION;
}

TAppLocations CurrentAppLocations() {
    TAppLocations locations;
    locations.ExecutableFolder = Platform::ExecutableFolder();
    locations.ConfigHome = Platform::Environment("XDG_CONFIG_HOME");
    locations.StateHome = Platform::Environment("XDG_STATE_HOME");
    locations.Home = Platform::HomeFolder();
    // The executable folder's sibling share folder: an executable in "/usr/bin" gives
    // "/usr/bin/../share/...", which lexically_normal turns into "/usr/share/...".
    const std::filesystem::path data =
        Platform::NativePath(locations.ExecutableFolder) / ".." / "share" / "velmora";
    locations.DataFolder = Platform::WideName(data.lexically_normal());
    locations.FolderWritable = Platform::IsWritableFolder;
    std::error_code ignored;
    // The error code swallows failures, so a marker that cannot be checked counts as absent and
    // the copy is treated as installed.
    locations.Portable = std::filesystem::is_regular_file(
        Platform::NativePath(Join(locations.ExecutableFolder, TGlobalObject::PortableMarkerName)), ignored);
    return locations;
}

TGlobalObject::TGlobalObject(TAppLocations locations) : FLocations(std::move(locations)) {
    // Callers and tests may leave the callback unset, and FolderWritable calls it without a check,
    // so it has to be filled before any use.
    if (!FLocations.FolderWritable) FLocations.FolderWritable = Platform::IsWritableFolder;
    std::wstring settingsFolder = FLocations.ExecutableFolder;
    std::wstring formatFolder = FLocations.ExecutableFolder;
    std::wstring journalFolder = FLocations.ExecutableFolder;
    // A portable copy in a folder that cannot be written falls back to the per-user folders just
    // as an installed copy does.
    if (!FLocations.Portable || !FolderWritable(FLocations.ExecutableFolder)) {
        // a relative $XDG_CONFIG_HOME or $XDG_STATE_HOME is invalid and is ignored, as the base
        // directory rules say
        const auto baseFolder = [this](const std::wstring& variable, const wchar_t* fallback) {
            // A relative variable is replaced by the default under Home. An empty ConfigHome with
            // Home "/home/u" gives "/home/u/.config/velmora"; ConfigHome "/cfg" gives
            // "/cfg/velmora".
            return Join(variable.starts_with(L'/') ? variable : Join(FLocations.Home, fallback), L"velmora");
        };
        settingsFolder = baseFolder(FLocations.ConfigHome, L".config");
        journalFolder = baseFolder(FLocations.StateHome, L".local/state");
        formatFolder = FLocations.DataFolder;
        std::error_code ignored;
        // A failure here is ignored; the first settings write then fails instead of the
        // constructor.
        std::filesystem::create_directories(Platform::NativePath(settingsFolder), ignored);
    }
    SetSettingsFile(Join(settingsFolder, SettingsFileName));
    SetFormatFile(Join(formatFolder, FormatFileName));
    // The journal path is stored directly, without the length check the setters apply.
    FJournalFile = Join(journalFolder, JournalFileName);
    SetAppName("Velmora MKV Converter");
    SetAppVersion(std::string(" ver ") + ProgramVersion() + " ");
    SetWebSiteURL("https://velmora.example.org/");
    SetHelpURL("https://velmora.example.org/help/");
}

void TGlobalObject::SetHelpURL(const std::string& value) {
    if (!value.empty()) FHelpURL = value;
}

void TGlobalObject::SetSettingsFile(const std::wstring& value) {
    if (value.size() > 3) FSettingsFile = value;
}

void TGlobalObject::SetFormatFile(const std::wstring& value) {
    if (value.size() > 3) FFormatFile = value;
}

void TGlobalObject::SetAppName(const std::string& value) {
    if (!value.empty()) FAppName = value;
}

void TGlobalObject::SetAppVersion(const std::string& value) {
    if (!value.empty()) FAppVersion = value;
}

void TGlobalObject::SetWebSiteURL(const std::string& value) {
    if (!value.empty()) FWebSiteURL = value;
}

std::wstring TGlobalObject::LibraryFolder() const {
    return Join(FLocations.ExecutableFolder, L"LibAV");
}

std::wstring TGlobalObject::DefaultOutputFolder() const {
    return Join(FLocations.Home, L"videoconverter");
}

bool TGlobalObject::FolderWritable(const std::wstring& folder) const {
    return FLocations.FolderWritable(folder);
}
