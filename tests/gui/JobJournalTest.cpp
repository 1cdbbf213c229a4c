// The job list's journal from the main window: written soon after each edit (a burst of edits
// once), a run kept by its steps (which task converts, through which temporary file), removed by a
// normal close; a journal left by a crash brings the rows back with the interrupted row marked and
// only that run's temporary files removed; an unreadable one is set aside with a message; a second
// window on the same folder neither takes nor touches the first one's journal.
#include "Application.h"
#include "Cover.h"
#include "GuiTestSupport.h"
#include "JobJournal.h"
#include "JobListView.h"
#include "JournalFile.h"
#include "JournalRestore.h"
#include "MainWindow.h"
#include "Startup.h"
#include "ThemeManager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <atomic>
#include <memory>
#include <optional>

namespace {

QString JournalName(const TProgramFolder& folder) {
    return folder.File(QStringLiteral("velmora-jobs.journal"));
}

// The journal once it has `rows` rows and `holds` says yes (a write comes a moment after a change).
std::optional<TJobJournal> JournalWhen(const TProgramFolder& folder, size_t rows,
                                       const std::function<bool(const TJobJournal&)>& holds = {}) {
    return ::JournalWhen(
        JournalName(folder),
        [rows, &holds](const TJobJournal& journal) {
            return journal.Rows.size() == rows && (!holds || holds(journal));
        },
        10000);
}

QString OutFolder(const TProgramFolder& folder) {
    return folder.File(QStringLiteral("out"));
}

void WriteSettings(TProgramFolder& folder, int code) {
    QDir().mkpath(OutFolder(folder));
    folder.WriteSettings("[settings]\nOutPutDir=" + OutFolder(folder).toStdString() +
                         "\nFormatCode=" + std::to_string(code) + "\nsimultaneous=1\n");
}

void WriteFile(const QString& name, const QByteArray& bytes) {
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray FileBytes(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

TJournalRow Row(const QString& source, const QString& output) {
    TJournalRow row;
    row.Record.SourceFile = source.toStdWString();
    row.Record.OutputFile = output.toStdWString();
    row.Record.DurationSec = 2;
    return row;
}

} // namespace

class JobJournalTest : public QObject {
    Q_OBJECT
  private slots:
    void theJournalFollowsTheListAndAGoodCloseRemovesIt();
    void aRunIsKeptByItsStepsNotItsProgress();
    void aCrashedSessionComesBackAsItWas();
    void anUnreadableJournalIsSetAsideWithAMessage();
    void aSecondWindowOnTheSameFolderKeepsNoJournal();
};

void JobJournalTest::theJournalFollowsTheListAndAGoodCloseRemovesIt() {
    TProgramFolder folder;
    WriteSettings(folder, 102);
    auto window = ShowMainWindow(folder);
    QVERIFY(window);
    QVERIFY(window->Journal());
    // a start with an empty list writes nothing
    QTest::qWait(500);
    QVERIFY(!QFile::exists(JournalName(folder)));

    const QStringList files = {Fixture("mpeg4_mp3.avi"), Fixture("h264_aac.mp4"), Fixture("fps15.mkv")};
    QCOMPARE(window->AddPaths(files), 3);
    std::optional<TJobJournal> journal = JournalWhen(folder, 3);
    QVERIFY(journal);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(QString::fromStdWString(journal->Rows[static_cast<size_t>(i)].Record.SourceFile), files[i]);
        QVERIFY(journal->Rows[static_cast<size_t>(i)].Checked);
        QCOMPARE(journal->Rows[static_cast<size_t>(i)].Run, TJournalRun::None);
        // the destination the list shows is the one kept
        QCOMPARE(QString::fromStdWString(journal->Rows[static_cast<size_t>(i)].Record.OutputFile),
                 window->JobList()->Job(i)->toolTip(3));
    }

    // a tick by mouse
    TJobListView* list = window->JobList();
    const QRect second = list->visualItemRect(list->Job(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, TJobListView::CheckBoxRect(second).center());
    QVERIFY(JournalWhen(folder, 3, [](const TJobJournal& j) { return !j.Rows[1].Checked; }));

    // a burst of edits is written once, as it ends
    list->SelectRow(0);
    const int writes = window->JournalWrites();
    window->UncheckAllClick();
    window->CheckAllClick();
    window->ReverseCheckClick();
    window->ReverseCheckClick();
    window->UncheckClick(); // the selected first row
    journal =
        JournalWhen(folder, 3, [](const TJobJournal& j) { return !j.Rows[0].Checked && j.Rows[1].Checked; });
    QVERIFY(journal);
    QTest::qWait(500);
    QCOMPARE(window->JournalWrites(), writes + 1);

    // the crop editor's Ok
    list->SelectRow(2);
    WhenModal([](QWidget* crop) {
        auto* left = crop->findChild<QSpinBox*>(QStringLiteral("spedLeft"));
        left->setFocus();
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(left, Qt::Key_Up);
        crop->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
    });
    window->CropClick();
    QVERIFY(list->Job(2)->Record.CropLeft > 0);
    const int cropLeft = list->Job(2)->Record.CropLeft;
    QVERIFY(JournalWhen(folder, 3,
                        [cropLeft](const TJobJournal& j) { return j.Rows[2].Record.CropLeft == cropLeft; }));

    list->SelectRow(0);
    window->btnRemoveClick();
    journal = JournalWhen(folder, 2);
    QVERIFY(journal);
    QCOMPARE(QString::fromStdWString(journal->Rows[0].Record.SourceFile), files[1]);

    // an empty list needs no journal
    window->btnClearClick();
    QTRY_VERIFY(!QFile::exists(JournalName(folder)));

    // a normal close removes the journal at once, and the next start shows an empty list
    QCOMPARE(window->AddPaths({files[0]}), 1);
    QVERIFY(JournalWhen(folder, 1));
    window->close();
    QVERIFY(!QFile::exists(JournalName(folder)));
    QVERIFY(!window->Journal());
    window.reset();
    window = ShowMainWindow(folder);
    QVERIFY(window);
    QCOMPARE(window->JobList()->JobCount(), 0);
}

void JobJournalTest::aRunIsKeptByItsStepsNotItsProgress() {
    TProgramFolder folder;
    WriteSettings(folder, 102);
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    QCOMPARE(window->AddPaths({Fixture("six_seconds.mkv"), Fixture("mpeg4_mp3.avi")}), 2);
    QVERIFY(JournalWhen(folder, 2));
    TDUvuviZOD& converter = window->Converter();
    converter.SetProgressInterval(100);

    // the run held in the middle of the first task, whatever the machine's speed
    const auto storeFrame = converter.OnCustomHook;
    std::atomic<bool> paused = false;
    converter.OnCustomHook = [&converter, &paused, storeFrame](int index, TBitmap* bitmap, int frame,
                                                               int64_t pts, bool& update, bool& stop) {
        if (storeFrame) storeFrame(index, bitmap, frame, pts, update, stop);
        if (index == 0 && frame >= 40 && !paused.exchange(true)) converter.PauseConvert();
    };
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    std::optional<TJobJournal> during;
    bool temporaryOnDisk = false;
    WhenTrue([&paused] { return paused.load(); },
             [&] {
                 during = JournalWhen(folder, 2, [](const TJobJournal& j) {
                     return j.Rows[0].Run == TJournalRun::Converting;
                 });
                 if (during)
                     temporaryOnDisk = QFile::exists(QString::fromStdWString(during->Rows[0].TemporaryFile));
                 converter.ResumeConvert();
             });
    const int writesBefore = window->JournalWrites();
    window->btnStartClick();
    QVERIFY(QTest::qWaitFor([&window] { return !window->Converting(); }, 180000));
    converter.OnCustomHook = storeFrame;

    QVERIFY2(during, "the journal never showed the first task converting");
    const TJournalRow& first = during->Rows[0];
    // the temporary file the journal names is the one the conversion writes
    QCOMPARE(first.TemporaryFile, TemporaryOutputFile(first.Record.OutputFile));
    QVERIFY(temporaryOnDisk);
    QVERIFY(first.StartedAt >= before && first.StartedAt <= QDateTime::currentSecsSinceEpoch());
    QCOMPARE(during->Rows[1].Run, TJournalRun::Queued);
    QCOMPARE(during->Rows[1].TemporaryFile, TemporaryOutputFile(during->Rows[1].Record.OutputFile));

    const std::optional<TJobJournal> after = JournalWhen(folder, 2, [](const TJobJournal& j) {
        return j.Rows[0].Progress == "100%" && j.Rows[1].Progress == "100%";
    });
    QVERIFY(after);
    for (const TJournalRow& row : after->Rows) {
        QCOMPARE(row.Run, TJournalRun::None);
        QVERIFY(QFile::exists(QString::fromStdWString(row.Record.OutputFile)));
    }
    // the run's steps only: its start, each task's start and end, its end (some of them written
    // together); never the percentages the progress reports every 100 ms
    QVERIFY2(window->JournalWrites() - writesBefore <= 6,
             qPrintable(QString::number(window->JournalWrites() - writesBefore)));
}

void JobJournalTest::aCrashedSessionComesBackAsItWas() {
    TProgramFolder folder;
    WriteSettings(folder, 102);
    const QString out = OutFolder(folder);
    const QString sources = folder.File(QStringLiteral("in"));
    QDir().mkpath(sources);
    const QString a = CopyFixture("mpeg4_mp3.avi", sources, QStringLiteral("a.avi"));
    const QString b = CopyFixture("h264_aac.mp4", sources, QStringLiteral("b.mp4"));
    const QString c = CopyFixture("fps15.mkv", sources, QStringLiteral("c.mkv"));
    const QString d = CopyFixture("six_seconds.mkv", sources, QStringLiteral("d.mkv"));
    const QString e = CopyFixture("tiny.mkv", sources, QStringLiteral("e.mkv"));

    TJobJournal journal;
    TJournalRow finished = Row(a, out + QStringLiteral("/a_(new).mp4"));
    finished.Progress = "100%";
    TJournalRow converting = Row(b, out + QStringLiteral("/b_(new).mp4"));
    converting.Run = TJournalRun::Converting;
    converting.TemporaryFile = TemporaryOutputFile(converting.Record.OutputFile);
    converting.StartedAt = QDateTime::currentSecsSinceEpoch() - 90;
    TJournalRow queued = Row(c, out + QStringLiteral("/c_(new).mp4"));
    queued.Run = TJournalRun::Queued;
    queued.TemporaryFile = TemporaryOutputFile(queued.Record.OutputFile);
    TJournalRow edited = Row(d, out + QStringLiteral("/d_(new).mp4"));
    edited.Checked = false;
    edited.Record.DurationSec = 6;
    edited.Record.TrimStart = 1000;
    edited.Record.TrimLength = 3000;
    edited.TrimmedLength = "00:00:03";
    edited.Record.CropTop = 8;
    edited.Record.CropRight = 16;
    edited.Record.ZoomMode = "full";
    // a damaged journal naming a file of the user's as a temporary output
    TJournalRow forged = Row(e, out + QStringLiteral("/e_(new).mp4"));
    forged.Run = TJournalRun::Converting;
    forged.TemporaryFile = folder.File(QStringLiteral("precious.txt")).toStdWString();
    journal.Rows = {finished, converting, queued, edited, forged};
    std::string error;
    QVERIFY(TJournalFile(JournalName(folder).toStdWString()).Write(FormatJournal(journal), error));

    WriteFile(out + QStringLiteral("/a_(new).mp4"), "a finished output");
    const QString temporaryB = QString::fromStdWString(converting.TemporaryFile);
    const QString temporaryC = QString::fromStdWString(queued.TemporaryFile);
    WriteFile(temporaryB, "half an output");
    WriteFile(temporaryC, "the check's leftover");
    // someone else's files: no journal names them
    const QString other = out + QStringLiteral("/.other.mp4.part");
    WriteFile(other, "another program's output");
    WriteFile(folder.File(QStringLiteral("precious.txt")), "the user's own");

    // the start as the program makes it, with a file named on its command line
    const QString added = Fixture("mpeg2_mp2.mpg");
    const std::unique_ptr<TfrmMain> window(StartVelmora({added.toStdWString()}, folder.Locations()));
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    TJobListView* list = window->JobList();
    QTRY_COMPARE(list->JobCount(), 6);
    const QStringList order = {a, b, c, d, e, added};
    const QStringList marks = {QStringLiteral("100%"),
                               QStringLiteral("interrupted"),
                               QString(),
                               QString(),
                               QStringLiteral("interrupted"),
                               QString()};
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(QString::fromStdWString(list->Job(i)->Record.SourceFile), order[i]);
        QCOMPARE(list->Job(i)->text(4), marks[i]);
        QCOMPARE(list->Job(i)->Checked, i != 3);
    }
    const QString tip = list->Job(1)->toolTip(4);
    QVERIFY2(tip.contains(QString::fromStdString(LocalTimeText(converting.StartedAt))), qPrintable(tip));
    const TlvFilesRecord& record = list->Job(3)->Record;
    QCOMPARE(record.TrimStart, 1000);
    QCOMPARE(record.TrimLength, 3000);
    QCOMPARE(record.CropTop, 8);
    QCOMPARE(record.CropRight, 16);
    QCOMPARE(record.ZoomMode, std::string("full"));
    QCOMPARE(list->Job(3)->text(1), QStringLiteral("6"));
    QCOMPARE(list->Job(3)->text(2), QStringLiteral("00:00:03"));

    // that run's temporary outputs are gone; nothing else is
    QVERIFY(!QFile::exists(temporaryB));
    QVERIFY(!QFile::exists(temporaryC));
    QCOMPARE(FileBytes(other), QByteArray("another program's output"));
    QCOMPARE(FileBytes(folder.File(QStringLiteral("precious.txt"))), QByteArray("the user's own"));
    QCOMPARE(FileBytes(out + QStringLiteral("/a_(new).mp4")), QByteArray("a finished output"));

    // the journal now holds the list as shown, in no run; a second crash would bring the same back
    const std::optional<TJobJournal> now = JournalWhen(folder, 6, [](const TJobJournal& j) {
        return j.Rows[1].Progress == InterruptedMark && j.Rows[1].Run == TJournalRun::None;
    });
    QVERIFY(now);
    QCOMPARE(now->Rows[0].Progress, std::string("100%"));
    QCOMPARE(now->Rows[2].Run, TJournalRun::None);
    QCOMPARE(now->Rows[3].TrimmedLength, std::string("00:00:03"));
    QVERIFY(!now->Rows[3].Checked);
    // the splash goes by itself a moment after the window shows, while the window is there
    QTRY_VERIFY_WITH_TIMEOUT(
        [] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (qobject_cast<TfrmCover*>(widget)) return false;
            return true;
        }(),
        5000);
    window->close();
}

void JobJournalTest::anUnreadableJournalIsSetAsideWithAMessage() {
    TJobJournal good;
    good.Rows = {Row(Fixture("mpeg4_mp3.avi"), QString())};
    const std::string whole = FormatJournal(good);
    struct TCase {
        const char* Name;
        QByteArray Bytes;
    };
    const TCase cases[] = {
        {"random bytes", QByteArray("\x00\xff\x13 not a journal at all", 25)},
        {"another version", QByteArray::fromStdString(whole).replace("journal 1", "journal 9")},
        {"cut short", QByteArray::fromStdString(whole.substr(0, whole.size() - 5))},
    };
    for (const TCase& c : cases) {
        TProgramFolder folder;
        WriteFile(JournalName(folder), c.Bytes);
        TSeenBox box;
        CloseNextMessageBox(box);
        const auto window = ShowMainWindow(folder);
        QVERIFY(window);
        QTRY_VERIFY2(box.Seen, c.Name);
        QVERIFY2(box.Text.contains(QStringLiteral("could not be read")), qPrintable(box.Text));
        QVERIFY2(box.Text.contains(QStringLiteral("set aside as ") + JournalName(folder) +
                                   QStringLiteral(".damaged")),
                 qPrintable(box.Text));
        QCOMPARE(window->JobList()->JobCount(), 0);
        QCOMPARE(FileBytes(JournalName(folder) + QStringLiteral(".damaged")), c.Bytes);
        QVERIFY(!QFile::exists(JournalName(folder)));
        // the window keeps its list from now on
        QVERIFY(window->Journal());
    }
}

void JobJournalTest::aSecondWindowOnTheSameFolderKeepsNoJournal() {
    TProgramFolder folder;
    WriteSettings(folder, 102);
    const auto first = ShowMainWindow(folder);
    QVERIFY(first);
    QCOMPARE(first->AddPaths({Fixture("mpeg4_mp3.avi")}), 1);
    QVERIFY(JournalWhen(folder, 1));
    const QByteArray kept = FileBytes(JournalName(folder));

    // the first window's journal is alive, not a crash's: the second neither restores nor touches it
    auto second = ShowMainWindow(folder);
    QVERIFY(second);
    QVERIFY(!second->Journal());
    QCOMPARE(second->JobList()->JobCount(), 0);
    QCOMPARE(second->AddPaths({Fixture("h264_aac.mp4")}), 1);
    QTest::qWait(500);
    second->close();
    second.reset();
    QCOMPARE(FileBytes(JournalName(folder)), kept);
    QVERIFY(first->Journal());
}

int main(int argc, char** argv) {
    TVelmoraApplication application(argc, argv);
    InstallBaseStyle(application);
    SetApplicationTitle(QStringLiteral("Velmora MKV Converter"));
    JobJournalTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "JobJournalTest.moc"
