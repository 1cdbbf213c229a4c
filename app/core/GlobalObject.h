// The application's fixed texts and the paths of its two INI files (one instance, made by the main
// window), with where those files live on this system: beside the program when its folder is
// writable and marked as a portable copy (the build tree is one), otherwise the settings file in the
// user's configuration folder and the catalogue in the install's data folder.
#pragma once

#include "IniFile.h"

#include <functional>
#include <string>

// Where the running program finds its folders; tests hand in their own.
struct TAppLocations {
    std::wstring ExecutableFolder;
    // $XDG_CONFIG_HOME; empty means the default, Home + "/.config"
    std::wstring ConfigHome;
    // $XDG_STATE_HOME; empty means the default, Home + "/.local/state"
    std::wstring StateHome;
    std::wstring Home;
    // the install's data folder, holding the shipped catalogue
    std::wstring DataFolder;
    // Platform::IsWritableFolder when not set
    std::function<bool(const std::wstring& folder)> FolderWritable;
    // Settings and catalogue beside the program (when its folder is writable): a portable copy or
    // the build tree, which carry the marker file; an installed program does not.
    bool Portable = true;
};

// The program's version ("1.20").
const char* ProgramVersion();

// The running process's folders: the executable's, the environment's, and "../share/velmora"
// from the executable's folder as the data folder; portable when the marker file sits beside the
// executable.
TAppLocations CurrentAppLocations();

class TGlobalObject {
  public:
    static constexpr const wchar_t* SettingsFileName = L"velmoraveroduvurivo.ini";
    static constexpr const wchar_t* FormatFileName = L"velmoramkvformat.ini";
    static constexpr const wchar_t* PortableMarkerName = L"velmora.portable";
    static constexpr const wchar_t* JournalFileName = L"velmora-jobs.journal";

    // Sets the fields in the start-up order: SettingsFile, FormatFile, AppName, AppVersion,
    // WebSiteURL, HelpURL. Creates the configuration folder when the settings go there, so that
    // the first write can create the file. The job list's journal goes beside the settings in a
    // portable copy, else under $XDG_STATE_HOME/velmora/; the window makes that folder when it takes
    // the journal.
    explicit TGlobalObject(TAppLocations locations = CurrentAppLocations());

    const std::string& HelpURL() const { return FHelpURL; }
    const std::wstring& SettingsFile() const { return FSettingsFile; }
    const std::wstring& FormatFile() const { return FFormatFile; }
    const std::wstring& JournalFile() const { return FJournalFile; }
    const std::string& AppName() const { return FAppName; }
    const std::string& AppVersion() const { return FAppVersion; }
    const std::string& WebSiteURL() const { return FWebSiteURL; }

    // Each setter ignores a value that cannot be meant: an empty text, or a path of 3 characters
    // or fewer.
    void SetHelpURL(const std::string& value);
    void SetSettingsFile(const std::wstring& value);
    void SetFormatFile(const std::wstring& value);
    void SetAppName(const std::string& value);
    void SetAppVersion(const std::string& value);
    void SetWebSiteURL(const std::string& value);

    TIniFile Settings() const { return TIniFile(FSettingsFile); }
    TIniFile Formats() const { return TIniFile(FFormatFile); }

    const std::wstring& ExecutableFolder() const { return FLocations.ExecutableFolder; }
    // The "LibAV" folder beside the program, where the media libraries are looked for first.
    std::wstring LibraryFolder() const;

    // The output folder when the settings name none or the one they name is unusable.
    std::wstring DefaultOutputFolder() const;
    bool FolderWritable(const std::wstring& folder) const;

    // The last count characters of text, or all of it when it is shorter.
    template <class Text> static Text LastChars(const Text& text, size_t count) {
        return text.size() <= count ? text : text.substr(text.size() - count);
    }

  private:
    TAppLocations FLocations;
    std::string FHelpURL;
    std::wstring FSettingsFile;
    std::wstring FFormatFile;
    std::wstring FJournalFile;
    std::string FAppName;
    std::string FAppVersion;
    std::string FWebSiteURL;
};
