// What every subcommand of the command-line front end shares: the locale, file names from the
// command line, and loading the media libraries.
#pragma once

#include <string>

// Makes the C library's encoding UTF-8 so that file names on the command line reach the media
// libraries unchanged.
void UseUtf8Locale();

// A command-line argument as the wide file name the media side takes.
std::wstring ArgumentToFileName(const std::string& argument);

// The "LibAV" folder beside the program, where the media libraries are looked for first.
std::wstring LibraryFolder();

// Loads the converter's libraries (the "LibAV" folder beside the program first, then the system);
// false with the loader's message on stderr.
bool LoadConverterLibraries();

// The same for the probe's libraries only (no filters): the commands that look at a file.
bool LoadProbeLibraries();

// The library log goes to stderr only from the given level (AV_LOG_*); quiet by default.
void SetLibraryLogLevel(int level);

// A closed pipe or a hung-up terminal on standard output then shows as a failed write instead of
// ending the program, and a conversion with it, on SIGPIPE.
void IgnoreBrokenPipe();

// The exit status after a command: a write to standard output that failed is reported on stderr
// and turns success into failure.
int ExitStatusAfterOutput(int exitCode);
