// velmora-gui-journalbench ROWS: the crash journal of a run of ROWS files (the first finished, the
// second converting, every other one waiting with its temporary output recorded, as a crash in a
// large batch leaves it) is restored by the real main window. Prints the time from the window's
// construction to the rows on screen with a journal and without one, their difference (the
// restore itself), and the time until the restored list is written back. Run it on a display (Xvfb)
// with SDL_AUDIODRIVER=dummy.
#include "Application.h"
#include "GlobalObject.h"
#include "JobJournal.h"
#include "JobListView.h"
#include "JournalFile.h"
#include "JournalRestore.h"
#include "MainWindow.h"
#include "ThemeManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

TAppLocations LocationsIn(const QTemporaryDir& folder) {
    TAppLocations locations = CurrentAppLocations();
    locations.ExecutableFolder = folder.path().toStdWString();
    locations.Home = folder.path().toStdWString();
    locations.ConfigHome = folder.filePath(QStringLiteral("config")).toStdWString();
    locations.StateHome = folder.filePath(QStringLiteral("state")).toStdWString();
    locations.Portable = true;
    return locations;
}

// Runs the event loop until `done` holds or a minute has passed; whether it holds.
bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Milliseconds from the window's construction until it shows `rows` rows.
double OpenWindow(const TAppLocations& locations, int rows, int* writes = nullptr) {
    QElapsedTimer clock;
    clock.start();
    TfrmMain window(locations);
    window.show();
    const bool exposed =
        WaitFor([&window] { return window.windowHandle() && window.windowHandle()->isExposed(); });
    if (!exposed || window.JobList()->JobCount() != rows) {
        std::fprintf(stderr, "the window showed %d rows, not %d\n", window.JobList()->JobCount(), rows);
        std::exit(1);
    }
    const double shown = clock.nsecsElapsed() / 1e6;
    if (writes) {
        WaitFor([&window] { return window.JournalWrites() > 0; });
        *writes = static_cast<int>(clock.elapsed());
    }
    window.close();
    return shown;
}

} // namespace

int main(int argc, char** argv) {
    TVelmoraApplication application(argc, argv);
    InstallBaseStyle(application);
    const int rows = argc == 2 ? std::atoi(argv[1]) : 0;
    if (rows < 2) {
        std::fprintf(stderr, "usage: velmora-gui-journalbench ROWS (at least 2)\n");
        return 2;
    }
    QTemporaryDir folder;
    QFile::copy(QStringLiteral(VELMORA_CATALOGUE), folder.filePath(QStringLiteral("velmoramkvformat.ini")));
    const QString out = folder.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    const TAppLocations locations = LocationsIn(folder);
    {
        TGlobalObject global(locations);
        global.Settings().WriteString("settings", "OutPutDir", out.toStdString());
    }
    const std::wstring journalFile = TGlobalObject(locations).JournalFile();

    TJobJournal journal;
    journal.Rows.reserve(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        TJournalRow row;
        const QString name = QStringLiteral("clip%1").arg(i, 5, 10, QLatin1Char('0'));
        row.Record.SourceFile =
            (folder.filePath(QStringLiteral("in/")) + name + QStringLiteral(".avi")).toStdWString();
        row.Record.OutputFile = (out + QLatin1Char('/') + name + QStringLiteral("_(new).mp4")).toStdWString();
        row.Record.DurationSec = 60 + i % 3600;
        row.Run = i == 0 ? TJournalRun::None : i == 1 ? TJournalRun::Converting : TJournalRun::Queued;
        if (i == 0) row.Progress = "100%";
        if (i > 0) row.TemporaryFile = TemporaryOutputFile(row.Record.OutputFile);
        if (i == 1) row.StartedAt = 1797295512;
        journal.Rows.push_back(std::move(row));
    }
    const std::string text = FormatJournal(journal);
    std::string error;

    // the window's own start, with an empty list, as the baseline
    const double empty = OpenWindow(locations, 0);
    QFile(QString::fromStdWString(journal.Rows[1].TemporaryFile)).open(QIODevice::WriteOnly);
    if (!TJournalFile(journalFile).Write(text, error)) {
        std::fprintf(stderr, "the journal could not be written: %s\n", error.c_str());
        return 1;
    }
    int writtenMs = 0;
    const double restored = OpenWindow(locations, rows, &writtenMs);
    if (QFile::exists(QString::fromStdWString(journal.Rows[1].TemporaryFile))) {
        std::fprintf(stderr, "the temporary output was not removed\n");
        return 1;
    }
    std::printf("rows: %d (journal %zu bytes)\n", rows, text.size());
    std::printf("window shown, no journal: %.0f ms\n", empty);
    std::printf("window shown, journal restored: %.0f ms\n", restored);
    std::printf("restore: %.0f ms\n", restored - empty);
    std::printf("restored list written back: %d ms after construction\n", writtenMs);
    return 0;
}
