/*
 * Opens Qt's application for the preview windows and runs their events. Open checks for a display,
 * creates the QApplication, routes main-thread calls to Qt and installs the engine's preview
 * windows. The destructor takes the window factory out in its body, so this happens before the
 * FApplication member is destroyed.
 */
#include "PreviewDisplay.h"

#include "EnginePreviewWindow.h"
#include "QtMainThread.h"

#include <QApplication>

#include <cstdlib>

namespace {

bool Named(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

} // namespace

TPreviewDisplay::~TPreviewDisplay() {
    SetPreviewWindowFactory(nullptr);
}

std::unique_ptr<TPreviewDisplay> TPreviewDisplay::Open(std::string& whyNot) {
    // Qt ends the process when it cannot reach a window system, so ask the environment first.
    if (!Named("DISPLAY") && !Named("WAYLAND_DISPLAY") && !Named("QT_QPA_PLATFORM")) {
        whyNot = "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
        return nullptr;
    }
    // QApplication keeps references to argc and argv for as long as it lives, which is why they
    // are statics.
    static int argc = 1;
    static char name[] = "velmora-cli";
    static char* argv[] = {name, nullptr};
    std::unique_ptr<TPreviewDisplay> display(new TPreviewDisplay);
    display->FApplication = std::make_unique<QApplication>(argc, argv);
    HandMainThreadCallsToQt();
    InstallEnginePreviewWindows();
    return display;
}

void TPreviewDisplay::RunUntil(const std::function<bool()>& done, const std::function<void()>& tick) {
    RunEventsUntil(done, tick);
}
