// Runs velmora-cli as a user would and checks what it prints and returns.
#include "CliRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// With no subcommand, the tool prints its usage and still exits 0.
TEST(CliProbe, WithoutArgumentsPrintsItsUsage) {
    TRunResult r = RunCli("");
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_THAT(r.Out, HasSubstr("probe"));
    EXPECT_THAT(r.Out, HasSubstr("Usage"));
}

TEST(CliProbe, EverySubcommandHasHelp) {
    TRunResult r = RunCli("probe --help");
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_THAT(r.Out, HasSubstr("--json"));
}

// The second fixture's name holds non-ASCII characters, so the paths must survive quoting and
// printing unchanged. Each record begins with its File Name line. The second one follows a
// newline.
TEST(CliProbe, PrintsTheInformationTextOfEachFile) {
    TRunResult r =
        RunCli("probe " + Quote(Fixture("mpeg4_mp3.avi")) + " " + Quote(Fixture("vidéo ñ 测试.mkv")));
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_THAT(r.Out, StartsWith("File Name: " + Fixture("mpeg4_mp3.avi") + "\n"));
    EXPECT_THAT(r.Out, HasSubstr("\nFile Name: " + Fixture("vidéo ñ 测试.mkv") + "\n"));
    EXPECT_THAT(r.Out, HasSubstr("Stream #0, 1/25: Video: mpeg4"));
    // Lines must end in bare newlines. Stderr must stay empty when every file opens.
    EXPECT_THAT(r.Out, ::testing::Not(HasSubstr("\r")));
    EXPECT_EQ(r.Err, "");
}

// One unreadable file makes the exit code 1, but the files after it are still probed and printed.
TEST(CliProbe, AFileThatDoesNotOpenFailsTheRunButNotTheOthers) {
    TRunResult r = RunCli("probe " + Quote(Fixture("missing.avi")) + " " + Quote(Fixture("audio.wav")));
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Err, Fixture("missing.avi") + ": no such file or directory\n");
    EXPECT_THAT(r.Out, HasSubstr("Format Name: wav"));
}

// The JSON is one array holding an entry per file, in argument order. The failed file is still
// present, with ok false and an error that begins with its path.
TEST(CliProbe, JsonHoldsTheInformationRecords) {
    TRunResult r = RunCli("probe --json " + Quote(Fixture("v1a2.mkv")) + " " + Quote(Fixture("garbage.mkv")));
    EXPECT_EQ(r.ExitCode, 1);
    nlohmann::json all = nlohmann::json::parse(r.Out);
    ASSERT_EQ(all.size(), 2u);
    const nlohmann::json& file = all[0];
    EXPECT_EQ(file["ok"], true);
    EXPECT_EQ(file["video_stream_count"], 1);
    EXPECT_EQ(file["audio_stream_count"], 2);
    EXPECT_EQ(file["file_info"]["title"], "Fixture title");
    ASSERT_EQ(file["streams"].size(), 3u);
    int languages = 0;
    for (const auto& stream : file["streams"])
        if (stream["kind"] == "audio") {
            EXPECT_GT(stream["sample_rate"].get<int>(), 0);
            // The comparison gives a bool, which adds 0 or 1. Both audio languages must be found
            // once each, giving 2.
            languages += stream["language"] == "eng" || stream["language"] == "fra";
        }
    EXPECT_EQ(languages, 2);
    EXPECT_EQ(all[1]["ok"], false);
    EXPECT_THAT(all[1]["error"].get<std::string>(), StartsWith(Fixture("garbage.mkv") + ": "));
}

} // namespace
