// velmora-gui-convertbench SOURCE COUNT: copies SOURCE COUNT times into a scratch folder, adds the
// copies as jobs in the real main window (scratch settings: the MPEG-4 profile, two conversions at
// once), presses Start and waits for the end of the run, then prints how many outputs were
// written, the wall time of the run and the process's peak resident memory after Add and after
// the run. Run it on a display (Xvfb) with SDL_AUDIODRIVER=dummy.
#include "Application.h"
#include "DesktopServices.h"
#include "GlobalObject.h"
#include "MainWindow.h"
#include "PreferenceSettings.h"
#include "ThemeManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// The process's peak resident set so far, in kB (VmHWM).
long PeakKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    TVelmoraApplication application(argc, argv);
    InstallBaseStyle(application);
    const int count = argc == 3 ? std::atoi(argv[2]) : 0;
    if (count <= 0) {
        std::fprintf(stderr, "usage: velmora-gui-convertbench SOURCE COUNT\n");
        return 2;
    }
    const QFileInfo source(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir folder;
    const QString inFolder = folder.filePath(QStringLiteral("in"));
    const QString outFolder = folder.filePath(QStringLiteral("out"));
    QDir().mkpath(inFolder);
    QDir().mkpath(outFolder);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString copy =
            inFolder + QStringLiteral("/clip%1.").arg(i, 4, 10, QLatin1Char('0')) + source.suffix();
        if (!QFile::copy(source.absoluteFilePath(), copy)) {
            std::fprintf(stderr, "%s: cannot copy\n", argv[1]);
            return 1;
        }
        paths << copy;
    }
    QFile::copy(QStringLiteral(VELMORA_CATALOGUE), folder.filePath(QStringLiteral("velmoramkvformat.ini")));
    TAppLocations locations = CurrentAppLocations();
    locations.ExecutableFolder = folder.path().toStdWString();
    locations.Home = folder.path().toStdWString();
    locations.ConfigHome = folder.filePath(QStringLiteral("config")).toStdWString();
    {
        TGlobalObject global(locations);
        TIniFile settings = global.Settings();
        settings.WriteString("settings", "OutPutDir", outFolder.toStdString());
        settings.WriteInteger("settings", "FormatCode", 102);
        settings.WriteInteger("settings", SimultaneousKey, 2);
    }
    // the progress window's "open the folder" at the end opens nothing here
    SetOpenUrlHandler([](const QUrl&) { return true; });

    TfrmMain window(locations);
    window.show();
    if (window.AddPaths(paths) != count) {
        std::fprintf(stderr, "not every copy was added\n");
        return 1;
    }
    const long afterAdd = PeakKilobytes();
    QElapsedTimer run;
    run.start();
    window.btnStartClick(); // returns when the progress window closes
    QEventLoop wait;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!window.Converting()) wait.quit();
    });
    poll.start(50);
    if (window.Converting()) wait.exec();
    const double seconds = run.elapsed() / 1000.0;
    const long afterRun = PeakKilobytes();

    const QStringList outputs = QDir(outFolder).entryList(QDir::Files); // hidden temporary files left out
    std::printf("files: %d\n", count);
    std::printf("outputs written: %lld\n", static_cast<long long>(outputs.size()));
    std::printf("run: %.2f s\n", seconds);
    std::printf("peak memory after add: %ld kB\n", afterAdd);
    std::printf("peak memory after run: %ld kB\n", afterRun);
    return outputs.size() == count ? 0 : 1;
}
