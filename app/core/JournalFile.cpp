#include "JournalFile.h"

#include "Platform.h"
#include "FileNames/NoReplaceRename.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace {

// A journal larger than this is none of ours (10,000 rows take about 2 MB).
constexpr off_t LargestJournal = 256 * 1024 * 1024;

std::string SystemError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

bool WriteAll(int descriptor, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(descriptor, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

// A rename is on disk once the folder that holds the names is synced.
void SyncFolder(const fs::path& folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    ::fsync(descriptor);
    ::close(descriptor);
}

// The folder of the journal, made when missing as the user's own (the base directory rules ask
// for 0700 for the state folder).
void MakeFolder(const fs::path& folder) {
    std::error_code ignored;
    if (!fs::exists(folder, ignored) && fs::create_directories(folder, ignored))
        fs::permissions(folder, fs::perms::owner_all, ignored);
}

} // namespace

TJournalFile::TJournalFile(std::wstring fileName) : FFileName(std::move(fileName)) {}

TJournalFile::~TJournalFile() {
    if (FLock >= 0) ::close(FLock);
}

bool TJournalFile::Acquire() {
    if (FLock >= 0) return true;
    const fs::path path = Platform::NativePath(FFileName);
    MakeFolder(path.parent_path());
    const fs::path lockName = path.string() + ".lock";
    const int descriptor = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0) return false;
    // held by the open file: another window of this process or of another one is refused alike
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor);
        return false;
    }
    FLock = descriptor;
    return true;
}

std::optional<std::string> TJournalFile::Read(std::string& error) const {
    const fs::path path = Platform::NativePath(FFileName);
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0) {
        if (errno != ENOENT) error = SystemError("cannot be opened");
        return std::nullopt;
    }
    struct stat info {};
    std::string text;
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "not a regular file";
    } else if (info.st_size > LargestJournal) {
        error = "too large to be a job journal";
    } else {
        text.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t got = ::read(descriptor, text.data() + done, text.size() - done);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        if (done != text.size()) error = SystemError("cannot be read");
    }
    ::close(descriptor);
    if (!error.empty()) return std::nullopt;
    return text;
}

bool TJournalFile::Write(const std::string& text, std::string& error) const {
    const fs::path path = Platform::NativePath(FFileName);
    MakeFolder(path.parent_path());
    // one name for the temporary file is enough: only the window holding the lock writes
    const fs::path temporary = path.string() + ".new";
    const int descriptor =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        error = SystemError("cannot be created");
        return false;
    }
    const bool written = WriteAll(descriptor, text);
    if (!written) error = SystemError("cannot be written");
    if (written && ::fsync(descriptor) != 0) error = SystemError("cannot be synced");
    if (::close(descriptor) != 0 && error.empty()) error = SystemError("cannot be closed");
    if (error.empty() && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = SystemError("cannot be renamed");
    if (!error.empty()) {
        ::unlink(temporary.c_str());
        return false;
    }
    SyncFolder(path.parent_path());
    return true;
}

void TJournalFile::Remove() const {
    const fs::path path = Platform::NativePath(FFileName);
    ::unlink(path.c_str());
    ::unlink((path.string() + ".new").c_str());
}

std::wstring TJournalFile::SetAside() const {
    const fs::path path = Platform::NativePath(FFileName);
    for (int n = 1; n < 100; ++n) {
        const fs::path aside =
            path.string() + ".damaged" + (n == 1 ? std::string() : "-" + std::to_string(n));
        // never over another damaged journal: each may be needed to find out what went wrong
        const int moved = RenameNoReplace(path.c_str(), aside.c_str());
        if (moved == 0) {
            SyncFolder(path.parent_path());
            return Platform::WideName(aside);
        }
        if (errno != EEXIST) break;
    }
    ::unlink(path.c_str());
    return {};
}
