/*
 * Turns the command line into a TDesktopArguments: plain arguments become job-list file names and
 * the few options pick an action. Arguments are read left to right from argv[1]. --help or
 * --version ends the reading at once. An unknown option only marks a usage error, and reading goes
 * on so later names are still collected.
 */
#include "DesktopArguments.h"

#include "GlobalObject.h"
#include "FileNames/WideText.h"

#include <string_view>

TDesktopArguments ReadDesktopArguments(int argc, const char* const* argv) {
    TDesktopArguments arguments;
    bool namesOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // A lone "-", an empty argument and any argument not starting with a dash is a name, as is
        // everything after "--"; e.g. "-x" after "--" is kept as the file "-x".
        if (namesOnly || argument.size() < 2 || argument[0] != '-') {
            arguments.Files.push_back(WideText::FromUtf8(std::string(argument)));
            continue;
        }
        if (argument == "--") {
            namesOnly = true;
        } else if (argument == "-h" || argument == "--help") {
            arguments.Action = TDesktopArguments::TAction::Help;
            return arguments;
        } else if (argument == "--version") {
            arguments.Action = TDesktopArguments::TAction::Version;
            return arguments;
        } else if (arguments.Action == TDesktopArguments::TAction::Run) {
            // the first wrong option is reported; a later --help still wins
            arguments.Action = TDesktopArguments::TAction::UsageError;
            arguments.Error = "unknown option '" + std::string(argument) + "'";
        }
    }
    return arguments;
}

std::string DesktopUsage() {
    return "Usage: velmora [OPTION]... [FILE|FOLDER]...\n"
           "Starts the converter with the files in its job list (a folder adds the media files inside "
           "it).\n"
           "\n"
           "  -h, --help     show this help and exit\n"
           "      --version  show the version and exit\n"
           "  --             every argument after it is a file name, even one starting with '-'\n"
           "\n"
           "Exit status: 0 the window was closed, 2 the command line is wrong.\n";
}

std::string DesktopVersionLine() {
    return std::string("velmora ") + ProgramVersion() + "\n";
}
