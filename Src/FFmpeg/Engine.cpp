#include "Engine.h"

#include "Libraries/FFmpegFunctions.h"
#include "FFmpeg/Transcode.h"
#include "Libraries/FFmpegLoader.h"
#include "FileNames/UnicodeProtocol.h"
#include "FFmpeg/OptionStore.h"
#include "Pictures/RGBConverter.h"

#include <cstdio>
#include <pthread.h>
#include <cerrno>
#include <algorithm>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

std::mutex PreviewLock;
std::atomic<int> LogThreshold = 1;

namespace {

// Applies a priority to the calling thread as an offset from the nice value it inherited from the
// process: "normal" keeps it, so a caller who started the program under nice keeps that choice,
// and no thread ever runs above the process. A thread that keeps the priority it inherited still
// converts correctly, so a refused change is not an error.
void ApplyThreadPriority(TConvertPriority priority) {
    if (priority == tpIdle) {
        const sched_param param{};
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
        return;
    }
    const int offset = priority == tpLowest ? 10 : priority == tpLower ? 5 : 0;
    if (offset == 0) return;
    // On this system a thread id names one thread, so only the worker's priority changes.
    const auto thread = static_cast<id_t>(gettid());
    errno = 0;
    const int inherited = getpriority(PRIO_PROCESS, thread);
    if (inherited == -1 && errno != 0) return;
    constexpr int LowestNice = 19;
    setpriority(PRIO_PROCESS, thread, std::min(inherited + offset, LowestNice));
}

} // namespace

TCustomFFmpeg::TCustomFFmpeg() {
    InitOptionContexts(OptionContexts);
    OptionContexts.OnVerbose = [this](int level) { SetVerbose(level); };
    ResetOptions();
}

TCustomFFmpeg::~TCustomFFmpeg() {
    StopAndWait();
    FreeAll();
}

void TCustomFFmpeg::StopAndWait() {
    Stop();
    JoinFinishedThread(TakeThread(FWorker));
    JoinFinishedThread(TakeThread(FTerminateThread));
}

std::thread TCustomFFmpeg::TakeThread(std::thread& thread) {
    std::lock_guard<std::mutex> lock(FThreadMutex);
    return std::move(thread);
}

bool TCustomFFmpeg::JoinReturnedWorker() {
    // One caller takes the flag; the worker does nothing after setting it, so the join is short.
    if (!FWorkerReturned->load() || !FWorkerReturned->exchange(false)) return false;
    JoinFinishedThread(TakeThread(FWorker));
    return true;
}

void TCustomFFmpeg::JoinFinishedThread(std::thread thread) {
    if (!thread.joinable()) return;
    // An engine freed from its own terminate sink is freed on the thread that raised it; that
    // thread touches nothing of the engine after the sink returns.
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

void TCustomFFmpeg::Reinitialize() {
    if (!FFLoader.Loaded(ConverterLibraries)) return;
    FreeAll();
    ResetOptions();
    {
        std::lock_guard<std::mutex> lock(FThreadMutex);
        FRunning = false;
        FTerminated = false;
    }
    FStopRequested = false;
    FFinished = false;
    TotalDurationMs = -1;
    AllocOptionContexts(OptionContexts, SwsFlags);
}

void TCustomFFmpeg::ResetOptions() {
    ResetOptionValues();
    FErrorOccurred = false;
    {
        std::lock_guard<std::mutex> lock(PreviewLock);
        FPreviewFlags = 0;
    }
    std::lock_guard<std::mutex> lock(FThreadMutex);
    FHasWorker = false;
}

void TCustomFFmpeg::ResetFilesAndOptions() {
    if (!FFLoader.Loaded(ConverterLibraries)) return;
    FreeAll();
    ResetOptionValues();
    AllocOptionContexts(OptionContexts, SwsFlags);
}

void TCustomFFmpeg::ResetOptionValues() {
    static_cast<TEngineOptionState&>(*this) = TEngineOptionState{};
    // The opened files stay: only FreeAll may close them, and it runs before every reset.
    InputTsScales.clear();
    InputCodecs.clear();
    OutputCodecs.clear();
    StreamMaps.clear();
    MetaDataMaps.clear();
    for (TBitstreamFilterChain& chain : PendingBitstreamFilters)
        chain.clear();
    OutputBitstreamFilters.clear();
    Metadata.clear();
    HookTimeRanges.clear();
    HookRangeIndex = 0;
    VideoFrameCount = 0;
    HookAction = haContinue;
    Counters = TProgressCounters{};
    TotalDurationMs = -1;
}

void TCustomFFmpeg::FreeAll() {
    if (!FFLoader.Loaded(ConverterLibraries)) return;
    FreeOptionContexts(OptionContexts);
    CloseOutputFiles();
    FreeStreamContexts();
    ReleaseFrameHooks(FrameHooks);
    BeforeInputsClose();
    InputReadAhead.clear();
    for (AVFormatContext*& ic : InputFiles)
        CloseMediaInput(&ic);
    InputFiles.clear();
    InputTsOffsets.clear();
    InputStartPoints.clear();
    IntraMatrix.reset();
    InterMatrix.reset();
    if (VStatsFile) std::fclose(VStatsFile);
    VStatsFile = nullptr;
    VStatsFileName.reset();
    VideoCodecName.reset();
    AudioCodecName.reset();
    SubtitleCodecName.reset();
    VideoStandard.clear();
    VideoRcOverride.clear();
    AudioLanguage.clear();
    SubtitleLanguage.clear();
    ResetRGBConverter(HookConverter);
    ResetRGBConverter(PreviewConverter);
    Previewer.reset();
}

void TCustomFFmpeg::Log(int level, const std::string& msg) {
    if (OnLog) OnLog(this, level, msg);
}

void TCustomFFmpeg::Fail(const std::string& msg) {
    FLastError = msg;
    throw FFmpegException(msg);
}

void TCustomFFmpeg::ReportFailure(const std::string& msg) {
    FErrorOccurred = true;
    FFinished = false; // also when the outputs of a finished pass could not be kept
    FErrorMessage = msg;
    // A failing log sink must not keep the engine from cleaning up and terminating.
    try {
        Log(-1, msg);
    } catch (...) {
    }
}

std::optional<std::thread::id> TCustomFFmpeg::Start(bool inThread, TConvertPriority priority) {
    {
        std::lock_guard<std::mutex> lock(FThreadMutex);
        if (FRunning || FTerminated) return std::nullopt;
    }
    const std::string refusal = OpensFilesInPass() ? std::string() : RunRefusal();
    if (!refusal.empty()) {
        FreeAll();
        ReportFailure(refusal);
        SignalTerminate();
        return std::nullopt;
    }
    FStopRequested = false;
    FFinished = false;
    {
        std::lock_guard<std::mutex> lock(FThreadMutex);
        FRunning = true;
        FTerminated = false;
    }
    if (!inThread) {
        Run();
        return std::nullopt;
    }
    JoinFinishedThread(TakeThread(FWorker));
    {
        std::lock_guard<std::mutex> lock(FThreadMutex);
        FHasWorker = true;
        FSuspended = true; // until the caller has recorded the thread and resumes it
    }
    FWorkerReturned->store(false);
    std::thread::id id;
    try {
        std::thread worker([this, priority, returned = FWorkerReturned] {
            ApplyThreadPriority(priority);
            WaitWhilePaused();
            Run();
            returned->store(true); // the owner may join now
        });
        id = worker.get_id();
        std::lock_guard<std::mutex> lock(FThreadMutex);
        FWorker = std::move(worker);
    } catch (const std::system_error& e) {
        {
            std::lock_guard<std::mutex> lock(FThreadMutex);
            FHasWorker = false;
            FSuspended = false;
        }
        FreeAll();
        ReportFailure(std::string("Cannot create the conversion thread: ") + e.what());
        SignalTerminate();
        return std::nullopt;
    }
    return id;
}

std::string TCustomFFmpeg::RunRefusal() const {
    // An input opened after an output is checked here: the output's final name must not lead to it.
    return OutputFiles.empty()  ? "At least one output file must be specified"
           : InputFiles.empty() ? "At least one input file must be specified"
                                : OutputsOverInputs();
}

void TCustomFFmpeg::Run() {
    FFinished = false;
    std::optional<std::string> failure;
    try {
        // Files that open with the pass are not opened once a stop has been asked for: the pass
        // would have nothing to convert.
        const bool opensFiles = OpensFilesInPass();
        if (opensFiles && !StopRequested()) {
            OpenFilesForPass();
            if (const std::string refusal = RunRefusal(); !refusal.empty()) Fail(refusal);
        }
        if (!opensFiles || !OutputFiles.empty()) Transcode();
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "Unknown error";
    }
    if (failure) ReportFailure(*failure);
    CloseOpenedCodecs();
    FreeAll();
    SignalTerminate();
}

void TCustomFFmpeg::Transcode() {
    Transcoding::TTranscoder pass(*this);
    pass.Setup();
    pass.Loop();
}

void TCustomFFmpeg::CloseOpenedCodecs() {
    std::lock_guard<std::mutex> lock(CodecLock);
    for (AVCodecContext* encoder : OpenedEncoders) {
        ff::av_freep(&encoder->stats_in);
        ff::avcodec_close(encoder);
    }
    OpenedEncoders.clear();
    for (AVCodecContext* decoder : OpenedDecoders)
        ff::avcodec_close(decoder);
    OpenedDecoders.clear();
}

void TCustomFFmpeg::Stop() {
    std::lock_guard<std::mutex> lock(FThreadMutex);
    if (FRunning) {
        FStopRequested = true;
        FSuspended = false;
        FPauseCondition.notify_all();
        return;
    }
    // One termination per engine, however often a never-run engine is stopped.
    if (FTerminated || FTerminateThread.joinable()) return;
    FTerminateThread = std::thread([this] {
        ApplyThreadPriority(tpIdle);
        // It will never run now: its files close, and outputs that received nothing go.
        FreeAll();
        SignalTerminate();
    });
}

void TCustomFFmpeg::Pause() {
    std::lock_guard<std::mutex> lock(FThreadMutex);
    if (FHasWorker && FRunning) FSuspended = true;
}

void TCustomFFmpeg::Resume() {
    std::lock_guard<std::mutex> lock(FThreadMutex);
    if (!FHasWorker || !FSuspended) return;
    FSuspended = false;
    FPauseCondition.notify_all();
}

void TCustomFFmpeg::WaitWhilePaused() {
    std::unique_lock<std::mutex> lock(FThreadMutex);
    if (!FSuspended) return;
    FParked = true;
    FPauseCondition.wait(lock, [this] { return !FSuspended; });
    FParked = false;
}

bool TCustomFFmpeg::IsPaused() const {
    std::lock_guard<std::mutex> lock(FThreadMutex);
    return FParked;
}

void TCustomFFmpeg::SignalTerminate() {
    {
        std::lock_guard<std::mutex> lock(FThreadMutex);
        FTerminated = true;
        FRunning = false;
        FHasWorker = false;
    }
    if (OnTerminate) OnTerminate(this);
}

void TCustomFFmpeg::SetPreviewFlags(int flags) {
    std::unique_ptr<TPreviewer> closing; // destroyed after the lock is released
    std::lock_guard<std::mutex> lock(PreviewLock);
    FPreviewFlags = flags;
    // While the worker shows a picture the window is its own; it closes the window afterwards.
    if (!(flags & PreviewFlagWindow) && !FShowingPreview) closing = std::move(Previewer);
}

int TCustomFFmpeg::PreviewFlags() const {
    std::lock_guard<std::mutex> lock(PreviewLock);
    return FPreviewFlags;
}
