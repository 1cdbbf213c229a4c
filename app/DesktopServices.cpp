/*
 * Routes desktop requests through replaceable handlers kept in function-local statics. Each public
 * call uses the installed handler when one is set, else the desktop's own URL opener or a detached
 * systemctl poweroff request.
 */
#include "DesktopServices.h"

#include <QFileInfo>

#include <QDesktopServices>
#include <QProcess>

namespace {

TOpenUrlHandler& Handler() {
    static TOpenUrlHandler handler;
    return handler;
}

TShutDownHandler& ShutDown() {
    static TShutDownHandler handler;
    return handler;
}

} // namespace

bool OpenDesktopUrl(const QUrl& url) {
    if (Handler()) return Handler()(url);
    return QDesktopServices::openUrl(url);
}

bool OpenDesktopFolder(const QString& folder) {
    // a file under a folder's name would be opened in whatever program the desktop has for it
    if (const QFileInfo info(folder); info.exists() && !info.isDir()) return false;
    return OpenDesktopUrl(QUrl::fromLocalFile(folder));
}

// The current handler is moved out before the new one is stored, so the caller gets it back to
// restore later.
TOpenUrlHandler SetOpenUrlHandler(TOpenUrlHandler handler) {
    TOpenUrlHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}

bool ShutDownComputer() {
    if (ShutDown()) return ShutDown()();
    return QProcess::startDetached(QStringLiteral("systemctl"), {QStringLiteral("poweroff")});
}

TShutDownHandler SetShutDownHandler(TShutDownHandler handler) {
    TShutDownHandler previous = std::move(ShutDown());
    ShutDown() = std::move(handler);
    return previous;
}
