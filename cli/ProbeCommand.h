// "probe": the information text of media files, or their information records as JSON.
#pragma once

#include <CLI/CLI.hpp>

// Adds the subcommand to the application; *exitCode receives its result when it runs.
void AddProbeCommand(CLI::App& app, int* exitCode);
