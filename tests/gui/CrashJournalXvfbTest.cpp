// The crash journal end to end, under Xvfb: the real program, in a portable copy of its own, is
// given three files, one of them is unticked and Start pressed with the mouse (xdotool), and the
// program is killed with SIGKILL while it converts the long second file. Started again (here, as
// the program starts), the rows are back with the killed row "interrupted", no temporary file of
// that run is left, a file of the command line comes after them, and Start converts every ticked
// row; a normal close and start then give an empty list.
#include "Application.h"
#include "Cover.h"
#include "GuiTestSupport.h"
#include "JobJournal.h"
#include "JobListView.h"
#include "JournalRestore.h"
#include "Libraries/FFmpegLoader.h"
#include "MainWindow.h"
#include "Startup.h"
#include "ThemeManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>

namespace {

constexpr int RunTimeout = 180000;

// A profile that makes the long file take a few seconds however fast the machine: pictures scaled
// up to 1280x720.
constexpr const char* Profile = "[formatInfo102]\nDescription=MPEG-4 Video (*.mp4)\niVideoSize=0\n"
                                "iVideoBitRate=2\niVideoEncoder=0\niFrameRate=0\niSampleRate=0\n"
                                "iAudioBitRate=1\niChannel=2\niVolume=0\niAudioEncoder=0\n"
                                "paraVideoSize=1280x720\nparaVideoBitRate=800\nparaFrameRate=as source\n"
                                "paraZoom=lbox\nparaVideoEncoder=mpeg4\nparaSampleRate=as source\n"
                                "paraAudioBitRate=128\nparaChannel=2\nparaVolume=256\n"
                                "paraAudioEncoder=libfaac\n";

QString Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(120000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Whether the program's splash still shows: the one window of the program without a caption of
// its own.
bool SplashShows() {
    return Run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")})
        .contains(QStringLiteral("\"velmora\": (\"velmora\" \"velmora\")"));
}

bool NoSplashInProcess() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<TfrmCover*>(widget)) return false;
    return true;
}

// Where a click lands on the real program's window: the same window built here, with the same
// rows, fonts and theme, tells the places in its own coordinates.
struct TPlaces {
    QPoint ThirdRowTick;
    QPoint Start;
};

TPlaces PlacesWith(const QStringList& files) {
    TProgramFolder folder;
    folder.WriteSettings("[settings]\nOutPutDir=" + folder.File(QStringLiteral("out")).toStdString() + "\n");
    const auto window = ShowMainWindow(folder);
    TPlaces places;
    if (!window || window->AddPaths(files) != files.size()) return places;
    TJobListView* list = window->JobList();
    const QRect third = list->visualItemRect(list->Job(2));
    places.ThirdRowTick = list->viewport()->mapTo(window.get(), TJobListView::CheckBoxRect(third).center());
    auto* start = window->findChild<QPushButton*>(QStringLiteral("btnStart"));
    places.Start = start->mapTo(window.get(), start->rect().center());
    window->close();
    return places;
}

void Click(const QString& windowId, QPoint at) {
    Run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--window"), windowId, QString::number(at.x()),
         QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
}

} // namespace

class CrashJournalXvfbTest : public QObject {
    Q_OBJECT
  private slots:
    void aRunKilledMidwayComesBackOnTheNextStart();
};

void CrashJournalXvfbTest::aRunKilledMidwayComesBackOnTheNextStart() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // the outputs are read here through the probe
    QVERIFY(FFLoader.LoadLibs(ConverterLibraries));
    TProgramFolder folder;
    // the real program as a portable copy: its settings and its journal in this folder
    const QString program = folder.CopyProgram(QStringLiteral(VELMORA_PROGRAM));
    QVERIFY(!program.isEmpty());
    const QString out = folder.File(QStringLiteral("out"));
    QDir().mkpath(out);
    folder.WriteSettings("[settings]\nOutPutDir=" + out.toStdString() + "\nFormatCode=102\nsimultaneous=1\n" +
                         Profile);
    const QString journalFile = folder.File(QStringLiteral("velmora-jobs.journal"));

    const QString in = folder.File(QStringLiteral("in"));
    QDir().mkpath(in);
    const QString first = CopyFixture("mpeg4_mp3.avi", in, QStringLiteral("first.avi"));
    // a minute of changing pictures, long enough to be killed in the middle of
    const QString longFile = in + QStringLiteral("/long.mkv");
    Run(QStringLiteral(VELMORA_CLI),
        {QStringLiteral("engine"), QStringLiteral("-loop_input"), QStringLiteral("-i"),
         QStringLiteral(VELMORA_FIXTURE_DIR "/seq%03d.png"), QStringLiteral("-t"), QStringLiteral("60"),
         QStringLiteral("-r"), QStringLiteral("25"), QStringLiteral("-vcodec"), QStringLiteral("mpeg4"),
         QStringLiteral("-qscale"), QStringLiteral("2"), longFile});
    QVERIFY2(PlayableVideo(longFile, 320, 240), "the long source was not made");
    const QString unticked = CopyFixture("fps15.mkv", in, QStringLiteral("unticked.mkv"));
    const QStringList files = {first, longFile, unticked};
    // a file like a temporary output that no journal names
    const QString stranger = out + QStringLiteral("/.stranger.mp4.part");
    QFile(stranger).open(QIODevice::WriteOnly);

    const TPlaces places = PlacesWith(files);
    QVERIFY(!places.Start.isNull());

    QProcess velmora;
    velmora.setProgram(program);
    velmora.setArguments(files);
    velmora.setProcessChannelMode(QProcess::ForwardedChannels);
    velmora.start();
    QVERIFY(velmora.waitForStarted());
    const QString windowId = Run(QStringLiteral("timeout"),
                                 {QStringLiteral("30"), QStringLiteral("xdotool"), QStringLiteral("search"),
                                  QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                  QStringLiteral("--name"), QStringLiteral("^Velmora MKV Converter ver")})
                                 .split(QLatin1Char('\n'))
                                 .first();
    QVERIFY2(!windowId.isEmpty(), "the program's window did not show");
    QVERIFY(JournalWhen(journalFile, [](const TJobJournal& j) { return j.Rows.size() == 3; }));
    QTRY_VERIFY_WITH_TIMEOUT(!SplashShows(), 10000);

    Click(windowId, places.ThirdRowTick);
    QVERIFY2(JournalWhen(journalFile,
                         [](const TJobJournal& j) { return j.Rows.size() == 3 && !j.Rows[2].Checked; }),
             "the click did not untick the third row");
    Click(windowId, places.Start);
    // killed as soon as the journal shows the long file converting
    const std::optional<TJobJournal> before = JournalWhen(journalFile, [](const TJobJournal& j) {
        return j.Rows.size() == 3 && j.Rows[1].Run == TJournalRun::Converting;
    });
    velmora.kill();
    QVERIFY(velmora.waitForFinished(10000));
    QCOMPARE(velmora.exitStatus(), QProcess::CrashExit);
    QVERIFY2(before, "the journal never showed the long file converting");
    QCOMPARE(before->Rows[0].Progress, std::string("100%"));
    const QString firstOutput = QString::fromStdWString(before->Rows[0].Record.OutputFile);
    const QString longOutput = QString::fromStdWString(before->Rows[1].Record.OutputFile);
    const QString longTemporary = QString::fromStdWString(before->Rows[1].TemporaryFile);
    QVERIFY(PlayableVideo(firstOutput, 1280, 720));
    // the kill came in the middle: half an output under its temporary name, none under its own
    QVERIFY2(QFile::exists(longTemporary), qPrintable(longTemporary));
    QVERIFY(!QFile::exists(longOutput));
    QVERIFY(QFile::exists(journalFile));

    // the next start, with a file on its command line
    const QString added = CopyFixture("h264_aac.mp4", in, QStringLiteral("added.mp4"));
    std::unique_ptr<TfrmMain> window(StartVelmora({added.toStdWString()}, folder.Locations()));
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    TJobListView* list = window->JobList();
    QTRY_COMPARE(list->JobCount(), 4);
    const QStringList sources = {first, longFile, unticked, added};
    const QStringList marks = {QStringLiteral("100%"), QStringLiteral("interrupted"), QString(), QString()};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(QString::fromStdWString(list->Job(i)->Record.SourceFile), sources[i]);
        QCOMPARE(list->Job(i)->text(4), marks[i]);
        QCOMPARE(list->Job(i)->Checked, i != 2);
    }
    const QString tip = list->Job(1)->toolTip(4);
    QVERIFY2(tip.contains(QString::fromStdString(LocalTimeText(before->Rows[1].StartedAt))), qPrintable(tip));
    QVERIFY(!QFile::exists(longTemporary));
    QVERIFY(QFile::exists(stranger));
    QVERIFY(PlayableVideo(firstOutput, 1280, 720));

    // Start converts every ticked row as usual, the interrupted one among them
    QTRY_VERIFY_WITH_TIMEOUT(NoSplashInProcess(), 10000);
    const TOpenedUrls opened; // the end of the run opens the output folder
    window->btnStartClick();
    QVERIFY(QTest::qWaitFor([&window] { return !window->Converting(); }, RunTimeout));
    for (const int row : {0, 1, 3}) {
        QCOMPARE(list->Job(row)->text(4), QStringLiteral("100%"));
        QVERIFY2(PlayableVideo(list->Job(row)->toolTip(3), 1280, 720),
                 qPrintable(list->Job(row)->toolTip(3)));
    }
    QCOMPARE(list->Job(1)->toolTip(3), longOutput);
    QVERIFY(!QFileInfo::exists(out + QStringLiteral("/unticked_(new).mp4")));
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 5); // 4 outputs and the stranger

    // a normal close removes the journal; the next start shows an empty list
    window->close();
    QVERIFY(!QFile::exists(journalFile));
    window.reset();
    window.reset(StartVelmora({}, folder.Locations()));
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTest::qWait(500);
    QCOMPARE(window->JobList()->JobCount(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(NoSplashInProcess(), 10000);
    window->close();
}

int main(int argc, char** argv) {
    TVelmoraApplication application(argc, argv);
    InstallBaseStyle(application);
    CrashJournalXvfbTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "CrashJournalXvfbTest.moc"
