// Renaming a file without replacing what has the new name by then.
#pragma once

// Renames `from` to `to` unless something has that name: 0 when renamed, else -1 with errno
// (EEXIST when the name is taken). Where the file system has no no-replace rename, a hard link
// stands in for it, and on file systems without links a look just before the rename.
int RenameNoReplace(const char* from, const char* to);
