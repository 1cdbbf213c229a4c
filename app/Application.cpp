#include "Application.h"

#include "FFmpeg/Engine.h"
#include "ExceptionText.h"

#include <QMessageBox>

TVelmoraApplication::TVelmoraApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TVelmoraApplication::notify(QObject* receiver, QEvent* event) {
    // Qt cannot carry an exception through its event loop: it is caught here, where every event
    // handler and queued slot call begins.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowApplicationException(error);
    }
    return false;
}

namespace {

QString& Title() {
    static QString title;
    return title;
}

} // namespace

void SetApplicationTitle(const QString& title) {
    Title() = title;
}

QString ApplicationTitle() {
    return Title();
}

void ShowApplicationException(const std::exception& error) {
    const QString text = QString::fromStdString(ExceptionMessageText(error.what()));
    const QString caption = ApplicationTitle();
    if (dynamic_cast<const FFmpegException*>(&error))
        QMessageBox::warning(QApplication::activeWindow(), caption, text);
    else
        QMessageBox::critical(QApplication::activeWindow(), caption, text);
}
