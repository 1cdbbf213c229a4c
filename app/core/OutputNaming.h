// Output file names for jobs: the source's name in the output folder with "_(new)" and a suffix,
// numbered when that file exists.
#pragma once

#include "GlobalObject.h"
#include "UserPrompts.h"

#include <set>
#include <string>

// Names already given to other jobs of the same run: they count as taken although no file has them
// yet, so that two jobs of one batch never write the same file.
using TTakenNames = std::set<std::wstring>;

// The settings' output folder (OutPutDir, default DefaultOutputFolder()) + the source file's name
// without its extension + "_(new)" + suffix; when that file exists, "_(new_1)", "_(new_2)" ...
// in place of "_(new)", the first that does not exist. Only existing files count: two jobs of one
// batch may get the same name.
//
// A folder that does not exist and cannot be created, or that sits on read-only media, is
// replaced by the default folder after a warning; the default is then created and stored as
// OutPutDir.
std::wstring MakeOutputName(const TGlobalObject& global, TUserPrompts& prompts,
                            const std::wstring& sourceFile, const std::wstring& suffix,
                            const TTakenNames* taken = nullptr);

// The folder stored under `key` in section "settings" (default DefaultOutputFolder()), created when
// missing. One that cannot be created, or that sits on read-only media, is replaced by the default
// after a warning; the default is then created and stored under `key`.
std::wstring UsableFolder(const TGlobalObject& global, TUserPrompts& prompts, const std::string& key);

// The same name in a folder the caller chose (which must exist).
std::wstring NewOutputName(const std::wstring& folder, const std::wstring& sourceFile,
                           const std::wstring& suffix, const TTakenNames* taken = nullptr);
