// The preview pane of the main window: the video panel, the position bar with its selection, the
// elapsed and total times, the transport buttons, volume and mute, and the snapshot button, with the
// handlers that drive the preview player.
#pragma once

#include "FFPlay/Player.h"
#include "GlobalObject.h"
#include "TrackBars.h"
#include "UserPrompts.h"

#include <QGroupBox>

#include <atomic>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QToolButton;
class TJobListView;
class TVideoPanel;

class TPreviewPane : public QGroupBox {
    Q_OBJECT
  public:
    using TLogSink = std::function<void(const QString& text)>;
    // The pane drives `player` and shows the files of `jobs`; library and file texts go to `log`.
    TPreviewPane(ZIRAvezed& player, const TGlobalObject& global, TUserPrompts& prompts, TJobListView* jobs,
                 TLogSink log, QWidget* parent = nullptr);

    // The stopped look of a window that shows, with the stored volume and mute.
    void PrepareForShow();
    // Stops the preview, also a file left open paused at its start after its end.
    void StopPreview();
    // Plays the row (a double click on it).
    void PlayRow(int row);
    // The end of the add-files action: plays when Play found the list empty.
    void FilesAdded();

    TVideoPanel* VideoPanel() const { return FPanel; }
    TPositionBar* PositionBar() const { return FBar; }
    QSlider* VolumeSlider() const { return FVolume; }
    QCheckBox* MuteBox() const { return FMute; }
    bool Stopped() const { return FStopped; }
    bool Paused() const { return FPaused; }
    bool PlayAfterAdd() const { return FPlayAfterAdd; }

  public slots:
    void imgbtnPlayClick();
    void imgbtnPauseClick();
    void imgbtnStopClick();
    void imgbtnSnapClick();
    void trcPreviewChange();
    void ckMuteClick();
    void trcVolumeChange();
    void trcVolumeMouseUp();

  signals:
    // Play found no files: the add-files action should run.
    void AddFilesWanted();

  private:
    void FFPlayerFileOpen(int64_t duration, int frameWidth, int frameHeight, int& screenWidth,
                          int& screenHeight);
    void FFPlayerPosition(int64_t pts);
    // psEnd, on the GUI thread; `generation` names the opening it belongs to
    void FFPlayerState(TPlayState state, int generation);
    void ShowLook(bool playing, bool paused);
    void ResetBar();

    ZIRAvezed& FPlayer;
    const TGlobalObject& FGlobal;
    TUserPrompts& FPrompts;
    TJobListView* FJobs;
    TLogSink FLog;

    TVideoPanel* FPanel;
    TPositionBar* FBar;
    QLabel* FTime;
    QLabel* FPTS;
    QToolButton* FPlay;
    QToolButton* FPause;
    QToolButton* FStop;
    QToolButton* FSnap;
    QCheckBox* FMute;
    QSlider* FVolume;

    bool FStopped = true;
    bool FPaused = false;
    int64_t FPreviewDuration = 0;
    std::optional<int64_t> FTimeSeconds; // the whole seconds the elapsed label shows; none at 00:00:00
    TVideoPanel* FPreviewPanel = nullptr;
    bool FPlayAfterAdd = false;
    // one per opening, so that an end reported for an earlier file is not taken for this one's
    std::atomic<int> FGeneration{0};
    std::atomic<bool> FEndPosted{false};
};
