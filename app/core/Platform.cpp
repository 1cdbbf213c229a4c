#include "Platform.h"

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
    return std::filesystem::path(QFile::encodeName(QString::fromStdWString(fileName)).toStdString());
}

std::wstring WideName(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.native())).toStdWString();
}

bool IsWritableFolder(const std::wstring& folder) {
    const std::string name = NativePath(folder).native();
    struct stat info {};
    if (name.empty() || ::stat(name.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    if (::access(name.c_str(), W_OK) != 0) return false;
    struct statfs fileSystem {};
    if (::statfs(name.c_str(), &fileSystem) != 0) return true;
    return fileSystem.f_type != ISOFS_SUPER_MAGIC && fileSystem.f_type != UDF_SUPER_MAGIC;
}

std::wstring ExecutableFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::wstring() : WideName(program.parent_path());
}

std::wstring Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? QFile::decodeName(value).toStdWString() : std::wstring();
}

std::wstring HomeFolder() {
    std::wstring home = Environment("HOME");
    if (!home.empty()) return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QFile::decodeName(found->pw_dir).toStdWString();
    return std::wstring();
}

} // namespace Platform
