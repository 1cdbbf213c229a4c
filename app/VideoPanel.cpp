#include "VideoPanel.h"

#include "FFmpegFunctions.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QResizeEvent>

#include <utility>

namespace {

// The rectangle when it covers whole pixels, else an empty one.
QRect WholePixels(const QRectF& rect) {
    const QRect whole = rect.toRect();
    return QRectF(whole) == rect ? whole : QRect();
}

} // namespace

TVideoPanel::TVideoPanel(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TVideoPanel::~TVideoPanel() {
    if (FScaler && ff::sws_freeContext) ff::sws_freeContext(FScaler);
}

void TVideoPanel::ShowPicture(const TVideoPicture& picture, const TDisplayRect& rect,
                              const TDisplayRect& area) {
    if (rect.Width <= 0 || rect.Height <= 0 || picture.Width <= 0 || picture.Height <= 0) return;
    // A picture shrunk to under half its height needs only every step-th line, as long as at least
    // as many lines are read as are shown: the scaler then reads a fraction of a picture that has
    // left the cache since it was decoded (rows of the 4:2:0 chroma planes follow in step).
    int step = 1;
    while (picture.Height / (step * 2) >= rect.Height)
        step *= 2;
    const int height = picture.Height / step;
    const int pitches[3] = {picture.Pitches[0] * step, picture.Pitches[1] * step, picture.Pitches[2] * step};
    // scaled once, to the size it is painted at, so the paint only copies
    FScaler =
        ff::sws_getCachedContext(FScaler, picture.Width, height, AV_PIX_FMT_YUV420P, rect.Width, rect.Height,
                                 AV_PIX_FMT_RGB32, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (!FScaler) return;
    if (FBack.Image.size() != QSize(rect.Width, rect.Height) || FBack.Image.format() != QImage::Format_RGB32)
        FBack.Image = QImage(rect.Width, rect.Height, QImage::Format_RGB32);
    uint8_t* const target[4] = {FBack.Image.bits(), nullptr, nullptr, nullptr};
    const int targetPitch[4] = {static_cast<int>(FBack.Image.bytesPerLine()), 0, 0, 0};
    ff::sws_scale(FScaler, picture.Planes, pitches, 0, height, target, targetPitch);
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
    QMetaObject::invokeMethod(
        this,
        [this] {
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
        },
        Qt::QueuedConnection);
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

void TVideoPanel::Clear() {
    {
        std::lock_guard<std::mutex> lock(FLock);
        FPending = {};
    }
    FFront = {};
    update();
}

void TVideoPanel::paintEvent(QPaintEvent* event) {
    {
        std::lock_guard<std::mutex> lock(FLock);
        if (FPending.Fresh) {
            std::swap(FFront, FPending);
            FPending.Fresh = false;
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
    emit Resized(event->size().width(), event->size().height());
}
