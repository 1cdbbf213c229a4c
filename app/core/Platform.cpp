/*
 * Wraps the system calls app/core uses. Names go between wide strings and UTF-8 paths through
 * WideText. The folder, environment and home-folder queries hand back wide strings, which are
 * empty when the system gives nothing.
 */
#include "Platform.h"

#include "Common/MediaTexts.h"
#include "FileNames/WideText.h"

#include <QFile>
#include <QString>

#include <cstdlib>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

namespace Platform {

std::filesystem::path NativePath(const std::wstring& fileName) {
    // Names are UTF-8 bytes here; bytes that are not valid UTF-8 come back as they were.
    return std::filesystem::path(WideText::ToUtf8(fileName));
}

std::wstring WideName(const std::filesystem::path& path) {
    return WideText::FromUtf8(path.native());
}

bool IsWritableFolder(const std::wstring& folder) {
    const std::string name = NativePath(folder).native();
    struct stat info {};
    if (name.empty() || ::stat(name.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    if (::access(name.c_str(), W_OK) != 0) return false;
    struct statfs fileSystem {};
    // When the file-system type cannot be read, the folder still counts as writable; only a known
    // ISO 9660 or UDF type turns it down.
    if (::statfs(name.c_str(), &fileSystem) != 0) return true;
    return fileSystem.f_type != ISOFS_SUPER_MAGIC && fileSystem.f_type != UDF_SUPER_MAGIC;
}

std::wstring ExecutableFolder() {
    const std::string folder = ProgramFolder();
    return folder.empty() ? std::wstring() : WideName(folder);
}

std::wstring Environment(const char* name) {
    const char* value = std::getenv(name);
    // QFile::decodeName turns the bytes, taken in the locale's file-name encoding, into text.
    return value ? QFile::decodeName(value).toStdWString() : std::wstring();
}

std::wstring HomeFolder() {
    std::wstring home = Environment("HOME");
    if (!home.empty()) return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the limit is unknown; a 16384-byte buffer for the entry's strings is
    // then used instead.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QFile::decodeName(found->pw_dir).toStdWString();
    return std::wstring();
}

} // namespace Platform
