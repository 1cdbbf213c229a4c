// The rectangle tracker of the crop editor: a dotted frame with eight handles laid over a picture.
// Dragging a handle moves that edge or corner, dragging inside moves the whole frame.
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>

// Where a point of the tracker falls. The values are the drag zones 0..9 in this order.
enum class TTrackerZone {
    Left,
    Right,
    Top,
    Bottom,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
    Inside,
    None
};

// Neither side of the tracker gets smaller than this; asked for less, it keeps its left and top and
// grows to this size.
constexpr int TrackerMinSize = 10;

// The rectangle the frame is drawn around and dragging inside moves, 2 pixels in from the bounds,
// in tracker coordinates: x from 2 to width - 3 (x() + width() = width - 2), likewise y.
QRect TrackerInnerRect(QSize size);
// The 5 x 5 handle of an edge or corner zone (Left .. BottomRight); an empty rectangle otherwise.
// Corners sit at 0 and size - 5, the middle handles start at (size + 1) / 2 - 3 along their side.
QRect TrackerHandle(QSize size, TTrackerZone zone);
// The zone under `at` (tracker coordinates). Handles win over the inside, corners over middles;
// the 2-pixel band around the inner rectangle outside the handles is None.
TTrackerZone TrackerZoneAt(QSize size, QPoint at);
// The cursor that tells what dragging in the zone does.
Qt::CursorShape TrackerZoneCursor(TTrackerZone zone);

struct TTrackerDrag {
    QRect Bounds; // in the parent's coordinates, at least TrackerMinSize square
    QPoint Grab;  // in tracker coordinates, where the next movement is measured from
};
// One mouse movement of a drag in `zone`: `bounds` are the tracker's in the parent, `grab` and
// `mouse` in tracker coordinates. An edge that moves the tracker's left or top keeps the grab
// point (the tracker moves under the mouse, so the mouse comes back to it); an edge that only
// grows the size takes the mouse's coordinate. The left and top edges stop moving inward once
// that side is at the minimum; the right and bottom ones are held by the minimum size only.
TTrackerDrag DraggedBounds(TTrackerZone zone, QRect bounds, QPoint grab, QPoint mouse);

// The tracker paints only its frame and handles; the picture under it shows through. It should sit
// above the control it keeps inside (raise()) so that the frame shows and the inside still drags.
class TRectTracker : public QWidget {
    Q_OBJECT
  public:
    // 65 x 65 at the parent's origin.
    explicit TRectTracker(QWidget* parent = nullptr);

    // The inner rectangle in the parent's coordinates, built from its four edges left + 2, top + 2,
    // left + width - 2, top + height - 2 with the right and bottom edge exclusive: x() + width()
    // is left + width - 2, and QRect::right() is one less.
    QRect TrackedRect() const;

    // A control kept 5 pixels inside the tracker wherever the tracker moves or is resized; setting
    // one places the tracker 5 pixels around it. Null, the tracker itself or one of its parents
    // clears it; so does a destroyed control, or one that moved to another window by the time the
    // tracker has to place it.
    QWidget* AcControl() const { return FAcControl; }
    void SetAcControl(QWidget* control);

  signals:
    // The left button went up after the drag changed the bounds; `inner` is TrackedRect().
    void Changed(QRect inner);
    // Every mouse event, after the tracker's own handling; `position` is where the event arrived,
    // in tracker coordinates before any move the event caused. Press and release give the button
    // that changed, a move the buttons held down. A slot may setGeometry the tracker, also in the
    // middle of a drag: the next movement is measured from the tracker where the slot left it.
    void MousePressed(QPoint position, Qt::MouseButton button);
    void MouseMoved(QPoint position, Qt::MouseButtons buttons);
    void MouseReleased(QPoint position, Qt::MouseButton button);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Puts AcControl 5 pixels inside the tracker; drops it when it cannot be placed.
    void KeepAcControlInside();

    QPoint FGrab{-1, -1};
    TTrackerZone FZone = TTrackerZone::None;
    // The bounds at the left button's press; empty while the button is up.
    std::optional<QRect> FPressBounds;
    QPointer<QWidget> FAcControl;
    // Set while SetAcControl places the tracker, so that the tracker does not place the control back.
    bool FUpdating = false;
};
