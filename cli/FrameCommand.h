// "frame": decoded video frames of a media file written as 24-bit BMP pictures.
#pragma once

#include <CLI/CLI.hpp>

// Adds the subcommand to the application; *exitCode receives its result when it runs.
void AddFrameCommand(CLI::App& app, int* exitCode);
