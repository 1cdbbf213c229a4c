// Paths that are not regular files: a FIFO would block every command in its open, waiting for a
// writer, and a device never ends. Each command refuses them at once, naming the file, and a batch
// goes on with its other files.
#include "CliRun.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using ::testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

class CliSpecialFiles : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        Folder = fs::path(::testing::TempDir()) / ("velmora-cli-special-" + std::to_string(getpid()));
        fs::remove_all(Folder);
        fs::create_directories(Folder);
        Fifo = (Folder / "pipe.mkv").string();
        ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    }
    void TearDown() override { fs::remove_all(Folder); }
    // The command with FIFO and OUT in its text replaced.
    std::string Command(std::string text) const {
        for (const auto& [mark, value] : {std::pair<std::string, std::string>{"FIFO", Quote(Fifo)},
                                          {"OUT", Quote((Folder / "out").string())}})
            for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
                text.replace(at, mark.size(), value);
        return text;
    }
    fs::path Folder;
    std::string Fifo;
};

TEST_P(CliSpecialFiles, AFifoIsRefusedAtOnce) {
    const TRunResult run = RunCli(Command(GetParam()));
    EXPECT_NE(run.ExitCode, 0);
    EXPECT_THAT(run.Err, HasSubstr(Fifo + ": not a regular file")) << run.Out;
}

INSTANTIATE_TEST_SUITE_P(Commands, CliSpecialFiles,
                         ::testing::Values("probe FIFO", "frame FIFO --at 0 -o OUT.bmp", "play FIFO",
                                           "engine -i FIFO OUT.mkv", "convert FIFO --out-dir OUT",
                                           "convert FIFO --profile 102 --out-dir OUT"));

TEST(CliSpecialFile, ABatchGoesOnPastAFifoAndADevice) {
    const fs::path folder =
        fs::path(::testing::TempDir()) / ("velmora-cli-special-batch-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string fifo = (folder / "pipe.avi").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const TRunResult run = RunCli("convert " + Quote(fifo) + " /dev/zero " + Quote(Fixture("mpeg4_mp3.avi")) +
                                  " --out-dir " + Quote((folder / "out").string()));
    EXPECT_EQ(run.ExitCode, 1) << "two files failed";
    EXPECT_THAT(run.Err, HasSubstr(fifo + ": not a regular file"));
    EXPECT_THAT(run.Err, HasSubstr("/dev/zero: not a regular file"));
    EXPECT_TRUE(fs::exists(folder / "out" / "mpeg4_mp3.mkv")) << run.Out << run.Err;
    fs::remove_all(folder);
}

} // namespace
