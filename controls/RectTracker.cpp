#include "RectTracker.h"

#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QScopedValueRollback>

#include <algorithm>

namespace {

constexpr int HandleSize = 5;
constexpr int InnerMargin = 2;
constexpr int AcControlMargin = 5;

// Where a handle starts along a side of `length` pixels: at its start, centred, or at its end.
int HandleStart(int length, int place) {
    if (place == 0) return 0;
    if (place == 1) return (length + 1) / 2 - 3;
    return length - HandleSize;
}

bool Among(TTrackerZone zone, std::initializer_list<TTrackerZone> zones) {
    return std::find(zones.begin(), zones.end(), zone) != zones.end();
}

// A rectangle in the coordinates `from` is placed in (its parent's), moved into those `to` is
// placed in. Both must be in the same window.
QRect Remapped(QRect rect, const QWidget* from, const QWidget* to) {
    const QWidget* fromParent = from->parentWidget();
    const QWidget* toParent = to->parentWidget();
    if (fromParent == toParent) return rect;
    const QPoint global = fromParent ? fromParent->mapToGlobal(rect.topLeft()) : rect.topLeft();
    return rect.translated((toParent ? toParent->mapFromGlobal(global) : global) - rect.topLeft());
}

} // namespace

QRect TrackerInnerRect(QSize size) {
    return QRect(InnerMargin, InnerMargin, size.width() - 2 * InnerMargin, size.height() - 2 * InnerMargin);
}

QRect TrackerHandle(QSize size, TTrackerZone zone) {
    // place along x and along y: 0 start, 1 middle, 2 end
    int column = 0, row = 0;
    switch (zone) {
    case TTrackerZone::Left:
        column = 0, row = 1;
        break;
    case TTrackerZone::Right:
        column = 2, row = 1;
        break;
    case TTrackerZone::Top:
        column = 1, row = 0;
        break;
    case TTrackerZone::Bottom:
        column = 1, row = 2;
        break;
    case TTrackerZone::TopLeft:
        column = 0, row = 0;
        break;
    case TTrackerZone::TopRight:
        column = 2, row = 0;
        break;
    case TTrackerZone::BottomLeft:
        column = 0, row = 2;
        break;
    case TTrackerZone::BottomRight:
        column = 2, row = 2;
        break;
    default:
        return QRect();
    }
    return QRect(HandleStart(size.width(), column), HandleStart(size.height(), row), HandleSize, HandleSize);
}

TTrackerZone TrackerZoneAt(QSize size, QPoint at) {
    // On a small tracker the handles overlap; the corners take the shared pixels.
    static constexpr TTrackerZone HitOrder[] = {
        TTrackerZone::TopLeft, TTrackerZone::BottomRight, TTrackerZone::BottomLeft, TTrackerZone::TopRight,
        TTrackerZone::Left,    TTrackerZone::Right,       TTrackerZone::Top,        TTrackerZone::Bottom};
    for (TTrackerZone zone : HitOrder)
        if (TrackerHandle(size, zone).contains(at)) return zone;
    return TrackerInnerRect(size).contains(at) ? TTrackerZone::Inside : TTrackerZone::None;
}

Qt::CursorShape TrackerZoneCursor(TTrackerZone zone) {
    switch (zone) {
    case TTrackerZone::Left:
    case TTrackerZone::Right:
        return Qt::SizeHorCursor;
    case TTrackerZone::Top:
    case TTrackerZone::Bottom:
        return Qt::SizeVerCursor;
    case TTrackerZone::TopRight:
    case TTrackerZone::BottomLeft:
        return Qt::SizeBDiagCursor;
    case TTrackerZone::TopLeft:
    case TTrackerZone::BottomRight:
        return Qt::SizeFDiagCursor;
    case TTrackerZone::Inside:
        return Qt::SizeAllCursor;
    default:
        return Qt::ArrowCursor;
    }
}

TTrackerDrag DraggedBounds(TTrackerZone zone, QRect bounds, QPoint grab, QPoint mouse) {
    using Z = TTrackerZone;
    const int dx = mouse.x() - grab.x();
    const int dy = mouse.y() - grab.y();
    int left = bounds.x(), top = bounds.y(), width = bounds.width(), height = bounds.height();
    if (Among(zone, {Z::Left, Z::TopLeft, Z::BottomLeft}) && (width > TrackerMinSize || dx <= 0)) {
        left += dx;
        width -= dx;
    }
    if (Among(zone, {Z::Top, Z::TopLeft, Z::TopRight}) && (height > TrackerMinSize || dy <= 0)) {
        top += dy;
        height -= dy;
    }
    if (Among(zone, {Z::Right, Z::TopRight, Z::BottomRight})) {
        width += dx;
        grab.setX(mouse.x());
    }
    if (Among(zone, {Z::Bottom, Z::BottomLeft, Z::BottomRight})) {
        height += dy;
        grab.setY(mouse.y());
    }
    if (zone == Z::Inside) {
        left += dx;
        top += dy;
    }
    return {QRect(left, top, std::max(width, TrackerMinSize), std::max(height, TrackerMinSize)), grab};
}

TRectTracker::TRectTracker(QWidget* parent) : QWidget(parent) {
    // Only the frame and the handles are painted; the picture under the tracker stays visible.
    setAutoFillBackground(false);
    // The minimum size also holds every setGeometry to 10 x 10 at least.
    setMinimumSize(TrackerMinSize, TrackerMinSize);
    // The cursor follows the zone under the mouse, also with no button down.
    setMouseTracking(true);
    resize(65, 65);
}

QRect TRectTracker::TrackedRect() const {
    return TrackerInnerRect(size()).translated(pos());
}

void TRectTracker::SetAcControl(QWidget* control) {
    // The tracker or a parent of it would chase itself.
    if (control && (control == this || control->isAncestorOf(this))) control = nullptr;
    if (control && control->window() != window()) control = nullptr;
    FAcControl = control;
    if (!control) return;
    const QScopedValueRollback<bool> updating(FUpdating, true);
    setGeometry(Remapped(control->geometry(), control, this)
                    .adjusted(-AcControlMargin, -AcControlMargin, AcControlMargin, AcControlMargin));
}

void TRectTracker::KeepAcControlInside() {
    if (FUpdating || !FAcControl) return;
    if (FAcControl->window() != window()) {
        FAcControl = nullptr;
        return;
    }
    FAcControl->setGeometry(
        Remapped(geometry(), this, FAcControl)
            .adjusted(AcControlMargin, AcControlMargin, -AcControlMargin, -AcControlMargin));
}

void TRectTracker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setBrush(Qt::NoBrush);
    // A stroked rectangle covers one pixel more than its size: the frame's last column and row
    // are those just inside the inner rectangle's exclusive edges.
    const QRect inner = TrackerInnerRect(size());
    const QRect frame(inner.topLeft(), inner.size() - QSize(1, 1));
    QPen dots(Qt::black, 0);
    dots.setDashPattern({1, 1});
    if (painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes)) {
        // Black merged with the inverted picture leaves the picture inverted under each dot: the
        // frame shows on dark and bright pictures alike.
        painter.setCompositionMode(QPainter::RasterOp_SourceOrNotDestination);
        painter.setPen(dots);
        painter.drawRect(frame);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        // No raster operations on this device: black dots with white ones in their gaps.
        painter.setPen(dots);
        painter.drawRect(frame);
        dots.setColor(Qt::white);
        dots.setDashOffset(1);
        painter.setPen(dots);
        painter.drawRect(frame);
    }
    for (int zone = int(TTrackerZone::Left); zone <= int(TTrackerZone::BottomRight); ++zone)
        painter.fillRect(TrackerHandle(size(), TTrackerZone(zone)), Qt::black);
}

void TRectTracker::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        FPressBounds = geometry();
        FGrab = at;
        FZone = TrackerZoneAt(size(), at);
    }
    emit MousePressed(at, event->button());
}

void TRectTracker::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (FZone != TTrackerZone::None) {
        // Measured against the tracker as it is now: a MouseMoved slot may have moved it since.
        const TTrackerDrag drag = DraggedBounds(FZone, geometry(), FGrab, at);
        FGrab = drag.Grab;
        setGeometry(drag.Bounds);
    }
    // While dragging, the drag's cursor stays even where the mouse has run ahead of the handle.
    setCursor(TrackerZoneCursor(FZone != TTrackerZone::None ? FZone : TrackerZoneAt(size(), at)));
    emit MouseMoved(at, event->buttons());
}

void TRectTracker::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton && FPressBounds) {
        const bool moved = *FPressBounds != geometry();
        FPressBounds.reset();
        FGrab = QPoint(-1, -1);
        FZone = TTrackerZone::None;
        if (moved) emit Changed(TrackedRect());
    }
    emit MouseReleased(at, event->button());
}

void TRectTracker::moveEvent(QMoveEvent*) {
    KeepAcControlInside();
}

void TRectTracker::resizeEvent(QResizeEvent*) {
    KeepAcControlInside();
}
