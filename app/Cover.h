// The splash window shown while the program starts: one picture, closed by a one-second timer once
// the main window shows.
#pragma once

#include <QPixmap>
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

    void SetMainWindow(QWidget* mainWindow) { FMainWindow = mainWindow; }
    bool HasOwnPicture() const { return FOwnPicture; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    static QPixmap BuiltInPicture();
    QPixmap FPicture;
    bool FOwnPicture = false;
    QWidget* FMainWindow;
    QTimer FTimer;
};
