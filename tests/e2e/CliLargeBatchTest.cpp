// A batch far larger than the descriptors the process may hold: a file's input and output are
// open only while it converts, so velmora-cli convert gets through hundreds of files under a low
// descriptor limit.
#include "CliRun.h"

#include <algorithm>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

namespace fs = std::filesystem;

TEST(CliLargeBatch, HundredsOfFilesConvertUnderALowDescriptorLimit) {
    constexpr int FileCount = 300;
    constexpr int DescriptorLimit = 64; // far below two per file
    const fs::path folder =
        fs::path(::testing::TempDir()) / ("velmora-cli-large-batch-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "in");
    std::string files;
    for (int i = 0; i < FileCount; ++i) {
        const fs::path file = folder / "in" / ("clip" + std::to_string(i) + ".mkv");
        fs::copy_file(Fixture("tiny.mkv"), file);
        files += " " + Quote(file.string());
    }
    const unsigned jobs = std::min(2u, std::max(1u, std::thread::hardware_concurrency()));
    const TRunResult run =
        RunCli("convert" + files + " --jobs " + std::to_string(jobs) + " --out-dir " +
                   Quote((folder / "out").string()) + " --video-codec mpeg4 --audio-codec mp2",
               "ulimit -n " + std::to_string(DescriptorLimit));
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_THAT(run.Err, Not(HasSubstr("Too many open files")));
    EXPECT_THAT(run.Out, HasSubstr("Converted " + std::to_string(FileCount) + " of " +
                                   std::to_string(FileCount) + " files\n"));
    int outputs = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder / "out")) {
        EXPECT_EQ(entry.path().extension(), ".mkv") << entry.path();
        EXPECT_GT(entry.file_size(), 0u) << entry.path();
        ++outputs;
    }
    EXPECT_EQ(outputs, FileCount);
    fs::remove_all(folder);
}

} // namespace
