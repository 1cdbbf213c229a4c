#include "VideoPanel.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QResizeEvent>

#include <algorithm>
#include <utility>

namespace {

// The rectangle when it covers whole pixels, else an empty one.
QRect WholePixels(const QRectF& rect) {
    const QRect whole = rect.toRect();
    return QRectF(whole) == rect ? whole : QRect();
}

// The picture converted into an RGB image of the given size (made anew when it has another);
// false when no scaler can be made.
bool ScaleInto(TPictureScaler& scaler, const TVideoPicture& picture, QSize size, QImage& image) {
    if (!scaler.Prepare(picture, size.width(), size.height())) return false;
    if (image.size() != size || image.format() != QImage::Format_RGB32)
        image = QImage(size, QImage::Format_RGB32);
    scaler.Scale(picture, image.bits(), static_cast<int>(image.bytesPerLine()));
    return true;
}

} // namespace

TVideoPanel::TVideoPanel(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TVideoPanel::~TVideoPanel() = default;

void TVideoPanel::PreparePicture(const TVideoPicture& picture) {
    if (picture.Serial == 0 || picture.Width <= 0 || picture.Height <= 0) return;
    QSize size;
    {
        std::lock_guard<std::mutex> lock(FPreparedLock);
        size = FShownSize;
    }
    if (size.isEmpty() || !ScaleInto(FPrepareScaler, picture, size, FPrepareImage)) return;
    std::lock_guard<std::mutex> lock(FPreparedLock);
    // the older place makes room: a picture still in it was dropped as late or passed by a seek
    TPreparedPicture& place = FPrepared[0].Serial <= FPrepared[1].Serial ? FPrepared[0] : FPrepared[1];
    std::swap(place.Image, FPrepareImage);
    place.Serial = picture.Serial;
}

void TVideoPanel::ShowPicture(const TVideoPicture& picture, const TDisplayRect& rect,
                              const TDisplayRect& area) {
    if (rect.Width <= 0 || rect.Height <= 0 || picture.Width <= 0 || picture.Height <= 0) return;
    // scaled once, to the size it is painted at, so the paint only copies
    const QSize size(rect.Width, rect.Height);
    bool prepared = false;
    {
        std::lock_guard<std::mutex> lock(FPreparedLock);
        FShownSize = size;
        for (TPreparedPicture& place : FPrepared) {
            if (place.Serial != 0 && place.Serial == picture.Serial && place.Image.size() == size) {
                std::swap(place.Image, FBack.Image);
                prepared = true;
            }
            // shown now or passed by: a picture's later hand-overs are redisplays, converted anew
            if (place.Serial <= picture.Serial) place.Serial = 0;
        }
    }
    if (!prepared && !ScaleInto(FScaler, picture, size, FBack.Image)) return;
    FBack.Rect = rect;
    FBack.Area = area;
    HandOver();
}

void TVideoPanel::ShowWaveform(const TBitmap& image, const TDisplayRect& area) {
    if (image.Width() <= 0 || image.Height() <= 0) return;
    // the player reuses its bitmap: the wrapped rows are copied before the call returns
    FBack.Image = QImage(image.Bits(), image.Width(), image.Height(), image.Stride(), QImage::Format_BGR888)
                      .convertToFormat(QImage::Format_RGB32);
    FBack.Rect = area;
    FBack.Area = area;
    HandOver();
}

void TVideoPanel::HandOver() {
    FBack.Fresh = true;
    {
        std::lock_guard<std::mutex> lock(FLock);
        std::swap(FBack, FPending);
    }
    if (OnPictureHandedOver) OnPictureHandedOver();
    // One request in flight is enough: it paints whatever is newest then. It marks the panel for
    // the window's next paint rather than painting at once, so the position bar and time moved by
    // the same refresh reach the screen in that one paint and flush instead of a second one.
    if (FRepaintPosted.exchange(true)) return;
    // Called by name: the queued call is then made by Qt alone, with nothing built here on the
    // player's thread for the GUI thread to read (Qt's queue hands it over under its own lock).
    QMetaObject::invokeMethod(this, "RepaintHandedOver", Qt::QueuedConnection);
}

void TVideoPanel::RepaintHandedOver() {
    FRepaintPosted = false;
    QRect next;
    {
        std::lock_guard<std::mutex> lock(FLock);
        next = WholeTarget(FPending);
    }
    // a picture in the place of the one on screen leaves the bars as they are
    if (!next.isEmpty() && next == WholeTarget(FFront))
        update(next);
    else
        update();
}

QRectF TVideoPanel::Target(const TShownPicture& picture) const {
    if (picture.Image.isNull() || picture.Area.Width <= 0 || picture.Area.Height <= 0) return {};
    // the player's area is the panel's size; after a resize, until the player draws again, the
    // picture keeps its place in proportion
    const double sx = static_cast<double>(width()) / picture.Area.Width;
    const double sy = static_cast<double>(height()) / picture.Area.Height;
    return QRectF((picture.Rect.Left - picture.Area.Left) * sx, (picture.Rect.Top - picture.Area.Top) * sy,
                  picture.Rect.Width * sx, picture.Rect.Height * sy);
}

QRect TVideoPanel::WholeTarget(const TShownPicture& picture) const {
    return WholePixels(Target(picture));
}

void TVideoPanel::ShowStill(const QImage& picture, double aspect) {
    FStill = picture;
    FStillAspect = aspect > 0 ? aspect : static_cast<double>(picture.width()) / std::max(1, picture.height());
    FitStill();
}

void TVideoPanel::FitStill() {
    if (FStill.isNull() || width() <= 0 || height() <= 0) return;
    const TDisplayRect area{0, 0, width(), height()};
    const TDisplayRect place = PictureRect(area, FStillAspect);
    if (place.Width <= 0 || place.Height <= 0) return;
    {
        // nothing plays: no picture of the player's is waiting to replace it
        std::lock_guard<std::mutex> lock(FLock);
        FPending = {};
    }
    FFront.Image = FStill.scaled(place.Width, place.Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_RGB32);
    FFront.Rect = place;
    FFront.Area = area;
    FFront.Fresh = false;
    update();
}

void TVideoPanel::Clear() {
    {
        std::lock_guard<std::mutex> lock(FPreparedLock);
        for (TPreparedPicture& place : FPrepared)
            place.Serial = 0;
    }
    {
        std::lock_guard<std::mutex> lock(FLock);
        FPending = {};
    }
    FFront = {};
    FStill = QImage();
    update();
}

void TVideoPanel::paintEvent(QPaintEvent* event) {
    {
        std::lock_guard<std::mutex> lock(FLock);
        if (FPending.Fresh) {
            std::swap(FFront, FPending);
            FPending.Fresh = false;
            // the player's pictures replace a still
            FStill = QImage();
        }
    }
    QPainter painter(this);
    const QRectF target = Target(FFront);
    if (target.isEmpty()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    if (FFront.Fresh) {
        FFront.Fresh = false;
        ++FPainted;
    }
    // only the bars the paint covers are filled when the picture covers whole pixels (the usual
    // case, with the player's rectangle as it is): this runs for every picture
    if (const QRect whole = WholePixels(target); !whole.isEmpty()) {
        for (const QRect& bar : event->region().subtracted(QRegion(whole)))
            painter.fillRect(bar, Qt::black);
    } else {
        painter.fillRect(rect(), Qt::black);
    }
    painter.drawImage(target, FFront.Image);
}

void TVideoPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FitStill();
    emit Resized(event->size().width(), event->size().height());
}
