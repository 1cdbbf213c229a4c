// Handing addresses and folders to the desktop: web pages to the browser, folders to the file
// browser. Tests install their own handler so that nothing is opened for real.
#pragma once

#include <QUrl>

#include <functional>

using TOpenUrlHandler = std::function<bool(const QUrl& url)>;

// Opens the address with the desktop's handler (or the installed one).
bool OpenDesktopUrl(const QUrl& url);
// Opens a folder in the desktop's file browser; false, opening nothing, for a path that names a
// file or anything else that is not a folder.
bool OpenDesktopFolder(const QString& folder);

// Replaces the desktop's handler; an empty handler restores it. Returns the previous one.
TOpenUrlHandler SetOpenUrlHandler(TOpenUrlHandler handler);

// Powers the computer off ("systemctl poweroff"); false when the request could not be made.
using TShutDownHandler = std::function<bool()>;
bool ShutDownComputer();
// Replaces the power-off request (tests never power off); an empty handler restores it.
TShutDownHandler SetShutDownHandler(TShutDownHandler handler);
