#include "Startup.h"

#include "Application.h"
#include "Cover.h"
#include "MainWindow.h"
#include "Platform.h"
#include "WideText.h"

#include <QTimer>

std::vector<std::wstring> ArgumentFiles(int argc, char** argv) {
    std::vector<std::wstring> files;
    for (int i = 1; i < argc; ++i)
        files.push_back(WideText::FromUtf8(argv[i]));
    return files;
}

TfrmMain* StartVelmora(const std::vector<std::wstring>& files, TAppLocations locations) {
    const QString picture =
        QString::fromStdWString(locations.ExecutableFolder) + QStringLiteral("/skin/mkvcover.jpg");
    auto* cover = new TfrmCover(picture, nullptr);
    cover->show();
    cover->repaint();
    SetApplicationTitle(QStringLiteral("Velmora Video Converter"));
    auto* window = new TfrmMain(std::move(locations));
    cover->SetMainWindow(window);
    window->show();
    if (!files.empty()) QTimer::singleShot(0, window, [window, files] { window->AddPathNames(files); });
    return window;
}
