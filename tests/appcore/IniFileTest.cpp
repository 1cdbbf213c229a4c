/*
 * Tests TIniFile, a sectioned key=value settings file. Section and key names match whatever their
 * case. A read of a missing file, section or key gives the caller's default without creating
 * anything. Writes change only the affected line, add a new key after its section's last entry or
 * a new section at the end, and keep every other line and the file's line ends. Names or values
 * that cannot sit on one line are refused. The file is replaced whole on each write, so a failed
 * write leaves the old file and no temporary file.
 */
#include "AppCoreTestSupport.h"
#include "IniFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Members are initialised in declaration order, so Folder must come first: FileName is built from
// it and Ini from FileName.
class IniFileTest : public ::testing::Test {
  protected:
    TScratchFolder Folder;
    std::wstring FileName = Folder.File("settings.ini");
    TIniFile Ini{FileName};
};

TEST_F(IniFileTest, NamesWrittenInOneCaseAreFoundInAnother) {
    struct TCase {
        std::string WriteSection, WriteKey, ReadSection, ReadKey;
    };
    const TCase cases[] = {
        {"formatInfo102", "paraZoom", "formatinfo102", "parazoom"},
        {"settings", "priority", "Settings", "Priority"},
        {"settings", "snapOutPutDir", "SETTINGS", "SnapOutPutDir"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.WriteKey + " / " + c.ReadKey);
        // Each case starts from no file, so the first write creates it with the case's spelling.
        std::filesystem::remove(Folder.Path() / "settings.ini");
        ASSERT_TRUE(Ini.WriteString(c.WriteSection, c.WriteKey, "first"));
        EXPECT_EQ(Ini.ReadString(c.ReadSection, c.ReadKey, "default"), "first");
        EXPECT_TRUE(Ini.ValueExists(c.ReadSection, c.ReadKey));

        // writing under the other spelling replaces the entry and keeps the file's spelling
        ASSERT_TRUE(Ini.WriteString(c.ReadSection, c.ReadKey, "second"));
        // ReadSection lists the key once, in its stored spelling.
        EXPECT_THAT(Ini.ReadSection(c.WriteSection), ElementsAre(c.WriteKey));
        EXPECT_EQ(ReadText(FileName), "[" + c.WriteSection + "]\n" + c.WriteKey + "=second\n");
    }
}

// Blanks around the number and one leading sign are accepted. Anything else, including a value
// past the int range such as 2147483648, gives the default -1.
TEST_F(IniFileTest, IntegersAreWholeDecimalNumbersOrTheDefault) {
    struct TCase {
        std::string Stored;
        int Expected;
    };
    const TCase cases[] = {
        {"42", 42},    {"-7", -7},  {"+5", 5},   {"  12  ", 12},     {"2147483647", 2147483647},
        {"12abc", -1}, {"abc", -1}, {"", -1},    {"0x10", -1},       {"1.5", -1},
        {"1 2", -1},   {"+-5", -1}, {"- 3", -1}, {"2147483648", -1}, {"99999999999", -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE("stored \"" + c.Stored + "\"");
        WriteText(FileName, "[settings]\njpgCmp=" + c.Stored + "\n");
        EXPECT_EQ(Ini.ReadInteger("settings", "jpgCmp", -1), c.Expected);
    }
    ASSERT_TRUE(Ini.WriteInteger("settings", "jpgCmp", -30));
    EXPECT_EQ(ReadText(FileName), "[settings]\njpgCmp=-30\n");
}

// A number gives true unless it is zero; text that is not a number, or nothing, gives the default,
// which is why only those rows differ between the two columns.
TEST_F(IniFileTest, BooleansAreOneAndZeroAndAnyNonZeroNumberIsTrue) {
    struct TCase {
        std::string Stored;
        bool WithDefaultFalse, WithDefaultTrue;
    };
    const TCase cases[] = {
        {"1", true, true},    {"0", false, false},   {"2", true, true}, {"-1", true, true},
        {"yes", false, true}, {"true", false, true}, {"", false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE("stored \"" + c.Stored + "\"");
        WriteText(FileName, "[lstformat]\n0=" + c.Stored + "\n");
        EXPECT_EQ(Ini.ReadBool("lstformat", "0", false), c.WithDefaultFalse);
        EXPECT_EQ(Ini.ReadBool("lstformat", "0", true), c.WithDefaultTrue);
    }
    ASSERT_TRUE(Ini.WriteBool("lstformat", "0", true));
    ASSERT_TRUE(Ini.WriteBool("lstformat", "1", false));
    EXPECT_EQ(ReadText(FileName), "[lstformat]\n0=1\n1=0\n");
}

TEST_F(IniFileTest, MissingFileGivesDefaultsAndIsNotCreatedByReadsOrRemovals) {
    EXPECT_EQ(Ini.ReadString("settings", "OutPutDir", "fallback"), "fallback");
    EXPECT_EQ(Ini.ReadInteger("settings", "priority", 1), 1);
    EXPECT_TRUE(Ini.ReadBool("lstformat", "2", true));
    EXPECT_FALSE(Ini.SectionExists("settings"));
    EXPECT_FALSE(Ini.ValueExists("settings", "priority"));
    EXPECT_THAT(Ini.ReadSection("settings"), IsEmpty());
    // Removing from a missing file reports success and still creates no file.
    EXPECT_TRUE(Ini.DeleteKey("settings", "priority"));
    EXPECT_TRUE(Ini.EraseSection("settings"));
    EXPECT_THAT(Folder.Entries(), IsEmpty());

    // The first write creates the file with just the section header and the entry.
    ASSERT_TRUE(Ini.WriteString("settings", "OutPutDir", "/home/u/videoconverter"));
    EXPECT_EQ(ReadText(FileName), "[settings]\nOutPutDir=/home/u/videoconverter\n");
}

TEST_F(IniFileTest, MissingSectionOrKeyGivesTheDefault) {
    WriteText(FileName, "[settings]\nskinIndex=3\nmute=\n[formatInfo1]\n");
    EXPECT_EQ(Ini.ReadInteger("other", "skinIndex", 0), 0);
    EXPECT_EQ(Ini.ReadInteger("settings", "volume", 64), 64);
    EXPECT_EQ(Ini.ReadString("formatInfo1", "paraZoom", "lbox"), "lbox");
    // a key that is present with an empty value is present
    EXPECT_TRUE(Ini.ValueExists("settings", "mute"));
    EXPECT_EQ(Ini.ReadString("settings", "mute", "x"), "");
    // a header without keys holds no settings
    EXPECT_TRUE(Ini.SectionExists("settings"));
    EXPECT_FALSE(Ini.SectionExists("formatInfo1"));
}

TEST_F(IniFileTest, WritesKeepEveryLineTheyDoNotChange) {
    // The file mixes comments with ; and #, blank lines, a line without =, and blanks around names
    // and values, all of which must survive the writes untouched.
    const std::string original = "; velmora settings\n"
                                 "\n"
                                 "[settings]\n"
                                 "; the theme\n"
                                 "skinIndex = 2\n"
                                 "this line is not an entry\n"
                                 "OutPutDir=/data/out\n"
                                 "\n"
                                 "# about the formats\n"
                                 "[formatInfo102]\n"
                                 "  paraZoom=lbox  \n"
                                 "; last words\n";
    WriteText(FileName, original);

    // Section and key are matched regardless of case, and the entry is rewritten as
    // OutPutDir=/data/new in the file's spelling.
    ASSERT_TRUE(Ini.WriteString("SETTINGS", "outputdir", "/data/new"));
    // A new key in an existing section lands right after that section's last entry, before the
    // blank line and the # comment that follow it.
    ASSERT_TRUE(Ini.WriteInteger("settings", "priority", 3));
    // A section the file lacks is appended at the end with its entry.
    ASSERT_TRUE(Ini.WriteString("lstformat", "1", "0"));

    EXPECT_EQ(ReadText(FileName), "; velmora settings\n"
                                  "\n"
                                  "[settings]\n"
                                  "; the theme\n"
                                  "skinIndex = 2\n"
                                  "this line is not an entry\n"
                                  "OutPutDir=/data/new\n"
                                  "priority=3\n"
                                  "\n"
                                  "# about the formats\n"
                                  "[formatInfo102]\n"
                                  "  paraZoom=lbox  \n"
                                  "; last words\n"
                                  "[lstformat]\n"
                                  "1=0\n");
    // Blanks around the entry and around = are trimmed on reading, so these give lbox and 2.
    EXPECT_EQ(Ini.ReadString("formatinfo102", "PARAZOOM", ""), "lbox");
    EXPECT_EQ(Ini.ReadInteger("settings", "skinIndex", 0), 2);
}

TEST_F(IniFileTest, ReplacingAValueChangesOnlyItsLineAndKeepsLineEnds) {
    // The file uses CRLF, and both the replaced line and the new one must keep it.
    WriteText(FileName, "[settings]\r\nvolume=10\r\nmute=1\r\n");
    ASSERT_TRUE(Ini.WriteInteger("Settings", "Volume", 128));
    ASSERT_TRUE(Ini.WriteInteger("settings", "priority", 0));
    EXPECT_EQ(ReadText(FileName), "[settings]\r\nvolume=128\r\nmute=1\r\npriority=0\r\n");
}

TEST_F(IniFileTest, RepeatedSectionsReadAsOneAndAreErasedTogether) {
    // [A] repeats [a] in another case. Reads merge both blocks, the first x wins over the later
    // one, and ReadSection lists each key once in order.
    WriteText(FileName, "[a]\nx=1\n[b]\ny=2\n[A]\nx=3\nz=4\n");
    EXPECT_EQ(Ini.ReadInteger("a", "x", 0), 1);
    EXPECT_EQ(Ini.ReadInteger("a", "z", 0), 4);
    EXPECT_THAT(Ini.ReadSection("a"), ElementsAre("x", "z"));

    // EraseSection removes every block of the section with its entries and leaves the other
    // sections.
    ASSERT_TRUE(Ini.EraseSection("a"));
    EXPECT_EQ(ReadText(FileName), "[b]\ny=2\n");
    EXPECT_FALSE(Ini.SectionExists("A"));
}

TEST_F(IniFileTest, DeleteKeyRemovesOnlyThatKeyOfThatSection) {
    WriteText(FileName,
              "[formatInfo1]\nparaZoom=full\n; note\nparaVideoSize=640x480\n[formatInfo2]\nparaZoom=orig\n");
    // Only the paraZoom line of formatInfo1 goes; the comment after it and the same key in
    // formatInfo2 stay.
    ASSERT_TRUE(Ini.DeleteKey("FORMATINFO1", "parazoom"));
    EXPECT_EQ(ReadText(FileName),
              "[formatInfo1]\n; note\nparaVideoSize=640x480\n[formatInfo2]\nparaZoom=orig\n");
    EXPECT_FALSE(Ini.ValueExists("formatInfo1", "paraZoom"));
    EXPECT_EQ(Ini.ReadString("formatInfo2", "paraZoom", ""), "orig");
}

TEST_F(IniFileTest, NamesAndValuesThatCannotBeStoredOnOneLineAreRefused) {
    WriteText(FileName, "[settings]\nmute=0\n");
    // Each write would break the line format: a newline in the value, = in the key, ] in the
    // section, an empty key, or a key read as a comment. All are refused and the file is left as
    // it was.
    EXPECT_FALSE(Ini.WriteString("settings", "mute", "1\n[evil]"));
    EXPECT_FALSE(Ini.WriteString("settings", "a=b", "1"));
    EXPECT_FALSE(Ini.WriteString("set]tings", "mute", "1"));
    EXPECT_FALSE(Ini.WriteString("settings", "", "1"));
    EXPECT_FALSE(Ini.WriteString("settings", ";mute", "1"));
    EXPECT_EQ(ReadText(FileName), "[settings]\nmute=0\n");
}

// The settings file is replaced, never rewritten in place: a reader that still has the old file
// sees it whole, and no temporary file stays behind.
TEST_F(IniFileTest, AWriteReplacesTheFileAndLeavesNoTemporaryFile) {
    WriteText(FileName, "[settings]\nvolume=10\n");
    // The hard link keeps the old contents under another name; had the write changed the file in
    // place, before.ini would show the new value too.
    std::filesystem::create_hard_link(Folder.Path() / "settings.ini", Folder.Path() / "before.ini");

    ASSERT_TRUE(Ini.WriteInteger("settings", "volume", 99));
    EXPECT_EQ(ReadText(Folder.File("before.ini")), "[settings]\nvolume=10\n");
    EXPECT_EQ(ReadText(FileName), "[settings]\nvolume=99\n");
    // Exactly these two entries: the temporary file used for the replacement is gone.
    EXPECT_THAT(Folder.Entries(), ElementsAre("before.ini", "settings.ini"));
}

// A write that fails part-way (here: the file size limit, as a full disk would) leaves the old
// file complete and no temporary file. Run in a child so that the limit binds no other test.
TEST_F(IniFileTest, AWriteThatFailsMidwayLeavesTheOldFileWhole) {
    const std::string original = "[settings]\nOutPutDir=/data/out\nvolume=10\n";
    WriteText(FileName, original);

    // Only the child takes the size limit; the parent checks the file after the child exits.
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Ignoring SIGXFSZ turns a write past the limit into a failed call instead of killing the
        // child.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // 20000 bytes cannot fit under the 4096-byte limit, so the write must fail; the exit code
        // is 0 only if it reported failure.
        const bool written = Ini.WriteString("settings", "OutPutDir", std::string(20000, 'x'));
        ::_exit(written ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write reported success";
    EXPECT_EQ(ReadText(FileName), original);
    EXPECT_THAT(Folder.Entries(), ElementsAre("settings.ini"));
}

TEST_F(IniFileTest, AWriteIntoAMissingFolderFailsWithoutCreatingAnything) {
    // The folder is not made on demand: the write fails, a read gives the default, and the scratch
    // folder stays empty.
    TIniFile nowhere(Folder.File("missing/settings.ini"));
    EXPECT_FALSE(nowhere.WriteString("settings", "mute", "1"));
    EXPECT_EQ(nowhere.ReadString("settings", "mute", "d"), "d");
    EXPECT_THAT(Folder.Entries(), IsEmpty());
}

} // namespace
