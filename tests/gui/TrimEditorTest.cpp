// The trim editor with the real player on generated fixtures: opening from the menus, the fields'
// mask and checks with their warnings, Reset, Ok writing the record and the column, taking the
// player's position, the last picture as the still of the file's end, and a conversion of the
// result that lasts exactly the chosen part.
#include "Application.h"
#include "Probe/AVProbe.h"
#include "Component/DUvuviZOD.h"
#include "GuiTestSupport.h"
#include "JobListView.h"
#include "MainWindow.h"
#include "MessagePrompts.h"
#include "OutputOptionsBuilder.h"
#include "ThemeManager.h"
#include "TrimEditor.h"
#include "FileNames/WideText.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// Playing a 2 s fixture, even on a busy machine with the dummy sound driver.
constexpr int PlayTimeout = 20000;

// Returns null when the window is missing or AddPaths does not report exactly one path added, so
// each caller's QVERIFY(window) fails at once for a fixture the list did not take. The job is then
// row 0 of the list.
std::unique_ptr<TfrmMain> WindowWith(TProgramFolder& folder, const QString& file) {
    auto window = ShowMainWindow(folder);
    if (window && window->AddPaths({file}) != 1) return nullptr;
    return window;
}

// Looks the editor's field up by its object name; findChild gives null when no QLineEdit has that
// name.
QLineEdit* Field(TfrmTrim* trim, const char* name) {
    return trim->findChild<QLineEdit*>(QString::fromLatin1(name));
}

QPushButton* PushButton(TfrmTrim* trim, const char* name) {
    return trim->findChild<QPushButton*>(QString::fromLatin1(name));
}

// Opens the editor through Trim of the Edit menu or of the list's context menu and runs `inside`
// while it is shown.
void WithEditor(TfrmMain& window, const std::function<void(TfrmTrim*)>& inside,
                bool fromContextMenu = false) {
    // Matches the menu entry by its text with the mnemonic ampersand. When several entries match,
    // the last one wins; the same search serves the Edit menu and the list's context menu.
    QAction* trim = nullptr;
    for (QAction* action : (fromContextMenu ? window.ContextMenu() : window.EditMenu())->actions())
        if (action->text() == QStringLiteral("&Trim")) trim = action;
    // A failing QVERIFY in this helper returns only from the helper, not from the calling test.
    QVERIFY(trim);
    // Checked after trigger() returns, so the editor must have come up modally and the callback
    // must have run before the menu action finished.
    bool ran = false;
    WhenModalIs<TfrmTrim>([&](TfrmTrim* editor) {
        inside(editor);
        ran = true;
        // When `inside` left the editor open (no Ok was clicked), this rejects it like Cancel so
        // the modal run ends and trigger() can return.
        if (editor->isVisible()) editor->reject();
    });
    trim->trigger();
    QVERIFY(ran);
}

// Types the six digits into a field and leaves it.
void Enter(TfrmTrim* trim, const char* name, const char* digits) {
    // setText moves no focus, so the exit handler is called by hand. The six digits fill the
    // hh:mm:ss mask: "000102" shows as 00:01:02. Any name other than maskedtStartTime goes to the
    // end field's handler.
    Field(trim, name)->setText(QString::fromLatin1(digits));
    if (QByteArray(name) == "maskedtStartTime")
        trim->maskedtStartTimeExit();
    else
        trim->maskedtEndTimeExit();
}

} // namespace

// Every slot builds its own scratch program folder and main window, so no record, trim or player
// state carries from one test to the next.
class TrimEditorTest : public QObject {
    Q_OBJECT
  private slots:
    void opensWithTheRecordsTrimAndPlays();
    void okWritesTheRecordAndTheColumn_data();
    void okWritesTheRecordAndTheColumn();
    void leavingAFieldChecksIt_data();
    void leavingAFieldChecksIt();
    void theMaskTakesDigitsOnly();
    void resetWritesTheWholeFileAtOnce();
    void setStartHereTakesThePictureOnScreen();
    void theEndStillIsTheFilesLastPicture_data();
    void theEndStillIsTheFilesLastPicture();
    void theResultConvertsToTheChosenPart();
    void screenshots();
};

void TrimEditorTest::opensWithTheRecordsTrimAndPlays() {
    TProgramFolder folder;
    const auto window = WindowWith(folder, Fixture("video_only.mkv"));
    QVERIFY(window);
    TJobItem* job = window->findChild<TJobListView*>()->Job(0);
    // A 1000 ms start and a 1000 ms length on the 2000 ms fixture. The fields must show start
    // 00:00:01, end 00:00:02 (start plus length) and length 00:00:01.
    job->Record.TrimStart = 1000;
    job->Record.TrimLength = 1000;
    WithEditor(*window, [&](TfrmTrim* trim) {
        QCOMPARE(trim->size(), QSize(615, 435));
        QCOMPARE(trim->windowTitle(), QStringLiteral("Trim"));
        QCOMPARE(trim->DurationMs(), int64_t(2000));
        QCOMPARE(Field(trim, "maskedtStartTime")->displayText(), QStringLiteral("00:00:01"));
        QCOMPARE(Field(trim, "maskedtEndTime")->displayText(), QStringLiteral("00:00:02"));
        QCOMPARE(Field(trim, "maskedtLength")->displayText(), QStringLiteral("00:00:01"));
        QCOMPARE(trim->findChild<QLabel*>(QStringLiteral("lblLength"))->text(), QStringLiteral("0:00:02"));
        // long names keep their first 44 characters and the extension
        const QString path = QString::fromStdWString(job->Record.SourceFile);
        // Worked case: a 60-character path shows its first 44 characters, then "...mkv  ". A path
        // of 50 characters or fewer shows whole.
        QCOMPARE(trim->findChild<QLabel*>(QStringLiteral("lblSourceName"))->text(),
                 path.size() <= 50 ? path : path.left(44) + QStringLiteral("...mkv  "));
        QVERIFY(!trim->findChild<QToolButton*>(QStringLiteral("imgbtnPlay"))->isEnabled());
        // the first and last pictures kept: the pattern moves, so they differ
        const auto still = [trim](const char* name) {
            return trim->findChild<QLabel*>(QString::fromLatin1(name))->pixmap().toImage();
        };
        const QImage first = still("imgStartStill");
        QVERIFY(!first.isNull());
        QVERIFY(!still("imgEndStill").isNull());
        QVERIFY(first != still("imgEndStill"));
        Enter(trim, "maskedtStartTime", "000000");
        // Leaving the start field at 0 s replaces the start still with the picture at 0 s, which
        // differs from the one taken at 1 s.
        QVERIFY(still("imgStartStill") != first);
        QTRY_VERIFY_WITH_TIMEOUT(trim->Player().CurrentPosition() > 0, PlayTimeout);
    });
    // the editor is kept, and closing it stopped its player
    QVERIFY(window->TrimEditor()->isHidden());
    // A position of -1 is what the player reports once it has stopped.
    QTRY_COMPARE_WITH_TIMEOUT(window->TrimEditor()->Player().CurrentPosition(), int64_t(-1), PlayTimeout);
    // the context menu opens the same, kept window on the record's trim
    TfrmTrim* kept = window->TrimEditor();
    WithEditor(
        *window,
        [&](TfrmTrim* trim) {
            // The context menu must hand back the very same editor object, reopened on the
            // record's unchanged trim.
            QCOMPARE(trim, kept);
            QCOMPARE(Field(trim, "maskedtStartTime")->displayText(), QStringLiteral("00:00:01"));
        },
        true);
}

// Each row gives the six digits for the start and the end (empty means the field is left alone),
// the record's trim in ms, and column 2's text. In these rows column 2 reads the kept length in
// seconds: 1 for one second, 2 for the whole 2 s file, whose record keeps 0 and 0.
void TrimEditorTest::okWritesTheRecordAndTheColumn_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("trimStart");
    QTest::addColumn<int>("trimLength");
    QTest::addColumn<QString>("column");
    QTest::newRow("first second") << "000000"
                                  << "000001" << 0 << 1000 << "1";
    // a second left out is still a trim
    QTest::newRow("last second") << "000001"
                                 << "000002" << 1000 << 1000 << "1";
    QTest::newRow("whole file") << "000000"
                                << "000002" << 0 << 0 << "2";
    // Both fields untouched: Ok alone must still overwrite the "stale" column with the untrimmed
    // value.
    QTest::newRow("unchanged") << ""
                               << "" << 0 << 0 << "2";
}

void TrimEditorTest::okWritesTheRecordAndTheColumn() {
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(int, trimStart);
    QFETCH(int, trimLength);
    QFETCH(QString, column);
    TProgramFolder folder;
    const auto window = WindowWith(folder, Fixture("video_only.mkv"));
    QVERIFY(window);
    TJobItem* job = window->findChild<TJobListView*>()->Job(0);
    // The stale text shows that Ok rewrites column 2 instead of leaving what was there.
    job->setText(2, QStringLiteral("stale"));
    WithEditor(*window, [&](TfrmTrim* trim) {
        // The end is entered before the start, so each start is checked against the end the row
        // chose.
        if (!end.isEmpty()) Enter(trim, "maskedtEndTime", end.toLatin1().constData());
        if (!start.isEmpty()) Enter(trim, "maskedtStartTime", start.toLatin1().constData());
        PushButton(trim, "btnOk")->click();
    });
    QCOMPARE(job->Record.TrimStart, trimStart);
    QCOMPARE(job->Record.TrimLength, trimLength);
    QCOMPARE(job->text(2), column);
}

// Each row names a field, the digits typed into it, the warning expected ("" for none) and what
// the field shows afterwards.
void TrimEditorTest::leavingAFieldChecksIt_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("after");
    QTest::newRow("start minutes above 59") << QByteArray("maskedtStartTime") << "007500"
                                            << "Incorrect start time!"
                                            << "00:00:00";
    QTest::newRow("start beyond the file") << QByteArray("maskedtStartTime") << "000003"
                                           << "Incorrect start time!"
                                           << "00:00:00";
    QTest::newRow("start at the end") << QByteArray("maskedtStartTime") << "000002"
                                      << "The start time cannot equal to the end time!"
                                      << "00:00:00";
    QTest::newRow("end beyond the file") << QByteArray("maskedtEndTime") << "000003"
                                         << "Incorrect end time!"
                                         << "00:00:02";
    QTest::newRow("end seconds above 59") << QByteArray("maskedtEndTime") << "000099"
                                          << "Incorrect end time!"
                                          << "00:00:02";
    QTest::newRow("end at the start") << QByteArray("maskedtEndTime") << "000001"
                                      << "The end time cannot equal to the start time!!"
                                      << "00:00:02";
    QTest::newRow("end before the start") << QByteArray("maskedtEndTime") << "000000"
                                          << ""
                                          << "00:00:00";
    QTest::newRow("accepted") << QByteArray("maskedtEndTime") << "000001"
                              << ""
                              << "00:00:01";
}

void TrimEditorTest::leavingAFieldChecksIt() {
    QFETCH(QByteArray, field);
    QFETCH(QString, digits);
    QFETCH(QString, message);
    QFETCH(QString, after);
    TProgramFolder folder;
    const auto window = WindowWith(folder, Fixture("video_only.mkv"));
    QVERIFY(window);
    // Rows whose warning starts with "The end" first move the start to 1 s, so an end of 000001
    // lands exactly on it.
    const bool endAtTheStart = message.startsWith(QStringLiteral("The end"));
    WithEditor(*window, [&](TfrmTrim* trim) {
        if (endAtTheStart) Enter(trim, "maskedtStartTime", "000001");
        TSeenBox seen;
        // Armed before Enter, since the warning box comes up inside the exit handler that Enter
        // calls.
        if (!message.isEmpty()) CloseNextMessageBox(seen);
        Enter(trim, field.constData(), digits.toLatin1().constData());
        QCOMPARE(seen.Seen, !message.isEmpty());
        if (seen.Seen) {
            QCOMPARE(seen.Caption, QStringLiteral("Warning"));
            QCOMPARE(seen.Text, message);
            QCOMPARE(seen.Icon, QMessageBox::Warning);
        }
        QCOMPARE(Field(trim, field.constData())->displayText(), after);
        // what the field shows after a warning is what is kept
        PushButton(trim, "btnOk")->click();
    });
    TJobItem* job = window->findChild<TJobListView*>()->Job(0);
    // Whatever was typed and warned about, Ok must leave a record inside the 2000 ms file.
    QVERIFY(job->Record.TrimStart >= 0 && job->Record.TrimLength >= 0);
    QVERIFY(job->Record.TrimStart + job->Record.TrimLength <= 2000);
}

void TrimEditorTest::theMaskTakesDigitsOnly() {
    TProgramFolder folder;
    const auto window = WindowWith(folder, Fixture("video_only.mkv"));
    QVERIFY(window);
    WithEditor(*window, [&](TfrmTrim* trim) {
        QLineEdit* start = Field(trim, "maskedtStartTime");
        start->clear();
        start->setCursorPosition(0);
        // Traced through the mask: "0", then "a" refused, then "0" gives hours 00; ":" steps over
        // the separator; "0", then "x" refused, then "1" gives minutes 01. The seconds stay blank.
        QTest::keyClicks(start, QStringLiteral("0a0:0x1"));
        QCOMPARE(start->displayText(), QStringLiteral("00:01:  "));
        // blank seconds read as 0: one minute is beyond this file; the start kept is what the
        // field shows after the warning
        TSeenBox seen;
        CloseNextMessageBox(seen);
        trim->maskedtStartTimeExit();
        QCOMPARE(seen.Text, QStringLiteral("Incorrect start time!"));
        QCOMPARE(start->displayText(), QStringLiteral("00:00:00"));
        QCOMPARE(trim->StartMs(), int64_t(0));
    });
}

void TrimEditorTest::resetWritesTheWholeFileAtOnce() {
    TProgramFolder folder;
    const auto window = WindowWith(folder, Fixture("video_only.mkv"));
    QVERIFY(window);
    TJobItem* job = window->findChild<TJobListView*>()->Job(0);
    job->Record.TrimStart = 1000;
    job->Record.TrimLength = 1000;
    job->setText(2, QStringLiteral("1"));
    // Reset and Default must act alike. After each one the record is set back to 1000/1000, so the
    // second button also starts from a trimmed record.
    for (const char* button : {"btnReset", "btnDefault"}) {
        WithEditor(*window, [&](TfrmTrim* trim) {
            PushButton(trim, button)->click();
            // Checked before the editor closes: Reset writes the record and the column at once,
            // without Ok.
            QCOMPARE(job->Record.TrimStart, 0);
            QCOMPARE(job->Record.TrimLength, 0);
            QCOMPARE(job->text(2), QStringLiteral("2"));
            QCOMPARE(Field(trim, "maskedtStartTime")->displayText(), QStringLiteral("00:00:00"));
            QCOMPARE(Field(trim, "maskedtEndTime")->displayText(), QStringLiteral("00:00:02"));
            QCOMPARE(Field(trim, "maskedtLength")->displayText(), QStringLiteral("00:00:02"));
        });
        // Cancel keeps what Reset wrote
        QCOMPARE(job->Record.TrimLength, 0);
        job->Record.TrimStart = 1000;
        job->Record.TrimLength = 1000;
    }
}

void TrimEditorTest::setStartHereTakesThePictureOnScreen() {
    TProgramFolder folder;
    const auto window = WindowWith(folder, Fixture("video_only.mkv"));
    QVERIFY(window);
    WithEditor(*window, [&](TfrmTrim* trim) {
        // Player positions are in microseconds: 1000000 is 1 s into the 2 s file.
        QTRY_VERIFY_WITH_TIMEOUT(trim->Player().CurrentPosition() >= 1000000, PlayTimeout);
        trim->findChild<QToolButton*>(QStringLiteral("imgbtnpause"))->click();
        int64_t pts = -1;
        QVERIFY(trim->Player().CurrentFrame(pts).Width() > 0);
        QVERIFY(pts >= 1000000 && pts < 2000000);

        // The paused picture's pts lies between 1 s and 2 s. Set End keeps only the whole second,
        // so EndMs is 1000 and the length becomes 00:00:01.
        PushButton(trim, "btnSetEnd")->click();
        QCOMPARE(trim->EndMs(), int64_t(1000));
        QCOMPARE(Field(trim, "maskedtEndTime")->displayText(), QStringLiteral("00:00:01"));
        QCOMPARE(Field(trim, "maskedtLength")->displayText(), QStringLiteral("00:00:01"));
        // the buttons go through the fields' checks: the start cannot be the end's second
        TSeenBox seen;
        CloseNextMessageBox(seen);
        // The start would equal the end's second, so the start field's check warns and the field
        // falls back to 00:00:00.
        PushButton(trim, "btnSetStart")->click();
        QCOMPARE(seen.Text, QStringLiteral("The start time cannot equal to the end time!"));
        QCOMPARE(Field(trim, "maskedtStartTime")->displayText(), QStringLiteral("00:00:00"));

        // Reset puts the end back at 2 s, so the same picture can now become a 1000 ms start with
        // a one-second length.
        PushButton(trim, "btnReset")->click();
        PushButton(trim, "btnSetStart")->click();
        QCOMPARE(trim->StartMs(), int64_t(1000));
        QCOMPARE(Field(trim, "maskedtStartTime")->displayText(), QStringLiteral("00:00:01"));
        QCOMPARE(Field(trim, "maskedtLength")->displayText(), QStringLiteral("00:00:01"));
    });
}

void TrimEditorTest::theEndStillIsTheFilesLastPicture_data() {
    QTest::addColumn<QString>("fixture");
    QTest::newRow("key frames only") << "video_only.mkv";
    // its sound ends after the pictures, so the end kept lies past the last picture's time
    QTest::newRow("one key frame") << "h264_aac.mp4";
    QTest::newRow("B-frames") << "bframes.mp4";
}

// The end kept is the file's end: its still is the last picture (the square's 50th step), not
// black.
void TrimEditorTest::theEndStillIsTheFilesLastPicture() {
    QFETCH(QString, fixture);
    TProgramFolder folder;
    const auto window = WindowWith(folder, Fixture(fixture.toLatin1().constData()));
    QVERIFY(window);
    WithEditor(*window, [&](TfrmTrim* trim) {
        QCOMPARE(trim->EndMs(), trim->DurationMs());
        // At least 2000 ms, because in the h264_aac row the sound runs past the last picture and
        // so lengthens the file.
        QVERIFY(trim->DurationMs() >= 2000);
        const QImage still = trim->findChild<QLabel*>(QStringLiteral("imgEndStill"))->pixmap().toImage();
        QVERIFY(!still.isNull());
        // the left edge of the white square on the middle row, scaled from the 320 pixels wide picture
        int edge = -1;
        // The first pixel on the middle row with green above 220 is taken as the white square's
        // left edge. The edge stays -1 when no pixel qualifies.
        for (int x = 0; x < still.width() && edge < 0; ++x)
            if (qGreen(still.pixel(x, still.height() / 2)) > 220) edge = x;
        // The formula moves the square 4 px per step in the 320 px picture; the 50th step is step
        // 49, so x = 196 at 320 px. A still 160 px wide expects 98, and two pixels either way are
        // allowed.
        const int expected = 49 * 4 * still.width() / 320;
        QVERIFY2(std::abs(edge - expected) <= 2,
                 qPrintable(QStringLiteral("edge %1, expected %2").arg(edge).arg(expected)));
    });
}

void TrimEditorTest::theResultConvertsToTheChosenPart() {
    TProgramFolder folder;
    const auto window = WindowWith(folder, Fixture("video_only.mkv"));
    QVERIFY(window);
    TJobItem* job = window->findChild<TJobListView*>()->Job(0);
    WithEditor(*window, [&](TfrmTrim* trim) {
        Enter(trim, "maskedtStartTime", "000001");
        PushButton(trim, "btnOk")->click();
    });
    QCOMPARE(job->Record.TrimStart, 1000);
    QCOMPARE(job->Record.TrimLength, 1000);

    std::string failure;
    // ConvertJob returns the output file's path, or an empty string with the reason left in
    // failure.
    const std::wstring converted = ConvertJob(folder, job->Record, 0, failure);
    QVERIFY2(!converted.empty(), failure.c_str());
    TAVProbe output;
    QVERIFY(output.LoadFile(converted));
    TFileStreamInfo info;
    QVERIFY(output.GetFileStreamInfo(info));
    // within one picture (40 ms at 25 per second) of the chosen second
    QVERIFY2(std::abs(info.Duration - 1000000) <= 40000, QByteArray::number(qint64(info.Duration)));
}

void TrimEditorTest::screenshots() {
    TProgramFolder folder;
    const auto window = WindowWith(folder, Fixture("mpeg4_mp3.avi"));
    QVERIFY(window);
    QVERIFY(QDir().mkpath(QStringLiteral(VELMORA_SCREENSHOT_DIR)));
    // Only themes 0 and 5 are shot, each applied before the editor opens so the editor takes it
    // on.
    for (int theme : {0, 5}) {
        TThemeManager::Instance().Apply(window.get(), theme);
        WithEditor(*window, [&](TfrmTrim* trim) {
            // The player is let run to 0.6 s before the pause, so the still shown has moved away
            // from the first picture.
            QTRY_VERIFY_WITH_TIMEOUT(trim->Player().CurrentPosition() >= 600000, PlayTimeout);
            trim->findChild<QToolButton*>(QStringLiteral("imgbtnpause"))->click();
            Enter(trim, "maskedtEndTime", "000001");
            // Gives the player and the fields time to repaint after the end change before the
            // grab.
            QTest::qWait(200);
            trim->grab().save(QStringLiteral(VELMORA_SCREENSHOT_DIR "/trim-editor-theme%1.png").arg(theme));
        });
    }
}

int main(int argc, char** argv) {
    // The application and its base style must exist before qExec, since every test builds widgets.
    TVelmoraApplication application(argc, argv);
    InstallBaseStyle(application);
    TrimEditorTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TrimEditorTest.moc"
