/*
 * Lets the user set the crop margins of one job row. The row's source is opened with the probe, a
 * frame is fitted into a fixed preview, and the margins are edited by dragging a rubber-band
 * tracker over it, by four spin boxes or by border detection. A half-second timer steps the slider
 * as a slideshow, and every slider move decodes and shows the frame at that time. Each edit goes
 * through a helper that returns a whole TCropEditState, which ShowState applies to the tracker and
 * spins. Ok writes the margins into the row's record; done closes the probe and forgets the row.
 */
#include "CropEditor.h"

#include "FormControls.h"
#include "JobListView.h"
#include "Libraries/FFmpegLoader.h"
#include "TrackBars.h"
#include "RectTracker.h"
#include "ThemeManager.h"
#include "TrimEditing.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <exception>

namespace {

// The preview image's place on the form.
constexpr int PreviewLeft = 12;
constexpr int PreviewTop = 36;
// The colour the preview shows before a frame is fitted into it.
const QColor SkyBlue(166, 202, 240);

QString DetectedText(const TCropMargins& crop) {
    // A default margin set, all four zero, reads as no borders found.
    if (crop == TCropMargins{}) return QStringLiteral("No black borders found.");
    return QStringLiteral("Black borders: up %1, down %2, left %3, right %4 pixels")
        .arg(crop.Up)
        .arg(crop.Down)
        .arg(crop.Left)
        .arg(crop.Right);
}

} // namespace

TCropPicture::TCropPicture(QWidget* parent) : QWidget(parent) {
    // paintEvent draws the whole image over the whole widget, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    Fill();
}

// Resets the kept image to the plain colour; ShowFrame draws over it, so the area outside the
// fitted rectangle keeps this colour as a border.
void TCropPicture::Fill() {
    FImage = QImage(CropPreviewWidth, CropPreviewHeight, QImage::Format_RGB32);
    FImage.fill(SkyBlue);
    update();
}

// Draws onto the kept image rather than the widget, so the picture survives repaints. An empty
// frame or rectangle is ignored and the previous picture stays. The QImage wraps the bitmap's
// bytes without owning them and is used only until this call returns.
void TCropPicture::ShowFrame(const TBitmap& frame, const TScreenRect& fitted) {
    if (frame.Width() <= 0 || frame.Height() <= 0 || fitted.Width <= 0 || fitted.Height <= 0) return;
    const QImage source(frame.Bits(), frame.Width(), frame.Height(), frame.Stride(), QImage::Format_BGR888);
    QPainter painter(&FImage);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(fitted.Left, fitted.Top, fitted.Width, fitted.Height), source);
    update();
}

void TCropPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, FImage);
}

TfrmCrop::TfrmCrop(const TGlobalObject& global, QWidget* owner) : QDialog(owner), FGlobal(global) {
    setObjectName(QStringLiteral("frmCrop"));
    setWindowTitle(QStringLiteral("Crop"));
    setFixedSize(615, 435);

    const auto label = [](const QString& text, const char* name, const QRect& place, QWidget* parent) {
        return MakeFormLabel(parent, text, name, place);
    };
    QLabel* sourceCaption = label(QStringLiteral("Source File:"), "lbl2", QRect(12, 10, 92, 18), this);
    QFont bold = sourceCaption->font();
    bold.setBold(true);
    sourceCaption->setFont(bold);
    FSourceName = label(QString(), "lblSourceName", QRect(110, 10, 290, 18), this);

    FPreview = new TCropPicture(this);
    FPreview->setObjectName(QStringLiteral("imgPreview"));
    FPreview->setGeometry(PreviewLeft, PreviewTop, CropPreviewWidth, CropPreviewHeight);
    FTracker = new TRectTracker(this);
    FTracker->setObjectName(QStringLiteral("RectTracker"));
    // The tracker is a sibling of the preview, raised above it so it gets the mouse; ShowState
    // places it in form coordinates, hence FormPicture.
    FTracker->raise();

    FBar = new TTrackBar(this);
    FBar->setObjectName(QStringLiteral("trcPreview"));
    FBar->setGeometry(PreviewLeft, 293, CropPreviewWidth, 30);
    FBar->setTickPosition(QSlider::TicksBelow);

    const auto button = [this](const char* name, const char* icon, const QString& hint, int x) {
        return MakeTransportButton(this, name, icon, hint, {x, 328});
    };
    FPlay = button("imgbtnPlay", "play", QStringLiteral("Play the pictures"), 12);
    FPause = button("imgbtnpause", "pause", QStringLiteral("Pause"), 50);
    label(QStringLiteral("Time:"), "lbl1", QRect(100, 334, 40, 18), this);
    FPTS = label(QString(), "lblPTS", QRect(140, 334, 80, 18), this);
    label(QStringLiteral("Length:"), "lblLength1", QRect(222, 334, 50, 18), this);
    FLength = label(QString(), "lblLength", QRect(274, 334, 110, 18), this);

    FTimer = new QTimer(this);
    FTimer->setObjectName(QStringLiteral("Timer1"));
    // Each tick advances the slider one slideshow step, and the slider's change shows the frame.
    FTimer->setInterval(500);

    auto* pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pageEdit"));
    pages->setGeometry(396, 36, 207, 322);
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("tabCrop"));
    pages->addTab(tab, QStringLiteral("Crop"));

    // the zoom mode is carried through, not chosen here
    label(QStringLiteral("Zoom"), "lblZoom", QRect(12, 8, 40, 18), tab)->hide();
    FZoom = new QComboBox(tab);
    FZoom->setObjectName(QStringLiteral("cmbZoom"));
    FZoom->addItems({QStringLiteral("Full screen"), QStringLiteral("Letterbox")});
    FZoom->setGeometry(56, 6, 130, 24);
    FZoom->hide();

    auto* group = new QGroupBox(QStringLiteral("Crop Size"), tab);
    group->setObjectName(QStringLiteral("grpbxCrop"));
    group->setGeometry(8, 8, 187, 142);
    const auto spin = [&](const QString& caption, const char* captionName, const char* name, int x, int y) {
        label(caption, captionName, QRect(x, y, 60, 16), group);
        auto* edit = new QSpinBox(group);
        edit->setObjectName(QString::fromLatin1(name));
        // The values are crop margins, never negative.
        edit->setRange(0, 99999);
        edit->setGeometry(x, y + 17, 62, 24);
        // stepped with the arrows or the keys; the values come from the picture
        if (auto* text = edit->findChild<QLineEdit*>()) text->setReadOnly(true);
        return edit;
    };
    // laid out as the edges they crop
    FUp = spin(QStringLiteral("Up"), "lblUp", "spedUp", 62, 22);
    FLeft = spin(QStringLiteral("Left"), "lblLeft", "spedLeft", 10, 62);
    FRight = spin(QStringLiteral("Right"), "lblRight", "spedRight", 114, 62);
    FDown = spin(QStringLiteral("Down"), "lblDown", "spedDown", 62, 100);

    auto* reset = new QPushButton(QStringLiteral("Reset"), tab);
    reset->setObjectName(QStringLiteral("btnReset"));
    reset->setGeometry(12, 160, 84, 28);
    auto* byDefault = new QPushButton(QStringLiteral("&Default"), tab);
    byDefault->setObjectName(QStringLiteral("btnDefault"));
    byDefault->setGeometry(104, 160, 84, 28);
    FDetect = new QPushButton(QStringLiteral("Detect borders"), tab);
    FDetect->setObjectName(QStringLiteral("btnDetect"));
    FDetect->setToolTip(QStringLiteral("Find the black bars of the picture and crop them"));
    FDetect->setGeometry(12, 200, 176, 28);
    FDetected = label(QString(), "lblDetected", QRect(12, 232, 176, 50), tab);
    FDetected->setWordWrap(true);
    FDetected->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setDefault(true); // Enter in a field presses Ok
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setGeometry(419, 394, 88, 28);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setGeometry(515, 394, 88, 28);
    // Otherwise a push button that has focus in a dialog becomes the default one and would take
    // Enter instead of Ok.
    for (QPushButton* b : {ok, cancel, reset, byDefault, FDetect})
        b->setAutoDefault(false);
    // the crop page, then the player under the picture, then the window's own buttons
    ChainTabOrder({FDetect, FBar, FPlay, FPause, ok, cancel});

    connect(FTimer, &QTimer::timeout, this, &TfrmCrop::Timer1Timer);
    connect(FBar, &QSlider::valueChanged, this, &TfrmCrop::trcPreviewChange);
    connect(FPlay, &QToolButton::clicked, this, &TfrmCrop::imgbtnPlayClick);
    connect(FPause, &QToolButton::clicked, this, &TfrmCrop::imgbtnpauseClick);
    // The press position and button are not needed; only the tracker's place at the press is
    // recorded.
    connect(FTracker, &TRectTracker::MousePressed, this,
            [this](QPoint, Qt::MouseButton) { RectTrackerMouseDown(); });
    connect(FTracker, &TRectTracker::MouseMoved, this,
            [this](QPoint position, Qt::MouseButtons) { RectTrackerMouseMove(position); });
    // ShowState sets the spins under a QSignalBlocker, so only the user's own edits reach
    // SpinChange.
    for (const TCropEdge edge : {TCropEdge::Up, TCropEdge::Down, TCropEdge::Left, TCropEdge::Right})
        connect(Spin(edge), &QSpinBox::valueChanged, this,
                [this, edge](int value) { SpinChange(edge, value); });
    connect(reset, &QPushButton::clicked, this, &TfrmCrop::btnResetClick);
    // Default does the same as Reset: both start the edit again from zero margins.
    connect(byDefault, &QPushButton::clicked, this, &TfrmCrop::btnResetClick);
    connect(FDetect, &QPushButton::clicked, this, &TfrmCrop::btnDetectClick);
    connect(ok, &QPushButton::clicked, this, &TfrmCrop::btnOkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// A null row is rejected without showing. The row is stored before exec, so FormShow, run from
// showEvent, can read it.
int TfrmCrop::ShowFor(TJobItem* item) {
    if (!item) return QDialog::Rejected;
    FItem = item;
    CentreOn(this, parentWidget());
    return exec();
}

void TfrmCrop::showEvent(QShowEvent* event) {
    TThemeManager::Instance().ApplyCurrent(this);
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore after minimising;
    // only a show the program makes reloads the source, so restoring the window keeps the edit.
    if (!event->spontaneous()) FormShow();
}

bool TfrmCrop::SlideshowRunning() const {
    // Pause only sets the flag and the timer stops on its next tick; the flag makes this false at
    // once.
    return FTimer->isActive() && !FSlideshowStopped;
}

QSpinBox* TfrmCrop::Spin(TCropEdge edge) const {
    switch (edge) {
    case TCropEdge::Up:
        return FUp;
    case TCropEdge::Down:
        return FDown;
    case TCropEdge::Left:
        return FLeft;
    case TCropEdge::Right:
        return FRight;
    }
    // Reached only for a value outside the four edges; it keeps every path returning a spin box.
    return FUp;
}

// The fitted rectangle is relative to the preview; adding the preview's offset gives form
// coordinates, for example (0, 20) becomes (12, 56).
TScreenRect TfrmCrop::FormPicture(const TScreenRect& fitted) const {
    return {PreviewLeft + fitted.Left, PreviewTop + fitted.Top, fitted.Width, fitted.Height};
}

// Everything from the last showing is cleared first, so nothing of an earlier row stays visible
// when this one has no video.
void TfrmCrop::FormShow() {
    FSourceName->clear();
    FPTS->clear();
    FLength->clear();
    FDetected->clear();
    FDetectedCrop.reset();
    FState = {};
    FHasVideo = false;
    if (FItem) {
        const TlvFilesRecord& record = FItem->Record;
        // the box offers two of the four modes; the other two select nothing and stay as they are
        const int zoomIndex = ZoomIndexOf(record.ZoomMode);
        FZoom->setCurrentIndex(zoomIndex < FZoom->count() ? zoomIndex : -1);
        FHasVideo = OpenSource();
        if (FHasVideo) {
            // OpenSource has just set FState.Picture, so the record's crop is mapped against the
            // picture as it is now fitted.
            const TCropMargins screen = RecordScreenCrop(record, FState.Picture, FVideoWidth, FVideoHeight);
            ShowState(CropEditStart(FState.Picture, screen));
            FSlideshowStopped = false;
            FTimer->start();
        }
        SetElidedText(FSourceName, QString::fromStdWString(EditorSourceName(record.SourceFile)));
        FSourceName->setToolTip(QString::fromStdWString(record.SourceFile));
        FLength->setText(QString::fromStdString(CropLengthText(FDurationUs)));
    }
    // Without video this hides the tracker, zeroes the spins and clears the margins.
    SetVideoControls(FHasVideo);
    FTracker->update();
}

bool TfrmCrop::OpenSource() {
    // The timer stops and the size, duration and stream are reset first, so any early return
    // leaves them at zero and -1.
    FTimer->stop();
    FVideoWidth = FVideoHeight = 0;
    FDurationUs = 0;
    FVideoStream = -1;
    const TlvFilesRecord& record = FItem->Record;
    try {
        FFLoader.SetLibraryPath(FGlobal.LibraryFolder());
        // The libraries are loaded from the global folder on each opening; if they do not load,
        // the form shows no video.
        if (!FFLoader.LoadLibs(ConverterLibraries)) return false;
        TAVProbe& probe = FProbe;
        if (!probe.LoadFile(record.SourceFile)) {
            FPreview->Fill();
            return false;
        }
        // LoadProbe picks the first video stream, sets up the slider and already shows the frame
        // at position zero; the frame fetched next sets the video size and the picture rectangle.
        LoadProbe();
        if (probe.VideoStreamCount() <= 0) return false;
        const TBitmap& first = probe.GetFrameBitmap(FVideoStream, 10);
        FVideoWidth = first.Width();
        FVideoHeight = first.Height();
        // The size comes from a decoded frame, and a frame with no size counts as no video.
        if (FVideoWidth <= 0 || FVideoHeight <= 0) return false;
        const TScreenRect fitted = CropPictureRect(FVideoWidth, FVideoHeight);
        FPreview->ShowFrame(first, fitted);
        FFrameCopy.Assign(first);
        FState.Picture = FormPicture(fitted);
        return true;
    } catch (const std::exception&) {
        // a file the probe cannot read is shown like one without a picture
        FPreview->Fill();
        return false;
    }
}

void TfrmCrop::LoadProbe() {
    TAVProbe& probe = FProbe;
    FFrameCopy.SetSize(0, 0);
    FPreview->Fill();
    FVideoStream = probe.FirstVideoStream();
    TFileStreamInfo info;
    // A failed query or a negative duration gives zero.
    FDurationUs = probe.GetFileStreamInfo(info) ? std::max<int64_t>(0, info.Duration) : 0;
    // Set while the range and value change, so the valueChanged signals they raise do not each
    // decode a frame; one explicit ShowFrameAtSlider follows.
    FUpdatingSlider = true;
    // a still-picture sequence has no time to move through
    FBar->setVisible(probe.FormatName() != "image2");
    // Range and steps come from the duration and the bar's width; StepUs turns a slider position
    // back into a time below.
    FSlider = CropSliderSetup(FDurationUs, FBar->width());
    FBar->setRange(0, FSlider.Maximum);
    FBar->setTickInterval(FSlider.Frequency);
    FBar->setSingleStep(FSlider.LineSize);
    FBar->setPageStep(FSlider.PageSize);
    FBar->setValue(0);
    FUpdatingSlider = false;
    ShowFrameAtSlider();
}

void TfrmCrop::ShowFrameAtSlider() {
    TAVProbe& probe = FProbe;
    const int position = FBar->value();
    if (probe.VideoStreamCount() > 0 && FVideoStream >= 0) {
        try {
            const TBitmap& frame =
                probe.GetFrameBitmap(FVideoStream, CropSeekTarget(FSlider, position, FDurationUs));
            if (frame.Width() > 0 && frame.Height() > 0) {
                FPreview->ShowFrame(frame, CropPictureRect(frame.Width(), frame.Height()));
                FFrameCopy.Assign(frame);
            }
        } catch (const std::exception&) {
            // a frame that does not decode leaves the last one on screen
        }
    }
    // The time text follows the slider even when the frame did not decode.
    FPTS->setText(QString::fromStdString(CropTimeText(position * FSlider.StepUs)));
}

void TfrmCrop::trcPreviewChange() {
    // Also ignored when the range is empty, as with no duration, where a position stands for no
    // time.
    if (FUpdatingSlider || FBar->maximum() <= FBar->minimum()) return;
    ShowFrameAtSlider();
}

void TfrmCrop::Timer1Timer() {
    // Pause only sets the flag, so the stop happens here on the next tick.
    if (FSlideshowStopped) {
        FTimer->stop();
        return;
    }
    if (FBar->maximum() <= FBar->minimum()) return;
    const TSlideshowStep step = SlideshowStep(FBar->value(), FBar->maximum(), FDurationUs);
    // Setting the value raises valueChanged, which shows the frame through trcPreviewChange.
    FBar->setValue(step.Position);
    if (step.Stop) {
        // At the end the flag is set as for a pause, so Play continues from here.
        FSlideshowStopped = true;
        FTimer->stop();
    }
}

void TfrmCrop::imgbtnPlayClick() {
    if (FSlideshowStopped) {
        FSlideshowStopped = false;
        if (FHasVideo) FTimer->start();
        return;
    }
    // playing already: the pictures start again from a freshly opened file
    if (!FItem) return;
    // Copied before reopening; afterwards the tracker, spins, accepted margins and anchors are put
    // back, while Picture keeps the rectangle OpenSource just fitted.
    const TCropEditState kept = FState;
    FHasVideo = OpenSource();
    if (FHasVideo) {
        FState.Tracker = kept.Tracker;
        FState.Spins = kept.Spins;
        FState.Accepted = kept.Accepted;
        FState.AnchorLeft = kept.AnchorLeft;
        FState.AnchorTop = kept.AnchorTop;
        FTimer->start();
    }
    SetVideoControls(FHasVideo);
}

void TfrmCrop::imgbtnpauseClick() {
    // Only the flag is set; Timer1Timer stops the timer on its next tick.
    FSlideshowStopped = true;
}

void TfrmCrop::SetVideoControls(bool enabled) {
    FTracker->setVisible(enabled);
    FTracker->setEnabled(enabled);
    FDetect->setEnabled(enabled);
    for (const TCropEdge edge : {TCropEdge::Up, TCropEdge::Down, TCropEdge::Left, TCropEdge::Right}) {
        QSpinBox* spin = Spin(edge);
        spin->setEnabled(enabled);
        if (!enabled) {
            // Blocked so zeroing the spins does not run SpinChange.
            const QSignalBlocker quiet(spin);
            spin->setValue(0);
        }
    }
    if (!enabled) {
        FTimer->stop();
        // Cleared margins make Ok store zero crops for a file without video.
        FState.Spins = FState.Accepted = {};
    }
}

// Places the tracker and sets the spins with their signals blocked, so applying a state never
// loops back through SpinChange.
void TfrmCrop::ShowState(const TCropEditState& state) {
    FState = state;
    FTracker->setGeometry(state.Tracker.Left, state.Tracker.Top, state.Tracker.Width, state.Tracker.Height);
    const std::pair<QSpinBox*, int> values[] = {{FUp, state.Spins.Up},
                                                {FDown, state.Spins.Down},
                                                {FLeft, state.Spins.Left},
                                                {FRight, state.Spins.Right}};
    for (const auto& [spin, value] : values) {
        const QSignalBlocker quiet(spin);
        spin->setValue(value);
    }
}

void TfrmCrop::SpinChange(TCropEdge edge, int value) {
    // Ignored while a drag is being applied and when there is no video.
    if (FTracking || !FHasVideo) return;
    ShowState(SpinChanged(FState, edge, value));
}

void TfrmCrop::RectTrackerMouseDown() {
    // The tracker's place at the press is kept in the state as the anchor for the drag that
    // follows.
    FState.AnchorLeft = FTracker->x();
    FState.AnchorTop = FTracker->y();
}

void TfrmCrop::RectTrackerMouseMove(QPoint position) {
    if (!FHasVideo) return;
    FTracking = true;
    TCropEditState dragged = FState;
    // The geometry is read from the widget itself rather than from FState.
    dragged.Tracker = {FTracker->x(), FTracker->y(), FTracker->width(), FTracker->height()};
    ShowState(TrackerMoved(dragged, position.x(), position.y()));
    FTracking = false;
}

void TfrmCrop::btnResetClick() {
    if (!FHasVideo) return;
    ShowState(CropEditStart(FState.Picture, {}));
}

void TfrmCrop::btnDetectClick() {
    if (!FHasVideo) return;
    // The wait cursor covers detection; it is restored after the catch so a failure does not leave
    // it on, and a failure counts as no borders found.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TCropMargins found;
    try {
        const TBorderCrop bars = DetectBordersOfFile(FProbe);
        found = {bars.Top, bars.Bottom, bars.Left, bars.Right};
    } catch (const std::exception&) {
        found = {};
    }
    QApplication::restoreOverrideCursor();
    // The margins found are in source pixels and are mapped to the screen picture for the tracker
    // and spins.
    ShowState(CropEditStart(FState.Picture, ScreenCrop(found, FState.Picture, FVideoWidth, FVideoHeight)));
    // the screen shows the bars rounded to its pixels; Ok stores them as found unless the user
    // moves the rubber band
    FDetectedCrop = found;
    FDetectedState = FState;
    FDetected->setText(DetectedText(found));
    // the sampling moved the probe; the slider's picture comes back
    ShowFrameAtSlider();
}

void TfrmCrop::btnOkClick() {
    if (FItem) {
        TlvFilesRecord& record = FItem->Record;
        // Without video, zero margins are stored; a zoom index of -1 means the box selects neither
        // of its modes.
        StoreCrop(record, FHasVideo ? FState.Spins : TCropMargins{}, FState.Picture, FVideoWidth,
                  FVideoHeight, FZoom->currentIndex());
        // The exact detected margins replace the rounded screen values only if the state is
        // unchanged since detection; any drag, spin change or reset makes it differ.
        if (FHasVideo && FDetectedCrop && FState == FDetectedState) {
            record.CropTop = FDetectedCrop->Up;
            record.CropBottom = FDetectedCrop->Down;
            record.CropLeft = FDetectedCrop->Left;
            record.CropRight = FDetectedCrop->Right;
        }
        // the spin edits show what was stored, in the source's pixels
        const std::pair<QSpinBox*, int> stored[] = {{FUp, record.CropTop},
                                                    {FDown, record.CropBottom},
                                                    {FLeft, record.CropLeft},
                                                    {FRight, record.CropRight}};
        for (const auto& [spin, value] : stored) {
            const QSignalBlocker quiet(spin);
            spin->setValue(value);
        }
    }
    accept();
}

// Reached for Ok, Cancel and closing alike, so the timer and the probe always stop.
void TfrmCrop::done(int result) {
    FTimer->stop();
    FProbe.Close();
    // the row may go while the window is hidden
    FItem = nullptr;
    QDialog::done(result);
}
