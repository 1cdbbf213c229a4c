// The conversion's preview window: a real conversion shows the pictures it writes in a small tool
// window above the others, captioned with the picture's time; closing the window ends the preview
// and never the conversion.
#include "EnginePreviewWindow.h"
#include "GuiTestSupport.h"
#include "QtMainThread.h"
#include "FFmpeg/Engine.h"
#include "Libraries/FFmpegLoader.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

class EnginePreviewWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void cleanup();
    void aConversionShowsItsPicturesInAToolWindowOnTop();
    void closingTheWindowEndsThePreviewNotTheConversion();
    void thePictureMovesTheWindow();

  private:
    // Starts converting the fixture to out.avi in `dir` on a worker, at the source's own rate so
    // that the window has time to be looked at.
    void StartConversion(TCustomFFmpeg& engine, const QTemporaryDir& dir);
    static TEnginePreviewWindow* ShownWindow();
    std::atomic<bool> FEnded = false;
};

void EnginePreviewWindowTest::initTestCase() {
    QVERIFY(FFLoader.LoadLibs(ConverterLibraries));
    HandMainThreadCallsToQt();
    InstallEnginePreviewWindows();
}

void EnginePreviewWindowTest::cleanup() {
    // a window left over must not be taken for the next case's
    QTRY_VERIFY(!ShownWindow());
}

void EnginePreviewWindowTest::StartConversion(TCustomFFmpeg& engine, const QTemporaryDir& dir) {
    FEnded = false;
    engine.Reinitialize();
    engine.OnTerminate = [this](TCustomFFmpeg*) { FEnded = true; };
    engine.ParseOption("re", "");
    QVERIFY(engine.OpenInput(Fixture("mpeg4_mp3.avi").toStdWString()));
    engine.ParseOption("vcodec", "mpeg4");
    QVERIFY(engine.OpenOutput(dir.filePath("out.avi").toStdWString()) >= 0);
    engine.SetPreviewFlags(PreviewFlagWindow);
    engine.Start(true);
    engine.Resume();
}

TEnginePreviewWindow* EnginePreviewWindowTest::ShownWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<TEnginePreviewWindow*>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

void EnginePreviewWindowTest::aConversionShowsItsPicturesInAToolWindowOnTop() {
    QTemporaryDir dir;
    TCustomFFmpeg engine;
    StartConversion(engine, dir);
    QTRY_VERIFY_WITH_TIMEOUT(ShownWindow() != nullptr, 10000);
    TEnginePreviewWindow* window = ShownWindow();
    QVERIFY(window->windowFlags().testFlag(Qt::Tool));
    QVERIFY(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    // the client area is the picture's size
    QCOMPARE(window->size(), window->Picture().size());
    QVERIFY(window->width() > 0 && window->height() > 0);
    // the caption is the time of the picture shown, and it moves on
    const QRegularExpression timeText(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$"));
    QTRY_VERIFY(timeText.match(window->windowTitle()).hasMatch());
    const QString first = window->windowTitle();
    QTRY_VERIFY_WITH_TIMEOUT(window->windowTitle() != first, 5000);
    // the picture is the source's, not an empty black window
    const QImage picture = window->Picture();
    int lit = 0;
    for (int y = 0; y < picture.height(); y += 8)
        for (int x = 0; x < picture.width(); x += 8)
            if (qGray(picture.pixel(x, y)) > 40) ++lit;
    QVERIFY2(lit > 0, "the window shows a black picture");
    // the window goes with the conversion
    QTRY_VERIFY_WITH_TIMEOUT(FEnded.load(), 30000);
    QVERIFY(engine.Finished());
    QTRY_VERIFY(!ShownWindow());
}

void EnginePreviewWindowTest::closingTheWindowEndsThePreviewNotTheConversion() {
    QTemporaryDir dir;
    TCustomFFmpeg engine;
    StartConversion(engine, dir);
    QTRY_VERIFY_WITH_TIMEOUT(ShownWindow() != nullptr, 10000);
    QVERIFY(!FEnded.load());
    ShownWindow()->close();
    // the conversion runs on to its end without a window coming back
    bool reopened = false;
    QTRY_VERIFY_WITH_TIMEOUT((reopened = reopened || ShownWindow() != nullptr, FEnded.load()), 30000);
    QVERIFY(!reopened);
    QVERIFY(engine.Finished());
    QVERIFY(!engine.ErrorOccurred());
    QVERIFY(QFileInfo(dir.filePath("out.avi")).size() > 0);
    QCOMPARE(engine.PreviewFlags() & PreviewFlagWindow, 0);
}

void EnginePreviewWindowTest::thePictureMovesTheWindow() {
    TEnginePreviewWindow window(160, 120, [] {});
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QPoint before = window.pos();
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(10, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 30), window.mapToGlobal(QPointF(40, 30)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &move);
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(40, 30));
    QCOMPARE(window.pos(), before + QPoint(30, 20));
}

QTEST_MAIN(EnginePreviewWindowTest)
#include "EnginePreviewWindowTest.moc"
