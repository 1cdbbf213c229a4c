// The desktop program's command line: names for the job list, --help and --version before anything
// else, "--" before names that start with a dash, and a usage error for an unknown option.
#include "DesktopArguments.h"
#include "GlobalObject.h"

#include <gtest/gtest.h>

namespace {

using TAction = TDesktopArguments::TAction;

// Each case lists only the arguments after the program name. As the cases show, --help wins even
// after an unknown option but keeps that option's error, a name before --help is kept while a name
// after --version is not, and with two unknown options only the first is reported.
TEST(DesktopArguments, NamesOptionsAndUsageErrors) {
    struct TCase {
        const char* Name;
        std::vector<const char*> Arguments;
        TAction Action;
        std::vector<std::wstring> Files;
        std::string Error;
    };
    const TCase cases[] = {
        {"nothing", {}, TAction::Run, {}, ""},
        {"files and folders", {"a.mkv", "holiday/", "-"}, TAction::Run, {L"a.mkv", L"holiday/", L"-"}, ""},
        {"help", {"a.mkv", "--help"}, TAction::Help, {L"a.mkv"}, ""},
        {"short help", {"-h"}, TAction::Help, {}, ""},
        {"version", {"--version", "a.mkv"}, TAction::Version, {}, ""},
        {"help after a wrong option",
         {"--frobnicate", "--help"},
         TAction::Help,
         {},
         "unknown option '--frobnicate'"},
        {"unknown option", {"a.mkv", "-x", "--y"}, TAction::UsageError, {L"a.mkv"}, "unknown option '-x'"},
        {"names after --", {"--", "--help", "-x.mkv"}, TAction::Run, {L"--help", L"-x.mkv"}, ""},
    };
    for (const TCase& c : cases) {
        // The first element stands for the program itself, as argv[0] does.
        std::vector<const char*> argv{"velmora"};
        argv.insert(argv.end(), c.Arguments.begin(), c.Arguments.end());
        const TDesktopArguments read = ReadDesktopArguments(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(read.Action, c.Action) << c.Name;
        EXPECT_EQ(read.Files, c.Files) << c.Name;
        EXPECT_EQ(read.Error, c.Error) << c.Name;
    }
}

TEST(DesktopArguments, NamesThatAreNotUtf8KeepTheirBytes) {
    // The name holds one byte that is not UTF-8; it must come through as one wide character,
    // giving eight in all (three letters, that one, then ".avi"), and must not be dropped as in
    // "caf.avi".
    const char* argv[] = {"velmora", "caf\xe9.avi"};
    const TDesktopArguments read = ReadDesktopArguments(2, argv);
    ASSERT_EQ(read.Files.size(), 1u);
    EXPECT_NE(read.Files[0], L"caf.avi");
    EXPECT_EQ(read.Files[0].size(), 8u);
}

TEST(DesktopArguments, UsageAndVersionTexts) {
    // The version line is the program name, a space, ProgramVersion() and a newline; the usage
    // text is only checked to contain each part.
    EXPECT_EQ(DesktopVersionLine(), std::string("velmora ") + ProgramVersion() + "\n");
    EXPECT_STREQ(ProgramVersion(), "1.20");
    for (const char* part : {"Usage: velmora", "--help", "--version", "Exit status"})
        EXPECT_NE(DesktopUsage().find(part), std::string::npos) << part;
}

} // namespace
