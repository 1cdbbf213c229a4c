/*
 * Tests the tracker's pure geometry helpers with data-driven tables, then the widget itself on a
 * shown parent of one flat colour. zoneAt and drag check TrackerZoneAt and DraggedBounds row by
 * row against worked sizes and movements. The other slots drive the widget with synthesised mouse
 * events and read back its geometry, its cursor and the signals caught by QSignalSpy. They also
 * check where AcControl is placed and which pixels the tracker paints. Each widget test builds its
 * own TPicture, so no tracker state carries over between slots.
 */
#include "RectTracker.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Lets TTrackerZone travel in a QVariant, which QTest::addColumn and QFETCH need for the zone
// column.
Q_DECLARE_METATYPE(TTrackerZone)

namespace {

using Z = TTrackerZone;

// A parent showing one flat colour, with the tracker on it.
struct TPicture {
    // Parent is declared before Tracker so that it exists when Tracker's initialiser runs. The
    // tracker belongs to its parent and is deleted with it when the unique_ptr releases the
    // parent.
    std::unique_ptr<QWidget> Parent = std::make_unique<QWidget>();
    TRectTracker* Tracker = new TRectTracker(Parent.get());

    explicit TPicture(const QColor& colour = QColor(0x808080)) {
        // With autoFillBackground the parent paints its palette's Window colour, so in the grab
        // every pixel the tracker does not paint has exactly `colour`.
        Parent->setAutoFillBackground(true);
        QPalette palette = Parent->palette();
        palette.setColor(QPalette::Window, colour);
        Parent->setPalette(palette);
        Parent->resize(300, 240);
        Parent->show();
    }
};

} // namespace

class TRectTrackerTest : public QObject {
    Q_OBJECT

  private slots:
    // In the 65 x 65 rows the corner handles cover 0..4 and 60..64, and the middle handles start
    // at (65 + 1) / 2 - 3 = 30 and cover 30..34. The inner rectangle spans 2..62, so (35, 0) just
    // misses the top handle, (1, 29) just misses the left one, and (63, 20) lies in the band right
    // of the inner rectangle.
    void zoneAt_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<TTrackerZone>("zone");
        const QSize odd(65, 65);
        QTest::newRow("top-left corner") << odd << QPoint(0, 0) << Z::TopLeft;
        QTest::newRow("top-left handle's far pixel") << odd << QPoint(4, 4) << Z::TopLeft;
        QTest::newRow("top-right") << odd << QPoint(64, 0) << Z::TopRight;
        QTest::newRow("top-right handle's first column") << odd << QPoint(60, 4) << Z::TopRight;
        QTest::newRow("bottom-left") << odd << QPoint(0, 64) << Z::BottomLeft;
        QTest::newRow("bottom-right") << odd << QPoint(60, 60) << Z::BottomRight;
        QTest::newRow("left middle from") << odd << QPoint(0, 30) << Z::Left;
        QTest::newRow("left middle to") << odd << QPoint(4, 34) << Z::Left;
        QTest::newRow("right middle") << odd << QPoint(64, 32) << Z::Right;
        QTest::newRow("top middle") << odd << QPoint(32, 0) << Z::Top;
        QTest::newRow("bottom middle") << odd << QPoint(34, 64) << Z::Bottom;
        QTest::newRow("inside") << odd << QPoint(32, 32) << Z::Inside;
        QTest::newRow("inner top-left beside handle") << odd << QPoint(5, 2) << Z::Inside;
        QTest::newRow("inner last column") << odd << QPoint(59, 62) << Z::Inside;
        QTest::newRow("band above inner") << odd << QPoint(10, 1) << Z::None;
        QTest::newRow("band left of inner") << odd << QPoint(0, 20) << Z::None;
        QTest::newRow("band right of inner") << odd << QPoint(63, 20) << Z::None;
        QTest::newRow("band below inner") << odd << QPoint(20, 63) << Z::None;
        QTest::newRow("just above left middle") << odd << QPoint(1, 29) << Z::None;
        QTest::newRow("just right of top middle") << odd << QPoint(35, 0) << Z::None;
        QTest::newRow("outside") << odd << QPoint(65, 30) << Z::None;
        QTest::newRow("negative") << odd << QPoint(-1, -1) << Z::None;
        // Even sides put the middle handle one pixel before the centre.
        const QSize even(66, 42);
        // For 66 x 42, the top handle starts at x = (66 + 1) / 2 - 3 = 30. The right handle starts
        // at y = (42 + 1) / 2 - 3 = 18 and covers x 61..65. So (29, 0) and (65, 23) fall just
        // outside those handles, and the bottom-right corner starts at (61, 37).
        QTest::newRow("even top middle from") << even << QPoint(30, 0) << Z::Top;
        QTest::newRow("even top middle to") << even << QPoint(34, 4) << Z::Top;
        QTest::newRow("even before top middle") << even << QPoint(29, 0) << Z::None;
        QTest::newRow("even right middle from") << even << QPoint(65, 18) << Z::Right;
        QTest::newRow("even right middle to") << even << QPoint(61, 22) << Z::Right;
        QTest::newRow("even below right middle") << even << QPoint(65, 23) << Z::None;
        QTest::newRow("even bottom-right") << even << QPoint(61, 37) << Z::BottomRight;
        // At the minimum size the handles overlap and the corners take the shared pixels.
        const QSize least(10, 10);
        // At 10 x 10 the corners start at 0 and 5, and the middle handles start at (10 + 1) / 2 -
        // 3 = 2 and cover 2..6. The left middle's pixel (4, 5) is also in the bottom-left corner,
        // which wins, and the centre (5, 5) lies in the bottom-right corner.
        QTest::newRow("least, left middle under bottom-left") << least << QPoint(4, 5) << Z::BottomLeft;
        QTest::newRow("least, top middle under top-left") << least << QPoint(4, 0) << Z::TopLeft;
        QTest::newRow("least, top middle under top-right") << least << QPoint(5, 0) << Z::TopRight;
        QTest::newRow("least, centre") << least << QPoint(5, 5) << Z::BottomRight;
    }
    void zoneAt() {
        QFETCH(QSize, size);
        QFETCH(QPoint, at);
        QFETCH(TTrackerZone, zone);
        // The zones are compared as ints, so a mismatch prints their positions 0..9 in the enum's
        // order.
        QCOMPARE(int(TrackerZoneAt(size, at)), int(zone));
    }

    // Each row is one movement. In "left out" the mouse goes from the grab's x of 2 to -8, a step
    // of -10, so the left edge moves to 90 and the width grows to 75 while the grab stays put; a
    // side edge ignores the vertical movement. In "right" the width grows by 72 - 62 = 10, and the
    // grab's x becomes the mouse's 72.
    void drag_data() {
        QTest::addColumn<TTrackerZone>("zone");
        QTest::addColumn<QRect>("bounds");
        QTest::addColumn<QPoint>("grab");
        QTest::addColumn<QPoint>("mouse");
        QTest::addColumn<QRect>("dragged");
        QTest::addColumn<QPoint>("newGrab");
        const QRect b(100, 50, 65, 65);
        QTest::newRow("left out") << Z::Left << b << QPoint(2, 32) << QPoint(-8, 40) << QRect(90, 50, 75, 65)
                                  << QPoint(2, 32);
        QTest::newRow("left in") << Z::Left << b << QPoint(2, 32) << QPoint(12, 32) << QRect(110, 50, 55, 65)
                                 << QPoint(2, 32);
        // The width is already 10, so the inward step of 5 is dropped entirely and neither left
        // nor width changes.
        QTest::newRow("left in at the minimum stays")
            << Z::Left << QRect(100, 50, 10, 65) << QPoint(2, 32) << QPoint(7, 32) << QRect(100, 50, 10, 65)
            << QPoint(2, 32);
        QTest::newRow("left out at the minimum") << Z::Left << QRect(100, 50, 10, 65) << QPoint(2, 32)
                                                 << QPoint(-3, 32) << QRect(95, 50, 15, 65) << QPoint(2, 32);
        // Past the minimum the left edge still moves the whole step and the width is held at 10.
        QTest::newRow("left in past the minimum") << Z::Left << QRect(100, 50, 12, 65) << QPoint(2, 32)
                                                  << QPoint(7, 32) << QRect(105, 50, 10, 65) << QPoint(2, 32);
        QTest::newRow("right") << Z::Right << b << QPoint(62, 32) << QPoint(72, 20) << QRect(100, 50, 75, 65)
                               << QPoint(72, 32);
        // The width would be 15 + (-8 - 12) = -5, so it is held at 10, and the grab still takes
        // the mouse's x of -8.
        QTest::newRow("right past the minimum") << Z::Right << QRect(100, 50, 15, 65) << QPoint(12, 32)
                                                << QPoint(-8, 32) << QRect(100, 50, 10, 65) << QPoint(-8, 32);
        QTest::newRow("top out") << Z::Top << b << QPoint(32, 2) << QPoint(40, -6) << QRect(100, 42, 65, 73)
                                 << QPoint(32, 2);
        QTest::newRow("top in at the minimum stays")
            << Z::Top << QRect(100, 50, 65, 10) << QPoint(32, 2) << QPoint(32, 6) << QRect(100, 50, 65, 10)
            << QPoint(32, 2);
        QTest::newRow("bottom") << Z::Bottom << b << QPoint(32, 62) << QPoint(20, 69)
                                << QRect(100, 50, 65, 72) << QPoint(32, 69);
        // The step is (-4, 3): the left edge goes to 96 with width 69, and the top goes to 53 with
        // height 62. Both edges move the tracker, so the grab stays at (2, 2).
        QTest::newRow("top-left") << Z::TopLeft << b << QPoint(2, 2) << QPoint(-2, 5) << QRect(96, 53, 69, 62)
                                  << QPoint(2, 2);
        // The left side is already 10 wide, so the inward x step of 3 is dropped. The top still
        // moves down 3, which shrinks the height to 62.
        QTest::newRow("top-left, left side at the minimum")
            << Z::TopLeft << QRect(100, 50, 10, 65) << QPoint(2, 2) << QPoint(5, 5) << QRect(100, 53, 10, 62)
            << QPoint(2, 2);
        // The width grows by 68 - 62 = 6, and the top rises by 4 to 46, giving height 69. The grab
        // takes the mouse's x but keeps y 2, because the top edge moves the tracker.
        QTest::newRow("top-right") << Z::TopRight << b << QPoint(62, 2) << QPoint(68, -2)
                                   << QRect(100, 46, 71, 69) << QPoint(68, 2);
        QTest::newRow("top-right, top at the minimum")
            << Z::TopRight << QRect(100, 50, 65, 10) << QPoint(62, 2) << QPoint(68, 6)
            << QRect(100, 50, 71, 10) << QPoint(68, 2);
        // The left edge goes out by 5 to 95 (width 70), and the height grows by 67 - 62 = 5 to 70.
        // So the grab keeps x 2 and takes the mouse's y of 67.
        QTest::newRow("bottom-left") << Z::BottomLeft << b << QPoint(2, 62) << QPoint(-3, 67)
                                     << QRect(95, 50, 70, 70) << QPoint(2, 67);
        QTest::newRow("bottom-right") << Z::BottomRight << b << QPoint(62, 62) << QPoint(70, 55)
                                      << QRect(100, 50, 73, 58) << QPoint(70, 55);
        // 65 + (0 - 62) = 3 on each side is below the minimum, so both sides are held at 10.
        QTest::newRow("bottom-right past the minimum")
            << Z::BottomRight << b << QPoint(62, 62) << QPoint(0, 0) << QRect(100, 50, 10, 10)
            << QPoint(0, 0);
        // Inside moves the whole rectangle by the step (-10, 15) and keeps its size and the grab.
        QTest::newRow("inside") << Z::Inside << b << QPoint(30, 30) << QPoint(20, 45) << QRect(90, 65, 65, 65)
                                << QPoint(30, 30);
        QTest::newRow("none") << Z::None << b << QPoint(30, 30) << QPoint(20, 45) << b << QPoint(30, 30);
    }
    void drag() {
        QFETCH(TTrackerZone, zone);
        QFETCH(QRect, bounds);
        QFETCH(QPoint, grab);
        QFETCH(QPoint, mouse);
        QFETCH(QRect, dragged);
        QFETCH(QPoint, newGrab);
        const TTrackerDrag result = DraggedBounds(zone, bounds, grab, mouse);
        QCOMPARE(result.Bounds, dragged);
        QCOMPARE(result.Grab, newGrab);
    }

    void createsAtMinimumAndClamps() {
        TPicture picture;
        // The constructor's 65 x 65 size comes first. The 4 x 0 geometry is then raised to 10 x 10
        // with its left and top kept, and the tracked rectangle sits 2 pixels in on each side: 10
        // - 4 = 6.
        QCOMPARE(picture.Tracker->size(), QSize(65, 65));
        picture.Tracker->setGeometry(30, 40, 4, 0);
        QCOMPARE(picture.Tracker->geometry(), QRect(30, 40, 10, 10));
        QCOMPARE(picture.Tracker->TrackedRect(), QRect(32, 42, 6, 6));
    }

    void dragsWithTheMouse() {
        TPicture picture;
        TRectTracker* tracker = picture.Tracker;
        tracker->move(50, 40);
        QSignalSpy changed(tracker, &TRectTracker::Changed);
        QSignalSpy moved(tracker, &TRectTracker::MouseMoved);

        // Inside: the tracker moves under the mouse, so the same spot of the tracker stays under it.
        QTest::mousePress(tracker, Qt::LeftButton, {}, QPoint(32, 32));
        // From the grab (32, 32) to (42, 37) is a step of (10, 5), which moves the tracker from
        // (50, 40) to (60, 45).
        QTest::mouseMove(tracker, QPoint(42, 37));
        QCOMPARE(tracker->geometry(), QRect(60, 45, 65, 65));
        QCOMPARE(moved.count(), 1);
        QCOMPARE(moved.at(0).at(0).toPoint(), QPoint(42, 37));
        QCOMPARE(moved.at(0).at(1).value<Qt::MouseButtons>(), Qt::MouseButtons(Qt::LeftButton));
        // QTest positions are in tracker coordinates, and the tracker has moved under the mouse.
        // So the same local point is another step of (10, 5) from the kept grab.
        QTest::mouseMove(tracker, QPoint(42, 37));
        QCOMPARE(tracker->geometry(), QRect(70, 50, 65, 65));
        QCOMPARE(tracker->cursor().shape(), Qt::SizeAllCursor);
        QTest::mouseRelease(tracker, Qt::LeftButton, {}, QPoint(32, 32));
        QCOMPARE(changed.count(), 1);
        // The reported rectangle is the new bounds 2 pixels in, at (70 + 2, 50 + 2), and 65 - 4 =
        // 61 wide and high.
        QCOMPARE(changed.at(0).at(0).toRect(), QRect(72, 52, 61, 61));

        // The bottom-right handle: the size follows the mouse.
        QTest::mousePress(tracker, Qt::LeftButton, {}, QPoint(62, 62));
        QTest::mouseMove(tracker, QPoint(72, 67));
        // The first move grows the size to 75 x 70 and sets the grab to (72, 67). The second adds
        // 80 - 72 = 8 to the width and 60 - 67 = -7 to the height, giving 83 x 63, whose inner
        // rectangle is 79 x 59.
        QTest::mouseMove(tracker, QPoint(80, 60));
        QCOMPARE(tracker->geometry(), QRect(70, 50, 83, 63));
        QCOMPARE(tracker->cursor().shape(), Qt::SizeFDiagCursor);
        QTest::mouseRelease(tracker, Qt::LeftButton, {}, QPoint(80, 60));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(1).at(0).toRect(), QRect(72, 52, 79, 59));

        // A click, and a drag that comes back to where it started, change nothing.
        QTest::mouseClick(tracker, Qt::LeftButton, {}, QPoint(30, 30));
        // The click lands inside with no movement. The left-edge drag goes out by 10 to x 60 and
        // back by 10, so at release the bounds equal those at the press, and Changed stays at two.
        QTest::mousePress(tracker, Qt::LeftButton, {}, QPoint(2, 30));
        QTest::mouseMove(tracker, QPoint(-8, 30));
        QCOMPARE(tracker->geometry(), QRect(60, 50, 93, 63));
        QTest::mouseMove(tracker, QPoint(12, 30));
        QTest::mouseRelease(tracker, Qt::LeftButton, {}, QPoint(2, 30));
        QCOMPARE(tracker->geometry(), QRect(70, 50, 83, 63));
        QCOMPARE(changed.count(), 2);

        // Another button neither drags nor reports a change.
        QTest::mousePress(tracker, Qt::RightButton, {}, QPoint(30, 30));
        QTest::mouseMove(tracker, QPoint(50, 50));
        QTest::mouseRelease(tracker, Qt::RightButton, {}, QPoint(50, 50));
        QCOMPARE(tracker->geometry(), QRect(70, 50, 83, 63));
        QCOMPARE(changed.count(), 2);
    }

    // The crop editor keeps the tracker on the picture from its MouseMoved slot; that placement
    // must hold, and the drag must go on from there.
    void mouseMovedSlotMayPlaceTheTracker() {
        TPicture picture;
        TRectTracker* tracker = picture.Tracker;
        tracker->move(5, 5);
        QObject::connect(tracker, &TRectTracker::MouseMoved, tracker,
                         [tracker] { tracker->move(std::max(tracker->x(), 0), std::max(tracker->y(), 0)); });
        QSignalSpy changed(tracker, &TRectTracker::Changed);
        QTest::mousePress(tracker, Qt::LeftButton, {}, QPoint(32, 32));
        // The step (-20, -10) would put the tracker at (5 - 20, 5 - 10) = (-15, -5), and the slot
        // clamps it to (0, 0). The next step of (20, 10) starts from there and ends at (20, 10),
        // with the inner rectangle at (22, 12).
        QTest::mouseMove(tracker, QPoint(12, 22));
        QCOMPARE(tracker->pos(), QPoint(0, 0));
        QTest::mouseMove(tracker, QPoint(52, 42));
        QCOMPARE(tracker->pos(), QPoint(20, 10));
        QTest::mouseRelease(tracker, Qt::LeftButton, {}, QPoint(32, 32));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toRect(), QRect(22, 12, 61, 61));
    }

    void keepsAcControlInside() {
        TPicture picture;
        TRectTracker* tracker = picture.Tracker;
        auto* frame = new QWidget(picture.Parent.get());
        frame->setGeometry(40, 30, 100, 80);
        frame->show();
        tracker->raise();

        // The tracker goes 5 pixels around the control, at (40 - 5, 30 - 5) and 100 + 10 by 80 +
        // 10, while the control itself does not move.
        tracker->SetAcControl(frame);
        QCOMPARE(tracker->geometry(), QRect(35, 25, 110, 90));
        QCOMPARE(frame->geometry(), QRect(40, 30, 100, 80));
        // Placing the tracker puts the control 5 pixels inside, at (15, 25), sized 50 - 10 by 60 -
        // 10.
        tracker->setGeometry(10, 20, 50, 60);
        QCOMPARE(frame->geometry(), QRect(15, 25, 40, 50));
        // The inside drag moves the tracker by (10, 5), and the control follows to (25, 30).
        QTest::mousePress(tracker, Qt::LeftButton, {}, QPoint(25, 30));
        QTest::mouseMove(tracker, QPoint(35, 35));
        QTest::mouseRelease(tracker, Qt::LeftButton, {}, QPoint(25, 30));
        QCOMPARE(frame->geometry(), QRect(25, 30, 40, 50));

        // A control in a nested box: the two meet in the window's coordinates.
        auto* box = new QWidget(picture.Parent.get());
        box->setGeometry(100, 60, 150, 150);
        auto* nested = new QWidget(box);
        nested->setGeometry(10, 20, 30, 40);
        box->show();
        // The nested control sits at (110, 80) in the parent's coordinates, so the tracker goes to
        // (105, 75) and is 30 + 10 by 40 + 10. Moving the tracker to (120, 80) puts the control at
        // (125, 85) in the parent, which is (25, 25) inside the box. The previous control stays
        // where it was.
        tracker->SetAcControl(nested);
        QCOMPARE(tracker->geometry(), QRect(105, 75, 40, 50));
        tracker->move(120, 80);
        QCOMPARE(nested->geometry(), QRect(25, 25, 30, 40));
        QCOMPARE(frame->geometry(), QRect(25, 30, 40, 50));

        // Gone or refused, the tracker keeps no control and moves on its own.
        delete nested;
        // AcControl is held in a QPointer, which becomes null when the widget is deleted.
        QCOMPARE(tracker->AcControl(), nullptr);
        tracker->move(0, 0);
        tracker->SetAcControl(tracker);
        QCOMPARE(tracker->AcControl(), nullptr);
        tracker->SetAcControl(picture.Parent.get());
        QCOMPARE(tracker->AcControl(), nullptr);
        // Refusing the tracker itself and its parent leaves the tracker's geometry unchanged.
        QCOMPARE(tracker->geometry(), QRect(0, 0, 40, 50));
    }

    void paintsFrameAndHandlesOnly_data() {
        QTest::addColumn<QColor>("colour");
        QTest::newRow("dark") << QColor(0x181818);
        QTest::newRow("bright") << QColor(0xF0F0F0);
    }
    void paintsFrameAndHandlesOnly() {
        QFETCH(QColor, colour);
        TPicture picture(colour);
        const QPoint origin(20, 30);
        // A 66 x 41 tracker puts its corners at x 0 and 61 and y 0 and 36. Its middle handles
        // start at x = (66 + 1) / 2 - 3 = 30 and y = (41 + 1) / 2 - 3 = 18, which gives the
        // handles list below.
        picture.Tracker->setGeometry(QRect(origin, QSize(66, 41)));
        // grab renders the parent with the tracker over it, so the image shows what the tracker
        // paints on top of the flat picture.
        const QImage shot = picture.Parent->grab().toImage();
        auto at = [&](int x, int y) { return shot.pixelColor(origin + QPoint(x, y)); };

        // Every pixel of each 5 x 5 handle must be pure black, on the dark picture and on the
        // bright one alike.
        const QPoint handles[] = {{0, 0}, {30, 0}, {61, 0}, {0, 18}, {61, 18}, {0, 36}, {30, 36}, {61, 36}};
        for (QPoint handle : handles)
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 5; ++x)
                    QVERIFY2(at(handle.x() + x, handle.y() + y) == QColor(Qt::black),
                             qPrintable(QStringLiteral("handle at %1,%2").arg(handle.x()).arg(handle.y())));
        // Beside the handles and inside the frame the picture shows.
        for (QPoint bare : {QPoint(29, 0), QPoint(35, 1), QPoint(0, 17), QPoint(1, 23), QPoint(60, 0),
                            QPoint(33, 20), QPoint(3, 6), QPoint(62, 30)})
            QVERIFY2(at(bare.x(), bare.y()) == colour,
                     qPrintable(QStringLiteral("%1,%2").arg(bare.x()).arg(bare.y())));

        // The dotted frame runs along x 2 .. 63 and y 2 .. 38 and stands out from the picture.
        auto standsOut = [&](int x, int y) {
            // Lightness runs from 0 to 255, so a difference above 128 means the frame pixel is far
            // from the picture's shade, whether the picture is dark or bright.
            return std::abs(at(x, y).lightness() - colour.lightness()) > 128;
        };
        auto countAlong = [&](QPoint from, QPoint step, int count) {
            int found = 0;
            for (int i = 0; i < count; ++i, from += step)
                found += standsOut(from.x(), from.y());
            return found;
        };
        const struct {
            const char* Side;
            QPoint From, Step, Beside;
        } sides[] = {{"top", {6, 2}, {1, 0}, {0, 1}},
                     {"bottom", {6, 38}, {1, 0}, {0, 1}},
                     {"left", {2, 6}, {0, 1}, {1, 0}},
                     {"right", {63, 6}, {0, 1}, {1, 0}}};
        // Along each side, the 10 pixels starting 6 in must hold at least 4 frame pixels, as a
        // dotted line does. The lines one pixel to either side must hold none, so the frame is one
        // pixel wide at x 2, x 63, y 2 and y 38.
        for (const auto& side : sides) {
            QVERIFY2(countAlong(side.From, side.Step, 10) >= 4, side.Side);
            QVERIFY2(countAlong(side.From - side.Beside, side.Step, 10) == 0, side.Side);
            QVERIFY2(countAlong(side.From + side.Beside, side.Step, 10) == 0, side.Side);
        }
    }
};

// QTEST_MAIN creates the QApplication that the widget tests need and runs each private slot. The
// moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TRectTrackerTest)
#include "RectTrackerTest.moc"
