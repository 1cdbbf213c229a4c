#include "PreviewPane.h"

#include "DesignLayout.h"
#include "DesktopServices.h"
#include "FormControls.h"
#include "JobListView.h"
#include "MainSettings.h"
#include "PreviewTime.h"
#include "SnapshotWriter.h"
#include "Snapshots.h"
#include "VideoPanel.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace {

const QString ZeroTime = QString::fromLatin1(StoppedTimeText);

QString TimeLabel(int64_t microseconds) {
    return QString::fromStdString(PreviewTimeLabel(microseconds));
}

} // namespace

TPreviewPane::TPreviewPane(TMediaBinding& binding, const TGlobalObject& global, TUserPrompts& prompts,
                           TJobListView* jobs, TLogSink log, QWidget* parent)
    : QGroupBox(QStringLiteral("Preview"), parent), FGlobal(global), FPrompts(prompts), FJobs(jobs),
      FLog(std::move(log)) {
    setObjectName(QStringLiteral("grpPreview"));
    FSession = new TPlayerSession(binding, FGlobal.LibraryFolder(), this);
    FPanel = FSession->Panel();
    FPanel->setObjectName(QStringLiteral("pan1"));
    // The picture area takes the room the pane gains; the controls keep to its foot.
    auto* layout = new TDesignLayout(this, QSize(232, 315));
    layout->Place(FPanel, QRect(6, 22, 220, 186), {0, 0, 1, 1});

    FBar = new TPositionBar(this);
    FBar->setObjectName(QStringLiteral("trcPreview"));
    layout->Place(FBar, QRect(3, 210, 225, 20), {0, 1, 1, 0});
    FBar->setTickPosition(QSlider::NoTicks);
    FTime = new QLabel(ZeroTime, this);
    FTime->setObjectName(QStringLiteral("lblTime"));
    layout->Place(FTime, QRect(8, 230, 80, 16), {0, 1, 0, 0});
    FPTS = new QLabel(ZeroTime, this);
    FPTS->setObjectName(QStringLiteral("lblPTS"));
    layout->Place(FPTS, QRect(144, 230, 80, 16), {1, 1, 0, 0});
    FPTS->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    const auto button = [this](const char* name, const char* icon, const QString& hint, int x) {
        return MakeTransportButton(this, name, icon, hint, {x, 250});
    };
    FPlay = button("imgbtnPlay", "play", QStringLiteral("Play"), 6);
    FPause = button("imgbtnPause", "pause", QStringLiteral("Pause"), 44);
    FStop = button("imgbtnStop", "stop", QStringLiteral("Stop"), 82);
    FSnap = button("imgbtnSnap", "snapshot", QStringLiteral("Save snapshot picture"), 190);
    for (QToolButton* transport : {FPlay, FPause, FStop})
        layout->Place(transport, transport->geometry(), {0, 1, 0, 0});
    layout->Place(FSnap, FSnap->geometry(), {1, 1, 0, 0});

    // Mute, the caption and the slider in a row whose texts take the width they need (it changes
    // with the theme), the slider the rest.
    auto* volumeRow = new QWidget(this);
    volumeRow->setObjectName(QStringLiteral("pnlVolume"));
    auto* rowLayout = new QHBoxLayout(volumeRow);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(4);
    layout->Place(volumeRow, QRect(8, 286, 218, 22), {0, 1, 1, 0});
    FMute = new QCheckBox(QStringLiteral("Mute"), volumeRow);
    FMute->setObjectName(QStringLiteral("ckMute"));
    auto* volumeLabel = new QLabel(QStringLiteral("Volume:"), volumeRow);
    volumeLabel->setObjectName(QStringLiteral("lbl2"));
    auto* volume = new TTrackBar(volumeRow);
    volume->setObjectName(QStringLiteral("trcVolume"));
    volume->setRange(0, 128);
    volume->setPageStep(2);
    volume->setSingleStep(1);
    rowLayout->addWidget(FMute);
    rowLayout->addSpacing(2);
    rowLayout->addWidget(volumeLabel);
    rowLayout->addWidget(volume, 1);
    FVolume = volume;

    connect(FPlay, &QToolButton::clicked, this, &TPreviewPane::imgbtnPlayClick);
    connect(FPause, &QToolButton::clicked, this, &TPreviewPane::imgbtnPauseClick);
    connect(FStop, &QToolButton::clicked, this, &TPreviewPane::imgbtnStopClick);
    connect(FSnap, &QToolButton::clicked, this, &TPreviewPane::imgbtnSnapClick);
    connect(FBar, &QSlider::valueChanged, this, &TPreviewPane::trcPreviewChange);
    // a drag seeks when the button comes up
    connect(FBar, &TTrackBar::MouseUp, this, &TPreviewPane::trcPreviewChange);
    connect(FMute, &QCheckBox::toggled, this, &TPreviewPane::ckMuteClick);
    connect(volume, &QSlider::valueChanged, this, &TPreviewPane::trcVolumeChange);
    connect(volume, &TTrackBar::MouseUp, this, &TPreviewPane::trcVolumeMouseUp);
    connect(FSession, &TPlayerSession::Opened, this, &TPreviewPane::FFPlayerFileOpen);
    connect(FSession, &TPlayerSession::Position, this, &TPreviewPane::FFPlayerPosition);
    connect(FSession, &TPlayerSession::Ended, this, &TPreviewPane::FFPlayerEnded);
    connect(FSession, &TPlayerSession::Error, this, [this](const QString& message) { FLog(message); });
    connect(FSession, &TPlayerSession::Log, this, [this](const QString& text) { FLog(text); });
    connect(FJobs, &QTreeWidget::itemSelectionChanged, this, &TPreviewPane::ShowSelectedPicture);
    ShowLook(false, false);
    FBar->setEnabled(false);
}

void TPreviewPane::PrepareForShow() {
    ShowLook(false, false);
    FBar->setEnabled(false);
    FStopped = true;
    FPaused = false;
    FPlayAfterAdd = false;
    const TIniFile settings = FGlobal.Settings();
    FVolume->setValue(StoredVolume(settings));
    FSession->Player().SetAudioVolume(static_cast<TAudioVolume>(FVolume->value()));
    if (const std::optional<bool> mute = StoredMute(settings)) FMute->setChecked(*mute);
}

void TPreviewPane::ShowLook(bool playing, bool paused) {
    FPlay->setEnabled(!playing || paused);
    FPause->setEnabled(playing && !paused);
    FStop->setEnabled(playing);
}

void TPreviewPane::ResetBar() {
    FBar->Rewind();
    FTime->setText(ZeroTime);
    FTimeSeconds.reset();
    FPTS->setText(ZeroTime);
}

void TPreviewPane::imgbtnPlayClick() {
    if (FPaused) {
        FPaused = false;
        FStopped = false;
        ShowLook(true, false);
        FSession->Resume();
        return;
    }
    // a library that does not load is logged by the session's Error
    if (!FSession->LoadLibraries()) return;
    if (FJobs->JobCount() == 0) {
        FPlayAfterAdd = true;
        emit AddFilesWanted();
        return;
    }
    int row = FJobs->SelectedRow();
    if (row < 0) {
        row = 0;
        FJobs->SelectRow(row);
    }
    // a file that does not open leaves the playing look with nothing moving; the hidden log says why
    FSession->Open(FJobs->Job(row)->Record.SourceFile);
    FStopped = false;
    FPaused = false;
    FBar->setEnabled(true);
    ShowLook(true, false);
}

void TPreviewPane::imgbtnPauseClick() {
    if (FPaused || FStopped) return;
    FSession->Pause();
    FPaused = true;
    FStopped = false;
    ShowLook(true, true);
}

void TPreviewPane::imgbtnStopClick() {
    if (FStopped) return;
    FSession->Stop(true);
    ResetBar();
    FStopped = true;
    FPaused = false;
    ShowLook(false, false);
    FPanel->Clear();
}

void TPreviewPane::StopPreview() {
    imgbtnStopClick();
    // also a file left open at its start after its end
    FSession->Stop(true);
    // a list emptied at once reports no change of its selection
    if (FJobs->SelectedRow() < 0) FSession->ClearPicture();
}

void TPreviewPane::ShowSelectedPicture() {
    // a file playing or paused keeps the panel
    if (!FStopped) return;
    const int row = FJobs->SelectedRow();
    if (row < 0)
        FSession->ClearPicture();
    else
        FSession->ShowFirstPicture(FJobs->Job(row)->Record.SourceFile);
}

void TPreviewPane::PlayRow(int row) {
    if (row < 0 || row >= FJobs->JobCount()) return;
    FJobs->SelectRow(row);
    // the row's file is opened anew even when another one is paused
    FPaused = false;
    imgbtnPlayClick();
}

void TPreviewPane::FilesAdded() {
    if (!FPlayAfterAdd) return;
    FPlayAfterAdd = false;
    // an Add that added nothing must not ask for files again and again
    if (FJobs->JobCount() > 0) imgbtnPlayClick();
}

void TPreviewPane::FFPlayerFileOpen(int64_t duration, int frameWidth, int frameHeight) {
    FLog(QString::fromStdString(FSession->Player().Probe.InfoText()));
    FLog(QString::asprintf("duration: %f, frame size: %dx%d", duration / 1000000.0, frameWidth, frameHeight));
    FPreviewDuration = duration;
    FPTS->setText(TimeLabel(duration));
    FBar->StartFile(duration > 0);
}

void TPreviewPane::FFPlayerPosition(int64_t pts) {
    // a file left open at its start after its end still reports; the stopped look stays at 0
    if (FStopped) return;
    FBar->ShowPosition(pts, FPreviewDuration);
    // reported with every picture; the text changes once a second
    if (const int64_t seconds = RoundedSeconds(pts); seconds != FTimeSeconds) {
        FTimeSeconds = seconds;
        FTime->setText(TimeLabel(pts));
    }
}

void TPreviewPane::FFPlayerEnded() {
    // the session leaves the file open, paused at its start; the next Play opens it anew
    FPaused = false;
    FStopped = true;
    ShowLook(false, false);
    ResetBar();
}

void TPreviewPane::trcPreviewChange() {
    if (QGuiApplication::mouseButtons() & Qt::LeftButton) return;
    const int64_t target = BarSeekTarget(FPreviewDuration, FBar->value(), FBar->maximum());
    if (target > 0) FSession->Seek(target);
}

void TPreviewPane::ckMuteClick() {
    FSession->Player().SetMute(FMute->isChecked());
    FGlobal.Settings().WriteInteger("settings", "mute", FMute->isChecked() ? 1 : 0);
}

void TPreviewPane::trcVolumeChange() {
    FSession->Player().SetAudioVolume(static_cast<TAudioVolume>(FVolume->value()));
}

void TPreviewPane::trcVolumeMouseUp() {
    FGlobal.Settings().WriteInteger("settings", "volume", FVolume->value());
}

void TPreviewPane::imgbtnSnapClick() {
    const TBitmap& frame = FSession->Player().CurrentFrame();
    if (frame.Width() <= 0) return;
    TBitmap full;
    full.Assign(frame);
    TBitmap small;
    StretchBitmap(full, small, FPanel->width(), FPanel->height());
    OpenDesktopFolder(QString::fromStdWString(SaveSnapshots(FGlobal, FPrompts, full, small)));
}
