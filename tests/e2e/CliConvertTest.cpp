// velmora-cli convert: a batch of files through the conversion component, its outputs, its
// reports, its failures per file, Ctrl+C and Ctrl+Z.
#include "CliRun.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>
#include <vector>

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// These are three two-second clips of different codecs and containers. Their order on the command
// line sets the [1], [2] and [3] numbers in the report.
const char* const Clips[] = {"mpeg4_mp3.avi", "h264_aac.mp4", "mpeg2_mp2.mpg"};

class CliConvert : public ::testing::Test {
  protected:
    // Each test gets its own folder, named by the process id and the test name. Removing it first
    // clears files left by an earlier run under the same name.
    void SetUp() override {
        // one folder per case: ctest runs them side by side
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Parameterised test names hold a '/', which would otherwise add a subfolder level.
        std::replace(name.begin(), name.end(), '/', '_');
        Folder =
            fs::path(::testing::TempDir()) / ("velmora-cli-convert-" + std::to_string(getpid()) + "-" + name);
        fs::remove_all(Folder);
        fs::create_directories(Folder);
    }
    void TearDown() override { fs::remove_all(Folder); }
    std::string Path(const std::string& name) const { return (Folder / name).string(); }
    // Each name becomes a quoted fixture path with a leading space, so the text can follow
    // "convert" directly.
    static std::string Fixtures(std::initializer_list<const char*> names) {
        std::string text;
        for (const char* name : names)
            text += " " + Quote(Fixture(name));
        return text;
    }
    // Runs a command line in the background with its output in log.txt, lets the shell snippet
    // act on it (pid in $pid), waits and writes its exit status to code.txt.
    void RunInBackground(const std::string& arguments, const std::string& actions) {
        // The subshell starts the command in the background, keeps its pid for the actions, then
        // waits for it. wait returns the command's exit status, which echo writes to code.txt.
        // std::system gets the subshell's own status, the echo's, so the assertion only checks
        // that the shell ran, and tests read the command's code from code.txt.
        const std::string command = "(" + Quote(VELMORA_CLI) + " " + arguments + " >" +
                                    Quote(Path("log.txt")) + " 2>&1 & pid=$!; " + actions +
                                    "; wait $pid; echo $? >" + Quote(Path("code.txt")) + ")";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // A shell loop that waits (at most about 60 s) until the log holds the pattern.
    std::string WaitForLog(const std::string& pattern) const {
        // The loop makes 600 tries at 0.1 s each and ends either way, so the actions after it
        // still run if the pattern never appears.
        return "for i in $(seq 600); do grep -q " + Quote(pattern) + " " + Quote(Path("log.txt")) +
               " && break; sleep 0.1; done";
    }
    fs::path Folder;
};

// Three files run with two jobs into a folder two levels deep that does not exist yet. Each output
// keeps its input's stem with .mkv and must probe as Matroska of about 2 s with both a video and
// an audio stream.
TEST_F(CliConvert, ConvertsEveryFileSideBySideIntoTheOutputFolder) {
    const std::string out = Path("new/folder");
    const TRunResult run =
        RunCli("convert" + Fixtures({Clips[0], Clips[1], Clips[2]}) + " --jobs 2 --out-dir " + Quote(out));
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    for (const char* clip : Clips) {
        const std::string output = out + "/" + fs::path(clip).stem().string() + ".mkv";
        const json file = ProbeFile(output);
        ASSERT_FALSE(file.is_null()) << output;
        EXPECT_THAT(file["format_name"].get<std::string>(), HasSubstr("matroska"));
        EXPECT_NEAR(Seconds(file), 2.0, 0.25) << output;
        EXPECT_FALSE(Stream(file, "video").is_null()) << output;
        EXPECT_FALSE(Stream(file, "audio").is_null()) << output;
    }
    EXPECT_THAT(run.Out, HasSubstr("[1] mpeg4_mp3.avi: done\n"));
    EXPECT_THAT(run.Out, HasSubstr("[2] h264_aac.mp4: done\n"));
    EXPECT_THAT(run.Out, HasSubstr("[3] mpeg2_mp2.mpg: done\n"));
    // A plain progress line, as the regex spells it: a percentage with one decimal, fps, the time
    // against the file's length, and the size with a unit letter.
    EXPECT_THAT(run.Out, ContainsRegex("\\[2\\] h264_aac[.]mp4: [0-9]+[.][0-9] % fps=[0-9]+ "
                                       "time=00:00:0[0-9][.][0-9]+ / 00:00:02[.][0-9]+ size=[0-9.]+ [KMB]"))
        << "plain progress lines, since the output is not a terminal";
    EXPECT_THAT(run.Out, HasSubstr("Converted 3 of 3 files\n"));
    // No escape sequence appears anywhere, since stdout is a pipe here.
    EXPECT_THAT(run.Out, Not(HasSubstr("\033[")));
}

// Each case holds the expectations for one option set. The defaults expect a 2 s output and leave
// frame rate and aspect unchecked.
struct TOutputCase {
    std::string Name;
    std::string Args;
    std::string Output; // the file expected in the output folder
    std::string Format; // part of the probe's format name
    int Width = -1;     // -1: no video stream
    int Height = -1;
    int SampleRate = -1; // -1: no audio stream
    int Channels = -1;
    double Seconds = 2.0;
    int FrameRate = 0; // 0: not checked
    double Aspect = 0; // display aspect ratio; 0: not checked
};

// gtest prints a parameter through this, so a failing case shows its options rather than raw
// bytes.
void PrintTo(const TOutputCase& c, std::ostream* os) {
    *os << c.Args;
}

class CliConvertOutputs : public CliConvert, public ::testing::WithParamInterface<TOutputCase> {};

// The input is mpeg4_mp3.avi: 320x240 at 25 frames a second, 44.1 kHz stereo, 2 s.
TEST_P(CliConvertOutputs, TheOptionsShapeEveryOutput) {
    const TOutputCase& c = GetParam();
    const TRunResult run =
        RunCli("convert" + Fixtures({"mpeg4_mp3.avi"}) + " --out-dir " + Quote(Path("out")) + " " + c.Args);
    ASSERT_EQ(run.ExitCode, 0) << run.Err << run.Out;
    const json file = ProbeFile(Path("out/" + c.Output));
    ASSERT_FALSE(file.is_null()) << "no playable " << c.Output << "\n" << run.Out;
    EXPECT_THAT(file["format_name"].get<std::string>(), HasSubstr(c.Format));
    EXPECT_NEAR(Seconds(file), c.Seconds, 0.25);
    const json video = Stream(file, "video");
    if (c.Width < 0) {
        EXPECT_TRUE(video.is_null());
    } else {
        ASSERT_FALSE(video.is_null());
        EXPECT_EQ(video["width"], c.Width);
        EXPECT_EQ(video["height"], c.Height);
        if (c.Aspect > 0) {
            EXPECT_NEAR(video["aspect_ratio"].get<double>(), c.Aspect, 0.01);
        }
        if (c.FrameRate > 0) {
            // This is integer division of the frame rate fraction: 10/1 gives 10, while 30000/1001
            // would read as 29.
            EXPECT_EQ(video["frame_rate_num"].get<int>() / video["frame_rate_den"].get<int>(), c.FrameRate);
        }
    }
    const json audio = Stream(file, "audio");
    if (c.SampleRate < 0) {
        EXPECT_TRUE(audio.is_null());
    } else {
        ASSERT_FALSE(audio.is_null());
        EXPECT_EQ(audio["sample_rate"], c.SampleRate);
        EXPECT_EQ(audio["channels"], c.Channels);
    }
}

// The numbers follow from the 320x240 input. Padding 8 on each side and cropping 16 from top and
// bottom give 336x208. The four --crop values take 80 from the width and 40 from the height, for
// 240x200. --start-time 500 with --duration 1000 counts in milliseconds and --trim 0.5-1.5 in
// seconds, and both keep 1 s. The name generator uses each case's Name.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliConvertOutputs,
    ::testing::Values(
        TOutputCase{
            "CodecsSizeAndRate",
            "--ext avi --video-codec mpeg4 --audio-codec mp2 --frame-size 160x120 --audio-sample-rate 22050 "
            "--audio-channels 1 --aspect 16:9 --threads 2",
            "mpeg4_mp3.avi", "avi", 160, 120, 22050, 1, 2.0, 0, 16.0 / 9},
        TOutputCase{"ExtensionFromTheMuxerAndBitRateUnits",
                    "--file-format mp4 --video-codec mpeg4 --audio-codec aac --video-bitrate 300k "
                    "--audio-bitrate 96k",
                    "mpeg4_mp3.mp4", "mp4", 320, 240, 44100, 2},
        TOutputCase{"AudioOnly", "--no-video --ext .mp3 --audio-codec libmp3lame", "mpeg4_mp3.mp3", "mp3", -1,
                    -1, 44100, 2},
        TOutputCase{"CropPadAndFrameRate",
                    "--no-audio --crop-top 16 --crop-bottom 16 --pad-left 8 --pad-right 8 --frame-rate 10",
                    "mpeg4_mp3.mkv", "matroska", 336, 208, -1, -1, 2.0, 10},
        TOutputCase{"Trimmed", "--start-time 500 --duration 1000", "mpeg4_mp3.mkv", "matroska", 320, 240,
                    44100, 2, 1.0},
        // the job edits of --profile also apply to the record options
        TOutputCase{"TrimAndCropWithoutAProfile", "--trim 0.5-1.5 --crop 20,20,40,40", "mpeg4_mp3.mkv",
                    "matroska", 240, 200, 44100, 2, 1.0},
        TOutputCase{"DiscPreset", "--target-type vcd --target-norm pal --ext mpg", "mpeg4_mp3.mpg", "mpeg",
                    352, 288, 44100, 2},
        TOutputCase{"ExtraOutputOptions", "--ext-option ar=22050 --ext-option ac=1", "mpeg4_mp3.mkv",
                    "matroska", 320, 240, 22050, 1},
        TOutputCase{"ExtraInputOption", "--input-option ss=1", "mpeg4_mp3.mkv", "matroska", 320, 240, 44100,
                    2, 1.0}),
    [](const ::testing::TestParamInfo<TOutputCase>& info) { return info.param.Name; });

// The missing file keeps its place as [2] and is reported on stderr by the path given. The files
// on either side still convert, and the one failure makes the exit code 1.
TEST_F(CliConvert, AMissingFileFailsTheBatchWhileTheOthersAreConverted) {
    const std::string missing = Path("missing.avi");
    const TRunResult run = RunCli("convert " + Quote(Fixture("mpeg4_mp3.avi")) + " " + Quote(missing) + " " +
                                  Quote(Fixture("audio.wav")) + " --out-dir " + Quote(Path("out")));
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_THAT(run.Err, HasSubstr("[2] " + missing + ": no such file or directory\n"));
    EXPECT_NEAR(Seconds(ProbeFile(Path("out/mpeg4_mp3.mkv"))), 2.0, 0.25);
    EXPECT_NEAR(Seconds(ProbeFile(Path("out/audio.mkv"))), 2.0, 0.25);
    EXPECT_THAT(run.Out, HasSubstr("[3] audio.wav: done\n"));
    EXPECT_THAT(run.Out, HasSubstr("Converted 2 of 3 files, 1 failed\n"));
}

struct TFailureCase {
    std::string Name;
    std::string Args;
    std::string Message; // on stdout with each file's end, as "failed: <message>"
    bool AlsoOnStderr;   // refused while the outputs were added, before the run
};

void PrintTo(const TFailureCase& c, std::ostream* os) {
    *os << c.Args;
}

class CliConvertFailures : public CliConvert, public ::testing::WithParamInterface<TFailureCase> {};

// Both files fail with the same message on stdout. Only a refusal made while the outputs are added
// also appears on stderr. Either way the first file's output is never created.
TEST_P(CliConvertFailures, ARejectedOptionFailsEachTaskItReaches) {
    const TFailureCase& c = GetParam();
    const TRunResult run = RunCli("convert" + Fixtures({"mpeg4_mp3.avi", "h264_aac.mp4"}) + " --out-dir " +
                                  Quote(Path("out")) + " " + c.Args);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_THAT(run.Out, HasSubstr("[1] mpeg4_mp3.avi: failed: " + c.Message + "\n"));
    EXPECT_THAT(run.Out, HasSubstr("[2] h264_aac.mp4: failed: " + c.Message + "\n"));
    EXPECT_THAT(run.Out, HasSubstr("Converted 0 of 2 files, 2 failed\n"));
    if (c.AlsoOnStderr) {
        EXPECT_THAT(run.Err, HasSubstr("[1] mpeg4_mp3.avi: " + c.Message + "\n"));
    }
    EXPECT_FALSE(fs::exists(Path("out/mpeg4_mp3.mkv"))) << "nothing was written to it";
}

// A frame size that does not parse is refused before the run starts. Copying audio while changing
// its volume is accepted at first and fails only once the run begins.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliConvertFailures,
    ::testing::Values(TFailureCase{"RefusedOutput", "--frame-size bogus", "Incorrect frame size", true},
                      TFailureCase{"FailedRun", "--audio-codec copy --volume 512",
                                   "-acodec copy and -vol are incompatible (frames are not decoded)", false}),
    [](const ::testing::TestParamInfo<TFailureCase>& info) { return info.param.Name; });

// Two inputs with the stem clip in different folders would both become out/clip.mkv. The first
// converts, and the second is refused with both paths named. The first output stays in place.
TEST_F(CliConvert, FilesOfTheSameNameCannotShareAnOutput) {
    fs::create_directories(Path("a"));
    fs::create_directories(Path("b"));
    fs::copy_file(Fixture("mpeg4_mp3.avi"), Path("a/clip.avi"));
    fs::copy_file(Fixture("audio.wav"), Path("b/clip.wav"));
    const TRunResult run = RunCli("convert " + Quote(Path("a/clip.avi")) + " " + Quote(Path("b/clip.wav")) +
                                  " --out-dir " + Quote(Path("out")));
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_THAT(run.Err, HasSubstr("[2] " + Path("b/clip.wav") + ": the output " + Path("out/clip.mkv") +
                                   " is already the output of " + Path("a/clip.avi") + "\n"));
    EXPECT_THAT(run.Out, HasSubstr("[1] clip.avi: done\n"));
    EXPECT_FALSE(Stream(ProbeFile(Path("out/clip.mkv")), "video").is_null())
        << "the first file's output stays";
    EXPECT_THAT(run.Out, HasSubstr("Converted 1 of 2 files, 1 failed\n"));
}

TEST_F(CliConvert, AnOutputNeverOverwritesAnInput) {
    // clip.avi would become in/clip.mkv, the second input; clip.mkv would become itself
    fs::create_directories(Path("in"));
    fs::copy_file(Fixture("mpeg4_mp3.avi"), Path("in/clip.avi"));
    fs::copy_file(Fixture("video_only.mkv"), Path("in/clip.mkv"));
    // The size taken before the run shows afterwards that the second input was left as it was.
    const auto size = fs::file_size(Path("in/clip.mkv"));
    const TRunResult run = RunCli("convert " + Quote(Path("in/clip.avi")) + " " + Quote(Path("in/clip.mkv")) +
                                  " --out-dir " + Quote(Path("in")));
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_THAT(run.Err, HasSubstr("[1] " + Path("in/clip.avi") + ": the output " + Path("in/clip.mkv") +
                                   " would overwrite an input\n"));
    EXPECT_THAT(run.Err, HasSubstr("[2] " + Path("in/clip.mkv") + ": the output " + Path("in/clip.mkv") +
                                   " would overwrite an input\n"));
    EXPECT_EQ(fs::file_size(Path("in/clip.mkv")), size);
    EXPECT_THAT(run.Out, HasSubstr("Converted 0 of 2 files, 2 failed\n"));
}

// The refusal names the flag and leaves the file's bytes as they were. The same command with
// --overwrite then replaces the file with a real 2 s output.
TEST_F(CliConvert, AnExistingOutputIsKeptUnlessOverwriteIsGiven) {
    fs::create_directories(Path("out"));
    std::ofstream(Path("out/audio.mkv")) << "precious";
    const std::string command = "convert " + Quote(Fixture("audio.wav")) + " --out-dir " + Quote(Path("out"));
    TRunResult run = RunCli(command);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_THAT(run.Err, HasSubstr("[1] " + Fixture("audio.wav") + ": the output " + Path("out/audio.mkv") +
                                   " already exists (--overwrite replaces it)\n"));
    EXPECT_EQ(ReadAll(Path("out/audio.mkv")), "precious");

    run = RunCli(command + " --overwrite");
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_NEAR(Seconds(ProbeFile(Path("out/audio.mkv"))), 2.0, 0.25);
}

// Waiting for the first '%' in the log means the signal goes out only once progress is reported.
// The report then marks each file as stopped or not started, and the summary counts each kind.
TEST_F(CliConvert, CtrlCFinishesTheRunningFileAndStartsNoOther) {
    // Rate emulation makes each two-second clip take two seconds, so the signal lands while the
    // first file converts and the other two wait.
    RunInBackground("convert" + Fixtures({Clips[0], Clips[1], Clips[2]}) +
                        " --jobs 1 --input-option re= --out-dir " + Quote(Path("out")),
                    WaitForLog("%") + "; kill -INT $pid");
    const std::string log = ReadAll(Path("log.txt"));
    // 130 is 128 plus SIGINT's number, 2.
    EXPECT_EQ(ReadAll(Path("code.txt")), "130\n") << log;
    EXPECT_THAT(log, HasSubstr("[1] mpeg4_mp3.avi: stopped\n"));
    EXPECT_THAT(log, HasSubstr("[2] h264_aac.mp4: not started\n"));
    EXPECT_THAT(log, HasSubstr("[3] mpeg2_mp2.mpg: not started\n"));
    EXPECT_THAT(log, HasSubstr("Converted 0 of 3 files, 1 stopped, 2 not started\n"));
    // The stopped output must still probe and hold some, but not all, of its 2 s.
    const json stopped = ProbeFile(Path("out/mpeg4_mp3.mkv"));
    ASSERT_FALSE(stopped.is_null()) << "the stopped output is finalised";
    EXPECT_GT(Seconds(stopped), 0.2);
    EXPECT_LT(Seconds(stopped), 1.9);
}

// After the first progress line the script sends SIGTSTP. It polls the third field of
// /proc/<pid>/stat, the process state, until it reads T, records that state, then sends SIGCONT.
// The run must end with code 0 and a full 2 s output.
TEST_F(CliConvert, CtrlZSuspendsTheBatchUntilItIsContinued) {
    RunInBackground(
        "convert" + Fixtures({"mpeg4_mp3.avi"}) + " --input-option re= --out-dir " + Quote(Path("out")),
        WaitForLog("%") +
            "; kill -TSTP $pid; for i in $(seq 600); do state=$(awk '{print $3}' /proc/$pid/stat); " +
            "[ \"$state\" = T ] && break; sleep 0.1; done; echo $state >" + Quote(Path("state.txt")) +
            "; kill -CONT $pid");
    const std::string log = ReadAll(Path("log.txt"));
    EXPECT_EQ(ReadAll(Path("code.txt")), "0\n") << log;
    EXPECT_EQ(ReadAll(Path("state.txt")), "T\n") << "the process stops itself";
    // The log must show Paused, then Resumed on the next line, then any number of lines, then the
    // file's done line, in that order.
    EXPECT_THAT(log, ContainsRegex("Paused[^\n]*\nResumed\n(.*\n)*\\[1\\] mpeg4_mp3[.]avi: done\n"));
    EXPECT_NEAR(Seconds(ProbeFile(Path("out/mpeg4_mp3.mkv"))), 2.0, 0.25);
}

// script runs the command on a pseudo-terminal, so the program sees a terminal. Where script is
// missing, the test is skipped.
TEST_F(CliConvert, OnATerminalTheRunningFilesAndTheBatchAreRedrawnInPlace) {
    if (std::system("command -v script >/dev/null") != 0) GTEST_SKIP() << "needs script(1) for a terminal";
    const std::string convert = Quote(VELMORA_CLI) + " convert" + Fixtures({Clips[0], Clips[1]}) +
                                " --jobs 2 --out-dir " + Quote(Path("out"));
    // -q keeps script quiet, -e returns the command's exit code and -c gives the command. The
    // typescript goes to /dev/null, while what was drawn on the terminal lands in tty.txt.
    const std::string command = "script -qec " + Quote(convert) + " /dev/null >" + Quote(Path("tty.txt"));
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string screen = ReadAll(Path("tty.txt"));
    EXPECT_THAT(screen, ContainsRegex("\\[1\\] mpeg4_mp3[.]avi  [0-9]+[.][0-9] %  [0-9]+ fps  00:00:0[0-9] / "
                                      "00:00:02  [0-9.]+ [KMB]"));
    // The batch row shows how many of the 2 files are done, an optional speed, and an ETA whose
    // places may be digits or dashes.
    EXPECT_THAT(screen, ContainsRegex("files [0-2]/2( +speed [0-9.]+x)? +ETA [0-9-]{2}:[0-9-]{2}:[0-9-]{2}"));
    EXPECT_THAT(screen, HasSubstr("\033[J")) << "the block is cleared before it is drawn again";
    EXPECT_THAT(screen, HasSubstr("[2] h264_aac.mp4: done"));
    EXPECT_THAT(screen, Not(ContainsRegex("mpeg4_mp3[.]avi: [0-9.]+ %"))) << "no plain progress lines";
}

struct TUsageCase {
    std::string Args; // after the file and --out-dir
    std::string Message;
};

void PrintTo(const TUsageCase& c, std::ostream* os) {
    *os << c.Args;
}

class CliConvertUsage : public CliConvert, public ::testing::WithParamInterface<TUsageCase> {};

// Usage errors exit 2 and are found before the output folder is created, so the folder must not
// exist afterwards.
TEST_P(CliConvertUsage, ABadCommandLineConvertsNothing) {
    const TRunResult run = RunCli("convert" + Fixtures({"audio.wav"}) + " --out-dir " + Quote(Path("out")) +
                                  " " + GetParam().Args);
    EXPECT_EQ(run.ExitCode, 2) << "a usage error";
    EXPECT_THAT(run.Err, HasSubstr(GetParam().Message));
    EXPECT_FALSE(fs::exists(Path("out"))) << "refused before anything is made";
}

// Only a nonzero code is checked here, not the usage code 2.
TEST_F(CliConvert, TheOutputFolderIsRequired) {
    const TRunResult run = RunCli("convert" + Fixtures({"audio.wav"}));
    EXPECT_NE(run.ExitCode, 0);
    EXPECT_THAT(run.Err, HasSubstr("--out-dir is required"));
}

// --jobs takes whole numbers from 1 up to a bound tied to the processor threads. Zero, negatives,
// words, fractions and a number too big for any integer are refused. --threads runs from 0 to 64.
// --trim excludes the separate start and duration options, and --crop excludes the separate sides.
// --zoom and --catalog both need --profile.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliConvertUsage,
    ::testing::Values(TUsageCase{"--ext-option =1", "an option needs a name"},
                      TUsageCase{"--input-option =1", "an option needs a name"},
                      TUsageCase{"--ext a/b", "not a file extension"},
                      TUsageCase{"--target-type bluray", "bluray"},
                      TUsageCase{"--jobs 0", "--jobs: must be a whole number from 1 to"},
                      TUsageCase{"--jobs -1", "--jobs: must be a whole number from 1 to"},
                      TUsageCase{"--jobs abc", "--jobs: must be a whole number from 1 to"},
                      TUsageCase{"--jobs 1.5", "--jobs: must be a whole number from 1 to"},
                      TUsageCase{"--jobs 99999999999999999999", "--jobs: must be a whole number from 1 to"},
                      TUsageCase{"--jobs 100000", "(the processor threads)"},
                      TUsageCase{"--threads 65", "--threads: must be a whole number from 0 to 64"},
                      TUsageCase{"--threads -1", "--threads: must be a whole number from 0 to 64"},
                      TUsageCase{"--trim 0-1 --start-time 500", "--start-time excludes --trim"},
                      TUsageCase{"--trim 0-1 --duration 500", "--duration excludes --trim"},
                      TUsageCase{"--crop 2,2,2,2 --crop-left 4", "--crop-left excludes --crop"},
                      TUsageCase{"--zoom full", "--zoom requires --profile"},
                      TUsageCase{"--catalog x.ini", "--catalog requires --profile"}));

// A part that starts at or after a file's end fails that file only; the longer file converts.
struct TStartAfterEndCase {
    std::string Args;    // after the files and --out-dir; "@/" stands for the case's folder
    std::string Message; // after "[1] <the 2 s file>: "
    std::string Output;  // the longer file's output
};

void PrintTo(const TStartAfterEndCase& c, std::ostream* os) {
    *os << c.Args;
}

class CliConvertStartAfterEnd : public CliConvert,
                                public ::testing::WithParamInterface<TStartAfterEndCase> {};

// The 2 s file comes first and the six-second file second, so the short file is [1]. A part
// starting at 3 s lies past the short file's end but inside the long file.
TEST_P(CliConvertStartAfterEnd, FailsThatFileAndConvertsTheOthers) {
    const TStartAfterEndCase& c = GetParam();
    const std::string shortFile = Fixture("mpeg4_mp3.avi");
    std::string args = c.Args;
    // Path("") ends with a separator, so replacing the two characters "@/" leaves a single slash
    // before the file name. Only the first "@/" is replaced.
    if (const size_t at = args.find("@/"); at != std::string::npos) args.replace(at, 2, Path(""));
    const TRunResult run = RunCli("convert " + Quote(shortFile) + Fixtures({"six_seconds.mkv"}) +
                                  " --out-dir " + Quote(Path("out")) + " " + args);
    EXPECT_EQ(run.ExitCode, 1) << run.Out << run.Err;
    EXPECT_THAT(run.Err, HasSubstr("[1] " + shortFile + ": " + c.Message));
    EXPECT_THAT(run.Out, Not(HasSubstr("mpeg4_mp3.avi: done")));
    // The folder must hold exactly the long file's output, which shows the short file left nothing
    // behind.
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(Path("out")))
        written.push_back(entry.path().filename().string());
    EXPECT_EQ(written, std::vector<std::string>{c.Output}) << "no streamless output of the short file";
    const json file = ProbeFile(Path("out/" + c.Output));
    ASSERT_FALSE(file.is_null());
    // 3 to 4 s of the long file gives 1 s.
    EXPECT_NEAR(Seconds(file), 1.0, 0.25);
}

// The trim start can be given in seconds or as minutes:seconds, and --start-time in milliseconds,
// 5000 for 5 s. The expected messages stop at "(2", so the exact length printed is not pinned.
// With --profile 102 the output comes out as six_seconds_(new).mp4.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliConvertStartAfterEnd,
    ::testing::Values(
        TStartAfterEndCase{"--trim 3-4", "trim start 3 s is at or after the end of the file (2",
                           "six_seconds.mkv"},
        TStartAfterEndCase{"--trim 0:03-0:04", "trim start 3 s is at or after the end of the file (2",
                           "six_seconds.mkv"},
        TStartAfterEndCase{"--start-time 5000 --duration 1000",
                           "--start-time 5 s is at or after the end of the file (2", "six_seconds.mkv"},
        TStartAfterEndCase{"--profile 102 --settings @/settings.ini --trim 3-4",
                           "trim start 3 s is at or after the end of the file (2", "six_seconds_(new).mp4"}));

} // namespace
