// The real program's start in a real window (run under Xvfb): splash, main window, the files of the
// command line in the job list, and screenshots of the window in every theme, kept in the build
// tree.
#include "Probe/AVProbe.h"
#include "Application.h"
#include "Cover.h"
#include "FormatDropDown.h"
#include "GuiTestSupport.h"
#include "JobListView.h"
#include "MainWindow.h"
#include "ProgressWindow.h"
#include "Startup.h"
#include "ThemeManager.h"
#include "Themes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QTimer>
#include <atomic>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <memory>

class StartupXvfbTest : public QObject {
    Q_OBJECT
  private slots:
    void programStartsWithItsFiles();
    void realProgramOpensItsWindow();
};

namespace {

QImage GrabWindow(QWidget* window) {
    return window->screen()->grabWindow(window->winId()).toImage();
}

} // namespace

void StartupXvfbTest::programStartsWithItsFiles() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    TProgramFolder folder;
    const QString shots = QStringLiteral(VELMORA_SCREENSHOT_DIR);
    QDir().mkpath(shots);
    QElapsedTimer clock;
    clock.start();
    const QString videos = folder.File(QStringLiteral("Videos"));
    const QStringList files = {CopyFixture("mpeg4_mp3.avi", videos, QStringLiteral("Harbour at dusk.avi")),
                               CopyFixture("h264_aac.mp4", videos, QStringLiteral("Birthday party.mp4"))};
    const QString out = folder.File(QStringLiteral("out"));
    folder.WriteSettings("[settings]\nOutPutDir=" + out.toStdString() + "\nFormatCode=102\n");
    std::vector<std::wstring> names;
    for (const QString& file : files)
        names.push_back(file.toStdWString());
    const std::unique_ptr<TfrmMain> window(StartVelmora(names, folder.Locations()));
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(window->windowTitle(), QStringLiteral("Velmora MKV Converter ver 1.20 "));
    QTRY_COMPARE(window->JobList()->JobCount(), 2);
    // the splash goes at the first one-second tick after the main window shows
    QTRY_VERIFY_WITH_TIMEOUT(
        !window->findChild<TfrmCover*>() && QApplication::topLevelWidgets().size() > 0 &&
            [] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (qobject_cast<TfrmCover*>(w) && w->isVisible()) return false;
                return true;
            }(),
        5000);
    QVERIFY(clock.elapsed() >= 900);
    QTest::qWait(100);

    const QImage shot = GrabWindow(window.get());
    QCOMPARE(shot.size() / shot.devicePixelRatio(), QSize(754, 517));
    QCOMPARE(window->size(), QSize(754, 517));
    QVERIFY(shot.save(shots + QStringLiteral("/main-window.png")));
    // grown by hand on a real screen: the list and the preview take the room
    window->resize(1180, 760);
    QTRY_COMPARE(window->size(), QSize(1180, 760));
    QTest::qWait(100);
    QVERIFY(window->grab().save(shots + QStringLiteral("/main-window-large.png")));
    window->resize(754, 517);
    QTRY_COMPARE(window->size(), QSize(754, 517));

    // every theme, with the two rows and with an empty list
    for (int theme = 0; theme < Themes::ThemeCount; ++theme) {
        window->SkinMenu()->actions().at(theme)->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTest::qWait(100);
        QVERIFY(GrabWindow(window.get()).save(shots + QStringLiteral("/theme-%1-full.png").arg(theme)));
    }
    // the format list open over the window, video formats expanded, the pointer on a row
    TFormatDropDown* formats = window->FormatList();
    QTest::mouseClick(formats->Arrow(), Qt::LeftButton);
    QVERIFY(formats->ListShowing());
    TFormatListBox* list = formats->List();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, QPoint(8, 30));
    QTest::mouseMove(list->viewport(), QPoint(120, 5 * 20 + 10));
    QTest::qWait(100);
    QVERIFY(GrabWindow(window.get()).save(shots + QStringLiteral("/format-list.png")));
    formats->HideList();

    // the dialogs, as they look over the window
    const auto grabDialog = [&shots](const QString& name) {
        WhenModal([shots, name](QWidget* dialog) {
            QTest::qWait(150);
            GrabWindow(dialog).save(shots + QStringLiteral("/%1.png").arg(name));
            dialog->close();
        });
    };
    grabDialog(QStringLiteral("about"));
    window->findChild<QMenuBar*>()->actions().last()->menu()->actions().last()->trigger();
    grabDialog(QStringLiteral("folder-chooser"));
    window->btnBrowsClick();
    QVERIFY(QFile::exists(shots + QStringLiteral("/about.png")));
    QVERIFY(QFile::exists(shots + QStringLiteral("/folder-chooser.png")));

    // Start from the File menu with the keyboard; Start returns when the run has ended
    {
        TOpenedUrls opened;
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // the progress window as it shows the run, held a moment in the middle of the first file
        TDUvuviZOD& converter = window->Converter();
        const auto storeFrame = converter.OnCustomHook;
        std::atomic<bool> held = false;
        converter.OnCustomHook = [&converter, &held, storeFrame](int index, TBitmap* bitmap, int frame,
                                                                 int64_t pts, bool& update, bool& stop) {
            storeFrame(index, bitmap, frame, pts, update, stop);
            if (frame >= 25 && !held.exchange(true)) converter.PauseConvert();
        };
        WhenTrue([&held] { return held.load(); },
                 [&converter, shots] {
                     QTimer::singleShot(400, qApp, [&converter, shots] {
                         if (auto* progress = qobject_cast<TfrmProgress*>(QApplication::activeModalWidget()))
                             progress->grab().save(shots + QStringLiteral("/progress-window.png"));
                         converter.ResumeConvert();
                     });
                 });
        QTest::keyClick(window.get(), Qt::Key_F, Qt::AltModifier);
        QMenu* file = window->findChild<QMenuBar*>()->actions().first()->menu();
        QTRY_VERIFY(file->isVisible());
        QTest::keyClick(file, Qt::Key_S);
        QTRY_VERIFY_WITH_TIMEOUT(!window->Converting(), 120000);
        for (const char* name : {"Harbour at dusk_(new).mp4", "Birthday party_(new).mp4"}) {
            TAVProbe probe;
            QVERIFY2(probe.LoadFile((out + QLatin1Char('/') + QString::fromLatin1(name)).toStdWString()),
                     name);
            QCOMPARE(probe.VideoStreamCount(), 1);
        }
        QCOMPARE(opened.Urls, QList<QUrl>{QUrl::fromLocalFile(out)});
        converter.OnCustomHook = storeFrame;
    }

    window->btnClearClick();
    for (int theme = 0; theme < Themes::ThemeCount; ++theme) {
        window->SkinMenu()->actions().at(theme)->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTest::qWait(100);
        QVERIFY(GrabWindow(window.get()).save(shots + QStringLiteral("/theme-%1-empty.png").arg(theme)));
    }
    window->close();
}

// The program itself, started as a user starts it: its window appears on the display with its
// caption and size. It runs as a portable copy of its own: ended by a signal, it leaves its job
// journal in the scratch folder, not beside the build tree's program.
void StartupXvfbTest::realProgramOpensItsWindow() {
    TProgramFolder folder;
    QProcess program;
    program.setProgram(folder.CopyProgram(QStringLiteral(VELMORA_PROGRAM)));
    program.setArguments({Fixture("mpeg4_mp3.avi")});
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start();
    QVERIFY(program.waitForStarted());
    const QString caption = QStringLiteral("Velmora MKV Converter ver 1.20 ");
    QString info;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000 && !info.contains(QStringLiteral("Map State: IsViewable"))) {
        QProcess xwininfo;
        xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-name"), caption});
        xwininfo.waitForFinished();
        info = QString::fromUtf8(xwininfo.readAllStandardOutput());
        QTest::qWait(200);
    }
    QVERIFY2(info.contains(QStringLiteral("Map State: IsViewable")), qPrintable(info));
    QVERIFY2(info.contains(QStringLiteral("Width: 754")), qPrintable(info));
    QVERIFY2(info.contains(QStringLiteral("Height: 517")), qPrintable(info));
    QCOMPARE(program.state(), QProcess::Running);
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
}

int main(int argc, char** argv) {
    TVelmoraApplication application(argc, argv);
    InstallBaseStyle(application);
    StartupXvfbTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "StartupXvfbTest.moc"
