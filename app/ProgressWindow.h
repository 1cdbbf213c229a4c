// The progress window of a conversion run: the picture being converted, the current task's times,
// size, counter and output name, its bar, the whole run's time left, Pause, Resume, Cancel, a
// snapshot, and the two boxes the end of the run reads.
#pragma once

#include "ConvertFrame.h"
#include "ConvertRun.h"
#include "Component/DUvuviZOD.h"
#include "GlobalObject.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QTimer>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

// The picture area: the latest converted picture fitted on sky blue.
class TProgressPreview : public QWidget {
  public:
    static constexpr int Width = 372;
    static constexpr int Height = 210;
    explicit TProgressPreview(QWidget* parent);
    void SetPicture(const QImage& picture);
    // What is on screen: the fitted picture on its background.
    QImage Rendered() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage FPicture;
};

class TfrmProgress : public QDialog {
    Q_OBJECT
  public:
    TfrmProgress(TDUvuviZOD& converter, TConvertFrame& frame, const TGlobalObject& global, QWidget* owner);

    // The current task's report.
    void ShowProgress(const TProgressTexts& texts);
    // The whole run: "Elapsed 0:01:05", "about 0:02:10 left" (empty while unknown) and its percent
    // in the title.
    void ShowBatch(const QString& elapsed, const QString& left, int percent);
    // With several tasks at once, each running task's name and percent; hidden when empty.
    void ShowRunning(const QList<QPair<QString, int>>& running);
    void SetFileBar(int percent);

    bool OpenFolderTicked() const;
    bool ShutDownTicked() const;
    // True once the user cancelled (or closed) this showing.
    bool Cancelled() const { return FCancelled; }
    // Closes the window at the end of the run without counting as a cancel.
    void Finish();

    TProgressPreview* Preview() const { return FPreview; }

  public slots:
    void btnPauseClick();
    void btnResumeClick();
    void btnCancelClick();
    void imgbtnSnapClick();

  signals:
    // The window's own Pause and Resume, so that the main window's hidden buttons follow them.
    void Paused(bool paused);
    // The snapshot button: the converted picture at its size and as the window shows it. Saving
    // follows the snapshot preferences and is the owner's (the same as the preview's snapshots).
    void SnapshotWanted(const QImage& full, const QImage& small);

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    QLabel* AddValue(int row, const QString& caption, const char* captionName, const char* valueName);

    TDUvuviZOD& FConverter;
    TConvertFrame& FFrame;
    const TGlobalObject& FGlobal;
    TProgressPreview* FPreview;
    QLabel* FTime;
    QLabel* FLength;
    QLabel* FSize;
    QLabel* FProgress;
    QLabel* FElapsed;
    QLabel* FBatch;
    QLabel* FOutput;
    QLabel* FRunning;
    QProgressBar* FFileBar;
    QCheckBox* FShutDown;
    QCheckBox* FOpen;
    QPushButton* FPause;
    QPushButton* FResume;
    QTimer FTimer;
    bool FCancelled = false;
    bool FFinishing = false;
};
