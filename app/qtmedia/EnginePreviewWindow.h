// The window that shows the picture a conversion is writing: a small tool window above every
// other, its caption the picture's time. Closing it ends the preview, never the conversion.
#pragma once

#include "Hooks/FrameHooks.h"

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <functional>

class TEnginePreviewWindow : public QWidget, public TPreviewWindow {
    Q_OBJECT
  public:
    // A shown window whose client area is width x height, centred on the primary screen.
    TEnginePreviewWindow(int width, int height, std::function<void()> onClosed);

    void SetCaption(const std::string& caption) override;
    void Draw(const TBitmap& bitmap) override;

    const QImage& Picture() const { return FPicture; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    std::function<void()> FOnClosed;
    QImage FPicture;
    bool FDragging = false;
    QPoint FDragOffset; // from the window's corner to the pointer
};

// Installs the factory that gives the media side's previewers this window. Without a
// QApplication (a program run without a display) the factory makes no window and the previewers
// run without one.
void InstallEnginePreviewWindows();
