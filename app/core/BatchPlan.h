// One planner for a batch, whichever front end starts it: each job's source is probed, its trim
// checked against the file's length, its records built from the format's profile and its output
// named by the run's one name rule. The window only marks its rows with the outcome, the command
// line only prints it.
#pragma once

#include "Probe/AVProbe.h"
#include "GlobalObject.h"
#include "OutputOptionsBuilder.h"
#include "UserPrompts.h"

#include <cstdint>
#include <string>
#include <vector>

struct TBatchRequest {
    int Code = 1;                 // the format of every job
    std::wstring OutputFolder;    // empty: the settings' output folder
    std::string ZoomMode;         // empty: the profile's
    bool ReplaceExisting = false; // write the "_(new)" names over existing files (never over an input)
};

struct TPlannedJob {
    std::string Failure;   // why the job cannot run; empty when it can
    TJobOptions Options;   // the task's records and its output name, when it can run
    int64_t LengthMs = -1; // the media the task converts; -1 when unknown
    bool Ready() const { return Failure.empty(); }
};

// One outcome per job, in the jobs' order; the jobs' zoom is set as the run uses it. The probe is
// left closed. A job whose source does not open, whose trim starts at or after its end, or whose
// records cannot be built fails alone; the others are planned as if it were not there.
std::vector<TPlannedJob> PlanBatch(const TGlobalObject& global, std::vector<TlvFilesRecord>& jobs,
                                   const TBatchRequest& request, TCustomAVProbe& probe,
                                   TUserPrompts& prompts);

// The names the jobs' outputs would get in a run started now, in order, without probing, creating
// or asking anything: the settings' output folder (or its default), the format's extension, the
// run's name rule. Jobs with `inRun` false are named after the others, as if each were added alone.
std::vector<std::wstring> PlannedOutputNames(const TGlobalObject& global, int code,
                                             const std::vector<std::wstring>& sources,
                                             const std::vector<bool>& inRun);

// The media a task converts in milliseconds: the file's duration (microseconds, -1 unknown) less
// the start, at most the length asked for (0: to the end); -1 when unknown.
int64_t TaskLengthMs(int64_t durationUs, int startMs, int lengthMs);

// "<what> 3 s is at or after the end of the file (2.04 s)" when a start leaves nothing to convert;
// empty when the start is inside the file or the length is unknown.
std::string StartAfterEndText(int64_t durationUs, int startMs, const std::string& what);
