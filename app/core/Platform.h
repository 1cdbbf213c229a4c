// The few operating-system facts app/core needs: file names as the system takes them, writable
// folders and where the program runs from.
#pragma once

#include <filesystem>
#include <string>

namespace Platform {

// File names are wide strings; the system takes UTF-8 bytes (as the media side and Qt hand it).
std::filesystem::path NativePath(const std::wstring& fileName);
std::wstring WideName(const std::filesystem::path& path);

// An existing folder this process may create files in, and not on optical media (ISO 9660, UDF):
// such a folder stands for a CD-ROM drive.
bool IsWritableFolder(const std::wstring& folder);

// The folder of the running executable; empty when the system does not tell.
std::wstring ExecutableFolder();

// An environment variable's value; empty when it is not set.
std::wstring Environment(const char* name);

// The user's home folder: $HOME, else the password database's entry.
std::wstring HomeFolder();

} // namespace Platform
