// "convert": every file through the conversion component with one set of output options, side by
// side, into one output folder.
#pragma once

#include <CLI/CLI.hpp>

// Adds the subcommand to the application; *exitCode receives its result when it runs.
void AddConvertCommand(CLI::App& app, int* exitCode);
