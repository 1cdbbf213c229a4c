/*
 * Creates the QApplication the previews need, runs main-thread hand-overs and preview windows
 * through Qt, and clears the preview window factory on destruction.
 */
#include "QtPreviewDisplay.h"

#include "EnginePreviewWindow.h"
#include "QtMainThread.h"

#include <QApplication>

TQtPreviewDisplay::TQtPreviewDisplay() {
    // These are static because QApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "velmora-cli";
    static char* argv[] = {name, nullptr};
    FApplication = std::make_unique<QApplication>(argc, argv);
    HandMainThreadCallsToQt();
    InstallEnginePreviewWindows();
}

TQtPreviewDisplay::~TQtPreviewDisplay() {
    SetPreviewWindowFactory(nullptr);
}

void TQtPreviewDisplay::RunUntil(const std::function<bool()>& done, const std::function<void()>& tick) {
    RunEventsUntil(done, tick);
}
