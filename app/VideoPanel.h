// The black panel the preview player draws into. The player hands each picture (YUV 4:2:0 at the
// video's own size) or waveform over on its event-loop thread; the panel converts it there into a
// picture of the rectangle's size and swaps it in under a short lock, and the GUI thread paints the
// latest one at that rectangle over black bars. A picture the player offered earlier, fresh from
// the decoder, was converted then already: the hand-over takes that one.
#pragma once

#include "FFPlay/VideoHost.h"
#include "Pictures/PictureScaler.h"

#include <QImage>
#include <QWidget>

#include <atomic>
#include <functional>
#include <mutex>

class TVideoPanel : public QWidget, public TVideoHost {
    Q_OBJECT
  public:
    explicit TVideoPanel(QWidget* parent = nullptr);
    ~TVideoPanel() override;

    // On the player's event-loop thread.
    void ShowPicture(const TVideoPicture& picture, const TDisplayRect& rect,
                     const TDisplayRect& area) override;
    void ShowWaveform(const TBitmap& image, const TDisplayRect& area) override;
    // On the player's video decode thread: converted at the size the last picture was shown at.
    void PreparePicture(const TVideoPicture& picture) override;

    // Black again until the next picture; called once the player has stopped handing pictures over.
    void Clear();
    // A still picture while nothing plays (a file's first one), shown at `aspect` (width/height)
    // centred between black bars, fitted again when the panel's size changes; the player's next
    // picture or Clear replaces it. Not counted as a picture painted.
    void ShowStill(const QImage& picture, double aspect);
    bool ShowsStill() const { return !FStill.isNull(); }
    // Pictures painted since the panel was made, each counted once however often it is repainted.
    int PicturesPainted() const { return FPainted; }
    // Called on the player's thread after each picture is handed over (measuring tools listen).
    std::function<void()> OnPictureHandedOver;

  signals:
    void Resized(int width, int height);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private slots:
    // On the GUI thread, once for any number of hand-overs: marks the newest picture's place.
    void RepaintHandedOver();

  private:
    struct TShownPicture {
        QImage Image;
        TDisplayRect Rect;
        TDisplayRect Area;
        bool Fresh = false;
    };
    // Swaps the player's finished picture for the pending one and asks for one repaint.
    void HandOver();
    // Where `picture` is painted in the panel now; WholeTarget is that place when it covers whole
    // pixels, else empty.
    QRectF Target(const TShownPicture& picture) const;
    QRect WholeTarget(const TShownPicture& picture) const;
    // The still scaled into the panel as it is now.
    void FitStill();

    struct TPreparedPicture {
        QImage Image;
        uint64_t Serial = 0; // 0: none
    };

    // the player thread's: the scaler and the picture being made
    TPictureScaler FScaler;
    TShownPicture FBack;
    // the decode thread's: its own scaler and the picture it makes
    TPictureScaler FPrepareScaler;
    QImage FPrepareImage;
    // between the decode thread and the player thread: the size pictures were last shown at and
    // the pictures prepared, the one waiting for its turn and the one decoded after it
    std::mutex FPreparedLock;
    QSize FShownSize;
    TPreparedPicture FPrepared[2];
    // the hand-over slot between the two threads
    std::mutex FLock;
    TShownPicture FPending;
    // the GUI thread's: the picture on screen, and the still it was made from when it is one
    TShownPicture FFront;
    QImage FStill;
    double FStillAspect = 0;
    std::atomic<bool> FRepaintPosted{false};
    int FPainted = 0;
};
