/*
 * Wraps the playback core as a player object that callers drive from their own thread. Open starts
 * a play context, waits until its read thread reports the open result, and then runs an event-loop
 * thread. That loop takes the core's SDL user events and hands them to the display functions until
 * a quit closes the context. The core calls back through PlayError, OpenFailed and
 * PositionChanged. Log messages reach the main thread either by a blocking synchronize once a
 * context is open, or, while Open is still waiting, through a single pending slot. FContextLock
 * guards FPlayContext, so that Pause, Seek, the settings and CurrentFrame never act on a context
 * while it is being freed.
 */
#include "FFPlay/Player.h"

#include "FFPlay/PlayContext.h"
#include "Libraries/FFmpegFunctions.h"
#include "Libraries/FFmpegLoader.h"
#include "Common/MainThread.h"
#include "Pictures/PictureRotation.h"
#include "Common/FrameData.h"
#include "Pictures/RGBConverter.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

TCustomPlayer::TCustomPlayer()
    : FLastReported(NoReport), FAVOffsetMs(std::numeric_limits<double>::quiet_NaN()) {}

TCustomPlayer::~TCustomPlayer() {
    // From here on no handler is called. The handlers themselves stay as they are until the
    // threads have ended: clearing them now would write what a player thread may be reading.
    FDestroying = true;
    {
        std::lock_guard<std::mutex> lock(FHookLock);
        OnHook = nullptr;
    }
    Stop(true);
    // Stop returns early without cancelling when no file and no thread remain, so the posted calls
    // meant for this object are dropped here as well.
    MainThread::Cancel(this);
}

bool TCustomPlayer::AVLibLoaded() const {
    return FFLoader.Loaded(PlayerLibraries);
}

bool TCustomPlayer::LoadAVLib(const std::wstring& folder) {
    FFLoader.SetLibraryPath(folder);
    if (FFLoader.LoadLibs(PlayerLibraries)) return true;
    SetLastErrMsg(FFLoader.LastErrMsg());
    return false;
}

std::string TCustomPlayer::LastErrMsg() const {
    std::lock_guard<std::mutex> lock(FErrLock);
    return FLastErrMsg;
}

void TCustomPlayer::SetLastErrMsg(const std::string& text) {
    std::lock_guard<std::mutex> lock(FErrLock);
    FLastErrMsg = text;
}

// Polls every 10 ms. On the main thread it runs queued synchronized calls, so a player thread
// blocked in MainThread::Synchronize can finish and make busy() false. It hands over any pending
// log message on each turn and once more at the end.
void TCustomPlayer::WaitWhile(const std::function<bool()>& busy) {
    while (busy()) {
        if (MainThread::IsMainThread()) MainThread::CheckSynchronize();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        DeliverPendingLog();
    }
    DeliverPendingLog();
}

// The handler runs outside FLogLock, and the slot is freed only after it returns. A DoLog caller
// spinning for the slot therefore waits until the previous message has been delivered.
void TCustomPlayer::DeliverPendingLog() {
    TLogType type;
    std::string text;
    {
        std::lock_guard<std::mutex> lock(FLogLock);
        if (!FLogPending) return;
        type = FLogType;
        text = FLogText;
    }
    if (Reporting() && OnLog) OnLog(this, type, text);
    std::lock_guard<std::mutex> lock(FLogLock);
    FLogPending = false;
}

// With a context open, the calling thread blocks until the main thread has run the handler. Before
// that, one message at a time goes through the FLogPending slot, which WaitWhile in Open empties.
void TCustomPlayer::DoLog(TLogType type, const std::string& msg, bool setLastError) {
    if (Reporting() && OnLog) {
        if (FPlayContext) {
            MainThread::Synchronize([&] {
                if (Reporting() && OnLog) OnLog(this, type, msg);
            });
        } else {
            // while opening, the thread waiting in Open hands the message over
            const bool main = MainThread::IsMainThread();
            // Only the main thread empties the slot. If the main thread did not deliver first, it
            // would spin forever on a slot it alone can free.
            if (main) DeliverPendingLog();
            for (;;) {
                {
                    std::lock_guard<std::mutex> lock(FLogLock);
                    if (!FLogPending) {
                        FLogPending = true;
                        FLogType = type;
                        FLogText = msg;
                        break;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (main) DeliverPendingLog();
        }
    }
    // The message becomes the last error when the caller asks for it, or when an error has no
    // OnLog handler to go to.
    if (setLastError || (type == ltError && !OnLog)) SetLastErrMsg(msg);
}

bool TCustomPlayer::Open(const std::wstring& fileName, TVideoHost* window) {
    if (!AVLibLoaded()) {
        DoLog(ltError, "libav or libsdl not loaded.", true);
        return false;
    }
    // Any earlier file is fully closed first, so FPlayContext is null while the new one opens and
    // DoLog uses the pending slot.
    Stop(true);
    if (ff::SDL_Init(SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0) {
        DoLog(ltError, "Could not initialize SDL: " + TrimmedSDLError(), true);
        return false;
    }
    // without a sound device the video still plays; opening the audio stream reports why
    ff::SDL_InitSubSystem(SDL_INIT_AUDIO);
    FEventBase = PlayEventBase();
    if (FEventBase == static_cast<uint32_t>(-1)) {
        DoLog(ltError, "Could not initialize SDL: " + TrimmedSDLError(), true);
        ff::SDL_Quit();
        return false;
    }
    if (DisableDisplay) DisableVideo = true;
    FWindow = window;

    TPlayOpenOptions options;
    options.DisableAudio = DisableAudio;
    options.DisableVideo = DisableVideo;
    options.DisableDisplay = DisableDisplay;
    options.FrameWidth = FrameWidth;
    options.FrameHeight = FrameHeight;
    options.Host = window;
    TPlayContext* ctx = StartPlayContext(&FCoreEvents, &FSettings, options, fileName);
    if (!ctx) {
        DoLog(ltError, "SDL_CreateThread() failed.", true);
        ff::SDL_Quit();
        return false;
    }
    // OpenState stays 0 while the read thread opens the file, and 1 means success. On any other
    // value the context is freed only once it has left -1.
    WaitWhile([ctx] { return ctx->OpenState == 0; });
    if (ctx->OpenState != 1) {
        WaitWhile([ctx] { return ctx->OpenState == -1; });
        FreePlayContext(ctx);
        ResetFileState();
        ff::SDL_Quit();
        return false;
    }

    FileName = fileName;
    AVFormatContext* fc = ctx->FormatContext;
    {
        std::lock_guard<std::recursive_mutex> lock(FContextLock);
        // Published only after a successful open, so the setters and Seek never reach a
        // half-opened context.
        FPlayContext = ctx;
    }
    // From here DoLog synchronizes instead, so a message the open left in the slot is delivered
    // now.
    DeliverPendingLog();
    Probe.AttachContext(fc);
    if (FFrameConverterUsed) ResetRGBConverter(FFrameConverter);
    // the decode thread that used it has ended with the last file
    ResetRGBConverter(FHookConverter);
    if (OnFileOpen) {
        int width = -1;
        int height = -1;
        if (ctx->VideoCodec && ctx->VideoCodec->width > 0) {
            width = ctx->VideoCodec->width;
            height = ctx->VideoCodec->height;
            // the pictures are shown upright
            if (SwapsSides(ctx->VideoRotation)) std::swap(width, height);
        }
        // OnFileOpen may change the screen size through its references, and the result becomes the
        // drawing-surface setting. Image sequences report a duration of 0.
        int screenWidth = FSettings.ScreenWidth;
        int screenHeight = FSettings.ScreenHeight;
        OnFileOpen(this, ctx->IsImageSequence ? 0 : ctx->Duration, width, height, screenWidth, screenHeight);
        FSettings.ScreenWidth = screenWidth;
        FSettings.ScreenHeight = screenHeight;
    }
    // Cleared before the thread starts, so that Stop waits for this thread and not for the flag
    // left by the last one.
    FPlayThreadDone = false;
    FPlayThread = std::thread(&TCustomPlayer::PlayThreadBody, this);
    return true;
}

// The peQuit event makes the event loop close the context and end. Without wait, the caller
// returns while that happens.
void TCustomPlayer::Stop(bool wait) {
    TPlayContext* ctx = FPlayContext;
    if (!ctx && !FPlayThread.joinable()) return;
    if (ctx) PushPlayEvent(ctx, peQuit);
    if (!wait) return;
    if (FPlayThread.joinable()) {
        // Waiting through WaitWhile keeps the main thread serving Synchronize calls the ending
        // loop may make, before join blocks.
        WaitWhile([this] { return !FPlayThreadDone; });
        FPlayThread.join();
    }
    // Closes a context the event loop left open, for instance when there was no loop thread to
    // take the quit.
    if (FPlayContext) CloseContext();
    // the positions of the file just closed that the main thread has not taken yet are stale
    MainThread::Cancel(this);
}

void TCustomPlayer::CloseContext() {
    TPlayContext* ctx = FPlayContext;
    Probe.AttachContext(nullptr);
    // The core's threads end before FPlayContext is cleared. The pointer is cleared under the lock
    // before the free, so a caller holding FContextLock sees either a live context or none.
    EndPlayContext(ctx);
    {
        std::lock_guard<std::recursive_mutex> lock(FContextLock);
        FPlayContext = nullptr;
    }
    FreePlayContext(ctx);
    ResetFileState();
    // Balances the SDL_Init made in Open.
    ff::SDL_Quit();
}

void TCustomPlayer::ResetFileState() {
    FLastReported = NoReport;
    FCurrentPosition = -1;
    FAVOffsetMs = std::numeric_limits<double>::quiet_NaN();
}

void TCustomPlayer::PlayThreadBody() {
    if (Reporting() && OnState) OnState(this, psPlay);
    for (;;) {
        SDL_Event event;
        // The 100 ms timeout lets the loop notice a context closed elsewhere even when no event
        // arrives.
        const bool got = WaitPlayEvent(event, 100);
        TPlayContext* ctx = FPlayContext;
        if (!ctx) break;
        // Events carrying another context's address get a null target, so only SDL_QUIT acts on
        // them.
        if (got && !HandleEvent(event.type, event.user.data1 == ctx ? ctx : nullptr)) break;
    }
    if (Reporting() && OnState) OnState(this, psStop);
    FPlayThreadDone = true;
}

bool TCustomPlayer::HandleEvent(uint32_t type, TPlayContext* target) {
    // The SDL quit closes the file whatever context it carries; the player's quit does so only for
    // the open context.
    if (type == SDL_QUIT || (type == FEventBase + peQuit && target)) {
        CloseContext();
        return false;
    }
    // events left over from an earlier context carry its address, not this one's
    if (!target || type < FEventBase || type >= FEventBase + PlayEventCount) return true;
    switch (static_cast<TPlayEvent>(type - FEventBase)) {
    case peAllocatePicture:
        OpenVideoSurface(target);
        AllocatePicture(target);
        break;
    case peRefresh:
        Refresh(target);
        break;
    case peRedisplay:
        OpenVideoSurface(target);
        Display(target);
        break;
    default:
        break;
    }
    return true;
}

void TCustomPlayer::PlayError(const std::string& text) {
    DoLog(ltError, text, false);
}

void TCustomPlayer::OpenFailed(const std::string& reason) {
    SetLastErrMsg(reason);
}

// Runs on the event-loop thread after each refresh that found audio or video.
void TCustomPlayer::PositionChanged() {
    TPlayContext* ctx = FPlayContext;
    if (!ctx || ctx->IsImageSequence) return;
    TPositionInput input;
    input.HasVideo = ctx->VideoStream != nullptr;
    input.HasAudio = ctx->AudioStream != nullptr;
    // before a report is posted: its handler reads the offset of this refresh or of a later one
    const std::optional<double> offset = ctx->ShownOffset;
    // The offset is kept in milliseconds, with NaN standing for none. For example, 0.04 s becomes
    // 40.
    FAVOffsetMs = offset ? *offset * 1000.0 : std::numeric_limits<double>::quiet_NaN();
    // before the first picture the video clock has nothing to run from
    if (!input.HasVideo || ctx->PictureShown) {
        if (input.HasVideo)
            input.VideoClock = VideoClockNow(ctx);
        else
            input.AudioClock = AudioClockNow(ctx);
        input.StartTime = ctx->StartTime;
        input.Duration = ctx->Duration;
        input.AudioDuration = ctx->AudioDuration;
        // NextPosition compares with the last reported value to decide whether this position is
        // posted.
        const TPositionReport report = NextPosition(input, FLastReported);
        FCurrentPosition = report.Position;
        FLastReported = report.LastReported;
        if (report.Report && Reporting() && OnPosition) {
            // posted, not waited for: a busy main thread must not hold up the pictures
            const int64_t position = report.LastReported;
            MainThread::Post(this, [this, position] {
                if (Reporting() && OnPosition) OnPosition(this, position);
            });
        }
    }
    // Reports the end after each refresh that finds both packet queues empty, except for a
    // capture.
    if (ctx->VideoQueue.Count() == 0 && ctx->AudioQueue.Count() == 0 && !ctx->IsCapture && Reporting() &&
        OnState)
        OnState(this, psEnd);
}

std::optional<double> TCustomPlayer::AVOffsetMs() const {
    const double offset = FAVOffsetMs;
    if (std::isnan(offset)) return std::nullopt;
    return offset;
}

void TCustomPlayer::Pause() {
    {
        std::lock_guard<std::recursive_mutex> lock(FContextLock);
        TPlayContext* ctx = FPlayContext;
        // The lock is held across the toggle so the context cannot be freed meanwhile; the state
        // handler runs after it is released.
        if (!ctx || ctx->Paused) return;
        TogglePause(ctx);
    }
    if (OnState) OnState(this, psPause);
}

void TCustomPlayer::Resume() {
    {
        std::lock_guard<std::recursive_mutex> lock(FContextLock);
        TPlayContext* ctx = FPlayContext;
        if (!ctx || !ctx->Paused) return;
        TogglePause(ctx);
    }
    if (OnState) OnState(this, psResume);
}

void TCustomPlayer::Seek(int64_t position) {
    std::lock_guard<std::recursive_mutex> lock(FContextLock);
    TPlayContext* ctx = FPlayContext;
    if (!ctx) return;
    // SeekTarget turns the caller's position into the core's target, using the file's duration and
    // start time.
    RequestSeek(ctx, SeekTarget(position, ctx->Duration, ctx->StartTime));
}

void TCustomPlayer::SetAspectRatio(float value) {
    // Only a change pushes a redisplay, which the event loop turns into a fresh surface size and a
    // redraw.
    if (FSettings.AspectRatio == value) return;
    FSettings.AspectRatio = value;
    std::lock_guard<std::recursive_mutex> lock(FContextLock);
    if (TPlayContext* ctx = FPlayContext) PushPlayEvent(ctx, peRedisplay);
}

void TCustomPlayer::SetScreenSize(int width, int height) {
    FSettings.ScreenWidth = width;
    FSettings.ScreenHeight = height;
    std::lock_guard<std::recursive_mutex> lock(FContextLock);
    if (TPlayContext* ctx = FPlayContext) PushPlayEvent(ctx, peRedisplay);
}

TBitmap& TCustomPlayer::CurrentFrame() {
    int64_t pts;
    return CurrentFrame(pts);
}

// Converts the slot's upright YUV 4:2:0 picture into the converter's bitmap. APTS is in
// microseconds from the file's start: a slot at 2.5 s with StartTime 500000 gives 2000000.
TBitmap& TCustomPlayer::CurrentFrame(int64_t& APTS) {
    if (!FFrameConverter.Bitmap) FFrameConverter.Bitmap = std::make_unique<TBitmap>();
    FFrameConverterUsed = true;
    TBitmap& bitmap = *FFrameConverter.Bitmap;
    std::lock_guard<std::recursive_mutex> lock(FContextLock);
    TPlayContext* ctx = FPlayContext;
    // With no file or no video, the result is an empty bitmap and APTS is -1.
    if (!ctx || !ctx->VideoCodec) {
        bitmap.SetSize(0, 0);
        APTS = -1;
        return bitmap;
    }
    int width = ctx->VideoCodec->width;
    int height = ctx->VideoCodec->height;
    // the slot holds the picture upright
    if (SwapsSides(ctx->VideoRotation)) std::swap(width, height);
    bitmap.SetSize(width, height);
    TPictureSlot& slot = ctx->Slot;
    std::lock_guard<std::mutex> overlayLock(slot.OverlayLock);
    APTS = std::llround(slot.Pts * 1000000.0) - ctx->StartTime;
    // Before the slot's buffer exists, the bitmap keeps the upright size but nothing is converted
    // into it.
    if (!slot.Overlay.empty()) {
        TPicture picture;
        for (int i = 0; i < 3; ++i) {
            picture.Data[i] = slot.Planes[i];
            picture.Linesize[i] = slot.Pitches[i];
        }
        if (!PictureToBitmap(FFrameConverter, picture, AV_PIX_FMT_YUV420P, slot.Height, slot.Width))
            bitmap.SetSize(0, 0);
    }
    return bitmap;
}
