// velmora: the desktop converter.
#include "Application.h"
#include "DesktopArguments.h"
#include "MainWindow.h"
#include "Startup.h"
#include "ThemeManager.h"

#include <iostream>
#include <memory>

int main(int argc, char** argv) {
    // --help and --version answer before the window system is asked for: no display needed
    const TDesktopArguments early = ReadDesktopArguments(argc, argv);
    if (early.Action == TDesktopArguments::TAction::Help) {
        std::cout << DesktopUsage();
        return 0;
    }
    if (early.Action == TDesktopArguments::TAction::Version) {
        std::cout << DesktopVersionLine();
        return 0;
    }
    TVelmoraApplication application(argc, argv);
    // the window system's own options (-platform, -style ...) are gone from argv by now
    const TDesktopArguments arguments = ReadDesktopArguments(argc, argv);
    if (arguments.Action == TDesktopArguments::TAction::UsageError) {
        std::cerr << "velmora: " << arguments.Error << "\nTry 'velmora --help' for more information.\n";
        return 2;
    }
    QApplication::setDesktopFileName(QStringLiteral("velmora"));
    InstallBaseStyle(application);
    // the names' own bytes: a name that is not UTF-8 still names its file
    const std::unique_ptr<TfrmMain> window(StartVelmora(arguments.Files));
    return application.exec();
}
