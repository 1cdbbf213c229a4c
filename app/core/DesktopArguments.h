// The desktop program's command line: files and folders for the job list, --help, --version, and
// "--" before names that start with a dash. What the window system's library takes for itself is
// gone from the arguments before they are read for files.
#pragma once

#include <string>
#include <vector>

struct TDesktopArguments {
    enum class TAction { Run, Help, Version, UsageError };
    TAction Action = TAction::Run;
    std::vector<std::wstring> Files; // each name's bytes kept
    std::string Error;               // for a usage error: what is wrong
};

TDesktopArguments ReadDesktopArguments(int argc, const char* const* argv);

// "Usage: velmora ..." with the options and exit statuses.
std::string DesktopUsage();
// "velmora 1.20"
std::string DesktopVersionLine();
