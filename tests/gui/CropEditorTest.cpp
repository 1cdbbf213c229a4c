// The crop editor on generated fixtures: opening from the menus with the record's crop shown in
// screen pixels, stepping the spin edits, dragging the rubber band with the mouse, Ok writing even
// source crops and the zoom mode, the last picture at the slider's end, a file without a picture,
// and the borders found in a letterboxed clip.
#include "Application.h"
#include "CropEditor.h"
#include "FFmpeg/Engine.h"
#include "FormatProfile.h"
#include "GuiTestSupport.h"
#include "JobListView.h"
#include "MainWindow.h"
#include "RectTracker.h"
#include "TrimEditor.h"
#include "ThemeManager.h"
#include "FileNames/WideText.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

std::unique_ptr<TfrmMain> WindowWith(TProgramFolder& folder, const QString& file) {
    auto window = ShowMainWindow(folder);
    if (window && window->AddPaths({file}) != 1) return nullptr;
    return window;
}

QSpinBox* Spin(TfrmCrop* crop, const char* name) {
    return crop->findChild<QSpinBox*>(QString::fromLatin1(name));
}

QString LabelText(TfrmCrop* crop, const char* name) {
    return crop->findChild<QLabel*>(QString::fromLatin1(name))->text();
}

void Click(TfrmCrop* crop, const char* name) {
    if (auto* push = crop->findChild<QPushButton*>(QString::fromLatin1(name)))
        push->click();
    else
        crop->findChild<QToolButton*>(QString::fromLatin1(name))->click();
}

// Opens the editor through Crop of the Edit menu or of the list's context menu and runs `inside`
// while it is shown.
void WithEditor(TfrmMain& window, const std::function<void(TfrmCrop*)>& inside,
                bool fromContextMenu = false) {
    QAction* crop = nullptr;
    for (QAction* action : (fromContextMenu ? window.ContextMenu() : window.EditMenu())->actions())
        if (action->text() == QStringLiteral("&Crop")) crop = action;
    QVERIFY(crop);
    bool ran = false;
    WhenModalIs<TfrmCrop>([&](TfrmCrop* editor) {
        inside(editor);
        ran = true;
        if (editor->isVisible()) editor->reject();
    });
    crop->trigger();
    QVERIFY(ran);
}

// The fixture with black pads added above and below, as a film on a 4:3 screen.
QString LetterboxedClip(const QString& folder) {
    const QString file = folder + QStringLiteral("/letterbox.avi");
    TCustomFFmpeg engine;
    engine.Reinitialize();
    engine.OnLog = [](TCustomFFmpeg*, int, const std::string&) {};
    if (!engine.OpenInput(Fixture("mpeg4_mp3.avi").toStdWString())) return {};
    // the fixture's right-hand colour bars are nearly black themselves; they are cut off first
    for (const auto& [option, value] : {std::pair{"an", ""},
                                        {"cropright", "80"},
                                        {"vcodec", "mpeg4"},
                                        {"qscale", "4"},
                                        {"padtop", "40"},
                                        {"padbottom", "40"}})
        engine.ParseOption(option, value);
    if (engine.OpenOutput(file.toStdWString()) <= 0) return {};
    engine.Start(false);
    return engine.Finished() && !engine.ErrorOccurred() ? file : QString();
}

// Where the fixtures' white square starts on the row through its middle: the first pixel of the
// row that is white (the bars are at most 191 bright); -1 when there is none.
int SquareLeftOnRow(const TBitmap& frame, int row) {
    const uint8_t* line = frame.ScanLine(row);
    for (int x = 0; x < frame.Width(); ++x)
        if (line[3 * x] > 230 && line[3 * x + 1] > 230 && line[3 * x + 2] > 230) return x;
    return -1;
}

} // namespace

class CropEditorTest : public QObject {
    Q_OBJECT
  private slots:
    void opensWithTheRecordsCropInScreenPixels();
    void okWritesEvenSourceCropsAndTheZoomMode_data();
    void okWritesEvenSourceCropsAndTheZoomMode();
    void theSpinEditsMoveTheTrackerAndStopAtItsMinimum();
    void draggingTheTrackerMovesTheSpinEdits();
    void theSlidersEndShowsTheLastPicture();
    void aFileWithoutPictureCropsNothing();
    void detectBordersFindsTheLetterbox();
    void aTrimmedAndCroppedJobConvertsToThatPartAndArea();
    void screenshots();
};

void CropEditorTest::opensWithTheRecordsCropInScreenPixels() {
    TProgramFolder folder;
    const auto window = WindowWith(folder, Fixture("mpeg4_mp3.avi"));
    QVERIFY(window);
    TJobItem* job = window->findChild<TJobListView*>()->Job(0);
    job->Record.CropLeft = 8;
    job->Record.CropTop = 24;
    WithEditor(
        *window,
        [&](TfrmCrop* crop) {
            QCOMPARE(crop->windowTitle(), QStringLiteral("Crop"));
            QCOMPARE(crop->size(), QSize(615, 435));
            QCOMPARE(crop->VideoWidth(), 320);
            QCOMPARE(crop->VideoHeight(), 240);
            // 320 x 240 fills the height of 370 x 253: 338 wide, 16 pixels of sky blue either side
            const TScreenRect picture = crop->State().Picture;
            QCOMPARE(picture.Width, 338);
            QCOMPARE(picture.Height, 253);
            // 8 source pixels are 8.45 on screen, 24 are 25.3
            QCOMPARE(Spin(crop, "spedLeft")->value(), 8);
            QCOMPARE(Spin(crop, "spedUp")->value(), 25);
            QCOMPARE(Spin(crop, "spedDown")->value(), 0);
            auto* tracker = crop->findChild<TRectTracker*>();
            QVERIFY(tracker->isVisible());
            QCOMPARE(tracker->geometry(), QRect(picture.Left + 8, picture.Top + 25, 330, 228));
            QCOMPARE(LabelText(crop, "lblLength"), QStringLiteral("2.037 Second"));
            QVERIFY(crop->SlideshowRunning());
            // the slideshow moves on through the file
            QTRY_VERIFY_WITH_TIMEOUT(LabelText(crop, "lblPTS") != QStringLiteral("0.000"), 5000);
            Click(crop, "imgbtnpause");
            QTRY_VERIFY(!crop->SlideshowRunning());
        },
        true);
    // the window is kept, and closing it let go of the file
    QCOMPARE(window->CropEditor()->Probe().FormatContext(), nullptr);
}

void CropEditorTest::okWritesEvenSourceCropsAndTheZoomMode_data() {
    QTest::addColumn<QString>("zoomBefore");
    QTest::addColumn<QString>("zoomAfter");
    QTest::newRow("unknown text becomes full") << "ylbox"
                                               << "full";
    QTest::newRow("letterbox stays") << "lbox"
                                     << "lbox";
    QTest::newRow("original size stays") << "orig"
                                         << "orig";
    QTest::newRow("centred stays") << "cent"
                                   << "cent";
}

void CropEditorTest::okWritesEvenSourceCropsAndTheZoomMode() {
    QFETCH(QString, zoomBefore);
    QFETCH(QString, zoomAfter);
    TProgramFolder folder;
    const auto window = WindowWith(folder, Fixture("mpeg4_mp3.avi"));
    QVERIFY(window);
    TJobItem* job = window->findChild<TJobListView*>()->Job(0);
    job->Record.ZoomMode = zoomBefore.toStdString();
    WithEditor(*window, [&](TfrmCrop* crop) {
        // stepped with the keys as a user does: 10 screen pixels left, 11 up
        QSpinBox* left = Spin(crop, "spedLeft");
        left->setFocus();
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(left, Qt::Key_Up);
        QCOMPARE(left->value(), 10);
        QSpinBox* up = Spin(crop, "spedUp");
        up->setFocus();
        for (int i = 0; i < 11; ++i)
            QTest::keyClick(up, Qt::Key_Up);
        Click(crop, "btnOk");
    });
    // 10 x 320 / 338 = 9.47 -> 9 -> 8; 11 x 240 / 253 = 10.4 -> 10
    QCOMPARE(job->Record.CropLeft, 8);
    QCOMPARE(job->Record.CropTop, 10);
    QCOMPARE(job->Record.CropRight, 0);
    QCOMPARE(job->Record.CropBottom, 0);
    QCOMPARE(QString::fromStdString(job->Record.ZoomMode), zoomAfter);

    // opened again, the stored crop shows as 8 and 11 screen pixels; Cancel keeps the record
    WithEditor(*window, [&](TfrmCrop* crop) {
        QCOMPARE(Spin(crop, "spedLeft")->value(), 8);
        QCOMPARE(Spin(crop, "spedUp")->value(), 11);
        Click(crop, "btnReset");
        QCOMPARE(Spin(crop, "spedLeft")->value(), 0);
        Click(crop, "btnCancel");
    });
    QCOMPARE(job->Record.CropLeft, 8);
}

void CropEditorTest::theSpinEditsMoveTheTrackerAndStopAtItsMinimum() {
    TProgramFolder folder;
    const auto window = WindowWith(folder, Fixture("mpeg4_mp3.avi"));
    QVERIFY(window);
    TJobItem* job = window->findChild<TJobListView*>()->Job(0);
    WithEditor(*window, [&](TfrmCrop* crop) {
        auto* tracker = crop->findChild<TRectTracker*>();
        const TScreenRect picture = crop->State().Picture;
        QSpinBox* down = Spin(crop, "spedDown");
        down->setValue(100);
        QCOMPARE(tracker->geometry(), QRect(picture.Left, picture.Top, 338, 153));
        QSpinBox* up = Spin(crop, "spedUp");
        // a page step far past the bottom stops where 10 pixels are left
        up->setFocus();
        QTest::keyClick(up, Qt::Key_PageUp);
        up->setValue(500);
        QCOMPARE(up->value(), 143);
        QCOMPARE(tracker->height(), 10);
        // at its minimum the tracker does not shrink any further
        up->setValue(144);
        QCOMPARE(up->value(), 143);
        QCOMPARE(tracker->geometry(), QRect(picture.Left, picture.Top + 143, 338, 10));
        Click(crop, "btnOk");
    });
    // 143 x 240 / 253 = 135.7 -> 136; 100 x 240 / 253 = 94.9 -> 95 -> 94
    QCOMPARE(job->Record.CropTop, 136);
    QCOMPARE(job->Record.CropBottom, 94);
    QVERIFY(job->Record.CropTop + job->Record.CropBottom < 240);
}

void CropEditorTest::draggingTheTrackerMovesTheSpinEdits() {
    TProgramFolder folder;
    const auto window = WindowWith(folder, Fixture("mpeg4_mp3.avi"));
    QVERIFY(window);
    TJobItem* job = window->findChild<TJobListView*>()->Job(0);
    WithEditor(*window, [&](TfrmCrop* crop) {
        auto* tracker = crop->findChild<TRectTracker*>();
        const TScreenRect picture = crop->State().Picture;
        // the bottom middle handle, 40 pixels up
        const QPoint handle((tracker->width() + 1) / 2, tracker->height() - 3);
        QTest::mousePress(tracker, Qt::LeftButton, {}, handle);
        QTest::mouseMove(tracker, handle - QPoint(0, 20));
        QTest::mouseMove(tracker, handle - QPoint(0, 40));
        QTest::mouseRelease(tracker, Qt::LeftButton, {}, handle - QPoint(0, 40));
        QCOMPARE(Spin(crop, "spedDown")->value(), 40);
        QCOMPARE(tracker->height(), picture.Height - 40);

        // narrowed by 60 on the right, the whole band moved right by 30
        Spin(crop, "spedRight")->setValue(60);
        const QPoint inside(tracker->width() / 2, tracker->height() / 2);
        QTest::mousePress(tracker, Qt::LeftButton, {}, inside);
        QTest::mouseMove(tracker, inside + QPoint(30, 0));
        QTest::mouseRelease(tracker, Qt::LeftButton, {}, inside + QPoint(30, 0));
        QCOMPARE(Spin(crop, "spedLeft")->value(), 30);
        QCOMPARE(Spin(crop, "spedRight")->value(), 30);
        QCOMPARE(Spin(crop, "spedDown")->value(), 40);
        // dragged far past the right edge, it stays on the picture
        QTest::mousePress(tracker, Qt::LeftButton, {}, inside);
        QTest::mouseMove(tracker, inside + QPoint(200, 0));
        QTest::mouseRelease(tracker, Qt::LeftButton, {}, inside + QPoint(200, 0));
        QVERIFY(tracker->x() >= picture.Left);
        QVERIFY(tracker->geometry().right() < picture.Right());
        QVERIFY(Spin(crop, "spedLeft")->value() > 0);
        QCOMPARE(Spin(crop, "spedLeft")->value() + Spin(crop, "spedRight")->value() + tracker->width(),
                 picture.Width);
        Click(crop, "btnOk");
    });
    // 40 x 240 / 253 = 37.9 -> 38
    QCOMPARE(job->Record.CropBottom, 38);
    QCOMPARE(job->Record.CropLeft % 2, 0);
    QCOMPARE(job->Record.CropRight % 2, 0);
}

// The slider's end (where the slideshow stops) asks for the file's duration, which lies after the
// last picture's time: the preview shows that picture, the square at its 50th step, not black.
void CropEditorTest::theSlidersEndShowsTheLastPicture() {
    TProgramFolder folder;
    const auto window = WindowWith(folder, Fixture("mpeg4_mp3.avi"));
    QVERIFY(window);
    WithEditor(*window, [&](TfrmCrop* crop) {
        Click(crop, "imgbtnpause");
        QTRY_VERIFY(!crop->SlideshowRunning());
        auto* bar = crop->findChild<QSlider*>(QStringLiteral("trcPreview"));
        bar->setValue(bar->maximum());
        QCOMPARE(LabelText(crop, "lblPTS"), QStringLiteral("2.037"));
        const QImage preview = crop->findChild<TCropPicture*>(QStringLiteral("imgPreview"))->grab().toImage();
        const TScreenRect fitted = CropPictureRect(320, 240);
        const int row = fitted.Top + fitted.Height / 2;
        int edge = -1;
        for (int x = fitted.Left; x < fitted.Right() && edge < 0; ++x)
            if (qRed(preview.pixel(x, row)) > 230 && qGreen(preview.pixel(x, row)) > 230 &&
                qBlue(preview.pixel(x, row)) > 230)
                edge = x - fitted.Left;
        const int expected = 49 * 4 * fitted.Width / 320;
        QVERIFY2(std::abs(edge - expected) <= 2,
                 qPrintable(QStringLiteral("edge %1, expected %2").arg(edge).arg(expected)));
    });
}

void CropEditorTest::aFileWithoutPictureCropsNothing() {
    for (const char* file : {"audio.mp3", "garbage.mkv"}) {
        TProgramFolder folder;
        const auto window = ShowMainWindow(folder);
        QVERIFY(window);
        TSeenBox notAdded;
        CloseNextMessageBox(notAdded);
        window->AddPaths({Fixture(file)});
        TJobListView* list = window->findChild<TJobListView*>();
        if (list->topLevelItemCount() == 0) {
            QVERIFY(notAdded.Seen); // a file the list refused, and said so
            continue;
        }
        TJobItem* job = list->Job(0);
        job->Record.CropTop = 20;
        job->Record.CropLeft = 20;
        WithEditor(*window, [&](TfrmCrop* crop) {
            QVERIFY(!crop->findChild<TRectTracker*>()->isVisible());
            QVERIFY(!Spin(crop, "spedUp")->isEnabled());
            QCOMPARE(Spin(crop, "spedUp")->value(), 0);
            QVERIFY(!crop->SlideshowRunning());
            Click(crop, "btnOk");
        });
        QCOMPARE(job->Record.CropTop, 0);
        QCOMPARE(job->Record.CropLeft, 0);
    }
}

void CropEditorTest::detectBordersFindsTheLetterbox() {
    TProgramFolder folder;
    const QString clip = LetterboxedClip(folder.Path());
    QVERIFY(!clip.isEmpty());
    const auto window = WindowWith(folder, clip);
    QVERIFY(window);
    TJobItem* job = window->findChild<TJobListView*>()->Job(0);
    WithEditor(*window, [&](TfrmCrop* crop) {
        QCOMPARE(crop->VideoHeight(), 320);
        Click(crop, "btnDetect");
        // 40 of 320 source lines are 31.6 of 253 on screen
        QCOMPARE(Spin(crop, "spedUp")->value(), 32);
        QCOMPARE(Spin(crop, "spedDown")->value(), 32);
        QCOMPARE(Spin(crop, "spedLeft")->value(), 0);
        QVERIFY(LabelText(crop, "lblDetected").contains(QStringLiteral("up 40")));
        Click(crop, "btnOk");
    });
    QCOMPARE(job->Record.CropTop, 40);
    QCOMPARE(job->Record.CropBottom, 40);
    QCOMPARE(job->Record.CropLeft, 0);
    QCOMPARE(job->Record.CropRight, 0);
}

void CropEditorTest::aTrimmedAndCroppedJobConvertsToThatPartAndArea() {
    TProgramFolder folder;
    const auto window = WindowWith(folder, Fixture("six_seconds.mkv"));
    QVERIFY(window);
    TJobItem* job = window->findChild<TJobListView*>()->Job(0);

    // 2 s to 5 s in the trim editor
    QAction* trimAction = nullptr;
    for (QAction* action : window->EditMenu()->actions())
        if (action->text() == QStringLiteral("&Trim")) trimAction = action;
    QVERIFY(trimAction);
    WhenModalIs<TfrmTrim>([](TfrmTrim* trim) {
        trim->findChild<QLineEdit*>(QStringLiteral("maskedtStartTime"))->setText(QStringLiteral("000002"));
        trim->maskedtStartTimeExit();
        trim->findChild<QLineEdit*>(QStringLiteral("maskedtEndTime"))->setText(QStringLiteral("000005"));
        trim->maskedtEndTimeExit();
        trim->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
    });
    trimAction->trigger();
    QCOMPARE(job->Record.TrimStart, 2000);
    QCOMPARE(job->Record.TrimLength, 3000);

    // 17 screen pixels off the top and the bottom are 16 of the 240 source lines
    WithEditor(*window, [&](TfrmCrop* crop) {
        Spin(crop, "spedUp")->setValue(17);
        Spin(crop, "spedDown")->setValue(17);
        Click(crop, "btnOk");
    });
    QCOMPARE(job->Record.CropTop, 16);
    QCOMPARE(job->Record.CropBottom, 16);

    // the profile keeps the source's size, so the output's frame is the cropped picture itself
    const TGlobalObject global(folder.Locations());
    TIniFile settings = global.Settings();
    EnsureProfile(settings, global.Formats(), 0);
    settings.WriteString(FormatSection(0), "parazoom", "ylbox");
    std::string failure;
    const std::wstring output = ConvertJob(folder, job->Record, 0, failure);
    QVERIFY2(!output.empty(), failure.c_str());
    TAVProbe probe;
    QVERIFY(probe.LoadFile(output));
    TFileStreamInfo info;
    QVERIFY(probe.GetFileStreamInfo(info));
    // within one picture (40 ms at 25 per second) of the chosen three seconds
    QVERIFY2(std::abs(info.Duration - 3000000) <= 40000, QByteArray::number(qint64(info.Duration)));
    const TBitmap& first = probe.GetFrameBitmap(-1, 0);
    QCOMPARE(first.Width(), 320);
    QCOMPARE(first.Height(), 240 - 32);
    QVERIFY(probe.FramePTS() < 40000);
    // the square moves 4 pixels a picture along a 260-pixel track and is at 200 in the picture
    // at 2 s (the 50th); its middle row is source line 120, line 104 of the cropped picture
    const int left = SquareLeftOnRow(first, 104);
    QVERIFY2(std::abs(left - 200) <= 1, QByteArray::number(left));
}

void CropEditorTest::screenshots() {
    TProgramFolder folder;
    const QString clip = LetterboxedClip(folder.Path());
    QVERIFY(!clip.isEmpty());
    const auto window = WindowWith(folder, clip);
    QVERIFY(window);
    QVERIFY(QDir().mkpath(QStringLiteral(VELMORA_SCREENSHOT_DIR)));
    for (int theme : {0, 5}) {
        TThemeManager::Instance().Apply(window.get(), theme);
        WithEditor(*window, [&](TfrmCrop* crop) {
            Click(crop, "imgbtnpause");
            Click(crop, "btnDetect");
            QTest::qWait(100);
            crop->grab().save(QStringLiteral(VELMORA_SCREENSHOT_DIR "/crop-editor-theme%1.png").arg(theme));
        });
    }
}

int main(int argc, char** argv) {
    TVelmoraApplication application(argc, argv);
    InstallBaseStyle(application);
    CropEditorTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "CropEditorTest.moc"
