// The track bars of the windows that play: a slider that reports the release of the mouse button,
// and the position bar with the selection band that shows how far playback got.
#pragma once

#include <QPixmap>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include <cstdint>
#include <optional>

// A horizontal track bar that reports the release of a mouse button on it.
class TTrackBar : public QSlider {
    Q_OBJECT
  public:
    explicit TTrackBar(QWidget* parent = nullptr) : QSlider(Qt::Horizontal, parent) {}
  signals:
    void MouseUp();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The position bar: a selection band that shows how far playback got, and a slider that can be
// hidden (a file without a duration has nothing to seek in). It repaints several times a second
// while playing, so it paints its own background: the group box under it is not redrawn each time.
class TPositionBar : public TTrackBar {
    Q_OBJECT
  public:
    explicit TPositionBar(QWidget* parent = nullptr);
    void SetSelection(int start, int end);
    int SelectionStart() const { return FSelStart; }
    int SelectionEnd() const { return FSelEnd; }
    void SetSliderVisible(bool visible);
    bool SliderVisible() const { return FSliderVisible; }
    // The bar of a file just opened: a step a pixel, no band, at the start, and the slider only when
    // the file has a duration to seek in. Neither this nor Rewind reports a value change: the owner
    // seeks on the user's moves alone.
    void StartFile(bool seekable);
    // Back to the start with no band, disabled: the look of a preview that ended or stopped.
    void Rewind();
    // The band from the start to `pts` of a file of `duration` (microseconds), as a position report
    // moves it; left as it is while either is not positive.
    void ShowPosition(int64_t pts, int64_t duration);

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // where the paint puts the selection band; empty when there is none
    QRect BandRect() const;
    // The bar's background and groove as the style draws them for `option`, drawn again only when
    // the size, the state or the colours changed: while playing, the band moves 30 times a second.
    const QPixmap& Backdrop(const QStyleOptionSlider& option);

    int FSelStart = 0;
    int FSelEnd = 0;
    bool FSliderVisible = true;
    mutable std::optional<QRect> FGroove; // the style's groove rectangle, until a resize or restyle
    QPixmap FBackdrop;
    QStyle::State FBackdropState;
    qint64 FBackdropPalette = 0;
    QColor FBackdropUnder;
};
