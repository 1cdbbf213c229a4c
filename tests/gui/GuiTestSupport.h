// Shared helpers of the window tests: a program folder of its own for each test (settings file,
// catalogue, home), answering modal dialogs from the event loop, recording opened addresses, and
// the generated media files.
#pragma once

#include "GlobalObject.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

// A scratch program folder: settings beside the "executable", the shipped catalogue copied there,
// a home folder inside it.
class TProgramFolder {
  public:
    TProgramFolder();
    QString Path() const { return FDir.path(); }
    QString File(const QString& name) const { return FDir.filePath(name); }
    QString Home() const { return FDir.filePath(QStringLiteral("home")); }
    QString SettingsFile() const { return File(QStringLiteral("velmoraveroduvurivo.ini")); }
    // Folders that count as read-only or optical media.
    std::set<std::wstring> ReadOnlyFolders;
    TAppLocations Locations();
    // The settings file's text, empty when there is none.
    std::string SettingsText() const;
    void WriteSettings(const std::string& text) const;
    // A portable copy of a program (the executable and the marker beside it) in this folder, so that
    // it keeps its settings and its job journal here; the copy's name, empty when it failed.
    QString CopyProgram(const QString& executable) const;

  private:
    QTemporaryDir FDir;
};

// Runs `action` once `condition` holds (checked every few milliseconds from the event loop, also
// inside the modal loops of the windows under test). Deleting the returned timer stops the watch.
QTimer* WhenTrue(std::function<bool()> condition, std::function<void()> action);

// Calls `answer` once a window of type T is the active modal window.
template <class T> QTimer* WhenModalIs(std::function<void(T*)> answer) {
    return WhenTrue(
        [] {
            auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
            return modal && modal->isVisible();
        },
        [answer] { answer(qobject_cast<T*>(QApplication::activeModalWidget())); });
}

class TfrmMain;
// The main window over the folder, shown and exposed; null when it never showed.
std::unique_ptr<TfrmMain> ShowMainWindow(TProgramFolder& folder);

// Calls `answer` with the next modal window that opens (checked every few milliseconds from the
// event loop), then stops looking. The returned timer is the watch; deleting it stops it early.
QTimer* WhenModal(std::function<void(QWidget*)> answer);

// What a message box said; filled by CloseNextMessageBox when the box opens.
struct TSeenBox {
    TSeenBox() = default;
    TSeenBox(const TSeenBox&) = delete;
    TSeenBox& operator=(const TSeenBox&) = delete;
    // a box that never came must not be answered into a later test
    ~TSeenBox() { delete Watch.data(); }
    QPointer<QTimer> Watch;
    bool Seen = false;
    QString Caption;
    QString Text;
    QString Details; // the informative and the detailed text
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
};
// Closes the next message box with its default button and records what it showed.
void CloseNextMessageBox(TSeenBox& seen);

// Records every address handed to the desktop while alive, instead of opening it.
class TOpenedUrls {
  public:
    TOpenedUrls();
    ~TOpenedUrls();
    QList<QUrl> Urls;
};

// A generated media file of the test suite.
QString Fixture(const char* name);
// A copy of a fixture under another name in `folder`.
QString CopyFixture(const char* name, const QString& folder, const QString& newName);

// Opens the file through the probe: it opens and has a picture of the expected size.
bool PlayableVideo(const QString& file, int width, int height);

struct TJobJournal;
// The job list's journal in `file`, none when it is missing or not a whole journal.
std::optional<TJobJournal> ReadJournal(const QString& file);
// Waits (serving events) until the journal in `file` holds what `holds` asks for: the journal
// then, or none after `timeoutMs` (a write comes a moment after a change).
std::optional<TJobJournal>
JournalWhen(const QString& file, const std::function<bool(const TJobJournal&)>& holds, int timeoutMs = 30000);

struct TlvFilesRecord;
// Converts a job row's record with format `code`'s profile into the program folder, as Start does,
// on this thread; the output's name, or empty with the reason in `failure`.
std::wstring ConvertJob(TProgramFolder& folder, TlvFilesRecord& record, int code, std::string& failure);
