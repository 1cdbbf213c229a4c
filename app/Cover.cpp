/*
 * Shows a frameless, always-on-top splash window centred on the primary screen, painting either a
 * picture loaded from a file or one drawn in code. A one-second timer polls the main window and
 * closes the splash, which then deletes itself, once that window is visible or destroyed. The
 * timer starts in the constructor when a main window is given, otherwise when SetMainWindow is
 * called.
 */
#include "Cover.h"

#include "Icons.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

TfrmCover::TfrmCover(const QString& pictureFile, QWidget* mainWindow)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      FMainWindow(mainWindow) {
    setObjectName(QStringLiteral("frmCover"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(Width, Height);
    // A load is tried only for a non-empty name; FOwnPicture records whether the file's picture is
    // the one shown, so HasOwnPicture is false for the drawn one.
    FOwnPicture = !pictureFile.isEmpty() && FPicture.load(pictureFile);
    if (!FOwnPicture) FPicture = BuiltInPicture();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FTimer.setInterval(1000);
    // With no main window yet the timer stays stopped, so the splash stays open until
    // SetMainWindow starts it.
    if (mainWindow) FTimer.start();
    connect(&FTimer, &QTimer::timeout, this, [this] {
        // the cover goes once the main window shows, or when it was closed before it showed
        if (!FMainWindow || FMainWindow->isVisible()) close();
    });
}

void TfrmCover::SetMainWindow(QWidget* mainWindow) {
    FMainWindow = mainWindow;
    FTimer.start();
}

void TfrmCover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Drawing into rect() stretches a loaded picture of any size to the fixed 399 by 239 window.
    painter.drawPixmap(rect(), FPicture);
}

QPixmap TfrmCover::BuiltInPicture() {
    // The drawn picture has exactly the window's size, so painting it needs no scaling.
    QPixmap picture(Width, Height);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, Width, Height);
    sky.setColorAt(0, QColor(0x24, 0x3B, 0x6B));
    sky.setColorAt(1, QColor(0x4A, 0x78, 0xC2));
    painter.fillRect(picture.rect(), sky);
    painter.drawPixmap(28, 60, Icons::Pixmap(QStringLiteral("app"), QSize(96, 96)));
    painter.setPen(Qt::white);
    QFont title = QGuiApplication::font();
    title.setPixelSize(26);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(QRect(140, 70, Width - 150, 36), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Velmora"));
    QFont subtitle = QGuiApplication::font();
    subtitle.setPixelSize(15);
    painter.setFont(subtitle);
    painter.drawText(QRect(140, 106, Width - 150, 24), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("MKV Converter"));
    painter.setPen(QColor(255, 255, 255, 170));
    QFont small = QGuiApplication::font();
    small.setPixelSize(11);
    painter.setFont(small);
    painter.drawText(QRect(0, Height - 30, Width - 14, 20), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("Loading…"));
    return picture;
}
