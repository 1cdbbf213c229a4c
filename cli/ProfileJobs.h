// `velmora-cli convert --profile CODE`: each file's task built as the main window's Start builds
// it, from the format's profile in the settings file and the shipped catalogue.
#pragma once

#include "BatchPlan.h"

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

// Points global at the files the options name. The catalogue must exist; the settings file may
// be missing (a first run writes it) but not its folder, and it must not be a folder itself.
// Empty, or what is wrong with which path.
std::string UseProfileFiles(TGlobalObject& global, const std::string& settingsFile,
                            const std::string& catalogFile);

// What makes every file of the batch fail before one is probed: the settings or catalogue path,
// or a code the catalogue has no format for. Empty when the batch can start.
std::string CheckProfileArgs(const TProfileArgs& args);

// The batch's plan, one outcome per file: each file with the --trim and --crop edits, planned as
// the main window's Start plans its rows (outputs in outDir when given, else the settings' output
// folder; with overwrite, the "_(new)" names replace existing files).
std::vector<TPlannedJob> PlanProfileBatch(const TProfileArgs& args, const std::vector<std::string>& files,
                                          const std::string& outDir, bool overwrite);
