/*
 * Shared helpers for the GUI tests. A scratch program folder holds its own home, a copy of the
 * format catalogue and a settings file, and the main window can be opened on it. Timer-driven
 * watches answer modal windows from inside their event loops. Each watch polls every 10 ms on a
 * timer parented to the application, then stops and deletes itself after its one action, so it
 * acts at most once. Other helpers copy fixtures, run one conversion job outside the window, poll
 * a job journal until a condition holds, and check that an output file has video of a given size.
 */
#include "GuiTestSupport.h"

#include "Probe/AVProbe.h"
#include "Component/DUvuviZOD.h"
#include "DesktopServices.h"
#include "JobJournal.h"
#include "MainWindow.h"
#include "MessagePrompts.h"
#include "OutputOptionsBuilder.h"
#include "SourceProbe.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <fstream>
#include <memory>
#include <sstream>

// Creates the home subfolder and copies the catalogue into the folder root, which Locations()
// gives as both the executable and the data folder.
TProgramFolder::TProgramFolder() {
    QDir(FDir.path()).mkpath(QStringLiteral("home"));
    QFile::copy(QStringLiteral(VELMORA_CATALOGUE), File(QStringLiteral("velmoramkvformat.ini")));
}

TAppLocations TProgramFolder::Locations() {
    TAppLocations locations;
    locations.ExecutableFolder = Path().toStdWString();
    locations.Home = Home().toStdWString();
    locations.ConfigHome = File(QStringLiteral("config")).toStdWString();
    locations.StateHome = File(QStringLiteral("state")).toStdWString();
    locations.DataFolder = Path().toStdWString();
    // The set is copied, so the returned callback keeps its own copy, and later changes to
    // ReadOnlyFolders do not reach callbacks handed out earlier.
    const std::set<std::wstring> readOnly = ReadOnlyFolders;
    locations.FolderWritable = [readOnly](const std::wstring& folder) {
        // A folder counts as writable only when it exists and is not listed as read-only; no
        // permission on disk is tested.
        return !readOnly.contains(folder) && QDir(QString::fromStdWString(folder)).exists();
    };
    return locations;
}

std::string TProgramFolder::SettingsText() const {
    // If the settings file is missing, the stream reads nothing and the result is an empty string.
    std::ifstream in(SettingsFile().toStdString());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void TProgramFolder::WriteSettings(const std::string& text) const {
    // Replaces the whole settings file with text, truncating whatever was there.
    std::ofstream(SettingsFile().toStdString()) << text;
}

QString TProgramFolder::CopyProgram(const QString& executable) const {
    const QString copy = File(QFileInfo(executable).fileName());
    // Copies the executable together with its permissions, then creates the empty portable marker
    // file. Any step that fails gives an empty string.
    if (!QFile::copy(executable, copy) || !QFile::setPermissions(copy, QFile::permissions(executable)))
        return {};
    QFile marker(File(QStringLiteral("velmora.portable")));
    return marker.open(QIODevice::WriteOnly) ? copy : QString();
}

std::unique_ptr<TfrmMain> ShowMainWindow(TProgramFolder& folder) {
    auto window = std::make_unique<TfrmMain>(folder.Locations());
    window->show();
    // Returns null when the window never gets exposed, so callers QVERIFY the pointer before using
    // it.
    if (!QTest::qWaitForWindowExposed(window.get())) return nullptr;
    return window;
}

QTimer* WhenTrue(std::function<bool()> condition, std::function<void()> action) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer,
                     [timer, condition = std::move(condition), action = std::move(action)] {
                         if (!condition()) return;
                         timer->stop();
                         timer->deleteLater();
                         // The action runs after the timer has stopped, so an action that starts a
                         // modal loop cannot fire the same watch again.
                         action();
                     });
    timer->start();
    return timer;
}

QTimer* WhenModal(std::function<void(QWidget*)> answer) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer = std::move(answer)] {
        QWidget* modal = QApplication::activeModalWidget();
        // Keeps polling until a visible modal exists, then hands over the first one found,
        // whatever its kind.
        if (!modal || !modal->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        answer(modal);
    });
    timer->start();
    return timer;
}

// Records the next message box and closes it with its default button, or Ok when it has none. If
// the first modal found is not a message box, the watch ends without touching it, because
// WhenModal has already stopped.
void CloseNextMessageBox(TSeenBox& seen) {
    seen.Watch = WhenModal([&seen](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) return;
        seen.Seen = true;
        seen.Caption = box->windowTitle();
        seen.Text = box->text();
        seen.Details = box->informativeText() + box->detailedText();
        seen.Icon = box->icon();
        box->done(box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::Ok);
    });
}

TOpenedUrls::TOpenedUrls() {
    // For the object's lifetime, the open-URL handler records each URL and reports success. The
    // destructor installs an empty handler.
    SetOpenUrlHandler([this](const QUrl& url) {
        Urls << url;
        return true;
    });
}

TOpenedUrls::~TOpenedUrls() {
    SetOpenUrlHandler({});
}

QString Fixture(const char* name) {
    return QStringLiteral(VELMORA_FIXTURE_DIR) + QLatin1Char('/') + QString::fromLatin1(name);
}

QString CopyFixture(const char* name, const QString& folder, const QString& newName) {
    QDir().mkpath(folder);
    const QString target = folder + QLatin1Char('/') + newName;
    // A failed copy is not reported; the target path is returned either way.
    QFile::copy(Fixture(name), target);
    return target;
}

// Runs one job: it points OutPutDir at the scratch folder, probes the source, builds options for
// the given format code, adds the task and starts it. The output path is returned only if the
// terminate callback reported done by the time StartConvert returned; otherwise the result is
// empty and failure holds the message.
std::wstring ConvertJob(TProgramFolder& folder, TlvFilesRecord& record, int code, std::string& failure) {
    TGlobalObject global(folder.Locations());
    global.Settings().WriteString("settings", "OutPutDir", folder.Path().toStdString());
    TAVProbe probe;
    TSourceVideo source;
    if (!ProbeSourceVideo(probe, record.SourceFile, source, failure)) return {};
    TMessagePrompts prompts(nullptr);
    TJobOptions options = BuildJob(global, code, record, source, prompts);
    TDUvuviZOD converter;
    bool finished = false;
    converter.OnTerminate = [&](int index, bool done, bool, const std::string& message) {
        // Negative indexes are ignored, so only callbacks for a task index record the outcome.
        if (index < 0) return;
        finished = done;
        failure = message;
    };
    if (converter.AddTask(record.SourceFile, &options.Input) != 0 ||
        !converter.SetOutputFile(0, options.OutputFile, &options.Output)) {
        failure = converter.LastErrMsg();
        return {};
    }
    converter.StartConvert(0);
    return finished ? options.OutputFile : std::wstring();
}

std::optional<TJobJournal> ReadJournal(const QString& file) {
    QFile journal(file);
    if (!journal.open(QIODevice::ReadOnly)) return std::nullopt;
    std::string error;
    return ParseJournal(journal.readAll().toStdString(), error);
}

std::optional<TJobJournal> JournalWhen(const QString& file,
                                       const std::function<bool(const TJobJournal&)>& holds, int timeoutMs) {
    std::optional<TJobJournal> journal;
    // Re-reads the file on every poll, so a journal that is missing or does not parse simply fails
    // that round.
    const bool found = QTest::qWaitFor(
        [&] {
            journal = ReadJournal(file);
            return journal && holds(*journal);
        },
        timeoutMs);
    // On timeout the last read is dropped and nullopt is returned.
    return found ? journal : std::nullopt;
}

bool PlayableVideo(const QString& file, int width, int height) {
    TAVProbe probe;
    if (!probe.LoadFile(file.toStdWString())) return false;
    for (int i = 0; i < probe.StreamCount(); ++i) {
        TVideoStreamInfo video;
        // Only the first video stream that yields its info decides the result. Files that will not
        // load, or have no such stream, give false.
        if (probe.IsVideoStream(i) && probe.GetVideoStreamInfo(i, video))
            return video.Width == width && video.Height == height;
    }
    return false;
}
