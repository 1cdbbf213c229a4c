// velmora-cli formats: the output formats of the catalogue with their defaults.
#pragma once

#include <CLI/CLI.hpp>

void AddFormatsCommand(CLI::App& app, int* exitCode);
