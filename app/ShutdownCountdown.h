// The last chance before the computer is shut down after a conversion run: a countdown that the
// user can cancel or cut short.
#pragma once

#include <QDialog>
#include <QTimer>

class QLabel;

class TShutdownCountdown : public QDialog {
    Q_OBJECT
  public:
    TShutdownCountdown(int seconds, QWidget* owner);
    // Accepted when the time ran out or "Shut Down Now" was pressed; rejected by Cancel.
    int SecondsLeft() const { return FLeft; }

  private:
    void ShowLeft();
    int FLeft;
    QLabel* FText;
    QTimer FTick;
};
