/*
 * Shows a conversion's progress: a fixed-size preview of the converter frame's picture, rows of
 * values for the current task, the whole run's times, a line of running tasks, the file bar, two
 * after-conversion options, and Pause, Resume, Cancel and snapshot buttons. A 100 ms timer,
 * started on show, copies the frame's picture into the preview, while ShowProgress, ShowBatch,
 * ShowRunning and SetFileBar are called from outside to fill the texts. Cancel, Escape, the
 * window's close button and Finish all close through closeEvent, which stops the timer and the
 * converter. Only Finish ends with Accepted; every other way marks the run cancelled.
 */
#include "ProgressWindow.h"

#include "FormControls.h"
#include "Icons.h"
#include "ThemeManager.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

namespace {

const QColor SkyBlue(0xA6, 0xCA, 0xF0);

} // namespace

TProgressPreview::TProgressPreview(QWidget* parent) : QWidget(parent) {
    setFixedSize(Width, Height);
    // paintEvent covers every pixel with Rendered, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TProgressPreview::SetPicture(const QImage& picture) {
    FPicture = picture;
    update();
}

// A sky-blue background with the picture scaled smoothly into the rectangle from FitFrame; without
// a picture it stays plain blue. The snapshot uses this same image, so it matches what the preview
// shows.
QImage TProgressPreview::Rendered() const {
    QImage image(Width, Height, QImage::Format_RGB888);
    image.fill(SkyBlue);
    if (!FPicture.isNull()) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const TFitRect r = FitFrame(FPicture.width(), FPicture.height(), Width, Height);
        painter.drawImage(QRect(r.Left, r.Top, r.Width(), r.Height()), FPicture);
    }
    return image;
}

void TProgressPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, Rendered());
}

TfrmProgress::TfrmProgress(TDUvuviZOD& converter, TConvertFrame& frame, const TGlobalObject& global,
                           QWidget* owner)
    : QDialog(owner), FConverter(converter), FFrame(frame), FGlobal(global) {
    setObjectName(QStringLiteral("frmProgress"));
    setWindowTitle(QStringLiteral("Progress"));
    setFixedSize(420, 460);
    FPreview = new TProgressPreview(this);
    FPreview->setObjectName(QStringLiteral("imgPreview"));
    FPreview->move(24, 12);

    // Value rows sit 19 pixels apart from 228: 228, 247, 266, 285 and 304.
    FTime = AddValue(0, QStringLiteral("Current Time:"), "lbl1", "lblTime");
    FLength = AddValue(1, QStringLiteral("Length:"), "lbl2", "lblLength");
    FSize = AddValue(2, QStringLiteral("File Size:"), "lbl3", "lblSize");
    FProgress = AddValue(3, QStringLiteral("Progress:"), "lbl4", "lblProgress");
    FOutput = AddValue(4, QStringLiteral("Output File:"), "lbl5", "lblOutput");
    // the whole run's times, right of the current task's size and counter
    FElapsed = new QLabel(this);
    FElapsed->setObjectName(QStringLiteral("lblElapsed"));
    FElapsed->setGeometry(236, 228 + 2 * 19, 160, 19);
    FElapsed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FBatch = new QLabel(this);
    FBatch->setObjectName(QStringLiteral("lblBatch"));
    FBatch->setGeometry(236, 228 + 3 * 19, 160, 19);
    FBatch->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FRunning = new QLabel(this);
    FRunning->setObjectName(QStringLiteral("lblRunning"));
    FRunning->setGeometry(24, 228 + 5 * 19, 372, 19);
    FRunning->hide();

    FFileBar = new QProgressBar(this);
    FFileBar->setObjectName(QStringLiteral("progbarFile"));
    FFileBar->setGeometry(24, 350, 372, 20);
    FFileBar->setRange(0, 100);
    FFileBar->setTextVisible(true);

    FShutDown = new QCheckBox(QStringLiteral("Shut down computer after conversion"), this);
    FShutDown->setObjectName(QStringLiteral("ckShutDown"));
    FShutDown->setGeometry(24, 378, 372, 20);
    FOpen = new QCheckBox(QStringLiteral("Open the output folder after conversion"), this);
    FOpen->setObjectName(QStringLiteral("ckOpen"));
    FOpen->setGeometry(24, 398, 372, 20);

    auto* snap = new QToolButton(this);
    snap->setObjectName(QStringLiteral("imgbtnSnap"));
    snap->setIcon(Icons::Icon(QStringLiteral("snapshot")));
    snap->setIconSize(QSize(22, 22));
    snap->setToolTip(QStringLiteral("Save snapshot picture"));
    snap->setGeometry(24, 424, 34, 28);
    connect(snap, &QToolButton::clicked, this, &TfrmProgress::imgbtnSnapClick);
    FPause = new QPushButton(QStringLiteral("Pause"), this);
    FPause->setObjectName(QStringLiteral("btnPause"));
    connect(FPause, &QPushButton::clicked, this, &TfrmProgress::btnPauseClick);
    FResume = new QPushButton(QStringLiteral("Resume"), this);
    FResume->setObjectName(QStringLiteral("btnResume"));
    connect(FResume, &QPushButton::clicked, this, &TfrmProgress::btnResumeClick);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(cancel, &QPushButton::clicked, this, &TfrmProgress::btnCancelClick);
    // the buttons keep to the right edge, each as wide as its caption needs
    int right = 396;
    for (QPushButton* button : {cancel, FResume, FPause}) {
        const int width = std::max(72, button->sizeHint().width());
        button->setGeometry(right - width, 424, width, 28);
        right -= width + 6;
    }

    FTimer.setInterval(100);
    connect(&FTimer, &QTimer::timeout, this, [this] {
        const QImage picture = FFrame.Picture();
        // A null picture is skipped, so the preview keeps the last picture it got.
        if (!picture.isNull()) FPreview->SetPicture(picture);
    });
}

QLabel* TfrmProgress::AddValue(int row, const QString& caption, const char* captionName,
                               const char* valueName) {
    const int top = 228 + row * 19;
    auto* label = new QLabel(caption, this);
    label->setObjectName(QString::fromLatin1(captionName));
    label->setGeometry(24, top, 86, 19);
    auto* value = new QLabel(this);
    value->setObjectName(QString::fromLatin1(valueName));
    // The output row is wider, at 284, to hold the file path.
    value->setGeometry(112, top, row == 4 ? 284 : 120, 19);
    return value;
}

// The dialog is reset on every show for a new run: texts and tooltips are cleared, Open is ticked,
// Pause is on and Resume off, the preview and bar are emptied, and the close flags are reset.
void TfrmProgress::showEvent(QShowEvent* event) {
    TThemeManager::Instance().ApplyCurrent(this);
    if (QWidget* owner = parentWidget()) move(owner->geometry().center() - rect().center());
    for (QLabel* label : {FTime, FLength, FSize, FProgress, FOutput, FElapsed, FBatch, FRunning}) {
        label->clear();
        label->setToolTip(QString());
    }
    FRunning->hide();
    FOpen->setChecked(true);
    FPause->setEnabled(true);
    FResume->setEnabled(false);
    FPreview->SetPicture(QImage());
    FFileBar->setValue(0);
    FCancelled = false;
    FFinishing = false;
    setWindowTitle(QStringLiteral("Progress"));
    FTimer.start();
    QDialog::showEvent(event);
}

void TfrmProgress::ShowProgress(const TProgressTexts& texts) {
    FFileBar->setValue(texts.Percent);
    FTime->setText(QString::fromStdString(texts.Time));
    FLength->setText(QString::fromStdString(texts.Length));
    FSize->setText(QString::fromStdString(texts.Size));
    FProgress->setText(QString::fromStdString(texts.Counter));
    const QString output = QString::fromStdString(texts.Output);
    // The full path goes into the tooltip only when SetElidedText returns true; otherwise the
    // tooltip is cleared.
    FOutput->setToolTip(SetElidedText(FOutput, output) ? output : QString());
}

void TfrmProgress::ShowBatch(const QString& elapsed, const QString& left, int percent) {
    FElapsed->setText(elapsed);
    FBatch->setText(left);
    setWindowTitle(QStringLiteral("Progress - %1%").arg(percent));
}

// With a 372-wide label, two tasks and a 10-pixel gap, each task gets (372-10)/2 = 181 pixels, and
// its name is elided to 181 minus the width of its percent. An empty list gives a width of 0 and
// hides the label. The tooltip lists each full name on its own line.
void TfrmProgress::ShowRunning(const QList<QPair<QString, int>>& running) {
    // each task an equal part of the line, its name shortened in the middle to leave its percent
    const QFontMetrics metrics = FRunning->fontMetrics();
    const QString gap = QStringLiteral(",  ");
    const int count = static_cast<int>(running.size());
    const int part =
        count > 0 ? (FRunning->width() - (count - 1) * metrics.horizontalAdvance(gap)) / count : 0;
    QStringList shown;
    QStringList whole;
    for (const auto& [name, percent] : running) {
        const QString suffix = QStringLiteral(" %1%").arg(percent);
        shown << metrics.elidedText(name, Qt::ElideMiddle, part - metrics.horizontalAdvance(suffix)) + suffix;
        whole << name + suffix;
    }
    FRunning->setText(shown.join(gap));
    FRunning->setToolTip(whole.join(QLatin1Char('\n')));
    FRunning->setVisible(!running.isEmpty());
}

void TfrmProgress::SetFileBar(int percent) {
    FFileBar->setValue(percent);
}

bool TfrmProgress::OpenFolderTicked() const {
    return FOpen->isChecked();
}

bool TfrmProgress::ShutDownTicked() const {
    return FShutDown->isChecked();
}

// The Paused signal lets the owner follow the pause; Resume undoes it in the same order.
void TfrmProgress::btnPauseClick() {
    FConverter.PauseConvert();
    FPause->setEnabled(false);
    FResume->setEnabled(true);
    emit Paused(true);
}

void TfrmProgress::btnResumeClick() {
    FConverter.ResumeConvert();
    FPause->setEnabled(true);
    FResume->setEnabled(false);
    emit Paused(false);
}

// Sends both the full frame picture and the preview image; without a picture it sends nothing.
void TfrmProgress::imgbtnSnapClick() {
    const QImage full = FFrame.Picture();
    if (full.isNull()) return;
    emit SnapshotWanted(full, FPreview->Rendered());
}

void TfrmProgress::btnCancelClick() {
    close();
}

void TfrmProgress::Finish() {
    FFinishing = true;
    close();
}

void TfrmProgress::reject() {
    // Escape closes the window like Cancel: through closeEvent, which stops the run
    close();
}

void TfrmProgress::closeEvent(QCloseEvent* event) {
    // closing by the user stops the whole run, not only the current task
    if (!FFinishing) FCancelled = true;
    FTimer.stop();
    FConverter.StopConvert();
    event->accept();
    // StopConvert runs on every close, Finish included. done hands the Rejected or Accepted result
    // to the caller of exec.
    QDialog::done(FCancelled ? QDialog::Rejected : QDialog::Accepted);
}
