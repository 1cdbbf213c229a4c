// velmora-cli and the files on disk: a source is never written, whatever name or link leads to
// it; an output appears under its final name only when it is complete or stopped on request; and
// what the signals a terminal sends (Ctrl+C, SIGTERM, SIGHUP, SIGPIPE, SIGKILL) leave behind.
#include "CliRun.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

namespace fs = std::filesystem;

// Every name in a folder, hidden ones too, sorted; empty when the folder is missing.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class CliOutputSafety : public ::testing::Test {
  protected:
    void SetUp() override {
        // one folder per case: ctest runs them side by side
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        Folder =
            fs::path(::testing::TempDir()) / ("velmora-cli-safety-" + std::to_string(getpid()) + "-" + name);
        fs::remove_all(Folder);
        fs::create_directories(Folder / "out");
    }
    void TearDown() override { fs::remove_all(Folder); }
    std::string Path(const std::string& name) const { return (Folder / name).string(); }
    // A copy of a fixture in the test folder, as a source the test checks afterwards.
    std::string Source(const std::string& fixture, const std::string& name) const {
        fs::copy_file(Fixture(fixture), Path(name));
        return Path(name);
    }
    // Runs a shell command line in the background with its output in log.txt, lets the shell
    // snippet act on it (pid in $pid), waits and writes its exit status to code.txt.
    void RunInBackground(const std::string& command, const std::string& actions) {
        const std::string line = "(" + command + " >" + Quote(Path("log.txt")) + " 2>&1 & pid=$!; " +
                                 actions + "; wait $pid; echo $? >" + Quote(Path("code.txt")) + ")";
        ASSERT_EQ(std::system(line.c_str()), 0);
    }
    // A shell loop that waits (at most about 60 s) until the log holds the pattern.
    std::string WaitForLog(const std::string& pattern) const {
        return "for i in $(seq 600); do grep -q " + Quote(pattern) + " " + Quote(Path("log.txt")) +
               " && break; sleep 0.1; done";
    }
    std::string Cli() const { return Quote(VELMORA_CLI); }
    // The duration the probe reads, or -1 when the file does not open.
    static double ProbedSeconds(const std::string& path) {
        const TRunResult probe = RunCli("probe " + Quote(path));
        const size_t at = probe.Out.find("Duration: ");
        if (probe.ExitCode != 0 || at == std::string::npos) return -1;
        const std::string text = probe.Out.substr(at + 10, 11); // hh:mm:ss.cc
        return std::stoi(text.substr(0, 2)) * 3600 + std::stoi(text.substr(3, 2)) * 60 +
               std::stod(text.substr(6));
    }
    fs::path Folder;
};

// ---- sources ----

struct TClashCase {
    const char* Args; // SRC: the source; LINK: a hard link to it in the output folder
    const char* Output;
};

void PrintTo(const TClashCase& c, std::ostream* os) {
    *os << c.Args;
}

class CliEngineSourceClash : public CliOutputSafety, public ::testing::WithParamInterface<TClashCase> {};

TEST_P(CliEngineSourceClash, IsRefusedWithBothNamesAndTheSourceKeepsItsBytes) {
    const std::string source = Source("mpeg4_mp3.avi", "clip.avi");
    const std::string before = ReadAll(source);
    fs::create_hard_link(source, Path("out/clip.avi"));
    std::string args = GetParam().Args;
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"SRC", source}, {"LINK", Path("out/clip.avi")}})
        for (size_t at; (at = args.find(key)) != std::string::npos;)
            args.replace(at, key.size(), Quote(value));
    const TRunResult run = RunCli("engine " + args);
    const std::string output = std::string(GetParam().Output) == "LINK" ? Path("out/clip.avi") : source;
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_THAT(run.Err, HasSubstr("Output '" + output + "' is the same file as input '" + source +
                                   "'; a source is never overwritten\n"));
    EXPECT_EQ(ReadAll(source), before);
    EXPECT_THAT(Names(Folder), ElementsAre("clip.avi", "out"));
    EXPECT_THAT(Names(Folder / "out"), ElementsAre("clip.avi"));
}

INSTANTIATE_TEST_SUITE_P(Cases, CliEngineSourceClash,
                         ::testing::Values(TClashCase{"-i SRC SRC", "SRC"},
                                           TClashCase{"-y -i SRC SRC", "SRC"},
                                           TClashCase{"-y -i SRC -vcodec mpeg4 LINK", "LINK"}));

TEST_F(CliOutputSafety, ConvertWithOverwriteNeverReplacesALinkToItsSource) {
    fs::create_directories(Path("in"));
    const std::string source = Source("mpeg4_mp3.avi", "in/clip.avi");
    const std::string before = ReadAll(source);
    fs::create_hard_link(source, Path("out/clip.mkv"));
    const TRunResult run =
        RunCli("convert " + Quote(source) + " --out-dir " + Quote(Path("out")) + " --overwrite");
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_THAT(run.Err, HasSubstr("input"));
    EXPECT_EQ(ReadAll(source), before);
    EXPECT_THAT(Names(Folder / "out"), ElementsAre("clip.mkv"));
}

// ---- existing outputs in the engine's vocabulary ----

struct TExistingCase {
    const char* Option;
    bool Replaced;
};

void PrintTo(const TExistingCase& c, std::ostream* os) {
    *os << (*c.Option ? c.Option : "(none)");
}

class CliEngineExistingOutput : public CliOutputSafety,
                                public ::testing::WithParamInterface<TExistingCase> {};

TEST_P(CliEngineExistingOutput, IsReplacedOnlyWithMinusY) {
    const std::string output = Path("out/out.mkv");
    std::ofstream(output) << "precious";
    const TRunResult run = RunCli(std::string("engine ") + GetParam().Option + " -i " +
                                  Quote(Fixture("audio.wav")) + " " + Quote(output));
    if (GetParam().Replaced) {
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_NEAR(ProbedSeconds(output), 2.0, 0.1);
    } else {
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_THAT(run.Err, HasSubstr("File '" + output + "' already exists (-y replaces it)\n"));
        EXPECT_EQ(ReadAll(output), "precious");
    }
    EXPECT_THAT(Names(Folder / "out"), ElementsAre("out.mkv"));
}

INSTANTIATE_TEST_SUITE_P(Cases, CliEngineExistingOutput,
                         ::testing::Values(TExistingCase{"", false}, TExistingCase{"-n", false},
                                           TExistingCase{"-y", true}));

// ---- failed and interrupted runs ----

// A file size limit stands in for a full disk: writes fail with EFBIG part-way through.
TEST_F(CliOutputSafety, AWriteErrorMidwayLeavesNoFileUnderEitherName) {
    const std::string command = "(ulimit -f 24; trap '' XFSZ; exec " + Cli() + " engine -i " +
                                Quote(Fixture("mpeg4_mp3.avi")) + " -vcodec mpeg4 -acodec mp2 " +
                                Quote(Path("out/out.mkv")) + ")";
    RunInBackground(command, "true");
    const std::string log = ReadAll(Path("log.txt"));
    EXPECT_EQ(ReadAll(Path("code.txt")), "1\n") << log;
    EXPECT_THAT(log, HasSubstr("File too large")) << "the write failed, not the set-up";
    EXPECT_THAT(Names(Folder / "out"), IsEmpty()) << log;
}

class CliConvertStopSignal : public CliOutputSafety, public ::testing::WithParamInterface<const char*> {};

TEST_P(CliConvertStopSignal, FinishesTheRunningFileUnderItsFinalName) {
    RunInBackground(Cli() + " convert " + Quote(Fixture("mpeg4_mp3.avi")) + " --input-option re= --out-dir " +
                        Quote(Path("out")),
                    WaitForLog("%") + "; kill -" + GetParam() + " $pid");
    const std::string log = ReadAll(Path("log.txt"));
    EXPECT_EQ(ReadAll(Path("code.txt")), "130\n") << log;
    EXPECT_THAT(log, HasSubstr("[1] mpeg4_mp3.avi: stopped\n"));
    EXPECT_THAT(Names(Folder / "out"), ElementsAre("mpeg4_mp3.mkv"));
    const double seconds = ProbedSeconds(Path("out/mpeg4_mp3.mkv"));
    EXPECT_GT(seconds, 0.2);
    EXPECT_LT(seconds, 1.9);
}

INSTANTIATE_TEST_SUITE_P(Signals, CliConvertStopSignal, ::testing::Values("TERM", "HUP", "INT"));

TEST_F(CliOutputSafety, AKilledRunLeavesOnlyItsTemporaryFileAndTheNextRunSucceeds) {
    const std::string convert =
        Cli() + " convert " + Quote(Fixture("mpeg4_mp3.avi")) + " --out-dir " + Quote(Path("out"));
    RunInBackground(convert + " --input-option re=", WaitForLog("%") + "; kill -KILL $pid");
    EXPECT_EQ(ReadAll(Path("code.txt")), "137\n");
    EXPECT_THAT(Names(Folder / "out"), ElementsAre(".mpeg4_mp3.mkv.part"));

    RunInBackground(convert, "true");
    EXPECT_EQ(ReadAll(Path("code.txt")), "0\n") << ReadAll(Path("log.txt"));
    EXPECT_THAT(Names(Folder / "out"), ElementsAre("mpeg4_mp3.mkv"));
    EXPECT_NEAR(ProbedSeconds(Path("out/mpeg4_mp3.mkv")), 2.0, 0.1);
}

// The second Ctrl+C ends the program without waiting: whatever it lands on, no temporary file is
// left and a file under the final name is a finished one.
TEST_F(CliOutputSafety, ASecondCtrlCEndsAtOnceAndLeavesNoHalfFile) {
    RunInBackground(Cli() + " convert " + Quote(Fixture("mpeg4_mp3.avi")) + " --input-option re= --out-dir " +
                        Quote(Path("out")),
                    WaitForLog("%") + "; kill -INT $pid; sleep 0.01; kill -INT $pid");
    EXPECT_EQ(ReadAll(Path("code.txt")), "130\n");
    const std::vector<std::string> names = Names(Folder / "out");
    EXPECT_THAT(names, Not(Contains(".mpeg4_mp3.mkv.part")));
    if (!names.empty()) {
        EXPECT_GT(ProbedSeconds(Path("out/mpeg4_mp3.mkv")), 0.2);
    }
}

// With the reading end of its pipe gone the conversion goes on; the lost lines are reported.
TEST_F(CliOutputSafety, ABrokenPipeOnStandardOutputIsAnErrorNotAnEnd) {
    const std::string command = "(" + Cli() + " engine -re -i " + Quote(Fixture("mpeg4_mp3.avi")) +
                                " -vcodec mpeg4 -acodec mp2 " + Quote(Path("out/out.mkv")) + " 2>" +
                                Quote(Path("err.txt")) + "; echo $? >" + Quote(Path("code.txt")) + ") | true";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadAll(Path("code.txt")), "1\n") << ReadAll(Path("err.txt"));
    EXPECT_THAT(ReadAll(Path("err.txt")), HasSubstr("velmora-cli: could not write to standard output"));
    EXPECT_THAT(Names(Folder / "out"), ElementsAre("out.mkv"));
    EXPECT_NEAR(ProbedSeconds(Path("out/out.mkv")), 2.0, 0.1);
}

// ---- names ----

TEST_F(CliOutputSafety, ANameTooLongForTheFileSystemFailsOnlyItsOwnFile) {
    // 246 + ".avi": the output's name with "_(new).mp4" is one byte over the limit.
    const std::string longSource = Source("mpeg4_mp3.avi", std::string(246, 'n') + ".avi");
    const std::string shortSource = Source("mpeg4_mp3.avi", "short.avi");
    const TRunResult r =
        RunCli("convert " + Quote(longSource) + " " + Quote(shortSource) + " --profile 102 --settings " +
               Quote(Path("settings.ini")) + " --out-dir " + Quote(Path("out")));
    EXPECT_EQ(r.ExitCode, 1) << r.Out << r.Err;
    EXPECT_THAT(r.Err, HasSubstr("File name too long"));
    EXPECT_THAT(Names(Folder / "out"), ElementsAre("short_(new).mp4")) << "the other file converted";
    EXPECT_EQ(fs::file_size(longSource), fs::file_size(Fixture("mpeg4_mp3.avi")));
}

TEST_F(CliOutputSafety, ANameThatFitsOnlyWithoutTheTemporaryEndingIsWrittenUnderAShortenedTemporaryName) {
    // 240 + "_(new).mp4" = 250 bytes: "." and ".part" around it would be over the limit.
    const std::string stem(240, 'n');
    const std::string source = Source("mpeg4_mp3.avi", stem + ".avi");
    const TRunResult r = RunCli("convert " + Quote(source) + " --profile 102 --settings " +
                                Quote(Path("settings.ini")) + " --out-dir " + Quote(Path("out")));
    EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    EXPECT_THAT(Names(Folder / "out"), ElementsAre(stem + "_(new).mp4"));
}

TEST_F(CliOutputSafety, ANameThatIsNotUtf8KeepsItsBytes) {
    const std::string source = Source("mpeg4_mp3.avi", "caf\xE9.avi"); // Latin-1, not UTF-8
    const TRunResult probe = RunCli("probe " + Quote(source));
    EXPECT_EQ(probe.ExitCode, 0) << probe.Err;
    const TRunResult json = RunCli("probe --json " + Quote(source));
    EXPECT_EQ(json.ExitCode, 0) << json.Err;
    EXPECT_THAT(json.Out, HasSubstr("caf\xEF\xBF\xBD.avi")) << "shown with a replacement character";
    const TRunResult convert = RunCli("convert " + Quote(source) + " --profile 102 --settings " +
                                      Quote(Path("settings.ini")) + " --out-dir " + Quote(Path("out")));
    EXPECT_EQ(convert.ExitCode, 0) << convert.Out << convert.Err;
    EXPECT_THAT(Names(Folder / "out"), ElementsAre("caf\xE9_(new).mp4"));
}

TEST_F(CliOutputSafety, AFolderOrALinkLoopUnderAVideoNameSaysWhatItIs) {
    fs::create_directory(Path("folder.avi"));
    fs::create_symlink(Path("loop.avi"), Path("loop.avi"));
    const struct {
        const char* Name;
        const char* Reason;
    } cases[] = {{"folder.avi", "Is a directory"}, {"loop.avi", "Too many levels of symbolic links"}};
    for (const auto& c : cases) {
        const TRunResult r = RunCli("probe " + Quote(Path(c.Name)));
        EXPECT_EQ(r.ExitCode, 1) << c.Name;
        EXPECT_THAT(r.Err, HasSubstr(Path(c.Name) + ": Error while opening file: " + c.Reason));
    }
}

// ---- play ----

class CliPlayStopSignal : public CliOutputSafety, public ::testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override {
        CliOutputSafety::SetUp();
        setenv("SDL_AUDIODRIVER", "dummy", 1); // test machines have no sound card
    }
};

TEST_P(CliPlayStopSignal, EndsThePlaybackAtOnce) {
    const auto start = std::chrono::steady_clock::now();
    RunInBackground(Cli() + " play " + Quote(Fixture("mpeg4_mp3.avi")) + " --seconds 30",
                    WaitForLog("state: play") + "; kill -" + GetParam() + " $pid");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string log = ReadAll(Path("log.txt"));
    EXPECT_EQ(ReadAll(Path("code.txt")), "130\n") << log;
    EXPECT_LT(seconds, 10.0) << "not after --seconds";
    EXPECT_THAT(log, Not(HasSubstr("state: end"))) << "stopped, not played to the end";
    EXPECT_THAT(log, HasSubstr("pictures shown: "));
}

INSTANTIATE_TEST_SUITE_P(Signals, CliPlayStopSignal, ::testing::Values("INT", "TERM"));

} // namespace
