// The application object: one handler for every error that escapes an event handler.
#pragma once

#include <QApplication>

#include <exception>

class TVelmoraApplication : public QApplication {
  public:
    TVelmoraApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The application title: the caption of the program's own message boxes. Kept apart from Qt's
// display name, which the window system would append to every window title.
void SetApplicationTitle(const QString& title);
QString ApplicationTitle();

// Shows an error that reached the application: the engine's errors with the warning icon, any
// other with the error icon, the application title as the caption, the text with its closing
// period. Reached from every event handler through TVelmoraApplication::notify.
void ShowApplicationException(const std::exception& error);
