// The preview pane of the main window with the real player on generated fixtures: the transport
// buttons and their looks, the end of a file, the position bar's selection and seeking, volume and
// mute, snapshots, Play on an empty list, files that do not open, and the picture in the panel,
// including the pictures it converts ahead as they leave the decoder, and the selected row's first
// picture while nothing plays.
#include "Application.h"
#include "DesktopServices.h"
#include "Libraries/FFmpegLoader.h"
#include "GuiTestSupport.h"
#include "IniFile.h"
#include "JobListView.h"
#include "MainWindow.h"
#include "PreviewPane.h"
#include "ThemeManager.h"
#include "Themes.h"
#include "CropEditor.h"
#include "TrimEditor.h"
#include "VideoPanel.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Playing a 2 s fixture, even on a busy machine with the dummy sound driver.
constexpr int PlayTimeout = 20000;

// The enabled states of Play, Pause, Stop and the position bar.
QString Look(TfrmMain& window) {
    QString look;
    for (const char* name : {"imgbtnPlay", "imgbtnPause", "imgbtnStop"})
        look += window.findChild<QToolButton*>(QString::fromLatin1(name))->isEnabled() ? QLatin1Char('1')
                                                                                       : QLatin1Char('0');
    return look + (window.Preview()->PositionBar()->isEnabled() ? QLatin1Char('1') : QLatin1Char('0'));
}
const QString StoppedLook = QStringLiteral("1000");
const QString PlayingLook = QStringLiteral("0111");
const QString PausedLook = QStringLiteral("1011");

QToolButton* Button(TfrmMain& window, const char* name) {
    return window.findChild<QToolButton*>(QString::fromLatin1(name));
}

QString LabelText(TfrmMain& window, const char* name) {
    return window.findChild<QLabel*>(QString::fromLatin1(name))->text();
}

int Selection(TfrmMain& window) {
    return window.Preview()->PositionBar()->SelectionEnd();
}

// The main window with the fixtures as rows, the first selected.
std::unique_ptr<TfrmMain> WindowWith(TProgramFolder& folder, const QStringList& files) {
    auto window = ShowMainWindow(folder);
    if (window && window->AddPaths(files) != files.size()) return nullptr;
    return window;
}

int StoredInteger(const TProgramFolder& folder, const char* key) {
    return TIniFile(folder.SettingsFile().toStdWString()).ReadInteger("settings", key, -1);
}

// A point of the bar in the window's coordinates, `share` of the way along it.
QPoint BarPoint(TfrmMain& window, double share) {
    TPositionBar* bar = window.Preview()->PositionBar();
    const int x = share <= 0 ? 5 : static_cast<int>(bar->width() * share);
    return bar->mapTo(&window, QPoint(x, bar->height() / 2));
}

bool IsBlack(QRgb pixel) {
    return qRed(pixel) < 24 && qGreen(pixel) < 24 && qBlue(pixel) < 24;
}

// A picture of one colour given in YUV (limited range), its planes held here.
class TSolidPicture {
  public:
    TSolidPicture(int width, int height, uint8_t y, uint8_t u, uint8_t v)
        : FY(static_cast<size_t>(width) * height, y), FU(static_cast<size_t>(width / 2) * (height / 2), u),
          FV(FU.size(), v) {
        FPicture.Planes[0] = FY.data();
        FPicture.Planes[1] = FU.data();
        FPicture.Planes[2] = FV.data();
        FPicture.Pitches[0] = width;
        FPicture.Pitches[1] = FPicture.Pitches[2] = width / 2;
        FPicture.Width = width;
        FPicture.Height = height;
    }
    TVideoPicture Numbered(uint64_t serial) const {
        TVideoPicture picture = FPicture;
        picture.Serial = serial;
        return picture;
    }

  private:
    std::vector<uint8_t> FY, FU, FV;
    TVideoPicture FPicture;
};

// The colour that stands out in a pixel: 'r', 'g', 'b', 'y' (yellow) or '?'.
char Dominant(const QColor& colour) {
    const bool r = colour.red() > 180, g = colour.green() > 180, b = colour.blue() > 180;
    const bool lowR = colour.red() < 80, lowG = colour.green() < 80, lowB = colour.blue() < 80;
    if (r && lowG && lowB) return 'r';
    if (g && lowR && lowB) return 'g';
    if (b && lowR && lowG) return 'b';
    if (r && g && lowB) return 'y';
    return '?';
}

} // namespace

class PreviewPaneTest : public QObject {
    Q_OBJECT
  private slots:
    void playPauseResumeStop();
    void theEndReturnsToTheStoppedLook();
    void theSelectionAdvancesWhileTheSliderStays();
    void keyboardSeeksAtOnce();
    void aDragSeeksOnlyWhenReleased();
    void volumeAndMuteAreStored();
    void snapshotsFollowTheSwitches();
    void playOnAnEmptyListAddsThenPlays();
    void aFileThatDoesNotOpenShowsThePlayingLook();
    void withoutASoundDeviceTheVideoStillPlays();
    void thePanelShowsThePictureInItsRectangle();
    void anAudioFileShowsItsWaveform();
    void aPicturePreparedAheadIsShownOnlyAsItself();
    void thePositionBarSitsOnItsGroupBackground();
    void thePositionBarRepaintsWhereItsBandChanged();
    void thePositionBarsGrooveFollowsItsLook();
    void resettingThePositionBarSeeksNothing();
    void editorsStopThePreview();
    void theSelectedRowsFirstPictureShowsWhileNothingPlays();
};

void PreviewPaneTest::playPauseResumeStop() {
    TProgramFolder folder;
    const auto window = WindowWith(folder, {Fixture("mpeg4_mp3.avi")});
    QVERIFY(window);
    TPreviewPane* pane = window->Preview();
    QCOMPARE(Look(*window), StoppedLook);

    Button(*window, "imgbtnPlay")->click();
    QCOMPARE(Look(*window), PlayingLook);
    QVERIFY(!pane->Stopped() && !pane->Paused());
    QCOMPARE(LabelText(*window, "lblPTS"), QStringLiteral("0:00:02"));
    QTRY_VERIFY_WITH_TIMEOUT(window->Player().CurrentPosition() > 200000, PlayTimeout);

    Button(*window, "imgbtnPause")->click();
    QCOMPARE(Look(*window), PausedLook);
    QVERIFY(pane->Paused() && !pane->Stopped());
    // pausing again changes nothing
    pane->imgbtnPauseClick();
    QCOMPARE(Look(*window), PausedLook);
    QVERIFY(pane->Paused());

    // Play resumes the same file where it was
    const int64_t pausedAt = window->Player().CurrentPosition();
    Button(*window, "imgbtnPlay")->click();
    QCOMPARE(Look(*window), PlayingLook);
    QVERIFY(!pane->Paused());
    QTRY_VERIFY_WITH_TIMEOUT(window->Player().CurrentPosition() > pausedAt, PlayTimeout);
    QVERIFY(window->Player().CurrentPosition() < 2000000);

    Button(*window, "imgbtnStop")->click();
    QCOMPARE(Look(*window), StoppedLook);
    QVERIFY(pane->Stopped() && !pane->Paused());
    QCOMPARE(LabelText(*window, "lblTime"), QStringLiteral("00:00:00"));
    QCOMPARE(LabelText(*window, "lblPTS"), QStringLiteral("00:00:00"));
    QCOMPARE(Selection(*window), 0);
    QCOMPARE(window->Player().CurrentFrame().Width(), 0);
    // the panel is black again
    const QImage panel = pane->VideoPanel()->grab().toImage();
    QVERIFY(IsBlack(panel.pixel(panel.width() / 2, panel.height() / 2)));
}

void PreviewPaneTest::theEndReturnsToTheStoppedLook() {
    TProgramFolder folder;
    const auto window = WindowWith(folder, {Fixture("video_only.mkv")});
    QVERIFY(window);
    TPreviewPane* pane = window->Preview();
    Button(*window, "imgbtnPlay")->click();
    QTRY_VERIFY_WITH_TIMEOUT(pane->Stopped(), PlayTimeout);
    QCOMPARE(Look(*window), StoppedLook);
    QVERIFY(!pane->Paused());
    QCOMPARE(Selection(*window), 0);
    QCOMPARE(window->Preview()->PositionBar()->value(), 0);
    QCOMPARE(LabelText(*window, "lblTime"), QStringLiteral("00:00:00"));
    QCOMPARE(LabelText(*window, "lblPTS"), QStringLiteral("00:00:00"));
    // the file stays open, paused at its start; Stop in the stopped look does nothing
    QVERIFY(window->Player().CurrentFrame().Width() > 0);
    pane->imgbtnStopClick();
    QVERIFY(window->Player().CurrentFrame().Width() > 0);

    // the next Play opens the file anew and plays it from the start
    Button(*window, "imgbtnPlay")->click();
    QCOMPARE(Look(*window), PlayingLook);
    QCOMPARE(LabelText(*window, "lblPTS"), QStringLiteral("0:00:02"));
    QTRY_VERIFY_WITH_TIMEOUT(Selection(*window) > 0, PlayTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(pane->Stopped(), PlayTimeout);

    // Clear closes the file for good
    window->btnClearClick();
    QCOMPARE(window->Player().CurrentFrame().Width(), 0);
}

void PreviewPaneTest::theSelectionAdvancesWhileTheSliderStays() {
    TProgramFolder folder;
    const auto window = WindowWith(folder, {Fixture("video_only.mkv")});
    QVERIFY(window);
    TPositionBar* bar = window->Preview()->PositionBar();
    Button(*window, "imgbtnPlay")->click();
    QCOMPARE(bar->maximum(), bar->width());
    QVERIFY(bar->SliderVisible());
    QTRY_VERIFY_WITH_TIMEOUT(Selection(*window) > 0, PlayTimeout);
    const int early = Selection(*window);
    QTRY_VERIFY_WITH_TIMEOUT(Selection(*window) > early + 20, PlayTimeout);
    QCOMPARE(bar->SelectionStart(), 0);
    QVERIFY(Selection(*window) <= bar->maximum());
    QCOMPARE(bar->value(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(LabelText(*window, "lblTime"), QStringLiteral("0:00:01"), PlayTimeout);
}

void PreviewPaneTest::keyboardSeeksAtOnce() {
    TProgramFolder folder;
    const auto window = WindowWith(folder, {Fixture("video_only.mkv")});
    QVERIFY(window);
    TPositionBar* bar = window->Preview()->PositionBar();
    Button(*window, "imgbtnPlay")->click();
    // past the middle, then back by keyboard: only a seek moves the position backwards
    QTRY_VERIFY_WITH_TIMEOUT(Selection(*window) > bar->maximum() / 2, PlayTimeout);
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_PageUp);
    QCOMPARE(bar->value(), bar->pageStep());
    QTRY_VERIFY_WITH_TIMEOUT(Selection(*window) < bar->maximum() / 4, PlayTimeout);
}

void PreviewPaneTest::aDragSeeksOnlyWhenReleased() {
    TProgramFolder folder;
    const auto window = WindowWith(folder, {Fixture("video_only.mkv")});
    QVERIFY(window);
    TPositionBar* bar = window->Preview()->PositionBar();
    Button(*window, "imgbtnPlay")->click();
    QTRY_VERIFY_WITH_TIMEOUT(Selection(*window) > bar->maximum() / 3, PlayTimeout);
    QWindow* handle = window->windowHandle();
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, BarPoint(*window, 0));
    QTest::mouseMove(handle, BarPoint(*window, 0.08));
    QVERIFY(bar->value() > 0);
    const int heldAt = Selection(*window);
    // while the button is held the playback goes on from where it was
    for (int i = 0; i < 6; ++i) {
        QTest::qWait(50);
        QVERIFY(Selection(*window) >= heldAt);
    }
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, BarPoint(*window, 0.08));
    QTRY_VERIFY_WITH_TIMEOUT(Selection(*window) < heldAt, PlayTimeout);
}

void PreviewPaneTest::volumeAndMuteAreStored() {
    TProgramFolder folder;
    folder.WriteSettings("[settings]\nvolume=100\nmute=0\n");
    const auto window = WindowWith(folder, {});
    QVERIFY(window);
    QSlider* volume = window->VolumeSlider();
    QCOMPARE(volume->value(), 100);
    QCOMPARE(int(window->Player().AudioVolume()), 100);

    // a click on the groove moves the slider a page; its release stores the position
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      volume->mapTo(window.get(), QPoint(4, volume->height() / 2)));
    QCOMPARE(volume->value(), 98);
    QCOMPARE(int(window->Player().AudioVolume()), 98);
    QCOMPARE(StoredInteger(folder, "volume"), 98);
    // the keyboard changes the sound at once and the stored value at the next mouse release
    volume->setFocus();
    QTest::keyClick(volume, Qt::Key_Right);
    QCOMPARE(int(window->Player().AudioVolume()), 99);
    QCOMPARE(StoredInteger(folder, "volume"), 98);

    QTest::mouseClick(window->MuteBox(), Qt::LeftButton);
    QVERIFY(window->Player().Mute());
    QCOMPARE(StoredInteger(folder, "mute"), 1);
    QTest::mouseClick(window->MuteBox(), Qt::LeftButton);
    QVERIFY(!window->Player().Mute());
    QCOMPARE(StoredInteger(folder, "mute"), 0);
}

void PreviewPaneTest::snapshotsFollowTheSwitches() {
    TProgramFolder folder;
    const QString snaps = folder.File(QStringLiteral("snaps"));
    folder.WriteSettings("[settings]\nSnapOutPutDir=" + snaps.toStdString() + "\n");
    const auto window = WindowWith(folder, {Fixture("video_only.mkv")});
    QVERIFY(window);
    TOpenedUrls opened;
    const QStringList all = {"Snapshot_full.bmp", "Snapshot_full.jpg", "Snapshot_small.bmp",
                             "Snapshot_small.jpg"};

    // nothing on screen: nothing happens
    Button(*window, "imgbtnSnap")->click();
    QVERIFY(opened.Urls.isEmpty());
    QVERIFY(!QDir(snaps).exists());

    Button(*window, "imgbtnPlay")->click();
    QTRY_VERIFY_WITH_TIMEOUT(Selection(*window) > 10, PlayTimeout);
    Button(*window, "imgbtnPause")->click();
    Button(*window, "imgbtnSnap")->click();
    QCOMPARE(QDir(snaps).entryList(QDir::Files, QDir::Name), all);
    for (const QString& name : all) {
        const QImage image(snaps + QLatin1Char('/') + name);
        const QSize expected = name.contains(QStringLiteral("full")) ? QSize(320, 240) : QSize(220, 186);
        QCOMPARE(image.size(), expected);
    }
    QCOMPARE(opened.Urls, QList<QUrl>{QUrl::fromLocalFile(snaps)});

    // no format switched on: no file, the folder is still opened
    for (const QString& name : all)
        QFile::remove(snaps + QLatin1Char('/') + name);
    TIniFile settings(folder.SettingsFile().toStdWString());
    settings.WriteInteger("settings", "snapBmp", 0);
    settings.WriteInteger("settings", "snapJpg", 0);
    Button(*window, "imgbtnSnap")->click();
    QVERIFY(QDir(snaps).entryList(QDir::Files).isEmpty());
    QCOMPARE(opened.Urls.size(), 2);
}

void PreviewPaneTest::playOnAnEmptyListAddsThenPlays() {
    TProgramFolder folder;
    const auto window = WindowWith(folder, {});
    QVERIFY(window);
    const QString file = Fixture("mpeg4_mp3.avi");
    bool asked = false;
    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) return;
        asked = true;
        dialog->setDirectory(QFileInfo(file).absolutePath());
        dialog->selectFile(QFileInfo(file).fileName());
        QMetaObject::invokeMethod(dialog, "accept");
    });
    Button(*window, "imgbtnPlay")->click();
    QVERIFY(asked);
    QCOMPARE(window->JobList()->JobCount(), 1);
    QVERIFY(!window->Preview()->PlayAfterAdd());
    QCOMPARE(Look(*window), PlayingLook);
    QCOMPARE(QString::fromStdWString(window->Player().FileName), file);
    QTRY_VERIFY_WITH_TIMEOUT(Selection(*window) > 0, PlayTimeout);
}

void PreviewPaneTest::aFileThatDoesNotOpenShowsThePlayingLook() {
    TProgramFolder folder;
    const QString media = folder.File(QStringLiteral("media"));
    const QString file = CopyFixture("mpeg4_mp3.avi", media, QStringLiteral("gone.avi"));
    const auto window = WindowWith(folder, {file});
    QVERIFY(window);
    // the file changes under the row after it was added
    QFile::remove(file);
    QFile::copy(Fixture("garbage.mkv"), file);
    Button(*window, "imgbtnPlay")->click();
    QCOMPARE(Look(*window), PlayingLook);
    QVERIFY2(window->LogMemo()->toPlainText().contains(QStringLiteral("gone.avi")),
             qPrintable(window->LogMemo()->toPlainText()));
    QTest::qWait(200);
    QCOMPARE(Selection(*window), 0);
    QCOMPARE(LabelText(*window, "lblTime"), QStringLiteral("00:00:00"));
    Button(*window, "imgbtnStop")->click();
    QCOMPARE(Look(*window), StoppedLook);
}

void PreviewPaneTest::withoutASoundDeviceTheVideoStillPlays() {
    const QByteArray driver = qgetenv("SDL_AUDIODRIVER");
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    TProgramFolder folder;
    const auto window = WindowWith(folder, {Fixture("mpeg4_mp3.avi")});
    QVERIFY(window);
    Button(*window, "imgbtnPlay")->click();
    QTRY_VERIFY_WITH_TIMEOUT(Selection(*window) > 10, PlayTimeout);
    window->Preview()->imgbtnStopClick();
    qputenv("SDL_AUDIODRIVER", driver);
    QVERIFY2(window->LogMemo()->toPlainText().contains(QStringLiteral("SDL_OpenAudio() failed")),
             qPrintable(window->LogMemo()->toPlainText()));
}

void PreviewPaneTest::thePanelShowsThePictureInItsRectangle() {
    TProgramFolder folder;
    const auto window = WindowWith(folder, {Fixture("video_only.mkv")});
    QVERIFY(window);
    TVideoPanel* panel = window->Preview()->VideoPanel();
    QCOMPARE(panel->size(), QSize(220, 186));
    Button(*window, "imgbtnPlay")->click();
    QTRY_VERIFY_WITH_TIMEOUT(Selection(*window) > 20, PlayTimeout);
    Button(*window, "imgbtnPause")->click();
    QTRY_VERIFY_WITH_TIMEOUT(panel->PicturesPainted() > 3, PlayTimeout);
    QTest::qWait(100);
    const QImage shown = panel->grab().toImage();
    QVERIFY(QDir().mkpath(QStringLiteral(VELMORA_SCREENSHOT_DIR)));
    window->grab().save(QStringLiteral(VELMORA_SCREENSHOT_DIR "/preview-playing.png"));
    // 320x240 in 220x186: 220x164 at (0, 11), black bars above and below
    for (const int x : {5, 110, 215}) {
        QVERIFY(IsBlack(shown.pixel(x, 5)));
        QVERIFY(IsBlack(shown.pixel(x, 180)));
    }
    // a picture repaints only its own rectangle of the window: the pictures reach the window's
    // backing store there, the same as the panel renders them
    const QPoint at = panel->mapTo(window.get(), QPoint(0, 0));
    const QImage onScreen = panel->screen()->grabWindow(window->winId(), at.x(), at.y(), 220, 186).toImage();
    QCOMPARE(onScreen.convertToFormat(QImage::Format_RGB32).copy(0, 11, 220, 164),
             shown.convertToFormat(QImage::Format_RGB32).copy(0, 11, 220, 164));
    // the second colour bar (yellow) covers source columns 40..79, panel columns 28..54
    const QRgb yellow = shown.pixel(41, 30);
    QVERIFY2(qRed(yellow) > 150 && qGreen(yellow) > 150 && qBlue(yellow) < 70,
             qPrintable(QString::number(yellow, 16)));
    // the white square, vertically centred, where the player's picture has it
    const TBitmap& frame = window->Player().CurrentFrame();
    QCOMPARE(frame.Width(), 320);
    int squareLeft = -1;
    for (int x = 0; x < frame.Width() && squareLeft < 0; ++x) {
        const uint8_t* pixel = frame.ScanLine(120) + 3 * x;
        if (pixel[0] > 240 && pixel[1] > 240 && pixel[2] > 240) squareLeft = x;
    }
    QVERIFY(squareLeft >= 0);
    // the square is 60 source pixels wide: its middle, allowing for the picture shown being one
    // frame behind the one decoded
    const int middle = (squareLeft + 30) * 220 / 320;
    const QRgb white = shown.pixel(middle, 11 + 82);
    QVERIFY2(qRed(white) > 235 && qGreen(white) > 235 && qBlue(white) > 235,
             qPrintable(QString::number(white, 16)));
}

void PreviewPaneTest::anAudioFileShowsItsWaveform() {
    TProgramFolder folder;
    const auto window = WindowWith(folder, {Fixture("audio.wav")});
    QVERIFY(window);
    TVideoPanel* panel = window->Preview()->VideoPanel();
    Button(*window, "imgbtnPlay")->click();
    QTRY_VERIFY_WITH_TIMEOUT(panel->PicturesPainted() > 2, PlayTimeout);
    // two channels: two traces and the white separator line across the middle
    const QImage shown = panel->grab().toImage();
    int white = 0;
    for (int x = 0; x < shown.width(); ++x)
        white += qRed(shown.pixel(x, shown.height() / 2)) > 200 ? 1 : 0;
    QVERIFY2(white > shown.width() / 2, qPrintable(QString::number(white)));
    // snapshots need a picture: an audio file has none
    TOpenedUrls opened;
    Button(*window, "imgbtnSnap")->click();
    QVERIFY(opened.Urls.isEmpty());
}

void PreviewPaneTest::aPicturePreparedAheadIsShownOnlyAsItself() {
    // The player offers each picture as it leaves the decoder and shows it later under the same
    // number; the panel converts it on the offer and takes that at the hand-over. To see which of
    // the two a hand-over painted, the offers here carry another colour than the picture shown.
    QVERIFY(FFLoader.LoadLibs(PlayerLibraries));
    const TSolidPicture red(320, 180, 81, 90, 240), green(320, 180, 145, 54, 34),
        blue(320, 180, 41, 240, 110), yellow(320, 180, 210, 16, 146);
    TVideoPanel panel;
    panel.resize(220, 186);
    const TDisplayRect area{0, 0, 220, 186};
    const TDisplayRect wide{0, 31, 220, 124};
    const TDisplayRect narrow{40, 31, 140, 124};
    uint64_t serial = 1000;
    const auto shown = [&](const TSolidPicture& picture, uint64_t number, const TDisplayRect& rect) {
        panel.ShowPicture(picture.Numbered(number), rect, area);
        return Dominant(panel.grab().toImage().pixelColor(110, 93));
    };
    // nothing is prepared before a picture was shown: the panel does not know the size yet
    panel.PreparePicture(red.Numbered(++serial));
    QCOMPARE(shown(blue, serial, wide), 'b');

    // the offer is taken once; showing the same picture again (a redisplay) converts it anew
    panel.PreparePicture(red.Numbered(++serial));
    QCOMPARE(shown(blue, serial, wide), 'r');
    QCOMPARE(shown(blue, serial, wide), 'b');

    // two offers in flight: the one waiting for its turn and the one decoded after it
    const uint64_t first = ++serial, second = ++serial;
    panel.PreparePicture(red.Numbered(first));
    panel.PreparePicture(yellow.Numbered(second));
    QCOMPARE(shown(blue, first, wide), 'r');
    QCOMPARE(shown(blue, second, wide), 'y');

    // a third offer pushes out the oldest, which was dropped as late
    const uint64_t dropped = ++serial, kept = ++serial, next = ++serial;
    panel.PreparePicture(red.Numbered(dropped));
    panel.PreparePicture(green.Numbered(kept));
    panel.PreparePicture(yellow.Numbered(next));
    QCOMPARE(shown(blue, kept, wide), 'g');
    QCOMPARE(shown(blue, next, wide), 'y');

    // a picture passed by (a seek) is never shown for a later one
    const uint64_t passed = ++serial;
    panel.PreparePicture(red.Numbered(passed));
    QCOMPARE(shown(blue, ++serial, wide), 'b');
    QCOMPARE(shown(blue, passed, wide), 'b');

    // another size than the offer was made at, no number, or the panel cleared: converted anew
    panel.PreparePicture(red.Numbered(++serial));
    QCOMPARE(shown(blue, serial, narrow), 'b');
    QCOMPARE(panel.grab().toImage().pixelColor(20, 93), QColor(Qt::black));
    panel.PreparePicture(red.Numbered(++serial));
    QCOMPARE(shown(green, serial, narrow), 'r');
    panel.PreparePicture(red.Numbered(0));
    QCOMPARE(shown(blue, 0, narrow), 'b');
    panel.PreparePicture(red.Numbered(++serial));
    panel.Clear();
    QCOMPARE(shown(blue, serial, narrow), 'b');
}

void PreviewPaneTest::thePositionBarSitsOnItsGroupBackground() {
    // The bar paints its own background so that the group box is not redrawn under it several
    // times a second; in every theme it must be the box's own colour, including while it plays.
    TProgramFolder folder;
    const auto window = WindowWith(folder, {Fixture("video_only.mkv")});
    QVERIFY(window);
    TPositionBar* bar = window->Preview()->PositionBar();
    QVERIFY(bar->testAttribute(Qt::WA_OpaquePaintEvent));
    Button(*window, "imgbtnPlay")->click();
    QTRY_VERIFY_WITH_TIMEOUT(Selection(*window) > 0, PlayTimeout);
    Button(*window, "imgbtnPause")->click();
    for (int theme = 0; theme < Themes::ThemeCount; ++theme) {
        TThemeManager::Instance().Apply(window.get(), theme);
        QTest::qWait(20);
        // the theme's polish must not take the attribute away again
        QVERIFY(bar->testAttribute(Qt::WA_OpaquePaintEvent));
        const QImage shown = window->grab().toImage();
        // the box's background just above the bar, between it and the panel, against the bar's
        // top corners and the middle of its right end, where neither groove nor handle reach
        const QPoint origin = bar->mapTo(window.get(), QPoint(0, 0));
        const QColor group = shown.pixelColor(origin + QPoint(bar->width() / 2, -1));
        for (const QPoint& inBar : {QPoint(1, 1), QPoint(bar->width() - 2, 1), QPoint(bar->width() - 1, 3)})
            QVERIFY2(shown.pixelColor(origin + inBar) == group,
                     qPrintable(QStringLiteral("theme %1 at %2,%3: %4 against %5")
                                    .arg(theme)
                                    .arg(inBar.x())
                                    .arg(inBar.y())
                                    .arg(shown.pixelColor(origin + inBar).name(), group.name())));
    }
    Button(*window, "imgbtnStop")->click();
}

void PreviewPaneTest::thePositionBarRepaintsWhereItsBandChanged() {
    // A new selection repaints only the strip its band moved over: what reaches the window's
    // backing store must still be what the bar renders as a whole, as the band grows while playing
    // and when it shrinks or its start moves.
    TProgramFolder folder;
    const auto window = WindowWith(folder, {Fixture("video_only.mkv")});
    QVERIFY(window);
    TPositionBar* bar = window->Preview()->PositionBar();
    const auto onScreenMatches = [&] {
        const QPoint at = bar->mapTo(window.get(), QPoint(0, 0));
        const QImage onScreen =
            bar->screen()->grabWindow(window->winId(), at.x(), at.y(), bar->width(), bar->height()).toImage();
        return onScreen.convertToFormat(QImage::Format_RGB32) ==
               bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    Button(*window, "imgbtnPlay")->click();
    QTRY_VERIFY_WITH_TIMEOUT(Selection(*window) > 20, PlayTimeout);
    Button(*window, "imgbtnPause")->click();
    QTest::qWait(100);
    QVERIFY(onScreenMatches());
    const int end = bar->SelectionEnd();
    for (const QPoint& selection :
         {QPoint(0, end / 2), QPoint(end / 4, end / 2), QPoint(end / 4, end), QPoint(0, 0)}) {
        bar->SetSelection(selection.x(), selection.y());
        QTest::qWait(20);
        QVERIFY2(onScreenMatches(),
                 qPrintable(QStringLiteral("selection %1..%2").arg(selection.x()).arg(selection.y())));
    }
    Button(*window, "imgbtnStop")->click();
}

void PreviewPaneTest::thePositionBarsGrooveFollowsItsLook() {
    // The bar keeps its groove drawn between paints; after each change of its look it must still
    // show what a bar drawn for the first time in the same state shows.
    TProgramFolder folder;
    const auto window = WindowWith(folder, {Fixture("video_only.mkv")});
    QVERIFY(window);
    TPositionBar* bar = window->Preview()->PositionBar();
    Button(*window, "imgbtnPlay")->click();
    QTRY_VERIFY_WITH_TIMEOUT(Selection(*window) > 20, PlayTimeout);
    Button(*window, "imgbtnPause")->click();
    const auto drawnAfresh = [&] {
        TPositionBar fresh(bar->parentWidget());
        fresh.setObjectName(bar->objectName());
        fresh.setPalette(bar->palette());
        fresh.setGeometry(bar->geometry());
        fresh.setRange(bar->minimum(), bar->maximum());
        fresh.setValue(bar->value());
        fresh.setEnabled(bar->isEnabled());
        fresh.SetSliderVisible(bar->SliderVisible());
        fresh.SetSelection(bar->SelectionStart(), bar->SelectionEnd());
        fresh.lower(); // under the bar, never on screen in front of it
        fresh.show();
        return fresh.grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const std::vector<std::pair<QString, std::function<void()>>> changes = {
        {QStringLiteral("paused"), [] {}},
        {QStringLiteral("disabled"), [&] { bar->setEnabled(false); }},
        {QStringLiteral("enabled again"), [&] { bar->setEnabled(true); }},
        {QStringLiteral("wider"), [&] { window->resize(window->width() + 60, window->height()); }},
        {QStringLiteral("last theme"),
         [&] { TThemeManager::Instance().Apply(window.get(), Themes::ThemeCount - 1); }},
        {QStringLiteral("first theme"), [&] { TThemeManager::Instance().Apply(window.get(), 0); }},
    };
    for (const auto& [name, change] : changes) {
        bar->grab(); // drawn in the look before the change
        change();
        QTest::qWait(20);
        QVERIFY2(bar->grab().toImage().convertToFormat(QImage::Format_RGB32) == drawnAfresh(),
                 qPrintable(name));
    }
    Button(*window, "imgbtnStop")->click();
}

void PreviewPaneTest::resettingThePositionBarSeeksNothing() {
    // The pane and the trim editor seek on every value change the bar reports; a bar put back to its
    // start for a new file, a stop or the end must report none, from wherever it was.
    struct TCase {
        const char* name;
        std::function<void(TPositionBar&)> reset;
        bool enabled;
        bool sliderVisible;
    };
    const std::vector<TCase> cases = {
        {"a file with a duration", [](TPositionBar& bar) { bar.StartFile(true); }, true, true},
        {"a file without one", [](TPositionBar& bar) { bar.StartFile(false); }, true, false},
        {"rewound", [](TPositionBar& bar) { bar.Rewind(); }, false, true},
    };
    for (const TCase& c : cases) {
        QWidget host;
        TPositionBar bar(&host);
        bar.setGeometry(0, 0, 200, 20);
        bar.setRange(0, 400); // the last file's steps, more than the new file's 200
        bar.setValue(300);
        bar.SetSelection(0, 300);
        QSignalSpy values(&bar, &QSlider::valueChanged);
        QSignalSpy releases(&bar, &TTrackBar::MouseUp);
        c.reset(bar);
        QVERIFY2(values.isEmpty() && releases.isEmpty(), c.name);
        QVERIFY2(bar.value() == 0 && bar.SelectionStart() == 0 && bar.SelectionEnd() == 0, c.name);
        QVERIFY2(bar.isEnabled() == c.enabled && bar.SliderVisible() == c.sliderVisible, c.name);
        if (c.enabled) QVERIFY2(bar.maximum() == bar.width(), c.name);
    }
}

void PreviewPaneTest::editorsStopThePreview() {
    TProgramFolder folder;
    const auto window = WindowWith(folder, {Fixture("mpeg4_mp3.avi")});
    QVERIFY(window);
    for (const QString& caption : {QStringLiteral("&Crop"), QStringLiteral("&Trim")}) {
        Button(*window, "imgbtnPlay")->click();
        QCOMPARE(Look(*window), PlayingLook);
        QAction* action = nullptr;
        for (QAction* a : window->EditMenu()->actions())
            if (a->text() == caption) action = a;
        QVERIFY(action);
        // the editor opens after the preview stopped; it is closed at once
        QString lookUnderEditor;
        WhenModal([&](QWidget* editor) {
            lookUnderEditor = Look(*window);
            QVERIFY(qobject_cast<TfrmTrim*>(editor) || qobject_cast<TfrmCrop*>(editor));
            editor->close();
        });
        action->trigger();
        QCOMPARE(lookUnderEditor, StoppedLook);
        QCOMPARE(Look(*window), StoppedLook);
        QCOMPARE(window->Player().CurrentFrame().Width(), 0);
    }
}

void PreviewPaneTest::theSelectedRowsFirstPictureShowsWhileNothingPlays() {
    TProgramFolder folder;
    const auto window =
        WindowWith(folder, {Fixture("video_only.mkv"), Fixture("audio.wav"), Fixture("rotated90.mp4")});
    QVERIFY(window);
    TVideoPanel* panel = window->Preview()->VideoPanel();
    TJobListView* jobs = window->JobList();
    const auto shown = [panel] { return panel->grab().toImage(); };
    // the first row, selected by the Add: its first picture where the player puts its pictures,
    // 220x164 at (0, 11), the yellow bar at panel columns 28..54
    QTRY_VERIFY(panel->ShowsStill());
    QImage picture = shown();
    QVERIFY(IsBlack(picture.pixel(110, 5)) && IsBlack(picture.pixel(110, 180)));
    const QRgb yellow = picture.pixel(41, 30);
    QVERIFY2(qRed(yellow) > 150 && qGreen(yellow) > 150 && qBlue(yellow) < 70,
             qPrintable(QString::number(yellow, 16)));
    QCOMPARE(Look(*window), StoppedLook);

    // an audio file has no picture: black, as before
    jobs->SelectRow(1);
    QTRY_VERIFY(!panel->ShowsStill());
    picture = shown();
    QVERIFY(IsBlack(picture.pixel(110, 93)));

    // a picture turned upright, its 3:2 pixels turned with it: 1:2, about 93x186 in the middle
    jobs->SelectRow(2);
    QTRY_VERIFY(panel->ShowsStill());
    picture = shown();
    QVERIFY(IsBlack(picture.pixel(30, 93)) && IsBlack(picture.pixel(190, 93)));
    int left = -1;
    for (int x = 0; x < picture.width() && left < 0; ++x)
        for (int y = 0; y < picture.height() && left < 0; ++y)
            if (!IsBlack(picture.pixel(x, y))) left = x;
    QVERIFY2(left >= 60 && left <= 66, qPrintable(QString::number(left)));

    // playing, the player's pictures take its place; a stop leaves the panel black
    window->Preview()->PlayRow(0);
    QTRY_VERIFY_WITH_TIMEOUT(panel->PicturesPainted() > 0, PlayTimeout);
    QVERIFY(!panel->ShowsStill());
    Button(*window, "imgbtnStop")->click();
    QVERIFY(IsBlack(shown().pixel(110, 93)));
    // while it plays a selection changes nothing
    window->Preview()->PlayRow(0);
    jobs->SelectRow(2);
    QTest::qWait(200);
    QVERIFY(!panel->ShowsStill());
    Button(*window, "imgbtnStop")->click();

    // another row, then an empty list: black again
    jobs->SelectRow(0);
    QTRY_VERIFY(panel->ShowsStill());
    window->btnClearClick();
    QVERIFY(!panel->ShowsStill());
    QVERIFY(IsBlack(shown().pixel(110, 93)));
}

int main(int argc, char** argv) {
    TVelmoraApplication application(argc, argv);
    InstallBaseStyle(application);
    PreviewPaneTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PreviewPaneTest.moc"
