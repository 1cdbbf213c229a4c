// The crop editor: still pictures of the selected job's file with a rubber band over them whose
// distance to the picture's edges is the crop; Ok writes it into the job's record in the source's
// pixels. "Detect borders" proposes the crop that removes the source's black bars.
#pragma once

#include "BorderDetection.h"
#include "CropEditing.h"
#include "GlobalObject.h"
#include "Probe/AVProbe.h"

#include <QDialog>
#include <QImage>

#include <cstdint>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;
class QToolButton;
class TJobItem;
class TRectTracker;
class TTrackBar;

// The preview image: sky blue until a frame is fitted into it.
class TCropPicture : public QWidget {
    Q_OBJECT
  public:
    explicit TCropPicture(QWidget* parent = nullptr);
    void Fill();
    // Draws the frame stretched into its fitted rectangle (in this widget's coordinates).
    void ShowFrame(const TBitmap& frame, const TScreenRect& fitted);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage FImage;
};

class TfrmCrop : public QDialog {
    Q_OBJECT
  public:
    TfrmCrop(const TGlobalObject& global, QWidget* owner);

    // Shows the window modally for a job row; null shows nothing.
    int ShowFor(TJobItem* item);

    // The picture's place on the form, the decoded size and the editor's state, for the tests.
    const TCropEditState& State() const { return FState; }
    int VideoWidth() const { return FVideoWidth; }
    int VideoHeight() const { return FVideoHeight; }
    bool SlideshowRunning() const;
    // the probe that reads the pictures; it holds the file only while the window shows
    TAVProbe& Probe() { return FProbe; }

    // Every way out closes the file and stops the slideshow.
    void done(int result) override;

  public slots:
    void Timer1Timer();
    void trcPreviewChange();
    void imgbtnPlayClick();
    void imgbtnpauseClick();
    void btnResetClick();
    void btnOkClick();
    void btnDetectClick();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void FormShow();
    // Opens the record's file in the component's probe; false when it has no picture to show.
    bool OpenSource();
    void LoadProbe();
    void ShowFrameAtSlider();
    void SetVideoControls(bool enabled);
    // Puts the state on the tracker and the spin edits without their handlers running.
    void ShowState(const TCropEditState& state);
    void RectTrackerMouseDown();
    void RectTrackerMouseMove(QPoint position);
    void SpinChange(TCropEdge edge, int value);
    QSpinBox* Spin(TCropEdge edge) const;
    TScreenRect FormPicture(const TScreenRect& fitted) const;

    const TGlobalObject& FGlobal;
    TAVProbe FProbe;
    TJobItem* FItem = nullptr;

    QLabel* FSourceName;
    TCropPicture* FPreview;
    TRectTracker* FTracker;
    QLabel* FPTS;
    QLabel* FLength;
    TTrackBar* FBar;
    QToolButton* FPlay;
    QToolButton* FPause;
    QTimer* FTimer;
    QComboBox* FZoom;
    QSpinBox* FUp;
    QSpinBox* FDown;
    QSpinBox* FLeft;
    QSpinBox* FRight;
    QPushButton* FDetect;
    QLabel* FDetected;

    TCropEditState FState;
    TCropSlider FSlider;
    int FVideoWidth = 0;
    int FVideoHeight = 0;
    int FVideoStream = -1;
    int64_t FDurationUs = 0;
    bool FHasVideo = false;
    bool FTracking = false;
    bool FSlideshowStopped = false;
    bool FUpdatingSlider = false;
    // the frame last shown, as decoded
    TBitmap FFrameCopy;
    // the detected bars in source pixels, stored exactly while the user leaves the proposal as it is
    std::optional<TCropMargins> FDetectedCrop;
    TCropEditState FDetectedState;
};
