/*
 * Creates widgets at fixed coordinates for forms built by hand: transport buttons, labels, label
 * text shortened in the middle, and an explicit tab order.
 */
#include "FormControls.h"

#include "Icons.h"

#include <QLabel>
#include <QToolButton>

QToolButton* MakeTransportButton(QWidget* parent, const char* name, const char* icon, const QString& hint,
                                 QPoint at) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(Icons::Icon(QString::fromLatin1(icon)));
    button->setIconSize(QSize(20, 20));
    button->setToolTip(hint);
    button->setGeometry(QRect(at, QSize(36, 30)));
    return button;
}

QLabel* MakeFormLabel(QWidget* parent, const QString& text, const char* name, const QRect& place) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    return label;
}

bool SetElidedText(QLabel* label, const QString& text) {
    const QString shown =
        label->fontMetrics().elidedText(text, Qt::ElideMiddle, label->contentsRect().width());
    label->setText(shown);
    return shown != text;
}

void ChainTabOrder(std::initializer_list<QWidget*> widgets) {
    QWidget* previous = nullptr;
    for (QWidget* widget : widgets) {
        // Each widget is linked after the one before it. A list of zero or one widget sets
        // nothing.
        if (previous) QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}
