/*
 * Turns a journal read after a crash into rows with no run state, and collects the temporary
 * outputs that run left behind. PlanRestore relies on TemporaryOutputFile to accept only the
 * temporary name implied by each row's own output. RemoveTemporaryFiles then deletes those files,
 * and LocalTimeText formats the start times shown in the tooltips.
 */
#include "JournalRestore.h"

#include "FFmpeg/OutputTarget.h"
#include "FileNames/WideText.h"
#include "Platform.h"

#include <ctime>
#include <filesystem>

namespace fs = std::filesystem;

std::wstring TemporaryOutputFile(const std::wstring& outputFile) {
    // the engine's own rule, on the name's bytes: a name the locale cannot carry reaches the engine
    // as a wide-name URL whose name on disk is the same bytes
    const std::string name = WideText::ToUtf8(outputFile);
    // Only absolute names that end in a file name get a temporary name; "", "a.mp4" and "/out/"
    // each give an empty one.
    if (name.empty() || name.front() != '/' || name.back() == '/') return {};
    return WideText::FromUtf8(DiskNameOf(TemporaryURL(name)));
}

std::string LocalTimeText(int64_t secondsSinceEpoch) {
    const std::time_t time = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm local{};
    // Gives empty text when the seconds cannot be turned into a local time.
    if (!::localtime_r(&time, &local)) return {};
    char text[32];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text, length);
}

TRestorePlan PlanRestore(const TJobJournal& journal) {
    TRestorePlan plan;
    plan.Rows.reserve(journal.Rows.size());
    for (const TJournalRow& recorded : journal.Rows) {
        TJournalRow row = recorded;
        // Queued and Converting rows both lose their progress text; only Converting rows then get
        // the interrupted mark.
        if (recorded.Run != TJournalRun::None) {
            const std::wstring expected = TemporaryOutputFile(recorded.Record.OutputFile);
            // An empty expected name never matches here, because an empty recorded name is skipped
            // first.
            if (!recorded.TemporaryFile.empty() && recorded.TemporaryFile == expected)
                plan.TemporaryFiles.push_back(expected);
            row.Progress.clear();
            row.ProgressTip.clear();
        }
        if (recorded.Run == TJournalRun::Converting) {
            row.Progress = InterruptedMark;
            row.ProgressTip = "The program ended while this file was converting";
            if (recorded.StartedAt > 0)
                row.ProgressTip += " (started " + LocalTimeText(recorded.StartedAt) + ")";
            row.ProgressTip += ". Start converts it again.";
            ++plan.Interrupted;
        }
        row.Run = TJournalRun::None;
        row.TemporaryFile.clear();
        row.StartedAt = 0;
        plan.Rows.push_back(std::move(row));
    }
    return plan;
}

std::vector<std::wstring> RemoveTemporaryFiles(const std::vector<std::wstring>& files) {
    std::vector<std::wstring> removed;
    for (const std::wstring& file : files) {
        const fs::path path = Platform::NativePath(file);
        std::error_code error;
        // symlink_status does not follow links, so a link carrying a temporary output's name is
        // skipped; any error also skips the file.
        if (!fs::is_regular_file(fs::symlink_status(path, error))) continue;
        if (fs::remove(path, error)) removed.push_back(file);
    }
    return removed;
}
