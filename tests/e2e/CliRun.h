// Running velmora-cli as a user would, for the end-to-end tests.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

struct TRunResult {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

// Single-quotes a text for the shell.
std::string Quote(const std::string& text);
std::string ReadAll(const std::string& path);
// Runs the program with the (already quoted) arguments through the shell, after the shell
// commands in `before` (limits to set, say).
TRunResult RunCli(const std::string& arguments, const std::string& before = "");
// Full path of a generated fixture file.
std::string Fixture(const std::string& name);

// The probe's record of a file (velmora-cli probe --json); null when it does not open.
nlohmann::json ProbeFile(const std::string& path);
// A probe record's duration in seconds.
double Seconds(const nlohmann::json& file);
// The first stream of the kind ("video", "audio", ...) of a probe record; null without one.
nlohmann::json Stream(const nlohmann::json& file, const std::string& kind);
