/*
 * Edits a job's trim in a modal dialog. ShowFor remembers the job row and runs the dialog; the
 * first showing opens the source in a player session and in a stills reader and fills the start,
 * end and length fields from the row's record in milliseconds. The player's signals keep the
 * duration, time label and position bar current. Leaving a start or end field, or a set-here
 * button, checks the typed time against the other end and the duration, warning and resetting the
 * field when it fails. Ok writes the trim back to the row; done stops playback and forgets the
 * row.
 */
#include "TrimEditor.h"

#include "FormControls.h"
#include "JobListView.h"
#include "PreviewTime.h"
#include "ThemeManager.h"
#include "TrackBars.h"
#include "TrimEditing.h"
#include "VideoPanel.h"
#include "WindowPlacement.h"

#include <QFocusEvent>
#include <QShowEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>

namespace {

// The time text shown once playback has ended.
const QString ZeroTime = QString::fromLatin1(StoppedTimeText);

QString TimeLabel(int64_t microseconds) {
    return QString::fromStdString(PreviewTimeLabel(microseconds));
}

} // namespace

TfrmTrim::TfrmTrim(const TGlobalObject& global, TMediaBinding& binding, QWidget* owner)
    : QDialog(owner), FGlobal(global) {
    setObjectName(QStringLiteral("frmTrim"));
    // made before the panel, so that it stops the player before the panel goes
    FSession = new TPlayerSession(binding, FGlobal.LibraryFolder(), this);
    setWindowTitle(QStringLiteral("Trim"));
    setFixedSize(615, 435);

    const auto label = [this](const QString& text, const char* name, const QRect& place, QWidget* parent) {
        return MakeFormLabel(parent ? parent : this, text, name, place);
    };
    QLabel* sourceCaption = label(QStringLiteral("Source Name:"), "lbl1", QRect(12, 10, 92, 18), nullptr);
    QFont bold = sourceCaption->font();
    bold.setBold(true);
    sourceCaption->setFont(bold);
    // The bold caption keeps at least its laid-out width and grows when the bold text needs more.
    sourceCaption->resize(std::max(92, sourceCaption->minimumSizeHint().width()), 18);
    FSourceName = label(QString(), "lblSourceName", QRect(110, 10, 493, 18), nullptr);

    FPreview = FSession->Panel();
    FPreview->setObjectName(QStringLiteral("imgPreview"));
    FPreview->setGeometry(12, 36, 372, 260);
    FBar = new TPositionBar(this);
    FBar->setObjectName(QStringLiteral("trcPreview"));
    FBar->setGeometry(12, 300, 372, 22);
    FBar->setTickPosition(QSlider::NoTicks);

    const auto button = [this](const char* name, const char* icon, const QString& hint, int x) {
        return MakeTransportButton(this, name, icon, hint, {x, 328});
    };
    FPlay = button("imgbtnPlay", "play", QStringLiteral("Play"), 12);
    FPause = button("imgbtnpause", "pause", QStringLiteral("Pause"), 50);
    label(QStringLiteral("Tiem:"), "lbl2", QRect(100, 334, 40, 18), nullptr);
    FPTS = label(QString(), "lblPTS", QRect(140, 334, 80, 18), nullptr);
    label(QStringLiteral("Length:"), "lbl3", QRect(232, 334, 50, 18), nullptr);
    FLength = label(QString(), "lblLength", QRect(284, 334, 100, 18), nullptr);

    // Each still is a caption over an 80 by 45 label; top-left alignment keeps the scaled picture
    // at the label's corner.
    const auto still = [&](const char* caption, const char* name, int x) {
        label(QString::fromLatin1(caption), "", QRect(x, 363, 120, 16), nullptr);
        QLabel* picture = label(QString(), name, QRect(x, 380, 80, 45), nullptr);
        picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return picture;
    };
    FStartStill = still("First picture:", "imgStartStill", 12);
    FEndStill = still("Last picture:", "imgEndStill", 140);

    auto* pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pageEdit"));
    pages->setGeometry(396, 36, 207, 322);
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("tabCrop"));
    pages->addTab(tab, QStringLiteral("Trim"));

    const auto field = [&](const QString& caption, const char* captionName, const char* name,
                           const char* hintName, int y) {
        label(caption, captionName, QRect(12, y, 180, 18), tab);
        auto* edit = new QLineEdit(tab);
        edit->setObjectName(QString::fromLatin1(name));
        // six optional digits behind fixed colons; what was not typed stays blank
        edit->setInputMask(QStringLiteral("00:00:00"));
        edit->setGeometry(12, y + 20, 90, 24);
        label(QStringLiteral("(HH:MM:SS)"), hintName, QRect(108, y + 23, 80, 18), tab);
        return edit;
    };
    FStartTime = field(QStringLiteral("Set Start Time:"), "Label2", "maskedtStartTime", "lbl4", 12);
    auto* setStart = new QPushButton(QStringLiteral("Set start here"), tab);
    setStart->setObjectName(QStringLiteral("btnSetStart"));
    setStart->setToolTip(QStringLiteral("Start at the picture on screen"));
    setStart->setGeometry(12, 62, 176, 26);
    FEndTime = field(QStringLiteral("Set End Time:"), "Label1", "maskedtEndTime", "lbl5", 104);
    auto* setEnd = new QPushButton(QStringLiteral("Set end here"), tab);
    setEnd->setObjectName(QStringLiteral("btnSetEnd"));
    setEnd->setToolTip(QStringLiteral("End at the picture on screen"));
    setEnd->setGeometry(12, 154, 176, 26);
    FTrimLength = field(QStringLiteral("Trim Length:"), "Label3", "maskedtLength", "lbl6", 196);
    // The length is only derived from start and end, so it can be neither edited nor focused.
    FTrimLength->setReadOnly(true);
    FTrimLength->setFocusPolicy(Qt::NoFocus);

    auto* reset = new QPushButton(QStringLiteral("&Reset"), tab);
    reset->setObjectName(QStringLiteral("btnReset"));
    reset->setGeometry(12, 254, 84, 28);
    auto* byDefault = new QPushButton(QStringLiteral("&Default"), tab);
    byDefault->setObjectName(QStringLiteral("btnDefault"));
    byDefault->setGeometry(104, 254, 84, 28);

    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setDefault(true); // Enter in a field presses Ok
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setGeometry(419, 394, 88, 28);
    // With no button auto-default, focusing a button never takes the default from Ok.
    ok->setAutoDefault(false);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setGeometry(515, 394, 88, 28);
    cancel->setAutoDefault(false);
    for (QPushButton* b : {setStart, setEnd, reset, byDefault})
        b->setAutoDefault(false);
    // the trim page, then the player under the picture, then the window's own buttons
    ChainTabOrder({byDefault, FBar, FPlay, FPause, ok, cancel});

    FStartTime->installEventFilter(this);
    FEndTime->installEventFilter(this);
    connect(FPlay, &QToolButton::clicked, this, &TfrmTrim::imgbtnPlayClick);
    connect(FPause, &QToolButton::clicked, this, &TfrmTrim::imgbtnpauseClick);
    // Keyboard changes seek at once; a value change while the left button is held is ignored by
    // trcPreviewChange.
    connect(FBar, &QSlider::valueChanged, this, &TfrmTrim::trcPreviewChange);
    // a drag seeks when the button comes up
    connect(FBar, &TTrackBar::MouseUp, this, &TfrmTrim::trcPreviewChange);
    connect(setStart, &QPushButton::clicked, this, &TfrmTrim::btnSetStartClick);
    connect(setEnd, &QPushButton::clicked, this, &TfrmTrim::btnSetEndClick);
    connect(reset, &QPushButton::clicked, this, &TfrmTrim::btnResetClick);
    // Default does exactly what Reset does.
    connect(byDefault, &QPushButton::clicked, this, &TfrmTrim::btnResetClick);
    connect(ok, &QPushButton::clicked, this, &TfrmTrim::btnOkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FSession, &TPlayerSession::Opened, this, [this](qint64 duration) { FFPlayerFileOpen(duration); });
    connect(FSession, &TPlayerSession::Position, this, &TfrmTrim::FFPlayerPosition);
    connect(FSession, &TPlayerSession::Ended, this, &TfrmTrim::FFPlayerEnded);
    // a folder without the libraries is tried again when the window shows
    FSession->LoadLibraries();
}

// Without a row the dialog is not shown and counts as rejected.
int TfrmTrim::ShowFor(TJobItem* item) {
    if (!item) return QDialog::Rejected;
    FItem = item;
    CentreOn(this, parentWidget());
    return exec();
}

void TfrmTrim::showEvent(QShowEvent* event) {
    TThemeManager::Instance().ApplyCurrent(this);
    QDialog::showEvent(event);
    // A spontaneous show, such as a restore from the window system, keeps the open file, its
    // position and the typed fields.
    if (!event->spontaneous()) OpenFile();
}

void TfrmTrim::OpenFile() {
    FSourceName->clear();
    FPTS->clear();
    FLength->clear();
    FDurationMs = 0;
    FDurationUs = 0;
    FStartMs = 0;
    FEndMs = 0;
    if (!FItem) return;
    const TlvFilesRecord& record = FItem->Record;
    SetElidedText(FSourceName, QString::fromStdWString(EditorSourceName(record.SourceFile)));
    FSourceName->setToolTip(QString::fromStdWString(record.SourceFile));
    // a file that does not open leaves the window without a picture; the fields still work
    const bool opened = FSession->LoadLibraries() && FSession->Open(record.SourceFile);
    // The buttons start as imgbtnPlayClick leaves them, and Pause and the bar only with a file
    // open.
    FPlay->setEnabled(false);
    FPause->setEnabled(opened);
    FBar->setEnabled(opened);
    FStills.Close();
    // Stills are read only from a source the player could open.
    FStillsOpen = opened && FStills.LoadFile(record.SourceFile);
    FStartMs = record.TrimStart > 0 ? record.TrimStart : 0;
    ShowField(FStartTime, FStartMs);
    // A stored length gives the end: start 5000 and length 20000 make the end 25000 ms. Without
    // one the trim covers the whole duration.
    if (record.TrimLength > 0) {
        FEndMs = FStartMs + record.TrimLength;
        ShowField(FEndTime, FEndMs);
        ShowField(FTrimLength, record.TrimLength);
    } else {
        FEndMs = FDurationMs;
        ShowField(FEndTime, FDurationMs);
        ShowField(FTrimLength, FDurationMs);
    }
    ShowStills();
}

// Reached on both Ok and Cancel, so the player and stills reader are released whichever way the
// dialog closes.
void TfrmTrim::done(int result) {
    FSession->Stop(false);
    FStills.Close();
    FStillsOpen = false;
    // the row may go while the window is hidden
    FItem = nullptr;
    QDialog::done(result);
}

void TfrmTrim::FFPlayerFileOpen(int64_t duration) {
    FDurationUs = duration;
    // Rounds to the nearest millisecond: 1,234,567 µs becomes 1235 ms.
    FDurationMs = (duration + 500) / 1000;
    FLength->setText(TimeLabel(duration));
    FPTS->setText(QStringLiteral("0.0"));
    // Only a file with a positive duration gets a slider to seek with.
    FBar->StartFile(duration > 0);
}

void TfrmTrim::FFPlayerPosition(int64_t pts) {
    FPTS->setText(TimeLabel(pts));
    FBar->ShowPosition(pts, FDurationUs);
}

void TfrmTrim::FFPlayerEnded() {
    // the session leaves the file open, paused at its start: Play goes on from there
    FBar->Rewind();
    FPlay->setEnabled(true);
    FPause->setEnabled(false);
    FPTS->setText(ZeroTime);
    // Both the time and the length labels fall back to the stopped text.
    FLength->setText(ZeroTime);
}

void TfrmTrim::trcPreviewChange() {
    // Maps the bar's pixel steps onto the duration: on a bar of 372 steps, value 186 of a
    // 60,000,000 µs file seeks to 30,000,000 µs. The multiply is done in 64 bits before the
    // divide, and the divisor is at least 1 for a bar with no range.
    if (QGuiApplication::mouseButtons() & Qt::LeftButton) return;
    FSession->Seek(FDurationUs * FBar->value() / std::max(1, FBar->maximum()));
}

void TfrmTrim::imgbtnPlayClick() {
    FSession->Resume();
    FPlay->setEnabled(false);
    FPause->setEnabled(true);
    FBar->setEnabled(true);
}

void TfrmTrim::imgbtnpauseClick() {
    FSession->Pause();
    FPause->setEnabled(false);
    FPlay->setEnabled(true);
}

void TfrmTrim::ShowField(QLineEdit* field, int64_t ms) {
    const std::string digits = TimeFieldText(ms);
    field->setText(QString::fromStdString(digits));
}

// The mask's display text has eight characters; dropping the two colons and turning blanks or
// other non-digits into spaces leaves six, with spaces where nothing was typed.
std::string TfrmTrim::FieldDigits(const QLineEdit* field) {
    std::string digits;
    for (const QChar c : field->displayText())
        if (c != QLatin1Char(':')) digits += c.isDigit() ? static_cast<char>(c.unicode()) : ' ';
    return digits;
}

void TfrmTrim::ShowLength() {
    // The length field changes only for an order that fits, start ≤ end ≤ duration; otherwise it
    // keeps its last value, while the stills are still redrawn.
    if (FEndMs <= FDurationMs && FEndMs >= FStartMs && FStartMs <= FDurationMs)
        ShowField(FTrimLength, FEndMs - FStartMs);
    ShowStills();
}

void TfrmTrim::ShowStills() {
    // Field times are milliseconds; the stills reader takes microseconds.
    ShowStill(FStartStill, FStartMs * 1000);
    // the last picture kept is the one shown just before the end
    ShowStill(FEndStill, std::max<int64_t>(0, FEndMs * 1000 - 1));
}

void TfrmTrim::ShowStill(QLabel* still, int64_t positionUs) {
    // Cleared first, so a closed reader or an empty frame leaves no stale picture.
    still->clear();
    if (!FStillsOpen) return;
    const TBitmap& frame = FStills.GetFrameBitmap(-1, positionUs);
    if (frame.Width() <= 0 || frame.Height() <= 0) return;
    // The QImage wraps the frame's bytes without copying; scaled makes a new image, so the pixmap
    // does not depend on the frame's buffer.
    const QImage image(frame.Bits(), frame.Width(), frame.Height(), frame.Stride(), QImage::Format_BGR888);
    still->setPixmap(
        QPixmap::fromImage(image.scaled(still->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// FWarning is raised while the message box is up and focus is moved back, so the focus-out these
// cause does not run the field's check again.
void TfrmTrim::Warn(const std::string& text, QLineEdit* field, int64_t ms) {
    FWarning = true;
    QMessageBox::warning(this, QStringLiteral("Warning"), QString::fromStdString(text), QMessageBox::Ok);
    ShowField(field, ms);
    ShowLength();
    field->setFocus(Qt::OtherFocusReason);
    FWarning = false;
}

void TfrmTrim::maskedtStartTimeExit() {
    const TFieldTime field = ReadTimeField(FieldDigits(FStartTime));
    // The value read is kept before the check, so an accepted start stays, and a failed check with
    // no message also keeps it silently.
    FStartMs = field.Ms();
    const TTrimCheck check = CheckStart(field, FStartMs, FEndMs, FDurationMs);
    if (check == TTrimCheck::Accepted) {
        ShowLength();
        return;
    }
    const std::string message = StartCheckMessage(check);
    if (message.empty()) return;
    // A warned start goes back to 0.
    FStartMs = 0;
    Warn(message, FStartTime, FStartMs);
}

void TfrmTrim::maskedtEndTimeExit() {
    const TFieldTime field = ReadTimeField(FieldDigits(FEndTime));
    FEndMs = field.Ms();
    const TTrimCheck check = CheckEnd(field, FStartMs, FEndMs, FDurationMs);
    if (check == TTrimCheck::Accepted) {
        ShowLength();
        return;
    }
    const std::string message = EndCheckMessage(check);
    if (message.empty()) return;
    // A warned end goes back to the full duration.
    FEndMs = FDurationMs;
    Warn(message, FEndTime, FEndMs);
}

bool TfrmTrim::eventFilter(QObject* watched, QEvent* event) {
    // Only while the dialog is visible and no warning is in progress does leaving a field run its
    // check.
    if (event->type() == QEvent::FocusOut && !FWarning && isVisible()) {
        // a message box or menu taking the focus is not the user leaving the field
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (watched == FStartTime) maskedtStartTimeExit();
            if (watched == FEndTime) maskedtEndTimeExit();
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Besides the fields, the row's record and its column 2 go back to no trim at once, before Ok or
// Cancel.
void TfrmTrim::btnResetClick() {
    ShowField(FStartTime, 0);
    ShowField(FEndTime, FDurationMs);
    ShowField(FTrimLength, FDurationMs);
    FStartMs = 0;
    FEndMs = FDurationMs;
    ShowStills();
    if (FItem) {
        FItem->Record.TrimStart = 0;
        FItem->Record.TrimLength = 0;
        FItem->setText(2, QString::number(FItem->Record.DurationSec));
    }
    FStartTime->setFocus(Qt::OtherFocusReason);
}

int64_t TfrmTrim::ShownPosition() {
    int64_t pts = -1;
    // the picture on screen when there is one, else the clock (a file without video)
    ZIRAvezed& player = FSession->Player();
    // A negative result means neither a picture time nor a clock, and the set-here buttons then do
    // nothing.
    if (player.CurrentFrame(pts).Width() > 0 && pts >= 0) return pts;
    return player.CurrentPosition();
}

void TfrmTrim::btnSetStartClick() {
    const int64_t position = ShownPosition();
    if (position < 0) return;
    // Microseconds become milliseconds, then the same check as leaving the field runs.
    ShowField(FStartTime, position / 1000);
    maskedtStartTimeExit();
}

void TfrmTrim::btnSetEndClick() {
    const int64_t position = ShownPosition();
    if (position < 0) return;
    ShowField(FEndTime, position / 1000);
    maskedtEndTimeExit();
}

void TfrmTrim::btnOkClick() {
    if (FItem) {
        // TrimResult decides what is stored; an empty column text shows the row's full duration in
        // seconds instead.
        const TTrimResult result = TrimResult(FStartMs, FEndMs, FDurationMs);
        FItem->Record.TrimStart = static_cast<int>(result.TrimStart);
        FItem->Record.TrimLength = static_cast<int>(result.TrimLength);
        FItem->setText(2, result.Column.empty() ? QString::number(FItem->Record.DurationSec)
                                                : QString::fromStdString(result.Column));
    }
    accept();
}
