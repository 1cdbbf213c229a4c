/*
 * Counts down to a shutdown: a label shows the seconds left, a one-second timer lowers the count
 * and accepts the dialog when it reaches zero, and the two buttons accept or reject at once.
 */
#include "ShutdownCountdown.h"

#include "ThemeManager.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TShutdownCountdown::TShutdownCountdown(int seconds, QWidget* owner) : QDialog(owner), FLeft(seconds) {
    setObjectName(QStringLiteral("frmShutdownCountdown"));
    setWindowTitle(QStringLiteral("Shut Down"));
    TThemeManager::Instance().ApplyCurrent(this);
    auto* layout = new QVBoxLayout(this);
    FText = new QLabel(this);
    FText->setObjectName(QStringLiteral("lblCountdown"));
    FText->setMinimumWidth(320);
    layout->addWidget(FText);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* now = buttons->addButton(QStringLiteral("Shut Down &Now"), QDialogButtonBox::AcceptRole);
    now->setObjectName(QStringLiteral("btnShutDownNow"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // Cancel is the default button, so Enter stops the shutdown rather than hastening it.
    cancel->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    FTick.setInterval(1000);
    connect(&FTick, &QTimer::timeout, this, [this] {
        --FLeft;
        ShowLeft();
        // Starting from 30, the 29th tick shows "1 second" and the 30th brings the count to 0,
        // shows it and accepts.
        if (FLeft <= 0) accept();
    });
    ShowLeft();
    FTick.start();
}

void TShutdownCountdown::ShowLeft() {
    FText->setText(QStringLiteral("The conversion is done. The computer shuts down in %1 second%2.")
                       .arg(FLeft)
                       .arg(FLeft == 1 ? QString() : QStringLiteral("s")));
}
