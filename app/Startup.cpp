#include "Startup.h"

#include "Application.h"
#include "Cover.h"
#include "MainWindow.h"
#include "Platform.h"

#include <QTimer>

TfrmMain* StartVelmora(const QStringList& files, TAppLocations locations) {
    const QString picture =
        QString::fromStdWString(locations.ExecutableFolder) + QStringLiteral("/skin/mkvcover.jpg");
    auto* cover = new TfrmCover(picture, nullptr);
    cover->show();
    cover->repaint();
    SetApplicationTitle(QStringLiteral("Velmora Video Converter"));
    auto* window = new TfrmMain(std::move(locations));
    cover->SetMainWindow(window);
    window->show();
    if (!files.isEmpty()) QTimer::singleShot(0, window, [window, files] { window->AddPaths(files); });
    return window;
}
