// The small controls the editors and the preview pane place by hand on their forms.
#pragma once

#include <QRect>
#include <QString>

#include <initializer_list>

class QLabel;
class QToolButton;
class QWidget;

// A 36 x 30 image button of the player's transport (play, pause, stop) with a 20-pixel icon.
QToolButton* MakeTransportButton(QWidget* parent, const char* name, const char* icon, const QString& hint,
                                 QPoint at);
// Shows `text` in the label, shortened in its middle when it is wider than the label; true when it
// was shortened (the caller's tooltip then shows it whole).
bool SetElidedText(QLabel* label, const QString& text);
// A label at a fixed place.
QLabel* MakeFormLabel(QWidget* parent, const QString& text, const char* name, const QRect& place);
// Tab visits `widgets` in this order: for widgets placed by hand, where the order they were made in
// is not the order a reader meets them.
void ChainTabOrder(std::initializer_list<QWidget*> widgets);
