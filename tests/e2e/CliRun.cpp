/*
 * Helpers shared by the end-to-end tests. They run the built CLI through the shell and read back
 * what it printed. RunCli quotes the binary path, captures stdout through a pipe and stderr
 * through a temporary file for each process, and reports the exit status. Fixture builds paths
 * into the test data folder. ProbeFile, Seconds and Stream pick values out of the JSON from probe
 * --json. Arguments are passed as shell text, so callers wrap each path in Quote.
 */
#include "CliRun.h"

#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    // Inside single quotes, only a quote needs escaping. It closes the string, adds an escaped
    // quote and reopens, so it's becomes 'it'\''s'.
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string ReadAll(const std::string& path) {
    std::string text;
    // A file that cannot be opened gives an empty string.
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::array<char, 4096> buffer;
        size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0)
            text.append(buffer.data(), n);
        std::fclose(f);
    }
    return text;
}

TRunResult RunCli(const std::string& arguments, const std::string& before) {
    // one file per test process: ctest runs the cases side by side
    const std::string errFile =
        ::testing::TempDir() + "velmora-cli-stderr-" + std::to_string(getpid()) + ".txt";
    const std::string command =
        (before.empty() ? "" : before + "; ") + Quote(VELMORA_CLI) + " " + arguments + " 2>" + Quote(errFile);
    TRunResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.Out.append(buffer.data(), n);
    int status = pclose(pipe);
    // A child ended by a signal, rather than by exit, is reported as -1.
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.Err = ReadAll(errFile);
    std::remove(errFile.c_str());
    return result;
}

std::string Fixture(const std::string& name) {
    return std::string(VELMORA_FIXTURE_DIR) + "/" + name;
}

nlohmann::json ProbeFile(const std::string& path) {
    using json = nlohmann::json;
    const TRunResult run = RunCli("probe --json " + Quote(path));
    const json all = json::parse(run.Out, nullptr, false);
    // Parsing with exceptions off turns bad output into a non-array value. Anything but exactly
    // one entry that opened gives a null json.
    return all.is_array() && all.size() == 1 && all[0]["ok"] == true ? all[0] : json();
}

double Seconds(const nlohmann::json& file) {
    return file["file_info"]["duration_us"].get<double>() / 1e6;
}

nlohmann::json Stream(const nlohmann::json& file, const std::string& kind) {
    for (const nlohmann::json& stream : file["streams"])
        if (stream["kind"] == kind) return stream;
    return nlohmann::json();
}
