// Converting as the program does, in the media tests: a program folder that uses the shipped
// catalogue and writes into a temporary folder, prompts that fail the test when anything is asked,
// and one task run to its end by the conversion component.
#pragma once

#include "GlobalObject.h"
#include "MediaTestSupport.h"
#include "OutputOptionsBuilder.h"
#include "UserPrompts.h"

#include <string>

class TNoPrompts : public TUserPrompts {
  public:
    void Warning(const std::string& text) override;
    bool Question(const std::string& caption, const std::string& text) override;
};

// Settings in a temporary folder (also the output folder) beside the shipped catalogue.
struct TCatalogueFolder {
    TCatalogueFolder();
    TTempFolder Folder;
    TGlobalObject Global;
};

// Converts source with the task's records through the conversion component; false with the
// task's message in failure when it did not finish.
bool RunTask(const std::wstring& source, TJobOptions& options, std::string& failure);

// Converts a job the way Start does: the source probed for its picture, the task built from the
// format's profile (BuildJob) and run; false with the reason in failure when it did not finish.
bool ConvertJob(const TGlobalObject& global, int code, TlvFilesRecord& job, TJobOptions& options,
                std::string& failure);
