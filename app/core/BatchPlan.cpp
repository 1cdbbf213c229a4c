/*
 * Plans every job of a batch with one shared TRunNames, so output names are unique across the run,
 * and turns errors into failure text for each job. PlanJob probes a source, reads its duration,
 * closes the probe, checks the trim start and builds the options. PlanBatch wraps each PlanJob
 * call in a try, so an exception fails only that job. PlannedOutputNames repeats the naming
 * without probing, and TaskLengthMs and StartAfterEndText turn the duration and trim into a length
 * and a message.
 */
#include "BatchPlan.h"

#include "FormatProfile.h"
#include "OutputNaming.h"
#include "SourceProbe.h"
#include "FileNames/WideText.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

// Milliseconds as seconds for a message: "20 s", "2.04 s".
std::string SecondsText(int64_t ms) {
    char text[32];
    // Three decimals, then trailing zeros and a bare point are dropped. For example 2040 becomes
    // "2.040" and then "2.04", and 20000 becomes "20.000", then "20." and then "20".
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(ms) / 1000.0);
    std::string seconds = text;
    while (seconds.back() == '0')
        seconds.pop_back();
    if (seconds.back() == '.') seconds.pop_back();
    return seconds + " s";
}

// The reason an error raised while a job was planned gives: the system's words for a file-system
// error (a name too long for the file system, say).
std::string ErrorText(const std::exception& e) {
    // A file-system error reports its error code's message instead of what().
    if (const auto* fileSystem = dynamic_cast<const std::filesystem::filesystem_error*>(&e))
        return fileSystem->code().message();
    return e.what();
}

std::wstring Suffix(const TGlobalObject& global, int code) {
    // The format's "FileExt" entry with a leading dot, or ".mp4" when the entry is absent.
    return L"." + WideText::FromUtf8(global.Formats().ReadString(FormatSection(code), "FileExt", "mp4"));
}

void PlanJob(const TGlobalObject& global, TlvFilesRecord& job, const TBatchRequest& request,
             TCustomAVProbe& probe, TUserPrompts& prompts, TRunNames& names, TPlannedJob& planned) {
    TSourceVideo source;
    if (!ProbeSourceVideo(probe, job.SourceFile, source, planned.Failure)) {
        // The probe may fail without a reason; the job still needs a non-empty Failure to count as
        // not ready.
        if (planned.Failure.empty()) planned.Failure = "cannot open the file";
        return;
    }
    TFileStreamInfo info;
    const int64_t durationUs = probe.GetFileStreamInfo(info) ? info.Duration : -1;
    // Closed before BuildJob, which may prompt the user, so the file is not held open meanwhile.
    probe.Close();
    planned.Failure = StartAfterEndText(durationUs, job.TrimStart, "trim start");
    if (!planned.Failure.empty()) return;
    planned.Options =
        BuildJob(global, request.Code, job, source, prompts, request.OutputFolder, request.ZoomMode, &names);
    planned.LengthMs = TaskLengthMs(durationUs, job.TrimStart, job.TrimLength);
}

} // namespace

std::vector<TPlannedJob> PlanBatch(const TGlobalObject& global, std::vector<TlvFilesRecord>& jobs,
                                   const TBatchRequest& request, TCustomAVProbe& probe,
                                   TUserPrompts& prompts) {
    // Every input is registered before any job is named, and this single TRunNames is passed to
    // every job.
    TRunNames names(request.ReplaceExisting);
    for (const TlvFilesRecord& job : jobs)
        names.AddInput(job.SourceFile);
    std::vector<TPlannedJob> plan(jobs.size());
    for (size_t i = 0; i < jobs.size(); ++i) {
        try {
            PlanJob(global, jobs[i], request, probe, prompts, names, plan[i]);
        } catch (const std::exception& e) {
            // Resets the outcome so that options filled in before the throw do not remain beside
            // the failure.
            plan[i] = {};
            plan[i].Failure = ErrorText(e);
        }
        // Runs after a throw as well, so the next job starts with a closed probe and the probe
        // ends closed.
        probe.Close();
    }
    return plan;
}

std::vector<std::wstring> PlannedOutputNames(const TGlobalObject& global, int code,
                                             const std::vector<std::wstring>& sources,
                                             const std::vector<bool>& inRun) {
    const std::wstring folder = StoredFolder(global, OutputFolderKey);
    const std::wstring suffix = Suffix(global, code);
    TRunNames run;
    for (const std::wstring& source : sources)
        run.AddInput(source);
    std::vector<std::wstring> names(sources.size());
    // First pass: jobs in the run, including those past the end of inRun, take names in order.
    for (size_t i = 0; i < sources.size(); ++i)
        if (i >= inRun.size() || inRun[i]) names[i] = run.Take(folder, sources[i], suffix);
    for (size_t i = 0; i < sources.size(); ++i)
        if (i < inRun.size() && !inRun[i]) {
            // Each job not in the run names from a copy of the run's state, so it changes neither
            // the run's names nor those of other jobs not in it. Two such jobs can therefore
            // receive the same name.
            TRunNames alone = run; // each named as if it alone joined the run
            names[i] = alone.Take(folder, sources[i], suffix);
        }
    return names;
}

// For example, a duration of 10,000,000 µs gives 10000 ms; a start of 3000 leaves 7000; a length
// of 5000 caps it at 5000. With an unknown duration a length of 5000 gives 5000; a start past the
// end clamps to 0.
int64_t TaskLengthMs(int64_t durationUs, int startMs, int lengthMs) {
    int64_t ms = durationUs > 0 ? durationUs / 1000 : -1;
    if (ms > 0 && startMs > 0) ms = std::max<int64_t>(ms - startMs, 0);
    if (lengthMs > 0) ms = ms >= 0 ? std::min<int64_t>(ms, lengthMs) : lengthMs;
    return ms;
}

std::string StartAfterEndText(int64_t durationUs, int startMs, const std::string& what) {
    if (startMs <= 0 || durationUs <= 0) return {};
    // Widened before the multiplication, so a start over about 2,147,483 ms cannot overflow int.
    if (static_cast<int64_t>(startMs) * 1000 < durationUs) return {};
    return what + " " + SecondsText(startMs) + " is at or after the end of the file (" +
           SecondsText(durationUs / 1000) + ")";
}
