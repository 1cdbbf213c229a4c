/*
 * Builds a fixed-size About dialog whose layout is set once in the constructor. The name, version
 * and web-site texts are filled in from the global object each time the dialog shows, after the
 * current theme is applied. A click on the link hands its target to the desktop helper.
 */
#include "About.h"

#include "DesktopServices.h"
#include "Icons.h"
#include "ThemeManager.h"

#include <QLabel>
#include <QPushButton>

TfrmAbout::TfrmAbout(const TGlobalObject& global, QWidget* owner) : QDialog(owner), FGlobal(global) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(330, 168);
    auto* icon = new QLabel(this);
    icon->setPixmap(Icons::Pixmap(QStringLiteral("app"), QSize(48, 48)));
    icon->setGeometry(15, 16, 48, 48);
    FName = new QLabel(this);
    FName->setObjectName(QStringLiteral("lblName"));
    FName->setGeometry(15, 72, 300, 20);
    QFont bold = FName->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.1);
    FName->setFont(bold);
    FLink = new QLabel(this);
    FLink->setObjectName(QStringLiteral("lblWebSite"));
    FLink->setGeometry(15, 96, 300, 18);
    FLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The label only emits the anchor it was given, so this lambda passes the clicked address to
    // the desktop to open.
    connect(FLink, &QLabel::linkActivated, this, [](const QString& link) { OpenDesktopUrl(QUrl(link)); });
    auto* owner1 = new QLabel(QStringLiteral("By the Velmora team"), this);
    owner1->setGeometry(75, 22, 160, 18);
    auto* owner2 = new QLabel(QStringLiteral("Free to use and share"), this);
    owner2->setGeometry(75, 42, 160, 18);
    auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setGeometry(240, 128, 75, 28);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmAbout::showEvent(QShowEvent* event) {
    TThemeManager::Instance().ApplyCurrent(this);
    // Set here rather than in the constructor, so each opening shows the global object's current
    // values.
    FName->setText(QString::fromStdString(FGlobal.AppName() + FGlobal.AppVersion()));
    const QString site = QString::fromStdString(FGlobal.WebSiteURL());
    // The address is HTML-escaped before it goes into the anchor, so characters such as & or <
    // cannot break the label's rich text; the same text serves as both target and visible words.
    FLink->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(site.toHtmlEscaped()));
    QDialog::showEvent(event);
}
