// What makes a run of the engine on damaged input a failure, and the sanitizer settings that
// make a report recognisable from the exit status.
#pragma once

#include "ChildProcess.h"

#include <string>
#include <vector>

// The exit status every sanitizer report ends with, apart from anything the command returns itself.
// One status for all: in a program built with several sanitizers they share the setting, and the
// variable read last wins, so separate statuses would not tell the reports apart anyway.
constexpr int SanitizerExit = 86;

// The sanitizer variables of the current environment with that exit status added; the rest of
// what they say (detect_leaks, suppressions) is kept.
std::vector<std::string> SanitizerSettings();

// The whole environment for a child: ours with SanitizerSettings() in place of our own.
std::vector<std::string> ChildEnvironment();

// Empty when the run handled its damaged input (finished or failed cleanly); otherwise why not.
std::string FailureReason(const TChildOutcome& outcome, const std::string& log);
