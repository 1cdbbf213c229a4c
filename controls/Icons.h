// The program's own icons, drawn from SVG at whatever size and pixel ratio they are shown in:
// add, remove, clear, settings, start, exit, play, pause, stop, snapshot, mute, volume, folder,
// folder-open, category-mkv, category-video, category-audio, category-modern, expand, collapse, app,
// text-overlay, image-overlay, watermark. GUI thread only.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace Icons {

// Makes the pictures reachable as ":/icons/NAME.svg" (the style sheets use some of them); the
// functions below and the theme manager call it themselves.
void RegisterResources();

// An empty icon for a name that has no picture.
QIcon Icon(const QString& name);
// The icon at `size` for the screen's pixel ratio; a null pixmap for a name that has no picture.
QPixmap Pixmap(const QString& name, QSize size);

} // namespace Icons
