// The splash window shown while the program starts: one picture, closed by a one-second timer once
// the main window shows.
#pragma once

#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class TfrmCover : public QWidget {
    Q_OBJECT
  public:
    static constexpr int Width = 399;
    static constexpr int Height = 239;

    // `pictureFile`: "skin/mkvcover.jpg" beside the program; the built-in picture when it does not
    // load. `mainWindow`: the window whose showing ends the splash.
    TfrmCover(const QString& pictureFile, QWidget* mainWindow);

    // The cover closes once `mainWindow` shows (or is gone).
    void SetMainWindow(QWidget* mainWindow);
    bool HasOwnPicture() const { return FOwnPicture; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    static QPixmap BuiltInPicture();
    QPixmap FPicture;
    bool FOwnPicture = false;
    QPointer<QWidget> FMainWindow; // null once the main window is gone
    QTimer FTimer;
};
