// velmora-cli formats and convert --profile: the catalogue as a user sees it, and tasks built from
// a format's profile as the main window builds them.
#include "CliRun.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ContainsRegex;
using ::testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

// Each test process gets its own folder, named by its pid. The folder is cleared first, so
// leftovers from an earlier run with the same pid cannot satisfy a check. TearDown removes it
// again.
class CliProfile : public ::testing::Test {
  protected:
    void SetUp() override {
        Folder = fs::path(::testing::TempDir()) / ("velmora-cli-profile-" + std::to_string(getpid()));
        fs::remove_all(Folder);
        fs::create_directories(Folder);
    }
    void TearDown() override { fs::remove_all(Folder); }
    std::string Path(const std::string& name) const { return (Folder / name).string(); }
    fs::path Folder;
};

TEST_F(CliProfile, FormatsListsEveryCodeWithItsDefaults) {
    const TRunResult run = RunCli("formats");
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // Each row lists, in order: code, name, extension, format, a second format column, video
    // encoder and audio encoder. " +" allows any column padding. "-" marks an audio-only format
    // with no video encoder.
    EXPECT_THAT(
        run.Out,
        ContainsRegex(
            "\n1 +Apple iPod Video MPEG-4 Movie \\(\\*\\.mp4\\) +mp4 +ipod +mpeg4 +aac \\(libfaac\\)"));
    EXPECT_THAT(run.Out, ContainsRegex("\n107 +Xvid Video \\(\\*\\.avi\\) +avi +avi +libxvid +libmp3lame"));
    EXPECT_THAT(run.Out, ContainsRegex("\n206 +AC-3 Audio Codec \\(\\*\\.ac3\\) +ac3 +null +- +ac3"));
    // the modern formats, with the encoders their catalogue names stand for
    EXPECT_THAT(
        run.Out,
        ContainsRegex("\n300 +H.265/HEVC Video \\(\\*\\.mkv\\) +mkv +null +libx265 +aac \\(libfaac\\)"));
    EXPECT_THAT(run.Out,
                ContainsRegex("\n301 +H.265/HEVC Video for devices \\(\\*\\.mp4\\) +mp4 +null +libx265"));
    EXPECT_THAT(
        run.Out,
        ContainsRegex("\n303 +AV1 Video for the web \\(\\*\\.webm\\) +webm +null +libsvtav1 +libopus"));
    EXPECT_THAT(
        run.Out,
        ContainsRegex("\n304 +VP9 Video for the web \\(\\*\\.webm\\) +webm +null +libvpx-vp9 +libopus"));
    EXPECT_THAT(run.Out, ContainsRegex("\n305 +Opus Audio \\(\\*\\.opus\\) +opus +null +- +libopus"));
    EXPECT_THAT(
        run.Out,
        ContainsRegex("\n306 +FLAC Lossless Audio \\(\\*\\.flac\\) +flac +null +- +flac \\(libflac\\)"));
    EXPECT_THAT(run.Out, ::testing::Not(HasSubstr("missing")));
}

TEST_F(CliProfile, FormatsRefusesAMissingCatalogue) {
    // A path that does not exist and a path that is a folder are both refused with the same
    // message. Stdout stays empty.
    for (const std::string& catalogue : {Path("missing.ini"), Folder.string()}) {
        SCOPED_TRACE(catalogue);
        const TRunResult run = RunCli("formats --catalog " + Quote(catalogue));
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_EQ(run.Err, "catalogue not found: " + catalogue + "\n");
        EXPECT_EQ(run.Out, "") << "no table of empty formats";
    }
}

// What fails every file of the batch is refused before anything is probed or made.
struct TProfileRefusal {
    std::string Args;    // after the file and --out-dir; "@/" stands for the case's folder
    std::string Message; // the whole of stderr, with "@/" as in Args
};

void PrintTo(const TProfileRefusal& c, std::ostream* os) {
    *os << c.Args;
}

// Fixture for command lines that must be refused before any file is probed or made.
class CliProfileRefusal : public CliProfile, public ::testing::WithParamInterface<TProfileRefusal> {
  protected:
    std::string InFolder(std::string text) const {
        // Path("") ends in a separator, so "@/settings.ini" becomes "<folder>/settings.ini". Every
        // "@/" in the text is replaced.
        for (size_t at; (at = text.find("@/")) != std::string::npos;)
            text.replace(at, 2, Path(""));
        return text;
    }
};

TEST_P(CliProfileRefusal, NothingIsConverted) {
    const TProfileRefusal& c = GetParam();
    const TRunResult run = RunCli("convert " + Quote(Fixture("mpeg4_mp3.avi")) + " --out-dir " +
                                  Quote(Path("out")) + " " + InFolder(c.Args));
    // a command line that cannot go together is a usage error (2); a profile that is not there,
    // a failure of the command (1)
    const bool usage = c.Message.find("Run with --help") != std::string::npos;
    EXPECT_EQ(run.ExitCode, usage ? 2 : 1) << run.Out;
    EXPECT_EQ(run.Err, InFolder(c.Message));
    // A refusal must leave no output folder and no settings file behind.
    EXPECT_FALSE(fs::exists(Path("out")));
    EXPECT_FALSE(fs::exists(Path("settings.ini"))) << "no profile written";
}

// Codes 1020, 2 and -1 are absent from the default catalogue. The other cases use code 102, which
// is present, to reach the checks that come after the lookup.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliProfileRefusal,
    ::testing::Values(
        TProfileRefusal{
            "--profile 1020 --settings @/settings.ini",
            "--profile 1020: no format with code 1020 in the catalogue (velmora-cli formats lists them)\n"},
        TProfileRefusal{
            "--profile 2 --settings @/settings.ini",
            "--profile 2: no format with code 2 in the catalogue (velmora-cli formats lists them)\n"},
        TProfileRefusal{
            "--profile -1 --settings @/settings.ini",
            "--profile -1: no format with code -1 in the catalogue (velmora-cli formats lists them)\n"},
        TProfileRefusal{"--profile 102 --settings @/settings.ini --catalog @/missing.ini",
                        "catalogue not found: @/missing.ini\n"},
        TProfileRefusal{"--profile 102 --settings @/no-folder/settings.ini",
                        "settings folder not found: @/no-folder\n"},
        TProfileRefusal{"--profile 102 --settings @/",
                        "settings file is a folder: @/ (name the file, such as @/velmoraveroduvurivo.ini)\n"},
        // the profile builds the whole output record: a record flag beside it would be dropped
        TProfileRefusal{"--profile 102 --settings @/settings.ini --duration 1000",
                        "--duration excludes --profile\nRun with --help for more information.\n"},
        TProfileRefusal{"--video-codec mpeg4 --profile 102 --settings @/settings.ini",
                        "--video-codec excludes --profile\nRun with --help for more information.\n"}));

TEST_F(CliProfile, ACodeOnlyTheCatalogueLacksIsRefused) {
    // This catalogue defines only code 200. Code 102, known to the default catalogue, must now be
    // refused.
    std::ofstream(Path("catalogue.ini")) << "[formatInfo200]\nFileExt=mp3\nFormat=mp3\n";
    const TRunResult run = RunCli("convert " + Quote(Fixture("audio.wav")) + " --profile 102 --settings " +
                                  Quote(Path("settings.ini")) + " --catalog " + Quote(Path("catalogue.ini")) +
                                  " --out-dir " + Quote(Folder.string()));
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_THAT(run.Err, HasSubstr("no format with code 102 in the catalogue"));
}

TEST_F(CliProfile, AProfileBuildsTheTaskWithTheNewNameTrimAndDefaults) {
    fs::create_directories(Folder / "out");
    // A file already holds the first "_(new)" name, so the output must take "_(new_1)".
    std::ofstream(Path("out/mpeg4_mp3_(new).avi")) << "taken";
    const TRunResult run =
        RunCli("convert " + Quote(Fixture("mpeg4_mp3.avi")) + " --profile 104 --settings " +
               Quote(Path("settings.ini")) + " --out-dir " + Quote(Path("out")) + " --trim 0.5-1.5");
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    const TRunResult probe = RunCli("probe " + Quote(Path("out/mpeg4_mp3_(new_1).avi")));
    ASSERT_EQ(probe.ExitCode, 0) << probe.Err;
    EXPECT_THAT(probe.Out, HasSubstr("Video: mpeg4"));
    EXPECT_THAT(probe.Out, HasSubstr("DIVX"));
    EXPECT_THAT(probe.Out, HasSubstr("Audio: mp3"));
    // A trim of 0.5 to 1.5 s leaves about one second. The regex accepts 1.0 through 1.2 s.
    EXPECT_THAT(probe.Out, ContainsRegex("Duration: 00:00:01[.][0-2]"))
        << "the trimmed length limits the output";
    EXPECT_THAT(ReadAll(Path("settings.ini")), HasSubstr("paraVideoEncoder=mpeg4"))
        << "an unsaved format gets its catalogue defaults written";
}

// Without --overwrite each run takes the next free number; with it, the "_(new)" name is written
// again, but an input of that name is never replaced and two files of one run never share a name.
TEST_F(CliProfile, OverwriteReplacesTheNewNameButNeverAnInput) {
    // Two inputs are both named clip.wav, and one input already carries the name song_(new).mp3
    // that song.mp3 would produce.
    fs::create_directories(Folder / "in" / "other");
    fs::copy_file(Fixture("audio.wav"), Path("in/clip.wav"));
    fs::copy_file(Fixture("audio.wav"), Path("in/other/clip.wav"));
    fs::copy_file(Fixture("audio.mp3"), Path("in/song.mp3"));
    fs::copy_file(Fixture("audio.mp3"), Path("in/song_(new).mp3"));
    const std::string command = "convert " + Quote(Path("in/clip.wav")) + " " +
                                Quote(Path("in/other/clip.wav")) + " " + Quote(Path("in/song.mp3")) + " " +
                                Quote(Path("in/song_(new).mp3")) + " --profile 200 --settings " +
                                Quote(Path("settings.ini")) + " --out-dir " + Quote(Path("in"));
    // Lists only the regular files directly in "in". The "other" subfolder and its clip are left
    // out.
    const auto names = [this] {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(Folder / "in"))
            if (entry.is_regular_file()) found.insert(entry.path().filename().string());
        return found;
    };
    const auto inputSize = fs::file_size(Path("in/song_(new).mp3"));
    for (int run = 0; run < 2; ++run) {
        const TRunResult result = RunCli(command + " --overwrite");
        ASSERT_EQ(result.ExitCode, 0) << result.Out << result.Err;
    }
    // After two --overwrite runs, one set of outputs exists. The two clips split into "_(new)" and
    // "_(new_1)". song.mp3 skips its input-named target and takes "_(new_1)". song_(new).mp3
    // becomes song_(new)_(new).mp3.
    EXPECT_EQ(names(), (std::set<std::string>{"clip.wav", "clip_(new).mp3", "clip_(new_1).mp3", "song.mp3",
                                              "song_(new).mp3", "song_(new_1).mp3", "song_(new)_(new).mp3"}));
    // The input that shares an output name keeps its size, so it was never written over.
    EXPECT_EQ(fs::file_size(Path("in/song_(new).mp3")), inputSize) << "the input of that name is kept";
    const TRunResult again = RunCli(command);
    ASSERT_EQ(again.ExitCode, 0) << again.Out << again.Err;
    // Without --overwrite, the run takes the next free number after the two earlier clip outputs.
    EXPECT_TRUE(names().contains("clip_(new_2).mp3")) << "without --overwrite a run writes beside the others";
}

TEST_F(CliProfile, AnAudioFormatDropsTheVideo) {
    const TRunResult run = RunCli("convert " + Quote(Fixture("h264_aac.mp4")) + " --profile 200 --settings " +
                                  Quote(Path("settings.ini")) + " --out-dir " + Quote(Folder.string()));
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    // Profile 200 writes mp3, so the video stream of the source is dropped.
    const TRunResult probe = RunCli("probe " + Quote(Path("h264_aac_(new).mp3")));
    EXPECT_THAT(probe.Out, HasSubstr("Audio: mp3"));
    EXPECT_THAT(probe.Out, ::testing::Not(HasSubstr("Video:")));
}

TEST_F(CliProfile, AFiveOneSourceBecomesStereoInAnMp3) {
    const TRunResult run =
        RunCli("convert " + Quote(Fixture("surround51.ac3")) + " --profile 200 --settings " +
               Quote(Path("settings.ini")) + " --out-dir " + Quote(Folder.string()));
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    const TRunResult probe = RunCli("probe " + Quote(Path("surround51_(new).mp3")));
    // A six-channel source must come out as stereo at 48000 Hz.
    EXPECT_THAT(probe.Out, HasSubstr("Audio: mp3, 48000 Hz, stereo")) << probe.Out;
}

struct TNoPictureCase {
    std::string Source;
    int Profile;
    std::string Output;
    // Checked as the probe's "Format Name" line. mp4 files report "mov,mp4".
    std::string Format; // the probe's name of the container
};

void PrintTo(const TNoPictureCase& c, std::ostream* os) {
    *os << c.Source << " --profile " << c.Profile;
}

class CliProfileNoPicture : public CliProfile, public ::testing::WithParamInterface<TNoPictureCase> {};

// A video profile given a source without video still converts. The output holds only the audio.
TEST_P(CliProfileNoPicture, AVideoFormatWritesOnlyTheSoundOfASourceWithoutPicture) {
    const TNoPictureCase& c = GetParam();
    const TRunResult run =
        RunCli("convert " + Quote(Fixture(c.Source)) + " --profile " + std::to_string(c.Profile) +
               " --settings " + Quote(Path("settings.ini")) + " --out-dir " + Quote(Folder.string()));
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    const TRunResult probe = RunCli("probe " + Quote(Path(c.Output)));
    ASSERT_EQ(probe.ExitCode, 0) << probe.Err;
    EXPECT_THAT(probe.Out, HasSubstr("Format Name: " + c.Format));
    EXPECT_THAT(probe.Out, HasSubstr("Audio: "));
    EXPECT_THAT(probe.Out, ::testing::Not(HasSubstr("Video:")));
}

INSTANTIATE_TEST_SUITE_P(
    Sources, CliProfileNoPicture,
    ::testing::Values(TNoPictureCase{"audio.mp3", 102, "audio_(new).mp4", "mov,mp4"},
                      TNoPictureCase{"surround51.ac3", 102, "surround51_(new).mp4", "mov,mp4"},
                      TNoPictureCase{"surround51.ac3", 104, "surround51_(new).avi", "avi"}));

TEST_F(CliProfile, ADvFormatRefusesASourceWithoutPicture) {
    const TRunResult run = RunCli("convert " + Quote(Fixture("audio.mp3")) + " --profile 108 --settings " +
                                  Quote(Path("settings.ini")) + " --out-dir " + Quote(Folder.string()));
    EXPECT_EQ(run.ExitCode, 1) << run.Out << run.Err;
    // A DV profile cannot fall back to audio only. The run fails and no output file is left.
    EXPECT_THAT(run.Err, HasSubstr("The source has no picture, and a DV file cannot be written without one"));
    EXPECT_FALSE(fs::exists(Path("audio_(new).dv")));
}

struct TOddSizeCase {
    std::string Source;
    int Profile;
    std::string Output;
    std::string Size;
};

void PrintTo(const TOddSizeCase& c, std::ostream* os) {
    *os << c.Source << " --profile " << c.Profile;
}

class CliProfileSourceSize : public CliProfile, public ::testing::WithParamInterface<TOddSizeCase> {};

// Odd dimensions are reduced to even ones. For example, 720x405 comes out as 720x404, while
// 718x404 stays as is.
TEST_P(CliProfileSourceSize, TheSourcesSizeIsTakenAtTheNearestEvenSize) {
    const TOddSizeCase& c = GetParam();
    // the profile as its editor's "Default" writes it keeps the source's size
    const TRunResult run =
        RunCli("convert " + Quote(Fixture(c.Source)) + " --profile " + std::to_string(c.Profile) +
               " --settings " + Quote(Path("settings.ini")) + " --out-dir " + Quote(Folder.string()));
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_THAT(ReadAll(Path("settings.ini")), HasSubstr("paraVideoSize=as source"));
    const TRunResult probe = RunCli("probe " + Quote(Path(c.Output)));
    // The "[, ]" after the size stops a longer number that starts with the same digits from
    // matching.
    EXPECT_THAT(probe.Out, ContainsRegex("Video: .*, " + c.Size + "[, ]")) << probe.Out;
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, CliProfileSourceSize,
    ::testing::Values(TOddSizeCase{"size720x405.mpg", 102, "size720x405_(new).mp4", "720x404"},
                      TOddSizeCase{"size718x404.mpg", 102, "size718x404_(new).mp4", "718x404"},
                      TOddSizeCase{"size720x405.mpg", 0, "size720x405_(new).mkv", "720x404"},
                      TOddSizeCase{"size718x404.mpg", 0, "size718x404_(new).mkv", "718x404"},
                      TOddSizeCase{"size720x405.mpg", 104, "size720x405_(new).avi", "720x404"}));

TEST_F(CliProfile, AFileThatDoesNotOpenIsReportedOnceAndTheOthersConvert) {
    const std::string missing = Path("missing.avi");
    const TRunResult run = RunCli("convert " + Quote(missing) + " " + Quote(Fixture("audio.wav")) +
                                  " --profile 200 --settings " + Quote(Path("settings.ini")) + " --out-dir " +
                                  Quote(Folder.string()));
    // The missing file sets exit code 1, but the next file is still converted.
    EXPECT_EQ(run.ExitCode, 1);
    // The error is reported once, prefixed by the file's place in the batch and showing its path
    // only once.
    EXPECT_THAT(run.Err, HasSubstr("[1] " + missing + ": no such file or directory\n"));
    EXPECT_THAT(run.Err, ::testing::Not(HasSubstr(missing + ": " + missing)));
    EXPECT_TRUE(fs::exists(Path("audio_(new).mp3")));
}

TEST_F(CliProfile, ANonNumericProfileValueNamesTheKeyAndFails) {
    std::ofstream(Path("settings.ini")) << "[formatInfo104]\nparaVideoEncoder=mpeg4\nparaVolume=loud\n";
    const TRunResult run =
        RunCli("convert " + Quote(Fixture("mpeg4_mp3.avi")) + " --profile 104 --settings " +
               Quote(Path("settings.ini")) + " --out-dir " + Quote(Folder.string()));
    EXPECT_EQ(run.ExitCode, 1) << run.Out << run.Err;
    // The error names the bad value, the key and the section, and no output is created.
    EXPECT_THAT(run.Err, HasSubstr("'loud' is not a valid integer value (paraVolume of formatInfo104)"));
    EXPECT_FALSE(fs::exists(Path("mpeg4_mp3_(new).avi")));
}

} // namespace
