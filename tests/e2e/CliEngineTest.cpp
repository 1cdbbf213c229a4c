// velmora-cli engine: the files it opens and reports, and its failures.
#include "CliRun.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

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

TEST_F(CliEngine, OpensAndReportsTheFilesThenSaysNothingWasConverted) {
    const TRunResult run = RunCli("engine -vn -i " + Quote(Fixture("mpeg4_mp3.avi")) + " -acodec mp2 " +
                                  Quote(Out("out.mkv")) + " -newaudio");
    EXPECT_EQ(run.ExitCode, 2) << run.Err;
    EXPECT_THAT(run.Out, HasSubstr("Input #0: " + Fixture("mpeg4_mp3.avi") + " (avi)"));
    EXPECT_THAT(run.Out, HasSubstr("Output #0: " + Out("out.mkv") +
                                   " (matroska)\n"
                                   "  stream 0: audio mp2 44100 Hz 2 ch\n"
                                   "  stream 1: audio"))
        << "no video stream, the muxer's audio stream, then the added one";
    EXPECT_THAT(run.Err, HasSubstr("Converting is not available yet"));
    EXPECT_FALSE(fs::exists(Out("out.mkv"))) << "an output that received nothing is removed";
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

INSTANTIATE_TEST_SUITE_P(
    Cases, CliEngineFailures,
    ::testing::Values(TCliFailure{"-qscale 0 -i IN OUT", "qscale must be > 0.0 and <= 255"},
                      TCliFailure{"-i /nonexistent/in.avi OUT",
                                  "/nonexistent/in.avi: no such file or directory"},
                      TCliFailure{"-i IN /nonexistent/out.mkv", "Could not open '/nonexistent/out.mkv'"},
                      TCliFailure{"-ar abc -i IN OUT", "abc"},
                      TCliFailure{"-i IN OUT -b", "Option -b needs a value"}));

} // namespace
