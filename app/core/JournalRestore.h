// Coming back after a crash: the rows of a journal as the job list shows them again, and the
// temporary outputs of the run the crash ended, which nothing will finish now.
#pragma once

#include "JobJournal.h"

#include <string>
#include <vector>

// The hidden file a conversion writes before its output takes its final name (".NAME.part" in
// the output's folder); empty for an output written under its own name (not a file on disk).
std::wstring TemporaryOutputFile(const std::wstring& outputFile);

// The progress mark of a row whose conversion a crash ended.
inline constexpr const char* InterruptedMark = "interrupted";

struct TRestorePlan {
    // Every row, in the journal's order and in no run: a row that was converting reads
    // "interrupted" with when it started in its tooltip; one that waited for its turn reads
    // nothing, as before Start; a finished one keeps its "100%".
    std::vector<TJournalRow> Rows;
    // The temporary outputs the journal recorded for the rows of its run, each the one its row's
    // output is written through, so that a damaged journal cannot name any other file.
    std::vector<std::wstring> TemporaryFiles;
    int Interrupted = 0;
};

TRestorePlan PlanRestore(const TJobJournal& journal);

// The time a tooltip shows: "2026-12-15 00:45:12", local time.
std::string LocalTimeText(int64_t secondsSinceEpoch);

// Removes each of the files that is a regular file (a link or a folder under such a name is left
// alone); returns the ones removed.
std::vector<std::wstring> RemoveTemporaryFiles(const std::vector<std::wstring>& files);
