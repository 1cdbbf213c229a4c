#include "FileNames/NoReplaceRename.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int RenameNoReplace(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // A file system without the no-replace rename: a hard link fails on an existing name as well.
    if (link(from, to) == 0) return (unlink(from) == 0 || errno == ENOENT) ? 0 : -1;
    if (errno == EEXIST) return -1;
    // Nor hard links (FAT): the name was free a moment ago.
    struct stat info {};
    if (lstat(to, &info) == 0) {
        errno = EEXIST;
        return -1;
    }
    return std::rename(from, to);
}
