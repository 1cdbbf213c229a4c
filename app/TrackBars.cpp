#include "TrackBars.h"

#include "PreviewTime.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSignalBlocker>

void TTrackBar::mouseReleaseEvent(QMouseEvent* event) {
    QSlider::mouseReleaseEvent(event);
    emit MouseUp();
}

TPositionBar::TPositionBar(QWidget* parent) : TTrackBar(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool TPositionBar::event(QEvent* event) {
    const bool handled = TTrackBar::event(event);
    const QEvent::Type type = event->type();
    // a style sheet's polish clears the attribute; the bar still paints every pixel of itself
    if (type == QEvent::Polish || type == QEvent::StyleChange) setAttribute(Qt::WA_OpaquePaintEvent);
    if (type == QEvent::Polish || type == QEvent::StyleChange || type == QEvent::Resize) {
        FGroove.reset();
        FBackdrop = QPixmap();
    }
    return handled;
}

void TPositionBar::StartFile(bool seekable) {
    const QSignalBlocker quiet(this);
    setRange(0, width());
    setValue(0);
    SetSelection(0, 0);
    SetSliderVisible(seekable);
}

void TPositionBar::Rewind() {
    const QSignalBlocker quiet(this);
    setValue(0);
    SetSelection(0, 0);
    setEnabled(false);
}

void TPositionBar::ShowPosition(int64_t pts, int64_t duration) {
    if (pts > 0 && duration > 0) SetSelection(0, ::SelectionEnd(maximum(), pts, duration));
}

void TPositionBar::SetSelection(int start, int end) {
    if (start == FSelStart && end == FSelEnd) return;
    const QRect before = BandRect();
    FSelStart = start;
    FSelEnd = end;
    // while playing only the band's end moves: the strip it moved over is all that changed (the
    // paint clipped to it draws the groove and the handle there too)
    update(QRegion(before).xored(QRegion(BandRect())));
}

QRect TPositionBar::BandRect() const {
    if (FSelEnd <= FSelStart || maximum() <= minimum()) return {};
    // asked for with every position report; the style works it out only when the size or the
    // style changed
    if (!FGroove) {
        QStyleOptionSlider option;
        initStyleOption(&option);
        FGroove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    }
    const QRect groove = *FGroove;
    const int span = maximum() - minimum();
    const int left = groove.left() + groove.width() * (FSelStart - minimum()) / span;
    const int right = groove.left() + groove.width() * (FSelEnd - minimum()) / span;
    return QRect(left, groove.center().y() - 2, right - left, 5);
}

void TPositionBar::SetSliderVisible(bool visible) {
    if (visible == FSliderVisible) return;
    FSliderVisible = visible;
    update();
}

const QPixmap& TPositionBar::Backdrop(const QStyleOptionSlider& option) {
    // the bar lies inside its group box, whose plain background the theme gives as the box's window
    const QWidget* under = parentWidget() ? parentWidget() : this;
    const QColor underColor = under->palette().color(QPalette::Window);
    const qreal ratio = devicePixelRatioF();
    if (FBackdrop.size() == size() * ratio && FBackdrop.devicePixelRatio() == ratio &&
        FBackdropState == option.state && FBackdropPalette == option.palette.cacheKey() &&
        FBackdropUnder == underColor)
        return FBackdrop;
    FBackdrop = QPixmap(size() * ratio);
    FBackdrop.setDevicePixelRatio(ratio);
    FBackdrop.fill(underColor);
    QPainter painter(&FBackdrop);
    QStyleOptionSlider groove = option;
    groove.subControls = QStyle::SC_SliderGroove;
    style()->drawComplexControl(QStyle::CC_Slider, &groove, &painter, this);
    FBackdropState = option.state;
    FBackdropPalette = option.palette.cacheKey();
    FBackdropUnder = underColor;
    return FBackdrop;
}

void TPositionBar::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    QStyleOptionSlider option;
    initStyleOption(&option);
    painter.drawPixmap(QPoint(0, 0), Backdrop(option));
    const QRect band = BandRect();
    if (!band.isEmpty())
        painter.fillRect(band,
                         isEnabled() ? palette().color(QPalette::Highlight) : palette().color(QPalette::Mid));
    if (!FSliderVisible) return;
    // while playing the paint covers only the strip the band's end moved over, rarely the handle
    // (with a margin for what a style draws around it, such as a focus ring or a shadow)
    option.subControls = QStyle::SC_SliderHandle;
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    if (event->region().intersects(handle.adjusted(-4, -4, 4, 4)))
        style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
}
