// The outputs of a batch: none replaces an input (under any of its names), none is shared by two
// jobs, and an existing file is replaced only when allowed.
#include "OutputCollisions.h"

#include "AppCoreTestSupport.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Each test gets its own scratch folder and a fresh collision set, so inputs and outputs added in
// one test never reach another.
class OutputCollisions : public ::testing::Test {
  protected:
    fs::path Path(const std::string& name) const { return Folder.Path() / name; }
    // Creates the parent folders first, so a nested name such as "in/clip.mkv" can be written,
    // then returns the path of the new non-empty file.
    fs::path Existing(const std::string& name) const {
        fs::create_directories(Path(name).parent_path());
        WriteText(Folder.File(name), "media");
        return Path(name);
    }
    // Returns only the refusal text; the test that expects no collision also expects this text to
    // be empty.
    std::string Refusal(const fs::path& source, const fs::path& target, bool replaceExisting = false) const {
        return Batch.Check(source, target, replaceExisting).Refusal;
    }

    TScratchFolder Folder;
    TOutputCollisions Batch;
};

TEST_F(OutputCollisions, AnOutputUnderAnyNameOfAnInputIsRefused) {
    const fs::path input = Existing("in/clip.mkv");
    Batch.AddInput(input);
    Batch.AddInput(Path("in/missing.avi"));
    fs::create_hard_link(input, Path("in/hard.mkv"));
    fs::create_symlink(input, Path("in/soft.mkv"));
    fs::create_directory_symlink(Path("in"), Path("alias"));
    // Six names that reach one listed input: the path itself, a spelling with ".." and ".", a hard
    // link, a file symlink, a path through a folder symlink, and an input that does not exist on
    // disk.
    for (const fs::path& target : {input, Path("in/../in/./clip.mkv"), Path("in/hard.mkv"),
                                   Path("in/soft.mkv"), Path("alias/clip.mkv"), Path("in/missing.avi")}) {
        // Replacing is allowed here, so the refusal shows that writing over an input is refused
        // even when replacing existing files is permitted.
        const TCollisionCheck check = Batch.Check("x.avi", target, true);
        EXPECT_EQ(check.Kind, TOutputCollision::OverwritesInput) << target;
        EXPECT_EQ(check.Refusal, "x.avi: the output " + target.string() + " would overwrite an input");
    }
}

TEST_F(OutputCollisions, AnOutputIsTakenOnlyOnceItIsAdded) {
    Batch.AddInput(Path("a/clip.avi"));
    Batch.AddInput(Path("b/clip.wav"));
    const fs::path target = Path("out/clip.mkv");
    // Check only reports; only AddOutput reserves the target for a job.
    EXPECT_EQ(Batch.Check("a/clip.avi", target, false).Kind, TOutputCollision::None);
    EXPECT_EQ(Refusal("b/clip.wav", target), "") << "a checked output that no job took stays free";
    Batch.AddOutput("a/clip.avi", target);
    // The same output spelled with ".." is still matched against the reserved one.
    const TCollisionCheck check = Batch.Check("b/clip.wav", Path("out/../out/clip.mkv"), true);
    EXPECT_EQ(check.Kind, TOutputCollision::TakenOutput);
    EXPECT_EQ(check.Refusal, "b/clip.wav: the output " + Path("out/../out/clip.mkv").string() +
                                 " is already the output of a/clip.avi");
}

TEST_F(OutputCollisions, AnotherNameOfAnExistingOutputIsTakenToo) {
    const fs::path output = Existing("out/clip.mkv");
    Batch.AddOutput("a.avi", output);
    // The hard link is made after AddOutput, so a name that did not exist when the output was
    // added is still matched to it.
    fs::create_hard_link(output, Path("out/link.mkv"));
    EXPECT_EQ(Refusal("b.avi", Path("out/link.mkv"), true),
              "b.avi: the output " + Path("out/link.mkv").string() + " is already the output of a.avi");
}

TEST_F(OutputCollisions, AnExistingFileIsReplacedOnlyWhenAllowed) {
    const fs::path output = Existing("out/clip.mkv");
    const TCollisionCheck check = Batch.Check("clip.avi", output, false);
    EXPECT_EQ(check.Kind, TOutputCollision::Exists);
    EXPECT_EQ(check.Refusal, "clip.avi: the output " + output.string() + " already exists");
    // With replacing allowed, the same existing file is no collision.
    EXPECT_EQ(Batch.Check("clip.avi", output, true).Kind, TOutputCollision::None);
}

} // namespace
