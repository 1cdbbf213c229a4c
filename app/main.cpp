// velmora: the desktop converter.
#include "Application.h"
#include "MainWindow.h"
#include "Startup.h"
#include "ThemeManager.h"

#include <memory>

int main(int argc, char** argv) {
    TVelmoraApplication application(argc, argv);
    QApplication::setDesktopFileName(QStringLiteral("velmora"));
    InstallBaseStyle(application);
    // the names' own bytes: a name that is not UTF-8 still names its file
    const std::unique_ptr<TfrmMain> window(StartVelmora(ArgumentFiles(argc, argv)));
    return application.exec();
}
