// The job list's journal as text: every row (source, tick, trim, crop, zoom, the two length
// columns, the progress mark) and the state of the run that holds it (waiting for its turn or
// converting, with the temporary output the run writes for it). The window keeps it on disk while
// it runs so that a crash loses no list; JournalFile writes it, JournalRestore reads it back.
#pragma once

#include "OutputOptionsBuilder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Where a row stands in the run going on when the journal was written.
enum class TJournalRun {
    None,      // in no run, or its task has ended: the progress mark says how
    Queued,    // its task waits for a free thread
    Converting // its task has started
};

struct TJournalRow {
    TlvFilesRecord Record; // source, output, duration, trim, crop, zoom
    bool Checked = true;
    std::string TrimmedLength; // the "Trimmed Length" column as shown
    std::string Progress;      // the "Progress" column when no task runs for the row: "100%", "failed"...
    std::string ProgressTip;   // its tooltip
    TJournalRun Run = TJournalRun::None;
    // Queued and Converting: the hidden file the run writes before the output takes its name
    std::wstring TemporaryFile;
    // Converting: when the task started, seconds since the epoch
    int64_t StartedAt = 0;
};

struct TJobJournal {
    std::vector<TJournalRow> Rows;
};

// The first line of every journal; a journal of another version is not read.
inline constexpr const char* JournalHeader = "velmora job journal 1";

// The journal as text: the header, one tab-separated line per row, and an end line that a journal
// cut short lacks. File names are kept as the system's bytes, so any name comes back unchanged.
std::string FormatJournal(const TJobJournal& journal);

// The journal a text holds; none, with the reason in `error`, when the text is not a whole
// journal of this version (another header, a damaged line, a row count that disagrees, no end).
std::optional<TJobJournal> ParseJournal(const std::string& text, std::string& error);
