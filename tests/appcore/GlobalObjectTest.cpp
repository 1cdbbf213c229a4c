/*
 * Checks how TGlobalObject, built from a TAppLocations, places the settings file, the format
 * catalogue and the job journal. They go beside the program when its folder is writable and
 * Portable is not turned off. Otherwise the settings and journal go under the config and state
 * homes, and the catalogue is read from the data folder. It also checks the built-in application
 * texts, setters that keep their old value on unusable input, and the LastChars helper. Other
 * tests cover CurrentAppLocations reading the environment and the Platform helpers for writable
 * folders and wide names.
 */
#include "AppCoreTestSupport.h"
#include "GlobalObject.h"
#include "Platform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

// A program folder, a home and a data folder under one scratch folder; whether the program folder
// counts as writable is the test's choice.
class GlobalObjectTest : public ::testing::Test {
  protected:
    // The lambda copies the program path and the flag, so the returned locations need no live
    // local; every folder but the program folder still goes to the real Platform check.
    TAppLocations Locations(bool programFolderWritable) const {
        TAppLocations locations;
        locations.ExecutableFolder = Folder.File("bin");
        locations.Home = Folder.File("home");
        locations.DataFolder = Folder.File("share/velmora");
        const std::wstring program = locations.ExecutableFolder;
        locations.FolderWritable = [=](const std::wstring& folder) {
            return folder == program ? programFolderWritable : Platform::IsWritableFolder(folder);
        };
        return locations;
    }

    TScratchFolder Folder;
};

TEST_F(GlobalObjectTest, AWritableProgramFolderWithoutTheMarkerIsAnInstall) {
    // Portable is cleared here, so even a writable program folder yields the home config, data and
    // state paths.
    TAppLocations locations = Locations(true);
    locations.Portable = false;
    const TGlobalObject global(locations);
    EXPECT_EQ(global.SettingsFile(), Folder.File("home/.config/velmora/velmoraveroduvurivo.ini"));
    EXPECT_EQ(global.FormatFile(), Folder.File("share/velmora/velmoramkvformat.ini"));
    EXPECT_EQ(global.JournalFile(), Folder.File("home/.local/state/velmora/velmora-jobs.journal"));
}

TEST_F(GlobalObjectTest, StartsWithTheApplicationTexts) {
    const TGlobalObject global(Locations(true));
    EXPECT_EQ(global.AppName(), "Velmora MKV Converter");
    EXPECT_EQ(global.AppVersion(), " ver 1.20 ");
    EXPECT_THAT(global.WebSiteURL(), ::testing::StartsWith("https://"));
    EXPECT_THAT(global.HelpURL(), ::testing::StartsWith("https://"));
    EXPECT_EQ(global.DefaultOutputFolder(), Folder.File("home/videoconverter"));
}

TEST_F(GlobalObjectTest, BothFilesLiveBesideAWritableProgramFolder) {
    // Locations leaves Portable as TAppLocations sets it, and with a writable program folder all
    // three files go into bin; the Settings() and Formats() objects are opened on the same paths.
    const TGlobalObject global(Locations(true));
    EXPECT_EQ(global.SettingsFile(), Folder.File("bin/velmoraveroduvurivo.ini"));
    EXPECT_EQ(global.FormatFile(), Folder.File("bin/velmoramkvformat.ini"));
    EXPECT_EQ(global.JournalFile(), Folder.File("bin/velmora-jobs.journal"));
    EXPECT_EQ(global.Settings().FileName(), global.SettingsFile());
    EXPECT_EQ(global.Formats().FileName(), global.FormatFile());
}

TEST_F(GlobalObjectTest, AReadOnlyProgramFolderSendsSettingsToTheConfigFolderAndReadsTheShippedCatalogue) {
    struct TCase {
        std::wstring ConfigHome;
        std::string ExpectedFolder;
        std::wstring StateHome;
        std::string ExpectedJournalFolder;
    };
    const std::wstring xdg = Folder.File("xdg");
    const std::wstring state = Folder.File("state");
    // Absolute XDG homes are used with velmora appended; empty or relative values fall back to
    // .config and .local/state under Home.
    const TCase cases[] = {
        {xdg, "xdg/velmora", state, "state/velmora"},
        {L"", "home/.config/velmora", L"", "home/.local/state/velmora"},
        // a relative value is not a valid base directory and is ignored
        {L"relative/config", "home/.config/velmora", L"relative/state", "home/.local/state/velmora"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.ExpectedFolder);
        TAppLocations locations = Locations(false);
        locations.ConfigHome = c.ConfigHome;
        locations.StateHome = c.StateHome;
        TGlobalObject global(locations);
        EXPECT_EQ(global.SettingsFile(), Folder.File(c.ExpectedFolder + "/velmoraveroduvurivo.ini"));
        EXPECT_EQ(global.FormatFile(), Folder.File("share/velmora/velmoramkvformat.ini"));
        EXPECT_EQ(global.JournalFile(), Folder.File(c.ExpectedJournalFolder + "/velmora-jobs.journal"));
        // the paths alone make no state folder: the window makes it when it takes the journal
        EXPECT_FALSE(std::filesystem::exists(Platform::NativePath(Folder.File(c.ExpectedJournalFolder))));
        // the folder is there, so the first write creates the settings file
        EXPECT_TRUE(global.Settings().WriteInteger("settings", "skinIndex", 4));
        // A TIniFile write into a missing folder fails, so the success above shows the settings
        // folder exists after construction, unlike the journal's.
        EXPECT_EQ(global.Settings().ReadInteger("settings", "skinIndex", 0), 4);
    }
}

TEST_F(GlobalObjectTest, WithoutAnInjectedCheckTheRealFolderDecides) {
    // With no injected check the real one decides: the existing scratch folder is writable, so the
    // settings go beside it; a missing folder is not, so they go to the home config.
    TAppLocations locations = Locations(true);
    locations.FolderWritable = nullptr;
    locations.ExecutableFolder = Folder.Wide();
    EXPECT_EQ(TGlobalObject(locations).SettingsFile(), Folder.File("velmoraveroduvurivo.ini"));

    locations.ExecutableFolder = Folder.File("no-such-folder");
    EXPECT_EQ(TGlobalObject(locations).SettingsFile(),
              Folder.File("home/.config/velmora/velmoraveroduvurivo.ini"));
}

// Each setter must keep the old value on a refused input: a relative path for the two file
// setters, an empty string for the texts. An absolute path or any non-empty text, even one space,
// is taken.
TEST_F(GlobalObjectTest, SettersIgnoreValuesThatCannotBeMeant) {
    using TSetter = std::function<void(TGlobalObject&, const std::string&)>;
    using TGetter = std::function<std::string(const TGlobalObject&)>;
    // These widen and narrow byte by byte, which holds for the plain ASCII values used here.
    const auto wide = [](const std::string& text) { return std::wstring(text.begin(), text.end()); };
    const auto narrow = [](const std::wstring& text) { return std::string(text.begin(), text.end()); };
    struct TCase {
        std::string Field;
        TSetter Set;
        TGetter Get;
        std::string Refused, Accepted;
    };
    const TCase cases[] = {
        {"SettingsFile", [&](TGlobalObject& g, const std::string& v) { g.SetSettingsFile(wide(v)); },
         [&](const TGlobalObject& g) { return narrow(g.SettingsFile()); }, "a/b", "/a/b"},
        {"FormatFile", [&](TGlobalObject& g, const std::string& v) { g.SetFormatFile(wide(v)); },
         [&](const TGlobalObject& g) { return narrow(g.FormatFile()); }, "c.i", "/c.i"},
        {"AppName", [](TGlobalObject& g, const std::string& v) { g.SetAppName(v); },
         [](const TGlobalObject& g) { return g.AppName(); }, "", "X"},
        {"AppVersion", [](TGlobalObject& g, const std::string& v) { g.SetAppVersion(v); },
         [](const TGlobalObject& g) { return g.AppVersion(); }, "", " "},
        {"WebSiteURL", [](TGlobalObject& g, const std::string& v) { g.SetWebSiteURL(v); },
         [](const TGlobalObject& g) { return g.WebSiteURL(); }, "", "w"},
        {"HelpURL", [](TGlobalObject& g, const std::string& v) { g.SetHelpURL(v); },
         [](const TGlobalObject& g) { return g.HelpURL(); }, "", "h"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Field);
        TGlobalObject global(Locations(true));
        const std::string startValue = c.Get(global);
        c.Set(global, c.Refused);
        EXPECT_EQ(c.Get(global), startValue);
        // Only the two path cases have a three-character refused value, so only they also try an
        // empty path.
        if (c.Refused.size() == 3) {
            c.Set(global, "");
            EXPECT_EQ(c.Get(global), startValue);
        }
        c.Set(global, c.Accepted);
        EXPECT_EQ(c.Get(global), c.Accepted);
    }
}

// LastChars gives the last n characters, the whole text when n is larger, and nothing for an n of
// zero or an empty text; it works on wide and narrow strings alike.
TEST(GlobalObjectText, LastCharsGivesTheTailOrTheWholeText) {
    EXPECT_EQ(TGlobalObject::LastChars(std::wstring(L"/data/out/"), 1), L"/");
    EXPECT_EQ(TGlobalObject::LastChars(std::wstring(L"/data/out"), 3), L"out");
    EXPECT_EQ(TGlobalObject::LastChars(std::wstring(L"ab"), 5), L"ab");
    EXPECT_EQ(TGlobalObject::LastChars(std::wstring(L"ab"), 0), L"");
    EXPECT_EQ(TGlobalObject::LastChars(std::wstring(), 1), L"");
    EXPECT_EQ(TGlobalObject::LastChars(std::string("Velmora"), 4), "mora");
}

TEST(AppLocations, ComeFromTheRunningProgramAndItsEnvironment) {
    // The setenv calls below may invalidate getenv's pointer, so the old values are copied into
    // strings first. The pointers are used only to tell set from unset.
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = previous ? previous : "";
    const char* previousState = std::getenv("XDG_STATE_HOME");
    const std::string savedState = previousState ? previousState : "";
    ::setenv("XDG_CONFIG_HOME", "/tmp/velmora-xdg-test", 1);
    ::setenv("XDG_STATE_HOME", "/tmp/velmora-xdg-state-test", 1);
    const TAppLocations locations = CurrentAppLocations();
    // The environment is restored right after the read, before any check, so later tests see it
    // unchanged.
    if (previous)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    if (previousState)
        ::setenv("XDG_STATE_HOME", savedState.c_str(), 1);
    else
        ::unsetenv("XDG_STATE_HOME");

    EXPECT_EQ(locations.ConfigHome, L"/tmp/velmora-xdg-test");
    EXPECT_EQ(locations.StateHome, L"/tmp/velmora-xdg-state-test");
    // ExecutableFolder is the folder of the running test binary; the data folder is share/velmora
    // under that folder's parent.
    const std::filesystem::path program = Platform::NativePath(locations.ExecutableFolder);
    EXPECT_TRUE(std::filesystem::exists(program / "velmora_appcore_tests"));
    EXPECT_EQ(Platform::NativePath(locations.DataFolder), program.parent_path() / "share" / "velmora");
    EXPECT_FALSE(locations.Home.empty());
    // A non-empty FolderWritable means the real check is installed rather than left null.
    EXPECT_TRUE(locations.FolderWritable);
    // the tests' folder carries no marker: a program run from there would not be a portable copy
    EXPECT_FALSE(std::filesystem::exists(program / "velmora.portable"));
    EXPECT_FALSE(locations.Portable);
}

TEST(PlatformFolders, OnlyExistingWritableFoldersCount) {
    // Only an existing folder counts: a plain file, a missing path and an empty name are all
    // refused.
    TScratchFolder folder;
    WriteText(folder.File("plain.txt"), "x");
    EXPECT_TRUE(Platform::IsWritableFolder(folder.Wide()));
    EXPECT_FALSE(Platform::IsWritableFolder(folder.File("plain.txt")));
    EXPECT_FALSE(Platform::IsWritableFolder(folder.File("missing")));
    EXPECT_FALSE(Platform::IsWritableFolder(L""));
}

TEST(PlatformFolders, WideNamesRoundTripThroughTheSystemsBytes) {
    // NativePath turns the wide name into the system's UTF-8 bytes, and WideName must give back
    // the same wide name.
    const std::wstring name = L"/tmp/K\u00f6ln \u6771\u4eac/clip.avi";
    EXPECT_EQ(Platform::NativePath(name).native(), "/tmp/K\xc3\xb6ln \xe6\x9d\xb1\xe4\xba\xac/clip.avi");
    EXPECT_EQ(Platform::WideName(Platform::NativePath(name)), name);
}

} // namespace
