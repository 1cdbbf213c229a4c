// Start from the main window with real conversions of short generated files: the ticked rows
// convert with the current profile, the progress window follows, Pause and Resume, Cancel in the
// middle of a run, a failing task, a source gone since Add, and the end-of-run actions.
#include "Application.h"
#include "GuiTestSupport.h"
#include "JobListView.h"
#include "MainWindow.h"
#include "ProgressWindow.h"
#include "ShutdownCountdown.h"
#include "DesktopServices.h"
#include "FileInfo.h"
#include "ThemeManager.h"

#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <memory>

namespace {

constexpr int RunTimeout = 180000;

QString OutFolder(const TProgramFolder& folder) {
    return folder.File(QStringLiteral("out"));
}

std::unique_ptr<TfrmMain> MainWithFormat(TProgramFolder& folder, int code, const QStringList& files) {
    QDir().mkpath(OutFolder(folder));
    QDir().mkpath(folder.File(QStringLiteral("snaps")));
    folder.WriteSettings("[settings]\nOutPutDir=" + OutFolder(folder).toStdString() +
                         "\nSnapOutPutDir=" + folder.File(QStringLiteral("snaps")).toStdString() +
                         "\nFormatCode=" + std::to_string(code) + "\n");
    auto window = ShowMainWindow(folder);
    if (window && window->AddPaths(files) != files.size()) return nullptr;
    return window;
}

QStringList Column(const TJobListView& list, int column) {
    QStringList texts;
    for (int i = 0; i < list.JobCount(); ++i)
        texts << list.Job(i)->text(column);
    return texts;
}

// Starts as the button does: Start waits in the progress window until the window closes (at the
// end of the run, or by Cancel); what a test does meanwhile runs from watches set up before.
bool RunToTheEnd(TfrmMain& window) {
    window.btnStartClick();
    return QTest::qWaitFor([&window] { return !window.Converting(); }, RunTimeout);
}

// From the worker: pauses the whole run once the given task has converted a few pictures, so a
// test can act in the middle of that task whatever the machine's speed.
void PauseInTask(TfrmMain& window, int task, std::atomic<bool>& paused) {
    TDUvuviZOD& converter = window.Converter();
    const auto storeFrame = converter.OnCustomHook; // the main window's own, kept working
    converter.OnCustomHook = [&converter, task, &paused, storeFrame](int index, TBitmap* bitmap,
                                                                     int frameNumber, int64_t pts,
                                                                     bool& update, bool& stop) {
        if (storeFrame) storeFrame(index, bitmap, frameNumber, pts, update, stop);
        if (index == task && frameNumber >= 5 && !paused.exchange(true)) converter.PauseConvert();
    };
}

} // namespace

class ConvertTest : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        SetShutDownHandler([this] {
            ++FShutDowns;
            return true;
        });
        FShutDowns = 0;
    }
    void cleanup() { SetShutDownHandler({}); }

    void tickedRowsConvertWithTheProfile();
    void modernFormatsConvertFromTheWindow();
    void theNamesShownAreTheFilesWritten();
    void nothingTickedWarns();
    void pauseThenResumeCompletes();
    void cancelInTheSecondTaskStopsTheRun();
    void failingTaskIsShownAndTheOthersGoOn();
    void aFormatTheSourceCannotBecomeFailsItsRowOnly();
    void shutDownComesAfterACountdown();

  private:
    int FShutDowns = 0;
};

void ConvertTest::tickedRowsConvertWithTheProfile() {
    TProgramFolder folder;
    TOpenedUrls opened;
    const auto window = MainWithFormat(
        folder, 102, {Fixture("mpeg4_mp3.avi"), Fixture("h264_aac.mp4"), Fixture("fps15.mkv")});
    QVERIFY(window);
    window->JobList()->Job(1)->Checked = false;
    QVERIFY(RunToTheEnd(*window));
    TfrmProgress* progress = window->ProgressWindow();
    QCOMPARE(window->TaskItems(), (std::vector<int>{0, 2}));
    QCOMPARE(Column(*window->JobList(), 4), (QStringList{"100%", "", "100%"}));
    QVERIFY(!progress->isVisible());
    QCOMPARE(progress->findChild<QLabel*>(QStringLiteral("lblProgress"))->text(), QStringLiteral("[2/2]"));
    QCOMPARE(progress->findChild<QProgressBar*>(QStringLiteral("progbarFile"))->value(), 100);
    QVERIFY(progress->findChild<QLabel*>(QStringLiteral("lblSize"))->text().endsWith(QStringLiteral(" kb")));
    // the profile's size: "as source"
    QVERIFY(PlayableVideo(OutFolder(folder) + QStringLiteral("/mpeg4_mp3_(new).mp4"), 320, 240));
    QVERIFY(PlayableVideo(OutFolder(folder) + QStringLiteral("/fps15_(new).mp4"), 320, 240));
    QVERIFY(!QFile::exists(OutFolder(folder) + QStringLiteral("/h264_aac_(new).mp4")));
    // the output folder opens at the end: the box is ticked at every showing
    QCOMPARE(opened.Urls, QList<QUrl>{QUrl::fromLocalFile(OutFolder(folder))});
    QCOMPARE(FShutDowns, 0);
    QVERIFY(window->findChild<QToolButton*>(QStringLiteral("btnAdd"))->isEnabled());
    QVERIFY(window->findChild<QPushButton*>(QStringLiteral("btnStart"))->isEnabled());
    QCOMPARE(window->Converter().TaskCount(), 0);

    // a second run gets names of its own instead of replacing the first run's files
    QVERIFY(RunToTheEnd(*window));
    QVERIFY(QFile::exists(OutFolder(folder) + QStringLiteral("/mpeg4_mp3_(new_1).mp4")));
}

// The modern formats from the window: H.265 in MP4 and FLAC sound, the progress window showing the
// pictures being converted (sky blue alone when there are none), and the file information window
// reading what was written.
void ConvertTest::modernFormatsConvertFromTheWindow() {
    const struct {
        int Code;
        const char* Output;
        bool Pictures;
        const char* Container;
        const char* AudioFormat;
    } cases[] = {{301, "/mpeg4_mp3_(new).mp4", true, "mov,mp4,m4a,3gp,3g2,mj2 (QuickTime / MOV)", "aac"},
                 {306, "/mpeg4_mp3_(new).flac", false, "flac (raw FLAC)", "flac"}};
    for (const auto& c : cases) {
        TProgramFolder folder;
        TOpenedUrls opened;
        const auto window = MainWithFormat(folder, c.Code, {Fixture("mpeg4_mp3.avi")});
        QVERIFY(window);
        QVERIFY(RunToTheEnd(*window));
        QCOMPARE(Column(*window->JobList(), 4), QStringList{"100%"});
        const QString output = OutFolder(folder) + QString::fromLatin1(c.Output);
        QVERIFY2(QFile::exists(output), qPrintable(output));
        QCOMPARE(PlayableVideo(output, 320, 240), c.Pictures);
        const QImage shown = window->ProgressWindow()->Preview()->Rendered();
        int pictured = 0;
        for (int y = 0; y < shown.height(); y += 4)
            for (int x = 0; x < shown.width(); x += 4)
                pictured += shown.pixelColor(x, y) != QColor(0xA6, 0xCA, 0xF0);
        QCOMPARE(pictured > 0, c.Pictures);

        const TGlobalObject global(folder.Locations());
        TfrmFileInfo info(global, window.get());
        info.SetSourceFile(output.toStdWString());
        info.show();
        QVERIFY(QTest::qWaitForWindowExposed(&info));
        const auto field = [&info](const char* name) {
            return info.findChild<QLineEdit*>(QString::fromLatin1(name))->text();
        };
        QCOMPARE(field("edtFormat"), QString::fromLatin1(c.Container));
        QCOMPARE(field("edtResloution"), c.Pictures ? QStringLiteral("320x240") : QString());
        QCOMPARE(field("edtAudioForamt"), QString::fromLatin1(c.AudioFormat));
        QCOMPARE(field("edtSampleRate"), QStringLiteral("44100"));
        QCOMPARE(field("edtChannel"), QStringLiteral("2"));
        info.close();
    }
}

// Start writes the names the Destination File column showed, two sources of one name included,
// and a row whose trim starts after its file's end fails alone with the reason.
void ConvertTest::theNamesShownAreTheFilesWritten() {
    TProgramFolder folder;
    const QStringList files{
        CopyFixture("mpeg4_mp3.avi", folder.File(QStringLiteral("one")), QStringLiteral("clip.avi")),
        CopyFixture("mpeg4_mp3.avi", folder.File(QStringLiteral("two")), QStringLiteral("clip.avi")),
        CopyFixture("mpeg4_mp3.avi", folder.File(QStringLiteral("two")), QStringLiteral("late.avi"))};
    const auto window = MainWithFormat(folder, 102, files);
    QVERIFY(window);
    TJobListView* list = window->JobList();
    const QStringList shown = Column(*list, 3);
    QCOMPARE(shown, (QStringList{"clip_(new).mp4", "clip_(new_1).mp4", "late_(new).mp4"}));
    list->Job(2)->Record.TrimStart = 5000; // the files are 2 s long
    QVERIFY(RunToTheEnd(*window));
    QCOMPARE(Column(*list, 4), (QStringList{"100%", "100%", "failed"}));
    QVERIFY2(list->Job(2)->toolTip(4).contains(
                 QStringLiteral("trim start 5 s is at or after the end of the file")),
             qPrintable(list->Job(2)->toolTip(4)));
    QCOMPARE(Column(*list, 3), shown);
    for (int row : {0, 1}) {
        const QString written = list->Job(row)->toolTip(3);
        QCOMPARE(written, OutFolder(folder) + QLatin1Char('/') + shown[row]);
        QVERIFY(PlayableVideo(written, 320, 240));
    }
    QVERIFY(!QFile::exists(OutFolder(folder) + QStringLiteral("/late_(new).mp4")));
}

void ConvertTest::nothingTickedWarns() {
    TProgramFolder folder;
    const auto window = MainWithFormat(folder, 102, {Fixture("mpeg4_mp3.avi")});
    QVERIFY(window);
    window->JobList()->Job(0)->Checked = false;
    TSeenBox seen;
    CloseNextMessageBox(seen);
    window->btnStartClick();
    QVERIFY(seen.Seen);
    QCOMPARE(seen.Text, QStringLiteral("Please select a file by clicking the check box!"));
    QCOMPARE(seen.Caption, QStringLiteral("Warning"));
    QVERIFY(!window->Converting());
    QCOMPARE(window->Converter().TaskCount(), 0);
}

void ConvertTest::pauseThenResumeCompletes() {
    TProgramFolder folder;
    const auto window = MainWithFormat(folder, 102, {Fixture("mpeg4_mp3.avi")});
    QVERIFY(window);
    std::atomic<bool> paused = false;
    PauseInTask(*window, 0, paused);
    QList<bool> states; // pause/resume enabled after Pause, then after Resume
    bool stillRunning = false;
    WhenTrue([&] { return paused.load(); },
             [&] {
                 TfrmProgress* progress = window->ProgressWindow();
                 auto* pause = progress->findChild<QPushButton*>(QStringLiteral("btnPause"));
                 auto* resume = progress->findChild<QPushButton*>(QStringLiteral("btnResume"));
                 QTest::mouseClick(pause, Qt::LeftButton);
                 QTest::mouseClick(progress->findChild<QToolButton*>(QStringLiteral("imgbtnSnap")),
                                   Qt::LeftButton);
                 states << pause->isEnabled() << resume->isEnabled()
                        << window->findChild<QPushButton*>(QStringLiteral("btnResume"))->isEnabled();
                 QTimer::singleShot(300, window.get(), [&, pause, resume] {
                     stillRunning = window->Converting();
                     QTest::mouseClick(resume, Qt::LeftButton);
                     states << pause->isEnabled() << resume->isEnabled();
                 });
             });
    QVERIFY(RunToTheEnd(*window));
    QCOMPARE(states, (QList<bool>{false, true, true, true, false}));
    QVERIFY(stillRunning);
    QCOMPARE(Column(*window->JobList(), 4), QStringList{"100%"});
    // the snapshot of the converted picture: full size and as the window showed it
    const QString snaps = folder.File(QStringLiteral("snaps"));
    QCOMPARE(QImage(snaps + QStringLiteral("/Snapshot_full.bmp")).size(), QSize(320, 240));
    QCOMPARE(QImage(snaps + QStringLiteral("/Snapshot_small.jpg")).size(), QSize(372, 210));
    QVERIFY(QFile::exists(snaps + QStringLiteral("/Snapshot_full.jpg")));
    QVERIFY(QFile::exists(snaps + QStringLiteral("/Snapshot_small.bmp")));
}

void ConvertTest::cancelInTheSecondTaskStopsTheRun() {
    TProgramFolder folder;
    TOpenedUrls opened;
    const auto window = MainWithFormat(
        folder, 102, {Fixture("mpeg4_mp3.avi"), Fixture("h264_aac.mp4"), Fixture("fps15.mkv")});
    QVERIFY(window);
    std::atomic<bool> paused = false;
    PauseInTask(*window, 1, paused);
    WhenTrue([&] { return paused.load(); },
             [&] {
                 TfrmProgress* progress = window->ProgressWindow();
                 progress->findChild<QCheckBox*>(QStringLiteral("ckShutDown"))->setChecked(true);
                 QTest::mouseClick(progress->findChild<QPushButton*>(QStringLiteral("btnCancel")),
                                   Qt::LeftButton);
             });
    QVERIFY(RunToTheEnd(*window));
    QCOMPARE(Column(*window->JobList(), 4), (QStringList{"100%", "stopped", ""}));
    QVERIFY(PlayableVideo(OutFolder(folder) + QStringLiteral("/mpeg4_mp3_(new).mp4"), 320, 240));
    // the stopped output is finalised and plays
    QVERIFY(PlayableVideo(OutFolder(folder) + QStringLiteral("/h264_aac_(new).mp4"), 320, 240));
    QVERIFY(!QFile::exists(OutFolder(folder) + QStringLiteral("/fps15_(new).mp4")));
    // a cancelled run opens nothing and never shuts down
    QVERIFY(opened.Urls.isEmpty());
    QCOMPARE(FShutDowns, 0);

    // the next showing ticks "open the folder" again and keeps "shut down"
    window->JobList()->Job(0)->Checked = false;
    window->JobList()->Job(1)->Checked = false;
    window->Converter().OnCustomHook = nullptr;
    // the run waits, paused, until the boxes were read, however fast the machine converts
    std::atomic<bool> pausedAgain = false;
    PauseInTask(*window, 0, pausedAgain);
    QList<bool> boxes;
    WhenModalIs<TfrmProgress>([&](TfrmProgress* progress) {
        boxes << progress->OpenFolderTicked() << progress->ShutDownTicked();
        progress->findChild<QCheckBox*>(QStringLiteral("ckShutDown"))->setChecked(false);
        WhenTrue([&] { return pausedAgain.load(); }, [&] { window->Converter().ResumeConvert(); });
    });
    QVERIFY(RunToTheEnd(*window));
    QCOMPARE(boxes, (QList<bool>{true, true}));
    QCOMPARE(FShutDowns, 0);
}

void ConvertTest::failingTaskIsShownAndTheOthersGoOn() {
    TProgramFolder folder;
    const QString media = folder.File(QStringLiteral("media"));
    const QString gone = CopyFixture("h264_aac.mp4", media, QStringLiteral("gone.mp4"));
    // MP3: a file without sound fails in its pass, the others convert
    const auto window = MainWithFormat(
        folder, 200, {Fixture("video_only.mkv"), gone, Fixture("audio.wav"), Fixture("mpeg4_mp3.avi")});
    QVERIFY(window);
    QVERIFY(QFile::remove(gone));
    QVERIFY(RunToTheEnd(*window));
    QCOMPARE(window->TaskItems(), (std::vector<int>{0, 2, 3}));
    QCOMPARE(Column(*window->JobList(), 4), (QStringList{"failed", "failed", "100%", "100%"}));
    QVERIFY2(window->JobList()->Job(0)->toolTip(4).contains(QStringLiteral("stream")),
             qPrintable(window->JobList()->Job(0)->toolTip(4)));
    // a source gone since Add is named in its row, and the run goes on without it
    QVERIFY2(window->JobList()->Job(1)->toolTip(4).contains(QStringLiteral("gone.mp4")),
             qPrintable(window->JobList()->Job(1)->toolTip(4)));
    auto* box = window->findChild<QMessageBox*>(QStringLiteral("msgTaskFailed"));
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QCOMPARE(box->text(), window->JobList()->Job(0)->toolTip(4));
    QCOMPARE(box->icon(), QMessageBox::Warning);
    box->close();
}

void ConvertTest::aFormatTheSourceCannotBecomeFailsItsRowOnly() {
    TProgramFolder folder;
    // DV: a sound has no picture to write, the clip converts
    const auto window = MainWithFormat(folder, 108, {Fixture("audio.wav"), Fixture("mpeg4_mp3.avi")});
    QVERIFY(window);
    TSeenBox seen;
    CloseNextMessageBox(seen);
    QVERIFY(RunToTheEnd(*window));
    QCOMPARE(window->TaskItems(), (std::vector<int>{1}));
    QCOMPARE(Column(*window->JobList(), 4), (QStringList{"failed", "100%"}));
    QVERIFY2(window->JobList()->Job(0)->toolTip(4).contains(QStringLiteral("no picture")),
             qPrintable(window->JobList()->Job(0)->toolTip(4)));
}

void ConvertTest::shutDownComesAfterACountdown() {
    TProgramFolder folder;
    const auto window = MainWithFormat(folder, 200, {Fixture("audio.wav")});
    QVERIFY(window);
    for (const bool confirm : {false, true}) {
        WhenModalIs<TfrmProgress>([](TfrmProgress* progress) {
            progress->findChild<QCheckBox*>(QStringLiteral("ckShutDown"))->setChecked(true);
            progress->findChild<QCheckBox*>(QStringLiteral("ckOpen"))->setChecked(false);
        });
        int secondsLeft = -1;
        WhenModalIs<TShutdownCountdown>([&](TShutdownCountdown* countdown) {
            secondsLeft = countdown->SecondsLeft();
            QTest::mouseClick(countdown->findChild<QPushButton*>(confirm ? "btnShutDownNow" : "btnCancel"),
                              Qt::LeftButton);
        });
        QVERIFY(RunToTheEnd(*window));
        QTRY_VERIFY(secondsLeft > 0);
        QCOMPARE(FShutDowns, confirm ? 1 : 0);
    }
}

int main(int argc, char** argv) {
    TVelmoraApplication application(argc, argv);
    InstallBaseStyle(application);
    SetApplicationTitle(QStringLiteral("Velmora MKV Converter"));
    ConvertTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ConvertTest.moc"
