// velmora-cli engine: the files it opens and reports, and its failures.
#include "CliRun.h"

#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ContainsRegex;
using ::testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

// All tests of a process share one folder named by its pid, created in SetUp and removed in
// TearDown.
class CliEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        Folder = fs::path(::testing::TempDir()) / ("velmora-cli-engine-" + std::to_string(getpid()));
        fs::create_directories(Folder);
    }
    void TearDown() override { fs::remove_all(Folder); }
    std::string Out(const std::string& name) const { return (Folder / name).string(); }
    fs::path Folder;
};

TEST_F(CliEngine, ConvertsAndReportsTheFilesAndTheProgress) {
    const TRunResult run = RunCli("engine -vn -i " + Quote(Fixture("mpeg4_mp3.avi")) + " -acodec mp2 " +
                                  Quote(Out("out.mkv")) + " -newaudio");
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_THAT(run.Out, HasSubstr("Input #0: " + Fixture("mpeg4_mp3.avi") + " (avi)"));
    EXPECT_THAT(run.Out, HasSubstr("Output #0: " + Out("out.mkv") +
                                   " (matroska)\n"
                                   "  stream 0: audio mp2 44100 Hz 2 ch\n"
                                   "  stream 1: audio"))
        << "no video stream, the muxer's audio stream, then the added one";
    // The last progress lines reach 1 to 2 s of the 2 s file, with a percentage from 90.0 to
    // 100.x.
    EXPECT_THAT(run.Out, ContainsRegex("time=00:00:0[12][.][0-9]+ size=.* (9[0-9]|100)[.][0-9] %"))
        << "plain progress lines with the percentage when the output is not a terminal";
    EXPECT_THAT(run.Out, HasSubstr("muxing overhead"));
    EXPECT_GT(fs::file_size(Out("out.mkv")), 10000u);
}

// Copying audio while changing its volume fails at once. The run exits 1, the message goes to
// stderr, and the empty output is removed.
TEST_F(CliEngine, AFailedRunExitsOneWithTheEngineMessage) {
    const TRunResult run = RunCli("engine -i " + Quote(Fixture("mpeg4_mp3.avi")) + " -acodec copy -vol 512 " +
                                  Quote(Out("out.mkv")));
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_THAT(run.Err, HasSubstr("-acodec copy and -vol are incompatible (frames are not decoded)"));
    EXPECT_FALSE(fs::exists(Out("out.mkv"))) << "an output that received nothing is removed";
}

TEST_F(CliEngine, CtrlCStopsTheRunAndTheOutputStaysPlayable) {
    // Rate emulation makes the two-second clip take two seconds, so the signal lands mid-way.
    const std::string log = Out("log.txt");
    // SIGINT is sent one second into the two-second run. The command's exit code goes to code.txt,
    // since std::system only reports the subshell's status.
    const std::string command =
        "(" + Quote(VELMORA_CLI) + " engine -re -i " + Quote(Fixture("mpeg4_mp3.avi")) +
        " -vcodec mpeg4 -acodec mp2 " + Quote(Out("out.mkv")) + " >" + Quote(log) +
        " 2>&1 & pid=$!; sleep 1; kill -INT $pid; wait $pid; echo $? >" + Quote(Out("code.txt")) + ")";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // 130 is 128 plus SIGINT's number, 2.
    EXPECT_EQ(ReadAll(Out("code.txt")), "130\n") << ReadAll(log);
    EXPECT_THAT(ReadAll(log), HasSubstr("Stopped"));
    // The output is read back with the probe command. A duration of 0 or 1 s shows it was
    // finalised with only part of the clip.
    const TRunResult probe = RunCli("probe " + Quote(Out("out.mkv")));
    EXPECT_EQ(probe.ExitCode, 0) << probe.Err;
    EXPECT_THAT(probe.Out, ContainsRegex("Duration: 00:00:0[01][.]"));
}

struct TCliFailure {
    std::string Args; // "IN" and "OUT" stand for a fixture input and an output in the test folder
    std::string Message;
};

void PrintTo(const TCliFailure& c, std::ostream* os) {
    *os << c.Args;
}

class CliEngineFailures : public CliEngine, public ::testing::WithParamInterface<TCliFailure> {};

TEST_P(CliEngineFailures, ExitOneWithTheMessage) {
    std::string args = GetParam().Args;
    // This replaces only the first occurrence of a key, and case matters, so the lowercase out in
    // /nonexistent/out.mkv stays as written.
    auto replace = [&args](const std::string& key, const std::string& value) {
        const size_t at = args.find(key);
        if (at != std::string::npos) args.replace(at, key.size(), value);
    };
    replace("IN", Quote(Fixture("mpeg4_mp3.avi")));
    replace("OUT", Quote(Out("out.mkv")));
    const TRunResult run = RunCli("engine " + args);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_THAT(run.Err, HasSubstr(GetParam().Message));
}

// The cases cover a bad option value before the input, a missing input path, a missing output
// folder, a sample rate that is not a number, an encoder that refuses to open, and an option with
// no value at the end of the line.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliEngineFailures,
    ::testing::Values(TCliFailure{"-qscale 0 -i IN OUT", "qscale must be > 0.0 and <= 255"},
                      TCliFailure{"-i /nonexistent/in.avi OUT",
                                  "/nonexistent/in.avi: no such file or directory"},
                      TCliFailure{"-i IN /nonexistent/out.mkv",
                                  "Could not open '/nonexistent/out.mkv': No such file or directory"},
                      TCliFailure{"-ar abc -i IN OUT", "abc"},
                      // an encoder that refuses to open: the message, and no leak of ours
                      TCliFailure{"-i IN -an -vcodec libx264 -level 99 OUT",
                                  "Error while opening codec for output stream #0.0"},
                      TCliFailure{"-i IN OUT -b", "Option -b needs a value"}));

} // namespace
