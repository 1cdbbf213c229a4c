// The job journal's file on disk: whole or absent, never half written (each write goes to a
// temporary file in the same folder, is synced and renamed over the old journal), and kept by one
// window at a time (a lock file beside it, held while the window runs and let go by the system
// when the process ends, however it ends).
#pragma once

#include <optional>
#include <string>

class TJournalFile {
  public:
    explicit TJournalFile(std::wstring fileName);
    ~TJournalFile();
    TJournalFile(const TJournalFile&) = delete;
    TJournalFile& operator=(const TJournalFile&) = delete;

    const std::wstring& FileName() const { return FFileName; }

    // Takes the journal for this process, creating its folder when needed. False when another
    // running window keeps it (or the folder cannot be made): this window then keeps no journal.
    bool Acquire();
    bool Owned() const { return FLock >= 0; }

    // The journal's text; none when there is no journal file. An unreadable file reads as none
    // with the reason in `error`.
    std::optional<std::string> Read(std::string& error) const;
    // Replaces the journal with the text as one step: a reader finds the old journal or the new
    // one, whatever stops the process. False with the reason when the text could not be stored.
    bool Write(const std::string& text, std::string& error) const;
    // Removes the journal (a normal close). The lock file stays: removing it could let two
    // windows lock two different files.
    void Remove() const;
    // Moves an unreadable journal aside, to NAME.damaged (NAME.damaged-2 ... when taken), and
    // returns its new name; empty when it could not be moved (it is removed then, so that the
    // next start does not stumble over it again).
    std::wstring SetAside() const;

  private:
    std::wstring FFileName;
    int FLock = -1;
};
