// "engine": options, inputs and outputs in the conversion engine's vocabulary, applied in order.
#pragma once

#include <CLI/CLI.hpp>

// Adds the subcommand to the application; *exitCode receives its result when it runs.
void AddEngineCommand(CLI::App& app, int* exitCode);
