// The program's start: the splash, the application title, the main window, and the files named
// on the command line added to its job list.
#pragma once

#include "GlobalObject.h"

#include <QStringList>

class TfrmMain;

// The main window is shown and owned by the caller; the splash closes itself.
TfrmMain* StartVelmora(const QStringList& files, TAppLocations locations = CurrentAppLocations());
