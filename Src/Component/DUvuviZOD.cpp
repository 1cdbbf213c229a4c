// The conversion component: its operations, the run of a task list and the event dispatchers.
#include "Component/DUvuviZOD.h"

#include "Libraries/FFmpegFunctions.h"
#include "Libraries/FFmpegLoader.h"
#include "Common/MainThread.h"

#include <algorithm>
#include <condition_variable>

namespace {

// The live components; the library log callback sends every line to each of them.
std::vector<TCustomDUvuviZOD*>& Registry() {
    // Read and changed only under ComponentRegistryLock: the constructor adds a component and the
    // destructor removes it.
    static std::vector<TCustomDUvuviZOD*> components;
    return components;
}

} // namespace

// One lock guards the registry, every component's FDeliveries count and the shared library log
// list; a function-local static, so it exists before the first component.
std::mutex& ComponentRegistryLock() {
    static std::mutex lock;
    return lock;
}

TLogList& LibraryLogList() {
    static TLogList list;
    return list;
}

// Notified each time a delivery to one component ends; a destructor waits on it until that
// component's count is back to zero.
std::condition_variable& DeliveriesDone() {
    static std::condition_variable done;
    return done;
}

// 0 when at most one task runs at once; otherwise the processor threads are shared evenly, at
// least one each: 8 threads and 3 tasks give 2, and 2 threads and 4 tasks give 1.
int CodecThreadShare(int processorThreads, int tasksAtOnce) {
    if (tasksAtOnce <= 1) return 0;
    return std::max(1, processorThreads / tasksAtOnce);
}

// Copies the registry and raises each count under the lock, then calls the handlers without it, so
// a slow handler does not block other deliveries or any component's construction, yet no component
// can be destroyed while its lines are being delivered.
void DeliverLibraryLines(std::thread::id thread, int level, const std::vector<std::string>& lines) {
    std::vector<TCustomDUvuviZOD*> components;
    {
        std::lock_guard<std::mutex> registry(ComponentRegistryLock());
        components = Registry();
        for (TCustomDUvuviZOD* component : components)
            ++component->FDeliveries;
    }
    for (TCustomDUvuviZOD* component : components) {
        for (const std::string& line : lines)
            component->DoLog(component->FindTaskByThread(thread), level, line);
        // Each count drops as soon as that component's lines are done; notify_all, because several
        // destructors may be waiting.
        std::lock_guard<std::mutex> registry(ComponentRegistryLock());
        --component->FDeliveries;
        DeliveriesDone().notify_all();
    }
}

TCustomDUvuviZOD::TCustomDUvuviZOD() {
    std::lock_guard<std::mutex> lock(ComponentRegistryLock());
    Registry().push_back(this);
}

// Removal comes first, so no later delivery can copy this component; the wait releases the lock
// while it blocks, and the tasks are cleared only afterwards.
TCustomDUvuviZOD::~TCustomDUvuviZOD() {
    {
        std::unique_lock<std::mutex> lock(ComponentRegistryLock());
        auto& components = Registry();
        components.erase(std::remove(components.begin(), components.end(), this), components.end());
        DeliveriesDone().wait(lock, [this] { return FDeliveries == 0; });
    }
    ClearTasks();
}

// The log callback is installed only after the libraries load; the loader's message is kept when
// loading fails.
bool TCustomDUvuviZOD::LoadAVLib(const std::wstring& folder) {
    FFLoader.SetLibraryPath(folder);
    const bool ok = FFLoader.LoadLibs(ConverterLibraries);
    if (!ok) {
        FLastErrMsg = FFLoader.LastErrMsg();
        return false;
    }
    ff::av_log_set_callback(LibraryLogCallback);
    SetLibraryLogScale(VerboseLevel());
    return true;
}

void TCustomDUvuviZOD::SetLogLevel(TLogLevel level) {
    FLogLevel = level;
    // Before the libraries load, only the stored level changes; LoadAVLib applies it to the
    // libraries later.
    if (FFLoader.Loaded(ConverterLibraries)) SetLibraryLogScale(VerboseLevel());
}

void TCustomDUvuviZOD::SetProgressInterval(int ms) {
    // Intervals below 100 ms are raised to 100: 50 becomes 100.
    FProgressInterval = std::max(ms, 100);
}

void TCustomDUvuviZOD::SetPreviewFlag(int flag, bool value) {
    // Changes only tasks that already exist; AddTask gives new tasks the flags from FPreview and
    // FPreviewBitmap.
    for (int i = 0; i < FTasks.Count(); ++i) {
        TFFmpeg& task = FTasks.Items(i);
        const int flags = task.PreviewFlags();
        task.SetPreviewFlags(value ? flags | flag : flags & ~flag);
    }
}

void TCustomDUvuviZOD::SetPreview(bool value) {
    SetPreviewFlag(PreviewFlagWindow, value);
    FPreview = value;
}

void TCustomDUvuviZOD::SetPreviewBitmap(bool value) {
    SetPreviewFlag(PreviewFlagBitmap, value);
    FPreviewBitmap = value;
}

void TCustomDUvuviZOD::ClearTasks() {
    {
        std::lock_guard<std::recursive_mutex> lock(FLock);
        // With no starts pending, tasks that terminate while being shut down start no others.
        FPendingStarts = 0;
    }
    // Dropped before the tasks are destroyed, so the pointer never outlives its task.
    FHeldInput = nullptr;
    for (int i = 0; i < FTasks.Count(); ++i)
        FTasks.Items(i).Shutdown();
    FTasks.Clear();
    FLastErrMsg.clear();
    FThreaded = false;
}

// Attached only once the source has opened, so a task that failed to open never reports progress
// or termination.
void TCustomDUvuviZOD::ConnectSinks(TFFmpeg& task) {
    task.OnProgress = [this](TCustomFFmpeg* sender, int frame, int fps, int ms, float q, float rate,
                             int64_t size, int total) {
        DoProgress(static_cast<TFFmpeg*>(sender), frame, fps, ms, q, rate, size, total);
    };
    task.OnTerminate = [this](TCustomFFmpeg* sender) { DoTerminate(static_cast<TFFmpeg*>(sender)); };
}

void TCustomDUvuviZOD::ReleaseHeldInput() {
    if (FHeldInput) FHeldInput->ReleaseFiles();
    FHeldInput = nullptr;
}

int TCustomDUvuviZOD::AddTask(const std::wstring& fileName, TInputOptions* inputOptions) {
    // Only the most recently added task keeps its source open.
    ReleaseHeldInput();
    auto task = std::make_unique<TFFmpeg>();
    // Set before the open so that open errors reach the log handler; removed again on failure, so
    // the discarded task raises no more log events.
    task->OnLog = [this](TCustomFFmpeg* sender, int level, const std::string& msg) {
        DoLog(static_cast<TFFmpeg*>(sender), level, msg);
    };
    try {
        task->SetPreviewFlags((FPreview ? PreviewFlagWindow : 0) | (FPreviewBitmap ? PreviewFlagBitmap : 0));
        task->OnPreviewBitmap = [this](TCustomFFmpeg* sender, TBitmap* bitmap, int frame, int64_t pts) {
            DoPreviewBitmap(static_cast<TFFmpeg*>(sender), bitmap, frame, pts);
        };
        task->SourceFile = fileName;
        task->InputRecordGiven = inputOptions != nullptr;
        if (inputOptions) {
            // The caller's record is filled in when its FileName is empty.
            if (inputOptions->FileName.empty()) inputOptions->FileName = fileName;
            task->SetInputOptions(*inputOptions);
        } else {
            task->ResetInputOptions();
        }
        task->Verbosity = VerboseLevel();
        if (!task->OpenSource()) {
            task->OnLog = nullptr;
            FLastErrMsg = task->LastError();
            task->Shutdown();
            return -1;
        }
        // Kept open for TaskProbe until the output is checked.
        task->Probe.AttachContext(task->InputFiles.back());
        ConnectSinks(*task);
        // The task is owned by FTasks from here on; the pointer stays valid because the object
        // itself does not move.
        FHeldInput = task.get();
        return FTasks.Add(std::move(task));
    } catch (const std::exception& e) {
        FLastErrMsg = e.what();
        task->Shutdown();
        return -1;
    }
}

bool TCustomDUvuviZOD::SetOutputFile(int index, const std::wstring& fileName, TOutputOptions* outputOptions) {
    TFFmpeg& task = FTasks.Items(index);
    task.TargetFile.clear();
    task.TargetFound.reset();
    bool accepted = false;
    try {
        task.OutputRecordGiven = outputOptions != nullptr;
        if (outputOptions) {
            if (outputOptions->FileName.empty()) outputOptions->FileName = fileName;
            task.SetOutputOptions(*outputOptions);
            // A custom hook takes precedence over a before-hook; at most one of the two is
            // attached here.
            if (outputOptions->CustomHook) {
                task.OnCustomHook = [this](TCustomFFmpeg* sender, TBitmap* bitmap, int frame, int64_t pts,
                                           bool& update, bool& stop) {
                    DoCustomHook(static_cast<TFFmpeg*>(sender), bitmap, frame, pts, update, stop);
                };
            } else if (outputOptions->BeforeHook) {
                task.OnBeforeHook = [this](TCustomFFmpeg* sender, int64_t pts, THookAction& action) {
                    DoBeforeHook(static_cast<TFFmpeg*>(sender), pts, action);
                };
            }
        } else {
            task.ResetOutputOptions();
        }
        task.Verbosity = VerboseLevel();
        // The files open as the task's start will open them; the input AddTask kept is the same.
        const bool sourceOpen = &task == FHeldInput || task.OpenSource();
        accepted = sourceOpen && task.OpenTarget(fileName);
        if (accepted) {
            task.TargetFile = fileName;
            task.TargetFound = task.OutputTargets.back().Existing;
        } else {
            FLastErrMsg = task.LastError();
        }
    } catch (const std::exception& e) {
        FLastErrMsg = e.what();
        accepted = false;
    }
    // Nothing stays open or on disk until the task starts.
    task.ReleaseFiles();
    if (&task == FHeldInput) FHeldInput = nullptr;
    return accepted;
}

void TCustomDUvuviZOD::RemoveTask(int index) {
    // Cleared before the delete, so it never points at a freed task.
    if (&FTasks.Items(index) == FHeldInput) FHeldInput = nullptr;
    FTasks.Items(index).Shutdown();
    FTasks.Delete(index);
}

void TCustomDUvuviZOD::StartConvert(int threadCount) {
    // Each task opens its files when it starts.
    ReleaseHeldInput();
    {
        std::lock_guard<std::mutex> registry(ComponentRegistryLock());
        LibraryLogList().Clear();
    }
    {
        std::lock_guard<std::recursive_mutex> lock(FLock);
        FNextTask = 0;
        FTerminatedCount = 0;
        // A positive count runs up to that many tasks at once on workers; zero or less runs every
        // task one after another on this thread.
        FThreaded = threadCount > 0;
        FTasksAtOnce = FThreaded ? threadCount : 1;
        FPendingStarts = FTasks.Count();
        for (int i = 0; i < FTasks.Count(); ++i)
            FTasks.Items(i).Started = false;
    }
    // No lock while tasks start: a run on this thread raises its events, which take the lock.
    while (PendingStarts() > 0) {
        StartNext();
        // With workers, the loop stops after threadCount starts and DoTerminate starts the rest: 5
        // tasks and a count of 2 start two here. Without workers, each start runs its task to the
        // end before the loop goes on.
        if (FThreaded && --threadCount == 0) break;
    }
}

int TCustomDUvuviZOD::PendingStarts() const {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    return FPendingStarts;
}

// The index is taken under the lock, so terminations on two workers can never start the same task
// twice.
void TCustomDUvuviZOD::StartNext() {
    int next;
    {
        std::lock_guard<std::recursive_mutex> lock(FLock);
        if (FPendingStarts <= 0) return;
        --FPendingStarts;
        next = FNextTask++;
    }
    StartTask(next);
}

void TCustomDUvuviZOD::StartTask(int i) {
    // A finished worker keeps its stack until it is joined: those of the tasks before go now,
    // not when the tasks are cleared.
    for (int k = 0; k < i; ++k)
        FTasks.Items(k).JoinReturnedWorker();
    TFFmpeg& task = FTasks.Items(i);
    task.Started = true;
    int tasksAtOnce;
    {
        std::lock_guard<std::recursive_mutex> lock(FLock);
        // Tasks before i that have not yet terminated are still running; add this one and those
        // still waiting, then cap the sum. With 4 at once, i = 5, 4 terminated and none pending,
        // the result is min(4, 2) = 2, so the last tasks get more codec threads.
        const int othersRunning = i - FTerminatedCount;
        tasksAtOnce = std::min(FTasksAtOnce, othersRunning + 1 + FPendingStarts);
    }
    // hardware_concurrency may report 0; at least one thread is counted.
    const int processorThreads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // Applied when the task's files open, on the thread that runs it.
    task.AutomaticCodecThreads = CodecThreadShare(processorThreads, tasksAtOnce);
    task.Verbosity = VerboseLevel();
    task.ProgressIntervalUs = static_cast<int64_t>(FProgressInterval) * 1000;
    if (FThreaded) {
        // Resumed only when a worker was created; otherwise the zero id matches no thread, so no
        // library line is attributed to the task.
        const std::optional<std::thread::id> worker = task.Start(true, FThreadPriority);
        task.ThreadID = worker.value_or(std::thread::id());
        if (worker) task.Resume();
    } else {
        // Library lines from this thread are attributed to this task while it runs.
        task.ThreadID = std::this_thread::get_id();
        task.Start(false);
    }
}

void TCustomDUvuviZOD::StopConvert() {
    {
        std::lock_guard<std::recursive_mutex> lock(FLock);
        // Zeroed before stopping, so terminations caused by the stop start no further tasks.
        FPendingStarts = 0;
    }
    for (int i = 0; i < FTasks.Count(); ++i)
        FTasks.Items(i).Stop();
}

void TCustomDUvuviZOD::PauseConvert() {
    for (int i = 0; i < FTasks.Count(); ++i)
        FTasks.Items(i).Pause();
}

void TCustomDUvuviZOD::ResumeConvert() {
    for (int i = 0; i < FTasks.Count(); ++i)
        FTasks.Items(i).Resume();
}

int TCustomDUvuviZOD::TaskCount() const {
    return FTasks.Count();
}

bool TCustomDUvuviZOD::TaskStarted(int index) const {
    return FTasks.Items(index).Started;
}

TAVProbe& TCustomDUvuviZOD::TaskProbe(int index) {
    return FTasks.Items(index).Probe;
}

int TCustomDUvuviZOD::TaskCodecThreads(int index) const {
    return FTasks.Items(index).CodecThreadCount;
}

void TCustomDUvuviZOD::GetOutputOptions(int index, TOutputOptions& r) const {
    r = FTasks.Items(index).OutputOptions;
}

// ---- dispatchers ----

void TCustomDUvuviZOD::DoBeforeHook(TFFmpeg* task, int64_t pts, THookAction& action) {
    if (OnBeforeHook) OnBeforeHook(task->Index, pts, action);
}

void TCustomDUvuviZOD::DoCustomHook(TFFmpeg* task, TBitmap* bitmap, int frameNumber, int64_t pts,
                                    bool& update, bool& stopHook) {
    if (OnCustomHook) OnCustomHook(task->Index, bitmap, frameNumber, pts, update, stopHook);
}

void TCustomDUvuviZOD::DoLog(TFFmpeg* task, int level, const std::string& msg) {
    if (!OnLog) return;
    std::lock_guard<std::recursive_mutex> lock(FLock);
    // Negative levels map to llQuiet, 4 and above to llAll, and 0 to 3 to level + 1; taken under
    // FLock, so handler calls from several workers never overlap.
    const TLogLevel mapped = level < 0 ? llQuiet : level >= 4 ? llAll : static_cast<TLogLevel>(level + 1);
    OnLog(task ? task->Index : -1, mapped, msg);
}

void TCustomDUvuviZOD::DoPreviewBitmap(TFFmpeg* task, TBitmap* bitmap, int frameNumber, int64_t pts) {
    if (!OnPreviewBitmap) return;
    const int index = task->Index;
    // The handler runs on the main thread; the worker waits until it has returned.
    MainThread::Synchronize([&] { OnPreviewBitmap(index, bitmap, frameNumber, pts); });
}

void TCustomDUvuviZOD::DoProgress(TFFmpeg* task, int frameNumber, int fps, int currentDuration, float quality,
                                  float bitRate, int64_t currentSize, int totalOutputDuration) {
    if (!OnProgress) return;
    // FLock is recursive, so the handler may call component methods that take it again.
    std::lock_guard<std::recursive_mutex> lock(FLock);
    OnProgress(task->Index, frameNumber, fps, currentDuration, quality, bitRate, currentSize,
               totalOutputDuration);
}

void TCustomDUvuviZOD::DoTerminate(TFFmpeg* task) {
    // The library log no longer goes to the task: once joined, its thread's id may be a new one's.
    if (task) task->ThreadID = std::thread::id();
    bool startNext = false;
    // A null task reports the end of the run immediately.
    bool runComplete = !task;
    {
        std::lock_guard<std::recursive_mutex> lock(FLock);
        if (task) {
            if (OnTerminate)
                OnTerminate(task->Index, task->Finished(), task->ErrorOccurred(), task->ErrorMessage());
            ++FTerminatedCount;
            // With starts pending, a threaded run starts the next task here, while StartConvert's
            // loop starts it in a run without workers; the run is complete once nothing is pending
            // and every task has terminated, e.g. the third termination of 3 tasks.
            if (FPendingStarts > 0)
                startNext = FThreaded;
            else
                runComplete = FTerminatedCount >= FTasks.Count();
        }
        // Index -1 marks the end of the run; it is raised inside the lock, so it cannot interleave
        // with any task's own event.
        if (runComplete && OnTerminate) OnTerminate(-1, true, false, "");
    }
    // Started outside the lock, like StartConvert's loop, so a task that starts does not hold
    // FLock.
    if (startNext) StartNext();
    if (runComplete) {
        std::lock_guard<std::mutex> registry(ComponentRegistryLock());
        LibraryLogList().Clear();
    }
}
