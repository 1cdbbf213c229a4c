// Runs one program with its output in a log file and ends it when it overruns its time.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct TChildOutcome {
    bool Started = false;  // false: fork or exec failed (StartError says why)
    bool TimedOut = false; // killed by us after the time limit
    int Signal = 0;        // the signal that ended it, when it did not exit
    int ExitCode = -1;     // its exit status, when it exited
    double Seconds = 0;
    std::string StartError;
};

// argv[0] is the program's path; environment replaces the whole environment ("NAME=value").
// The child gets its own process group (a terminal's Ctrl+C stays with us), is killed with its
// group after timeoutSeconds, and dies with us if we die first. fileSizeLimit caps every file
// it writes, so a runaway output cannot fill the disk.
TChildOutcome RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                       const std::filesystem::path& log, int timeoutSeconds, long long fileSizeLimit);
