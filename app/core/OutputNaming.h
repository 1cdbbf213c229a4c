// Output file names for jobs: the source's name in the output folder with "_(new)" and a suffix,
// numbered when that file exists.
#pragma once

#include "GlobalObject.h"
#include "OutputCollisions.h"
#include "UserPrompts.h"

#include <functional>
#include <string>

// The name rule of one run. A name counts as taken when another job of the run writes it (although
// no file has it yet, two jobs of one batch never write the same file), when it names one of the
// run's inputs (by path, by link or by file), and when something exists under it; a run that
// replaces existing files passes over an existing regular file only when it is one of the above.
class TRunNames {
  public:
    explicit TRunNames(bool replaceExisting = false) : FReplaceExisting(replaceExisting) {}
    // Every input of the run, before the first name is taken.
    void AddInput(const std::wstring& source);
    // The output name of source in folder (NewOutputName's numbering), taken for the run from now.
    std::wstring Take(const std::wstring& folder, const std::wstring& source, const std::wstring& suffix);

  private:
    bool Used(const std::wstring& source, const std::wstring& name) const;

    bool FReplaceExisting;
    TOutputCollisions FCollisions;
};

// The settings' output folder (OutPutDir, default DefaultOutputFolder()) + the source file's name
// without its extension + "_(new)" + suffix; when that file exists, "_(new_1)", "_(new_2)" ...
// in place of "_(new)", the first that does not exist. Without `names` only existing files count:
// two jobs of one batch may get the same name; with them, the run's rule decides and takes the name.
//
// A folder that does not exist and cannot be created, or that sits on read-only media, is
// replaced by the default folder after a warning; the default is then created and stored as
// OutPutDir.
std::wstring MakeOutputName(const TGlobalObject& global, TUserPrompts& prompts,
                            const std::wstring& sourceFile, const std::wstring& suffix,
                            TRunNames* names = nullptr);

// The settings' key of the output folder.
inline const std::string OutputFolderKey = "OutPutDir";

// The folder stored under `key` in section "settings" (default DefaultOutputFolder()), as stored:
// nothing is created or checked.
std::wstring StoredFolder(const TGlobalObject& global, const std::string& key);

// The folder stored under `key` in section "settings" (default DefaultOutputFolder()), created when
// missing. One that cannot be created, or that sits on read-only media, is replaced by the default
// after a warning; the default is then created and stored under `key`.
std::wstring UsableFolder(const TGlobalObject& global, TUserPrompts& prompts, const std::string& key);

// The same name in a folder the caller chose (which must exist); `used` tells which names are taken
// (default: the names something exists under).
std::wstring NewOutputName(const std::wstring& folder, const std::wstring& sourceFile,
                           const std::wstring& suffix,
                           const std::function<bool(const std::wstring&)>& used = {});
