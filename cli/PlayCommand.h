// "play": plays a media file headless through the player and reports how the pictures kept time.
#pragma once

#include <CLI/CLI.hpp>

// Adds the subcommand to the application; *exitCode receives its result when it runs.
void AddPlayCommand(CLI::App& app, int* exitCode);
