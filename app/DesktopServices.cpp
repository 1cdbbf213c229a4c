#include "DesktopServices.h"

#include <QDesktopServices>

namespace {

TOpenUrlHandler& Handler() {
    static TOpenUrlHandler handler;
    return handler;
}

} // namespace

bool OpenDesktopUrl(const QUrl& url) {
    if (Handler()) return Handler()(url);
    return QDesktopServices::openUrl(url);
}

bool OpenDesktopFolder(const QString& folder) {
    return OpenDesktopUrl(QUrl::fromLocalFile(folder));
}

TOpenUrlHandler SetOpenUrlHandler(TOpenUrlHandler handler) {
    TOpenUrlHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}
