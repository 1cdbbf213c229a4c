// The fuzz driver's command line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct TFuzzArguments {
    std::filesystem::path Cli;      // the velmora-cli program
    std::filesystem::path Fixtures; // the folder of media files to damage
    double Seconds = 60;            // time budget: no case starts after it
    uint64_t Seed = 1;              // fixed so that a short run is reproducible
    std::filesystem::path Work;     // scratch folder; empty: a fresh temporary one
    std::filesystem::path Keep;     // where failing cases are kept; empty: beside the work folder
    int TimeoutSeconds = 20;        // a run still going after this is a hang
    bool Help = false;
    std::string Error; // set when the command line cannot be used
};

TFuzzArguments ParseFuzzArguments(const std::vector<std::string>& args);

extern const char FuzzUsage[];
