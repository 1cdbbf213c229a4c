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
    const std::unique_ptr<TfrmMain> window(StartVelmora(QApplication::arguments().mid(1)));
    return application.exec();
}
