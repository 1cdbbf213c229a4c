// Where the program's dialogs open: over the middle of the window that owns them.
#pragma once

#include <QWidget>

// Moves the window's client area so that its centre is the centre of the owner's top-level window.
// The client area is placed, not the frame, so the window system's decorations do not shift it.
inline void CentreOn(QWidget* window, QWidget* owner) {
    const QRect area = owner->window()->geometry();
    window->setGeometry(QRect(area.center() - window->rect().center(), window->size()));
}
