#include "EnginePreviewWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

TEnginePreviewWindow::TEnginePreviewWindow(int width, int height, std::function<void()> onClosed)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint),
      FOnClosed(std::move(onClosed)) {
    setObjectName("frmEnginePreview");
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(width, height);
    FPicture = QImage(width, height, QImage::Format_RGB32);
    FPicture.fill(Qt::black);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width / 2, height / 2));
    }
    show();
}

void TEnginePreviewWindow::SetCaption(const std::string& caption) {
    setWindowTitle(QString::fromStdString(caption));
}

void TEnginePreviewWindow::Draw(const TBitmap& bitmap) {
    // The caller reuses its bitmap once this returns, so the window keeps a copy.
    const QImage view(bitmap.Bits(), bitmap.Width(), bitmap.Height(), bitmap.Stride(), QImage::Format_BGR888);
    FPicture = view.convertToFormat(QImage::Format_RGB32);
    update();
}

void TEnginePreviewWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.drawImage(QPoint(0, 0), FPicture);
}

// The window has no room for a title bar to drag, so the picture itself moves it: through the
// window manager where the platform offers that, by hand elsewhere.
void TEnginePreviewWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    if (windowHandle() && windowHandle()->startSystemMove()) return;
    FDragging = true;
    FDragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TEnginePreviewWindow::mouseMoveEvent(QMouseEvent* event) {
    if (FDragging) move(event->globalPosition().toPoint() - FDragOffset);
}

void TEnginePreviewWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) FDragging = false;
}

void TEnginePreviewWindow::closeEvent(QCloseEvent* event) {
    // Only the preview ends: the previewer stops drawing and frees this window later.
    event->accept();
    if (FOnClosed) FOnClosed();
}

void InstallEnginePreviewWindows() {
    SetPreviewWindowFactory(
        [](int width, int height, std::function<void()> onClosed) -> std::unique_ptr<TPreviewWindow> {
            if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
            return std::make_unique<TEnginePreviewWindow>(width, height, std::move(onClosed));
        });
}
