// The preview pane of the main window: the video panel, the position bar with its selection, the
// elapsed and total times, the transport buttons, volume and mute, and the snapshot button, with the
// handlers that drive the preview player.
#pragma once

#include "GlobalObject.h"
#include "PlayerSession.h"
#include "TrackBars.h"
#include "UserPrompts.h"

#include <QGroupBox>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QToolButton;
class TJobListView;
class TMediaBinding;
class TVideoPanel;

class TPreviewPane : public QGroupBox {
    Q_OBJECT
  public:
    using TLogSink = std::function<void(const QString& text)>;
    // The pane plays the files of `jobs` in a player session of its own, its reports brought over
    // by `binding`; library and file texts go to `log`.
    TPreviewPane(TMediaBinding& binding, const TGlobalObject& global, TUserPrompts& prompts,
                 TJobListView* jobs, TLogSink log, QWidget* parent = nullptr);

    // The stopped look of a window that shows, with the stored volume and mute.
    void PrepareForShow();
    // Stops the preview, also a file left open paused at its start after its end.
    void StopPreview();
    // Plays the row (a double click on it).
    void PlayRow(int row);
    // The end of the add-files action: plays when Play found the list empty.
    void FilesAdded();

    TPlayerSession& Session() { return *FSession; }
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
    void FFPlayerFileOpen(int64_t duration, int frameWidth, int frameHeight);
    void FFPlayerPosition(int64_t pts);
    // the file ended and rests at its start
    void FFPlayerEnded();
    // While nothing plays: the selected row's first picture, black without a row.
    void ShowSelectedPicture();
    void ShowLook(bool playing, bool paused);
    void ResetBar();

    TPlayerSession* FSession;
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
    bool FPlayAfterAdd = false;
};
