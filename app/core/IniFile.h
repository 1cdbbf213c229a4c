// The settings store: a Windows-style INI file read and written one call at a time.
//
// Why our own line editor and not SimpleIni (libsimpleini-dev): SimpleIni rebuilds the whole file
// from its parsed entries on every save, so lines it does not understand (text without "=") and
// comments after the last entry of the file are dropped, blank lines and the spacing of untouched
// entries are rewritten, and sections of the same name are merged. The settings file must keep
// every line it does not change. SimpleIni's case-insensitive keys and load order would have been
// enough, but those are the easy part; Debian's build is also a shared library over ICU rather
// than the header-only form. The editor here works on the file's own lines and touches only the
// lines a call changes.
//
// Semantics: section and key names are compared without case (ASCII); every call opens the file,
// reads or writes it and closes it again; a missing file, section or key gives the caller's
// default; integers are decimal text and a value that is not one gives the default; booleans are
// "1" and "0" and any non-zero number reads true. A write goes to a temporary file in the same
// folder that then replaces the settings file, so the file is always either the old or the new
// one; the first write creates it.
#pragma once

#include <string>
#include <vector>

class TIniFile {
  public:
    explicit TIniFile(std::wstring fileName);

    const std::wstring& FileName() const { return FFileName; }

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;
    bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;

    // Writes return false when the file could not be replaced (it is then left as it was) or when
    // a name or value cannot be stored on one line.
    bool WriteString(const std::string& section, const std::string& key, const std::string& value);
    bool WriteInteger(const std::string& section, const std::string& key, int value);
    bool WriteBool(const std::string& section, const std::string& key, bool value);

    // A section counts as present when it holds at least one key: a bare header carries nothing.
    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    // The section's key names as the file spells them, in file order, each name once.
    std::vector<std::string> ReadSection(const std::string& section) const;

    // Remove every section of that name with its lines, or every entry of that key in the
    // section; true when the file is as asked afterwards (also when there was nothing to remove).
    bool EraseSection(const std::string& section);
    bool DeleteKey(const std::string& section, const std::string& key);

  private:
    std::wstring FFileName;
};
