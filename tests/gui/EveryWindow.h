// Opens each window of the program in turn, filled as a user sees it (long file names in the list,
// a run in the progress window), for checks that hold for every window.
#pragma once

#include <QString>

#include <functional>

class QWidget;

using TWindowCheck = std::function<void(QWidget* window, const QString& name)>;

// Calls `check` with each window while it shows: the main window empty and with rows, the profile
// editor (for every format of the catalogue when `everyFormat`, else for the default one), each
// dialog of the main window, the progress window during a run and the shutdown countdown.
void VisitEveryWindow(const TWindowCheck& check, bool everyFormat);
