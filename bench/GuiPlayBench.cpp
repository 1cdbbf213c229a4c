// velmora-gui-playbench CLIP: plays the clip in the real main window (a scratch settings folder, the
// clip added as a job, Play pressed) until the end of the file, then prints the pictures handed to
// the panel, the pictures it painted and the late ones, judged as the headless `play` command
// judges them (by the sound heard), with the largest a/v offset. Run it on a display (Xvfb).
#include "Application.h"
#include "FFPlay/PictureLateness.h"
#include "MainWindow.h"
#include "PreviewPane.h"
#include "ThemeManager.h"
#include "VideoPanel.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

int main(int argc, char** argv) {
    TVelmoraApplication application(argc, argv);
    InstallBaseStyle(application);
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmora-gui-playbench CLIP\n");
        return 2;
    }
    const QString clip = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    QTemporaryDir folder;
    QFile::copy(QStringLiteral(VELMORA_CATALOGUE), folder.filePath(QStringLiteral("velmoramkvformat.ini")));
    TAppLocations locations = CurrentAppLocations();
    locations.ExecutableFolder = folder.path().toStdWString();
    locations.Home = folder.path().toStdWString();
    locations.ConfigHome = folder.filePath(QStringLiteral("config")).toStdWString();
    TfrmMain window(locations);
    window.show();
    if (window.AddPaths({clip}) != 1) {
        std::fprintf(stderr, "%s: not added\n", argv[1]);
        return 1;
    }

    // each picture's arrival with its distance from the sound heard, which the player publishes
    // before it hands the picture over
    struct TArrival {
        TPictureLateness::TClock::time_point Time;
        std::optional<double> SoundOffset;
    };
    std::mutex lock;
    std::vector<TArrival> arrivals;
    arrivals.reserve(4096);
    TPreviewPane* pane = window.Preview();
    pane->VideoPanel()->OnPictureHandedOver = [&] {
        const auto now = TPictureLateness::TClock::now();
        std::optional<double> offset = window.Player().AVOffsetMs();
        if (offset) *offset /= 1000.0;
        std::lock_guard<std::mutex> guard(lock);
        arrivals.push_back({now, offset});
    };
    pane->imgbtnPlayClick();
    if (pane->Stopped()) return 1;

    double period = 0;
    TVideoStreamInfo info;
    const int stream = window.Player().Probe.FirstVideoStream();
    if (stream >= 0 && window.Player().Probe.GetVideoStreamInfo(stream, info) && info.FrameRateNum > 0)
        period = static_cast<double>(info.FrameRateDen) / info.FrameRateNum;

    // the end returns the pane to its stopped look; the last paints follow shortly
    QTimer poll;
    QElapsedTimer sinceEnd;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!pane->Stopped()) return;
        if (!sinceEnd.isValid()) sinceEnd.start();
        if (sinceEnd.elapsed() >= 300) application.quit();
    });
    poll.start(100);
    application.exec();
    pane->StopPreview();

    std::lock_guard<std::mutex> guard(lock);
    TPictureLateness lateness(period);
    for (const TArrival& arrival : arrivals)
        lateness.Arrived(arrival.Time, arrival.SoundOffset);
    std::printf("pictures shown: %zu\n", arrivals.size());
    std::printf("pictures painted: %d\n", pane->VideoPanel()->PicturesPainted());
    if (lateness.Judged() > 0)
        std::printf("pictures late: %d of %d (%.1f%%)\n", lateness.Late(), lateness.Judged(),
                    100.0 * lateness.Late() / lateness.Judged());
    else
        std::printf("pictures late: n/a\n");
    if (lateness.SettledMaxOffset())
        std::printf("a/v offset max: %.1f ms after the first 100 ms, %.1f ms from the first picture\n",
                    *lateness.SettledMaxOffset() * 1000, lateness.MaxOffset().value_or(0) * 1000);
    else
        std::printf("a/v offset max: n/a\n");
    return 0;
}
