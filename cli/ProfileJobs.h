// `velmora-cli convert --profile CODE`: each file's task built as the main window's Start builds
// it, from the format's profile in the settings file and the shipped catalogue.
#pragma once

#include "OutputOptionsBuilder.h"

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

struct TProfileArgs {
    std::optional<int> Code;
    std::string SettingsFile; // default: the application's settings file
    std::string CatalogFile;  // default: the shipped catalogue beside the program
    std::string Zoom;         // full, lbox, ylbox, orig, cent; default: the profile's
    std::string Trim;         // START-END, seconds or HH:MM:SS
    std::string Crop;         // TOP,BOTTOM,LEFT,RIGHT
};

void AddProfileOptions(CLI::App* command, TProfileArgs& args);

// The task of one file: probes it, builds the records and the output name (in outDir when given,
// else the settings' output folder). False with the reason in error.
bool BuildProfileJob(const TProfileArgs& args, const std::string& file, const std::string& outDir,
                     TJobOptions& job, std::string& error);
