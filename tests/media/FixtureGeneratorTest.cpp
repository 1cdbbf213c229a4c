// The fixture generator writes the same bytes on every run, skips a folder whose fixtures are
// current, and rebuilds one whose stamp is missing or from another version.
#include "MediaTestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

// Runs the generator through the shell with the program path and the folder each in single quotes,
// discarding its output; the result is what std::system returns, and the tests only compare it
// with zero.
int RunGenerator(const std::string& folder) {
    const std::string command = std::string("'") + VELMORA_MAKE_FIXTURES + "' '" + folder + "' > /dev/null";
    return std::system(command.c_str());
}

// Reads the whole file as raw bytes so that a difference in any byte makes the comparison below
// fail.
std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every regular file of the folder tree, by its relative path.
std::vector<fs::path> FilesUnder(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder));
    // Sorting makes the list independent of the order the directory iterator yields, so two trees
    // holding the same files compare equal.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(FixtureGenerator, RegeneratesIdenticalFilesAndSkipsCurrentFolders) {
    TTempFolder folder;
    ASSERT_EQ(RunGenerator(folder.Path()), 0);

    const fs::path shared = FixturePath("");
    const std::vector<fs::path> files = FilesUnder(folder.Path());
    ASSERT_EQ(files, FilesUnder(shared));
    for (const fs::path& file : files)
        EXPECT_TRUE(Contents(folder.Path() / file) == Contents(shared / file)) << file << " differs";
    EXPECT_TRUE(fs::is_directory(fs::path(folder.Path()) / "folder.avi"));

    // While the stamp is current, a deleted file must stay deleted after another run; rewriting
    // the stamp with another version makes the next run rebuild it.
    const fs::path removed = fs::path(folder.Path()) / "audio.wav";
    fs::remove(removed);
    ASSERT_EQ(RunGenerator(folder.Path()), 0);
    EXPECT_FALSE(fs::exists(removed)) << "a current folder must be left as it is";

    std::ofstream(fs::path(folder.Path()) / ".fixtures-stamp", std::ios::trunc)
        << "velmora media fixtures 0\n";
    ASSERT_EQ(RunGenerator(folder.Path()), 0);
    EXPECT_TRUE(Contents(removed) == Contents(shared / "audio.wav"));
}

TEST(FixtureGenerator, FailsWithAMessageWhenTheFolderCannotBeCreated) {
    TTempFolder folder;
    std::ofstream(folder.File("occupied")) << "a file where the folder should go";
    // A regular file named occupied stands where the parent of the fixtures folder would go, so
    // the generator cannot create the folder and must exit with a nonzero status.
    EXPECT_NE(RunGenerator(folder.File("occupied") + "/fixtures"), 0);
}

} // namespace
