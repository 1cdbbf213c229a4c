// The program's start: the splash, the application title, the main window, and the files named
// on the command line added to its job list.
#pragma once

#include "GlobalObject.h"

#include <string>
#include <vector>

class TfrmMain;

// The main window is shown and owned by the caller; the splash closes itself. The files are names
// as the system gives them (any bytes, kept as wide names).
TfrmMain* StartVelmora(const std::vector<std::wstring>& files,
                       TAppLocations locations = CurrentAppLocations());
