// The job list's journal: its text (every field back as it went in, a damaged or cut journal
// refused), its file (whole or absent, one window at a time, set aside when unreadable) and the
// plan for coming back after a crash (marks, and which temporary files go).
#include "AppCoreTestSupport.h"
#include "JobJournal.h"
#include "JournalFile.h"
#include "JournalRestore.h"
#include "Platform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// Only the two file names are set. Every other field keeps TJournalRow's own defaults, which the
// restore test relies on for the forged row's missing start time.
TJournalRow Row(const std::wstring& source, const std::wstring& output) {
    TJournalRow row;
    row.Record.SourceFile = source;
    row.Record.OutputFile = output;
    return row;
}

// Three rows that use every field, with names and texts that a line-based format could trip over.
TJobJournal AwkwardJournal() {
    TJobJournal journal;
    // A tab inside both names would split a tab-separated row if it were written raw. The damage
    // test below finds it escaped as "\t".
    TJournalRow finished = Row(L"/videos/Harbour\tat dusk.avi", L"/out/Harbour\tat dusk_(new).mp4");
    finished.Checked = false;
    finished.Record.SelectionIndex = 3;
    finished.Record.DurationSec = 5400;
    finished.Record.TrimStart = 61500;
    finished.Record.TrimLength = 2000000;
    finished.Record.ZoomMode = "full";
    finished.Record.CropTop = 60;
    finished.Record.CropLeft = 8;
    finished.Record.CropBottom = 58;
    // 65536 is the largest crop margin accepted, so the round trip runs at the limit. 65537 is
    // refused in the damage test.
    finished.Record.CropRight = 65536;
    finished.TrimmedLength = "00:33:20";
    finished.Progress = "100%";
    // A raw newline would end the row early, and backslashes have to survive next to the escapes
    // that use them.
    TJournalRow converting = Row(L"/videos/line\nbreak\\and back\\slash.mkv", L"/out/vidéo ñ 测试_(new).mp4");
    converting.Run = TJournalRun::Converting;
    converting.TemporaryFile = L"/out/.vidéo ñ 测试_(new).mp4.part";
    converting.StartedAt = 1797295512;
    // The control byte is expected to come out escaped as "\x01", which the damage test cuts to
    // "\x0".
    converting.ProgressTip = "tip with\ta tab,\r a return and \x01 a control byte";
    // a name that is not UTF-8: its bytes are kept as the reserved code points U+DC00 + byte
    TJournalRow queued = Row(std::wstring(L"/videos/latin1-") + wchar_t(0xDC00 + 0xE9) + L".avi", L"");
    // The output name is empty. Only an empty source name is refused on reading.
    queued.Run = TJournalRun::Queued;
    queued.Progress = "failed";
    queued.ProgressTip = "Could not open: \"quotes\" and a backslash at the end\\";
    journal.Rows = {finished, converting, queued};
    return journal;
}

// Compares field by field so that a failure names the field that changed. A field added to the row
// is round-trip checked only once it is listed here.
void ExpectSameRow(const TJournalRow& got, const TJournalRow& want) {
    EXPECT_EQ(got.Record.SourceFile, want.Record.SourceFile);
    EXPECT_EQ(got.Record.OutputFile, want.Record.OutputFile);
    EXPECT_EQ(got.Record.SelectionIndex, want.Record.SelectionIndex);
    EXPECT_EQ(got.Record.DurationSec, want.Record.DurationSec);
    EXPECT_EQ(got.Record.TrimStart, want.Record.TrimStart);
    EXPECT_EQ(got.Record.TrimLength, want.Record.TrimLength);
    EXPECT_EQ(got.Record.ZoomMode, want.Record.ZoomMode);
    EXPECT_EQ(got.Record.CropTop, want.Record.CropTop);
    EXPECT_EQ(got.Record.CropLeft, want.Record.CropLeft);
    EXPECT_EQ(got.Record.CropBottom, want.Record.CropBottom);
    EXPECT_EQ(got.Record.CropRight, want.Record.CropRight);
    EXPECT_EQ(got.Checked, want.Checked);
    EXPECT_EQ(got.TrimmedLength, want.TrimmedLength);
    EXPECT_EQ(got.Progress, want.Progress);
    EXPECT_EQ(got.ProgressTip, want.ProgressTip);
    EXPECT_EQ(got.Run, want.Run);
    EXPECT_EQ(got.TemporaryFile, want.TemporaryFile);
    EXPECT_EQ(got.StartedAt, want.StartedAt);
}

// Local time as UTC while alive, so that the texts of a time are known.
class TUtcZone {
  public:
    // The zone text is copied before setenv, because setenv may change the memory that getenv
    // pointed to. FHad records whether TZ existed, so the destructor can unset it instead of
    // setting it empty. tzset makes local time read the new value.
    TUtcZone() {
        if (const char* zone = std::getenv("TZ")) FSaved = zone;
        FHad = std::getenv("TZ") != nullptr;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    ~TUtcZone() {
        // Puts back the earlier TZ, or removes it, then calls tzset again so later time texts in
        // this process use the original zone.
        if (FHad)
            ::setenv("TZ", FSaved.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

  private:
    std::string FSaved;
    bool FHad = false;
};

} // namespace

TEST(JobJournalText, EveryFieldComesBackAsItWentIn) {
    const TJobJournal journal = AwkwardJournal();
    const std::string text = FormatJournal(journal);
    // one line per row between the header, the count and the end: no name or text broke a line
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 + 3 + 1);
    // All three rows must come back in order with every field unchanged, including the tab,
    // newline, backslash, control byte and reserved code point.
    std::string error;
    const std::optional<TJobJournal> read = ParseJournal(text, error);
    ASSERT_TRUE(read) << error;
    ASSERT_EQ(read->Rows.size(), journal.Rows.size());
    for (size_t i = 0; i < journal.Rows.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectSameRow(read->Rows[i], journal.Rows[i]);
    }
    // the not-UTF-8 name is the same bytes on disk
    EXPECT_EQ(Platform::NativePath(read->Rows[2].Record.SourceFile).native(),
              std::string("/videos/latin1-\xE9.avi"));

    // An empty journal still formats as a full text with header, count and end, and it reads back
    // with no rows.
    const std::optional<TJobJournal> empty = ParseJournal(FormatJournal({}), error);
    ASSERT_TRUE(empty) << error;
    EXPECT_TRUE(empty->Rows.empty());
}

TEST(JobJournalText, ADamagedOrForeignJournalIsRefusedWithAReason) {
    const std::string good = FormatJournal(AwkwardJournal());
    // firstRow is the start of the first line that begins "row" and a tab. row is that line with
    // its newline, so "row doubled" adds an exact copy.
    const size_t firstRow = good.find("\nrow\t") + 1;
    const std::string row = good.substr(firstRow, good.find('\n', firstRow) + 1 - firstRow);
    // Changes only the first place where from occurs, so the damage hits the first row that holds
    // the text.
    const auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct TCase {
        const char* Name;
        std::string Text;
        const char* Reason;
    };
    // Together the cases show the format's shape: a "journal 1" header, a "rows N" count,
    // tab-separated row fields with backslash escapes, and an "end" line. "no end line" drops the
    // last four bytes, "end" and its newline. Bad numbers are quoted in the error. The tick is a
    // digit, and 0 in the first row is accepted while 2 is refused.
    const TCase cases[] = {
        {"empty file", "", "not a job journal"},
        {"another version", replaced("journal 1", "journal 2"), "not a job journal"},
        {"another program's file", "[settings]\nFormatCode=102\n", "not a job journal"},
        {"no end line", good.substr(0, good.size() - 4), "cut short"},
        {"count disagrees", replaced("rows 3", "rows 4"), "names 4 rows and holds 3"},
        {"count missing", replaced("rows 3\n", ""), "row count"},
        {"row doubled", replaced(row, row + row), "names 3 rows and holds 4"},
        {"unknown line", replaced("\nend\n", "\nmore\nend\n"), "unknown line"},
        {"text after the end", good + "row\n", "after the end"},
        {"field missing", replaced("\t5400\t", "\t"), "fields"},
        {"number damaged", replaced("\t5400\t", "\t54x0\t"), "54x0"},
        {"number negative", replaced("\t5400\t", "\t-5400\t"), "-5400"},
        {"crop beyond any picture", replaced("\t65536\t", "\t65537\t"), "crop margin of 65537"},
        {"tick damaged", replaced("row\t0\t", "row\t2\t"), "tick"},
        {"run state unknown", replaced("\tconverting\t", "\trunning\t"), "run state"},
        {"escape damaged", replaced("\\t", "\\q"), "damaged"},
        {"escape cut", replaced("\\x01", "\\x0"), "damaged"},
        {"no source", replaced("\t/videos/Harbour\\tat dusk.avi\t", "\t\t"), "no source"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string error;
        EXPECT_FALSE(ParseJournal(c.Text, error));
        EXPECT_THAT(error, HasSubstr(c.Reason));
    }
}

TEST(JobJournalText, AJournalCutAnywhereIsRefused) {
    const std::string good = FormatJournal(AwkwardJournal());
    // Every proper prefix, from zero bytes to one byte short, must be refused. That includes a cut
    // just after a whole row line, which only the count and the end line can reveal.
    for (size_t length = 0; length < good.size(); ++length) {
        std::string error;
        EXPECT_FALSE(ParseJournal(good.substr(0, length), error)) << "cut after " << length << " bytes";
    }
}

class JournalFileTest : public ::testing::Test {
  protected:
    // The journal sits two folders below the scratch folder, so the first write has to create both
    // folders.
    std::wstring JournalName() const { return Folder.File("state/velmora/velmora-jobs.journal"); }
    TScratchFolder Folder;
};

TEST_F(JournalFileTest, AWriteReplacesTheWholeJournalAndLeavesNoTemporaryFile) {
    TJournalFile journal(JournalName());
    std::string error;
    // A missing journal reads as nothing with an empty error, which tells it apart from an
    // unreadable one.
    EXPECT_FALSE(journal.Read(error));
    EXPECT_EQ(error, "") << "no journal is not an error";

    // the first write makes the state folder, the user's own
    ASSERT_TRUE(journal.Write("first journal, longer than the second\n", error)) << error;
    // The folder must be exactly owner read, write and execute, and the file exactly 0600. Writing
    // a short text after a longer one checks that the file is replaced whole and no tail of the
    // first text is left.
    const fs::path folder = Folder.Path() / "state/velmora";
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    ASSERT_TRUE(journal.Write("second\n", error)) << error;
    EXPECT_EQ(journal.Read(error).value_or("none"), "second\n");
    struct stat info {};
    ASSERT_EQ(::stat((folder / "velmora-jobs.journal").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The folder holds only the journal, so no temporary file from either write was left next to
    // it.
    EXPECT_EQ(fs::directory_iterator(folder)->path().filename(), "velmora-jobs.journal");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    // Once removed, the journal reads just as if it had never been written.
    journal.Remove();
    EXPECT_FALSE(journal.Read(error));
    EXPECT_EQ(error, "");
}

TEST_F(JournalFileTest, AWriteThatCannotTakeTheNameFailsAndLeavesNothingBehind) {
    // a folder where the journal should be: the rename fails, after the text was written
    fs::create_directories(Platform::NativePath(JournalName()));
    // The text goes into a ".new" file next to the journal first. After the rename fails, that
    // file must be gone and the folder in the way left as it was.
    TJournalFile journal(JournalName());
    std::string error;
    EXPECT_FALSE(journal.Write("text\n", error));
    EXPECT_THAT(error, HasSubstr("renamed"));
    EXPECT_FALSE(fs::exists(Platform::NativePath(JournalName() + L".new")));
    EXPECT_TRUE(fs::is_directory(Platform::NativePath(JournalName())));
    // and reading it is an error, not a journal
    EXPECT_FALSE(journal.Read(error));
    EXPECT_THAT(error, HasSubstr("not a regular file"));
}

// Acquire takes the lock for this name. A second object for the same name cannot take it while the
// first one lives, even in the same process, and Owned reports which of them holds it.
TEST_F(JournalFileTest, OneWindowAtATimeKeepsTheJournal) {
    auto first = std::make_unique<TJournalFile>(JournalName());
    TJournalFile second(JournalName());
    EXPECT_TRUE(first->Acquire());
    EXPECT_TRUE(first->Owned());
    EXPECT_FALSE(second.Acquire());
    EXPECT_FALSE(second.Owned());
    // the lock goes with its holder (a process that dies lets go the same way)
    first.reset();
    EXPECT_TRUE(second.Acquire());
}

// SetAside moves the current journal away and returns its new name. That name is ".damaged" first
// and ".damaged-2" when ".damaged" is taken, so the first damaged copy survives. No journal is
// left behind, so Read fails with an empty error.
TEST_F(JournalFileTest, AnUnreadableJournalIsSetAsideNeverOverAnother) {
    TJournalFile journal(JournalName());
    std::string error;
    ASSERT_TRUE(journal.Write("damaged 1", error)) << error;
    const std::wstring first = journal.SetAside();
    EXPECT_EQ(first, JournalName() + L".damaged");
    ASSERT_TRUE(journal.Write("damaged 2", error)) << error;
    const std::wstring second = journal.SetAside();
    EXPECT_EQ(second, JournalName() + L".damaged-2");
    EXPECT_EQ(ReadText(first), "damaged 1");
    EXPECT_EQ(ReadText(second), "damaged 2");
    EXPECT_FALSE(journal.Read(error));
    EXPECT_EQ(error, "");
}

TEST(JournalRestore, TemporaryNamesFollowTheConversionsRule) {
    // The temporary name stays in the same folder: a dot goes before the file name and ".part"
    // after it.
    EXPECT_EQ(TemporaryOutputFile(L"/out/clip_(new).mp4"), L"/out/.clip_(new).mp4.part");
    EXPECT_EQ(TemporaryOutputFile(L"/out/vidéo ñ 测试.mkv"), L"/out/.vidéo ñ 测试.mkv.part");
    // not a file name the run writes through a temporary file
    EXPECT_EQ(TemporaryOutputFile(L""), L"");
    EXPECT_EQ(TemporaryOutputFile(L"relative.mp4"), L"");
    EXPECT_EQ(TemporaryOutputFile(L"/out/"), L"");
    // names near the file system's limit keep within it and apart from each other
    const std::wstring start(240, L'a');
    // Written out in full, the temporary name would be 1 + 240 + 8 + 5 = 254 bytes. The test asks
    // only that the result stay within 255 bytes, keep the dot and name start and the ".part" end,
    // and that the two names differ.
    const std::wstring one = TemporaryOutputFile(L"/out/" + start + L"-one.mp4");
    const std::wstring two = TemporaryOutputFile(L"/out/" + start + L"-two.mp4");
    EXPECT_NE(one, two);
    for (const std::wstring& name : {one, two}) {
        const std::string file = Platform::NativePath(name).filename().native();
        EXPECT_LE(file.size(), 255u);
        EXPECT_TRUE(file.starts_with(".aaaa") && file.ends_with(".part")) << file;
    }
}

TEST(JournalRestore, RowsComeBackMarkedAndOnlyTheRunsOwnTemporaryFilesAreListed) {
    // The start time is shown in local time, so UTC fixes the text the test looks for.
    const TUtcZone utc;
    TJobJournal journal;
    TJournalRow finished = Row(L"/v/a.avi", L"/out/a_(new).mp4");
    finished.Progress = "100%";
    TJournalRow failed = Row(L"/v/b.avi", L"/out/b_(new).mp4");
    failed.Progress = "failed";
    failed.ProgressTip = "Could not open the output";
    TJournalRow converting = Row(L"/v/c.avi", L"/out/c_(new).mp4");
    converting.Run = TJournalRun::Converting;
    converting.TemporaryFile = L"/out/.c_(new).mp4.part";
    converting.StartedAt = 1797295512; // 2026-12-15 00:45:12 UTC
    TJournalRow queued = Row(L"/v/d.avi", L"/out/d_(new).mp4");
    queued.Run = TJournalRun::Queued;
    queued.TemporaryFile = L"/out/.d_(new).mp4.part";
    // The row never got to run this time, so the restore is expected to clear this mark and leave
    // no tip.
    queued.Progress = "100%"; // left from an earlier run: this run had not reached it
    // a damaged journal that names some other file: the row comes back, the file stays
    TJournalRow forged = Row(L"/v/e.avi", L"/out/e_(new).mp4");
    forged.Run = TJournalRun::Converting;
    forged.TemporaryFile = L"/home/user/thesis.odt";
    const TJournalRow interruptedBefore = [] {
        TJournalRow row = Row(L"/v/f.avi", L"/out/f.mp4");
        row.Progress = InterruptedMark;
        row.ProgressTip = "from the crash before";
        return row;
    }();
    journal.Rows = {finished, failed, converting, queued, forged, interruptedBefore};

    // Every row comes back with its run state cleared and no temporary file, and the rows keep
    // their order and names.
    const TRestorePlan plan = PlanRestore(journal);
    ASSERT_EQ(plan.Rows.size(), 6u);
    // Finished and failed rows keep their marks. The converting row and the forged row become
    // interrupted, the queued row goes blank, and the row interrupted earlier keeps its mark and
    // tip.
    const char* marks[] = {"100%", "failed", "interrupted", "", "interrupted", "interrupted"};
    for (size_t i = 0; i < plan.Rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(plan.Rows[i].Progress, marks[i]);
        EXPECT_EQ(plan.Rows[i].Run, TJournalRun::None);
        EXPECT_EQ(plan.Rows[i].TemporaryFile, L"");
        EXPECT_EQ(plan.Rows[i].Record.SourceFile, journal.Rows[i].Record.SourceFile);
        EXPECT_EQ(plan.Rows[i].Record.OutputFile, journal.Rows[i].Record.OutputFile);
    }
    EXPECT_EQ(plan.Rows[1].ProgressTip, "Could not open the output");
    EXPECT_THAT(plan.Rows[2].ProgressTip, HasSubstr("ended while this file was converting"));
    EXPECT_THAT(plan.Rows[2].ProgressTip, HasSubstr("started 2026-12-15 00:45:12"));
    EXPECT_EQ(plan.Rows[3].ProgressTip, "");
    // The forged row has no start time, so its tip mentions none.
    EXPECT_THAT(plan.Rows[4].ProgressTip, ::testing::Not(HasSubstr("started")));
    EXPECT_EQ(plan.Rows[5].ProgressTip, "from the crash before");
    // Only the two rows interrupted now count; the row from the crash before does not. The listed
    // files are exactly the names TemporaryOutputFile gives for the c and d outputs. d is listed
    // even though it was only queued, and the forged row's file is not listed.
    EXPECT_EQ(plan.Interrupted, 2);
    EXPECT_EQ(plan.TemporaryFiles,
              (std::vector<std::wstring>{L"/out/.c_(new).mp4.part", L"/out/.d_(new).mp4.part"}));
}

TEST(JournalRestore, OnlyRegularFilesAreRemoved) {
    TScratchFolder folder;
    WriteText(folder.File(".a.mp4.part"), "half an output");
    WriteText(folder.File("keep.txt"), "the user's file");
    fs::create_symlink(folder.Path() / "keep.txt", folder.Path() / ".b.mp4.part");
    fs::create_directory(folder.Path() / ".c.mp4.part");
    // Only the regular file is removed and returned. The link named like a temporary file stays,
    // and so does its target. The folder stays, and the missing name is passed over without
    // failing the rest.
    const std::vector<std::wstring> removed =
        RemoveTemporaryFiles({folder.File(".a.mp4.part"), folder.File(".b.mp4.part"),
                              folder.File(".c.mp4.part"), folder.File(".missing.mp4.part")});
    EXPECT_EQ(removed, std::vector<std::wstring>{folder.File(".a.mp4.part")});
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{".b.mp4.part", ".c.mp4.part", "keep.txt"}));
    EXPECT_EQ(ReadText(folder.File("keep.txt")), "the user's file");
}
