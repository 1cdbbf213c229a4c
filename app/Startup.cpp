/*
 * Starts the program: installs the engine preview windows, shows the splash picture from the skin
 * folder, sets aside oversized settings, then makes and shows the main window and hands it to the
 * splash.
 */
#include "Startup.h"

#include "Application.h"
#include "Cover.h"
#include "EnginePreviewWindow.h"
#include "MainWindow.h"
#include "Platform.h"
#include "SettingsSize.h"
#include "FileNames/WideText.h"

#include <QMessageBox>
#include <QTimer>

TfrmMain* StartVelmora(const std::vector<std::wstring>& files, TAppLocations locations) {
    // a conversion asked to preview its pictures shows them in a window of its own
    InstallEnginePreviewWindows();
    const QString picture =
        QString::fromStdWString(locations.ExecutableFolder) + QStringLiteral("/skin/mkvcover.jpg");
    auto* cover = new TfrmCover(picture, nullptr);
    cover->show();
    // repaint draws the splash at once, before the main window is built.
    cover->repaint();
    SetApplicationTitle(QStringLiteral("Velmora Video Converter"));
    // A non-empty result is the message to show about what was set aside; an empty one means
    // nothing was.
    const std::string setAside = SetAsideOversizedSettings(TGlobalObject(locations).SettingsFile());
    auto* window = new TfrmMain(std::move(locations));
    cover->SetMainWindow(window);
    window->show();
    if (!setAside.empty())
        QTimer::singleShot(0, window, [window, setAside] {
            QMessageBox::warning(window, ApplicationTitle(), QString::fromStdString(setAside));
        });
    if (!files.empty()) QTimer::singleShot(0, window, [window, files] { window->AddPathNames(files); });
    return window;
}
