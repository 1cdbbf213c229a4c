/*
 * Tests how an output name is made from a source and a suffix inside the output folder that the
 * settings name. A name is the source name without its last extension, then "_(new)" or "_(new_N)"
 * with the first free N from 1, then the suffix. Existing files, folders and names recorded in a
 * TRunNames all count as taken; without a TRunNames each call sees only what is on disk. A missing
 * folder is created with its parents, while an unusable or empty setting is replaced, after a
 * warning, by a default folder under the home folder, and that folder is then stored as the
 * setting.
 */
#include "AppCoreTestSupport.h"
#include "OutputNaming.h"
#include "Platform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Settings beside a writable program folder, a home folder for the default output folder, and an
// "out" folder that the settings name.
class OutputNamingTest : public ::testing::Test {
  protected:
    // Every test starts with an existing, writable out folder stored as OutPutDir; tests that need
    // another folder overwrite or delete the key.
    OutputNamingTest() {
        std::filesystem::create_directories(Folder.Path() / "out");
        Global.Settings().WriteString("settings", "OutPutDir", OutFolder());
    }

    // FolderWritable checks ReadOnlyMedia first, so a test can make a folder count as read-only
    // without changing it on disk; the set is read at each call, so entries added after
    // construction take effect.
    TAppLocations Locations() {
        std::filesystem::create_directories(Folder.Path() / "bin");
        TAppLocations locations;
        locations.ExecutableFolder = Folder.File("bin");
        locations.Home = Folder.File("home");
        locations.DataFolder = Folder.File("share");
        locations.FolderWritable = [this](const std::wstring& folder) {
            return !ReadOnlyMedia.contains(folder) && Platform::IsWritableFolder(folder);
        };
        return locations;
    }

    std::string OutFolder() const { return Folder.Path().string() + "/out"; }
    std::string DefaultFolder() const { return Folder.Path().string() + "/home/videoconverter"; }
    std::wstring Make(const std::wstring& source, const std::wstring& suffix = L"_ipod.mkv") {
        return MakeOutputName(Global, Prompts, source, suffix);
    }
    void Touch(const std::string& relative) { WriteText(Folder.File(relative), ""); }

    TScratchFolder Folder;
    std::set<std::wstring> ReadOnlyMedia;
    // Declared after Folder and ReadOnlyMedia, so those are built first and Locations() can create
    // bin inside an existing scratch folder while the lambda it stores refers to a live set.
    TGlobalObject Global{Locations()};
    TRecordingPrompts Prompts;
};

TEST_F(OutputNamingTest, ExistingFilesMoveTheNameToTheFirstFreeNumber) {
    struct TCase {
        std::vector<std::string> Existing;
        std::string Expected;
    };
    const TCase cases[] = {
        {{}, "a_(new)_ipod.mkv"},
        {{"a_(new)_ipod.mkv"}, "a_(new_1)_ipod.mkv"},
        {{"a_(new)_ipod.mkv", "a_(new_1)_ipod.mkv", "a_(new_2)_ipod.mkv"}, "a_(new_3)_ipod.mkv"},
        // a gap is filled
        {{"a_(new)_ipod.mkv", "a_(new_2)_ipod.mkv"}, "a_(new_1)_ipod.mkv"},
        // other suffixes and the source itself do not count
        {{"a_(new).mkv", "a_(new)_ipod.mp4", "a.avi"}, "a_(new)_ipod.mkv"},
        // a folder of that name exists as well as a file does
        {{"a_(new)_ipod.mkv/"}, "a_(new_1)_ipod.mkv"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Expected);
        // The out folder is emptied and recreated for each case, so files from an earlier case
        // never take a name.
        std::filesystem::remove_all(Folder.Path() / "out");
        std::filesystem::create_directories(Folder.Path() / "out");
        for (const std::string& name : c.Existing) {
            if (name.ends_with('/'))
                std::filesystem::create_directory(Folder.Path() / "out" / name);
            else
                Touch("out/" + name);
        }
        // The source's own folder plays no part: with a_(new)_ipod.mkv and a_(new_2)_ipod.mkv
        // present, the result is a_(new_1)_ipod.mkv in the out folder.
        EXPECT_EQ(Make(L"/media/clips/a.avi"), Folder.File("out/" + c.Expected));
    }
    // An existing, writable folder gives no warning in any case.
    EXPECT_THAT(Prompts.Warnings, IsEmpty());
}

TEST_F(OutputNamingTest, OnlyTheSourcesLastExtensionIsDropped) {
    struct TCase {
        std::wstring Source;
        std::string Expected;
    };
    // Only the text after the last dot of the file name goes: "holiday.2009.avi" keeps
    // "holiday.2009", a dot in a folder name is ignored, and a name whose only dot is its first
    // character is kept whole.
    const TCase cases[] = {
        {L"/m/holiday.2009.avi", "holiday.2009_(new).mp3"},
        {L"/m/no extension", "no extension_(new).mp3"},
        {L"/m.dir/clip", "clip_(new).mp3"},
        {L"/m/.hidden", ".hidden_(new).mp3"},
        {L"/m/K\u00f6ln.mkv", "K\xc3\xb6ln_(new).mp3"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Expected);
        EXPECT_EQ(Make(c.Source, L".mp3"), Folder.File("out/" + c.Expected));
    }
}

TEST_F(OutputNamingTest, JobsOfOneBatchSeeOnlyFilesThatExist) {
    Touch("out/a_(new)_ipod.mkv");
    // Nothing is reserved between calls: b.avi from two folders both get b_(new)_ipod.mkv, and
    // only the file touched beforehand moves a's name to _(new_1).
    EXPECT_EQ(Make(L"/src/a.avi"), Folder.File("out/a_(new_1)_ipod.mkv"));
    EXPECT_EQ(Make(L"/src/b.avi"), Folder.File("out/b_(new)_ipod.mkv"));
    EXPECT_EQ(Make(L"/other/b.avi"), Folder.File("out/b_(new)_ipod.mkv"));
    EXPECT_EQ(Make(L"/src/c.avi"), Folder.File("out/c_(new)_ipod.mkv"));
}

TEST_F(OutputNamingTest, NamesTakenInTheRunArePassedOverLikeFiles) {
    Touch("out/b_(new)_ipod.mkv");
    TRunNames names;
    // Each name returned is recorded in names, so the next b.avi passes over it as if the file
    // existed: 1, then 2, then 3; c.avi is not affected.
    for (const char* expected :
         {"out/b_(new_1)_ipod.mkv", "out/b_(new_2)_ipod.mkv", "out/b_(new_3)_ipod.mkv"})
        EXPECT_EQ(MakeOutputName(Global, Prompts, L"/any/b.avi", L"_ipod.mkv", &names),
                  Folder.File(expected));
    EXPECT_EQ(MakeOutputName(Global, Prompts, L"/any/c.avi", L"_ipod.mkv", &names),
              Folder.File("out/c_(new)_ipod.mkv"));
}

// What a run that replaces existing files may write over: a plain file that is neither one of its
// inputs nor another of its outputs.
TEST_F(OutputNamingTest, ARunThatReplacesFilesPassesOverInputsFoldersAndItsOwnOutputs) {
    struct TCase {
        const char* What;
        std::vector<std::string> Existing;
        std::vector<std::string> Inputs; // besides out/../src/a.avi
        bool Replace;
        std::vector<std::string> Expected; // for src/a.avi, then other/a.avi
    };
    const TCase cases[] = {
        {"an existing output is replaced", {"out/a_(new).mkv"}, {}, true, {"a_(new).mkv", "a_(new_1).mkv"}},
        {"or kept", {"out/a_(new).mkv"}, {}, false, {"a_(new_1).mkv", "a_(new_2).mkv"}},
        {"an input of that name stays",
         {"out/a_(new).mkv"},
         {"out/a_(new).mkv"},
         true,
         {"a_(new_1).mkv", "a_(new_2).mkv"}},
        {"a link to an input stays", {"link:out/a_(new).mkv"}, {}, true, {"a_(new_1).mkv", "a_(new_2).mkv"}},
        {"a folder stays", {"out/a_(new).mkv/"}, {}, true, {"a_(new_1).mkv", "a_(new_2).mkv"}},
    };
    // Both src and out are rebuilt for each case, so links and files of one case do not reach the
    // next.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        std::filesystem::remove_all(Folder.Path() / "out");
        std::filesystem::remove_all(Folder.Path() / "src");
        std::filesystem::create_directories(Folder.Path() / "out");
        std::filesystem::create_directories(Folder.Path() / "src");
        Touch("src/a.avi");
        for (const std::string& name : c.Existing) {
            if (name.ends_with('/'))
                std::filesystem::create_directory(Folder.File(name));
            else if (name.starts_with("link:"))
                std::filesystem::create_hard_link(Folder.File("src/a.avi"), Folder.File(name.substr(5)));
            else
                Touch(name);
        }
        // The flag says whether existing files may be replaced; the two sources of the run are
        // registered first, and c.Inputs adds an input that lies in the out folder itself.
        TRunNames names(c.Replace);
        names.AddInput(Folder.File("src/a.avi"));
        names.AddInput(L"/other/a.avi");
        for (const std::string& input : c.Inputs)
            names.AddInput(Folder.File(input));
        // With replacing allowed and a plain file in the way, the first job takes a_(new).mkv; the
        // second then passes over it because it is now this run's own output, so it gets
        // a_(new_1).mkv.
        EXPECT_EQ(names.Take(Folder.File("out"), Folder.File("src/a.avi"), L".mkv"),
                  Folder.File("out/" + c.Expected[0]));
        EXPECT_EQ(names.Take(Folder.File("out"), L"/other/a.avi", L".mkv"),
                  Folder.File("out/" + c.Expected[1]));
    }
}

TEST_F(OutputNamingTest, AMissingFolderIsCreatedWithItsParents) {
    const std::string nested = Folder.Path().string() + "/new/deeper/out/";
    Global.Settings().WriteString("settings", "OutPutDir", nested);
    // The setting ends with a slash and the name is appended straight after it.
    EXPECT_EQ(Make(L"/src/a.avi"), Platform::WideName(nested + "a_(new)_ipod.mkv"));
    EXPECT_TRUE(std::filesystem::is_directory(nested));
    EXPECT_THAT(Prompts.Warnings, IsEmpty());
    // A folder that could be created leaves the stored setting exactly as written, trailing slash
    // included.
    EXPECT_EQ(Global.Settings().ReadString("settings", "OutPutDir", ""), nested);
}

TEST_F(OutputNamingTest, WithoutASettingTheDefaultFolderIsUsedQuietly) {
    Global.Settings().DeleteKey("settings", "OutPutDir");
    // The default is home/videoconverter under the Home location set in Locations(), and it is
    // created when missing.
    EXPECT_EQ(Make(L"/src/a.avi"), Platform::WideName(DefaultFolder() + "/a_(new)_ipod.mkv"));
    EXPECT_TRUE(std::filesystem::is_directory(DefaultFolder()));
    EXPECT_THAT(Prompts.Warnings, IsEmpty());
    // The default is used without being written back as a setting.
    EXPECT_FALSE(Global.Settings().ValueExists("settings", "OutPutDir"));
}

TEST_F(OutputNamingTest, AnUnusableFolderIsReplacedByTheDefaultAfterAWarning) {
    Touch("plain-file");
    const std::string underAFile = Folder.Path().string() + "/plain-file/out";
    const std::string readOnly = OutFolder();
    struct TCase {
        std::string Why, Stored, Reason;
    };
    const TCase cases[] = {
        {"cannot be created", underAFile, "Not a directory"},
        {"on read-only media", readOnly, "not writable, or on read-only media"},
        {"empty", "", "no folder is named"},
    };
    // Inserted after the cases are built; FolderWritable reads the set at each call, so from here
    // on the out folder counts as read-only.
    ReadOnlyMedia.insert(Platform::WideName(readOnly));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        // Removing the default folder each time checks that it is created again in every case.
        std::filesystem::remove_all(DefaultFolder());
        Prompts.Warnings.clear();
        Global.Settings().WriteString("settings", "OutPutDir", c.Stored);

        EXPECT_EQ(Make(L"/src/a.avi"), Platform::WideName(DefaultFolder() + "/a_(new)_ipod.mkv"));
        // The reason differs per case: the system's error text when creating under a plain file
        // fails, a fixed text for read-only media, and another fixed text for an empty setting.
        EXPECT_THAT(Prompts.Warnings,
                    ElementsAre("Cannot create output directory:" + c.Stored + " (" + c.Reason +
                                ").It will create default directory " + DefaultFolder() + "!"));
        EXPECT_TRUE(std::filesystem::is_directory(DefaultFolder()));
        // After the fallback the default folder replaces whatever was stored.
        EXPECT_EQ(Global.Settings().ReadString("settings", "OutPutDir", ""), DefaultFolder());
    }
    // The failed creation under a plain file leaves nothing behind.
    EXPECT_FALSE(std::filesystem::exists(underAFile));
    // The fallback comes with a warning only; no question is put to the user.
    EXPECT_THAT(Prompts.Questions, IsEmpty());
}

} // namespace
