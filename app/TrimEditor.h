// The trim editor: the selected job's file plays in the window's own player while the user types
// the start and end of the part to convert; Ok writes the part into the job's record and its
// "Trimmed Length" column.
#pragma once

#include "GlobalObject.h"
#include "PlayerSession.h"
#include "Probe/AVProbe.h"

#include <QDialog>

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TJobItem;
class TMediaBinding;
class TPositionBar;
class TVideoPanel;

class TfrmTrim : public QDialog {
    Q_OBJECT
  public:
    // The file plays in a player session of the window's own, its reports brought over by `binding`.
    TfrmTrim(const TGlobalObject& global, TMediaBinding& binding, QWidget* owner);

    // Shows the window modally for a job row; null shows nothing.
    int ShowFor(TJobItem* item);

    ZIRAvezed& Player() { return FSession->Player(); }
    int64_t StartMs() const { return FStartMs; }
    int64_t EndMs() const { return FEndMs; }
    int64_t DurationMs() const { return FDurationMs; }

    // Every way out (Ok, Cancel, Escape, the close box) stops the player without waiting.
    void done(int result) override;

  public slots:
    void imgbtnPlayClick();
    void imgbtnpauseClick();
    void trcPreviewChange();
    void maskedtStartTimeExit();
    void maskedtEndTimeExit();
    void btnResetClick();
    void btnOkClick();
    void btnSetStartClick();
    void btnSetEndClick();

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FFPlayerFileOpen(int64_t duration);
    void FFPlayerPosition(int64_t pts);
    // the file ended and rests at its start
    void FFPlayerEnded();
    void OpenFile();
    void ShowField(QLineEdit* field, int64_t ms);
    // the six digit places of a field, blanks where nothing was typed
    static std::string FieldDigits(const QLineEdit* field);
    void ShowLength();
    // The player's position in microseconds, -1 when nothing plays.
    int64_t ShownPosition();
    void Warn(const std::string& text, QLineEdit* field, int64_t ms);
    // The first and the last picture the trim keeps, from the stills probe.
    void ShowStills();
    void ShowStill(QLabel* still, int64_t positionUs);

    const TGlobalObject& FGlobal;
    TPlayerSession* FSession;
    TJobItem* FItem = nullptr;

    QLabel* FSourceName;
    TVideoPanel* FPreview;
    TPositionBar* FBar;
    QLabel* FPTS;
    QLabel* FLength;
    QToolButton* FPlay;
    QToolButton* FPause;
    QLineEdit* FStartTime;
    QLineEdit* FEndTime;
    QLineEdit* FTrimLength;
    QLabel* FStartStill;
    QLabel* FEndStill;
    // the file opened a second time for still pictures, so the playing file is not disturbed
    TAVProbe FStills;
    bool FStillsOpen = false;

    int64_t FStartMs = 0;
    int64_t FEndMs = 0;
    int64_t FDurationMs = 0;
    int64_t FDurationUs = 0;
    // a warning's focus change must not check the field again
    bool FWarning = false;
};
