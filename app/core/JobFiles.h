// Which files the job list takes: the open dialog's filter list, the media names a dropped folder
// contributes, and the per-file steps of adding a job (probing it through the conversion
// component, its output name and its record).
#pragma once

#include "Component/DUvuviZOD.h"
#include "GlobalObject.h"
#include "OutputOptionsBuilder.h"
#include "UserPrompts.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct TFileFilter {
    const char* Description;
    const char* Patterns; // "*.avi;*.AVI;" style, ";"-separated
};

// The open dialog's filters in their order.
const std::vector<TFileFilter>& OpenDialogFilters();

// A filter's patterns as "*.[aA][vV][iI] *.[mM][pP]4" (space-separated, each matching both letter
// cases, since the file system tells them apart); "*.*" becomes "*" so that "All files" also shows
// names without an extension.
std::string CaseBlindPatterns(const std::string& patterns);

// True when the name's extension is one of the "All Supported" video or audio patterns, in any
// letter case.
bool IsSupportedMediaName(const std::string& fileName);

// The media files inside a folder and its subfolders (supported names only), sorted by path;
// entries that cannot be read are passed over. `cancelled` is asked now and then and stops the walk.
std::vector<std::wstring> CollectMediaFiles(const std::wstring& folder,
                                            const std::function<bool()>& cancelled = {});

// The per-file steps of Add. Begin clears the component's tasks and reads the current format's
// extension and zoom; each Add probes one file.
class TJobAdder {
  public:
    TJobAdder(TCustomDUvuviZOD& component, const TGlobalObject& global, TUserPrompts& prompts);

    // What became of one path: its record, or why it was not added (empty when it was passed over
    // on purpose: a folder, or a file the list holds already).
    struct TAdded {
        std::optional<TlvFilesRecord> Record;
        std::string Failure;
    };
    // Passes over a folder and a file whose path the list holds already; a file the component
    // cannot open fails with the component's message, which names the file.
    TAdded Add(const std::wstring& path, int selectionIndex,
               const std::function<bool(const std::wstring&)>& sourceListed);

    const std::string& FileExt() const { return FFileExt; }

  private:
    TCustomDUvuviZOD& FComponent;
    const TGlobalObject& FGlobal;
    TUserPrompts& FPrompts;
    std::string FFileExt;
    std::string FZoom;
};
