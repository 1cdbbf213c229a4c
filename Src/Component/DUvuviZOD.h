// The conversion component: a list of conversion tasks (one engine each, with its input and
// output described by option records), run one after another or side by side on worker threads,
// whose log lines, progress, hooks, preview pictures and ends reach the application as events.
// The media libraries' own log output is cut into lines per thread and routed to the task whose
// thread wrote it.
#pragma once

#include "Probe/AVProbe.h"
#include "FFmpeg/Engine.h"

#include <atomic>
#include <cstdarg>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

enum TLogLevel { llQuiet, llError, llInfo, llDebug, llAll };

// A colour with red in bits 0..7, green in 8..15, blue in 16..23. Values with the top bit set
// name a system colour, which is resolved to RGB before use.
using TColor = uint32_t;

struct TInputOptions {
    std::wstring FileName;
    std::string FileFormat;
    int StartTime = -1;       // milliseconds; used when > 0
    int64_t StartTimeUS = -1; // microseconds; used when > 0, wins over StartTime
    int ProgramID = -1;       // used when >= 0
    std::string ExtOptions;   // "name=value" lines
};

struct TStreamInfo {
    double TimeStamp = -1.0; // days since 1899-12-30, local time; 0 = now; < 0 = not set
    int Year = -1;
    int Track = -1;
    std::string Title;
    std::string Author;
    std::string Copyright;
    std::string Comment;
    std::string Album;
    std::string Genre;
};

struct TOutputOptions {
    std::wstring FileName;
    std::string FileFormat;
    int PacketSize = -1;
    int MuxRate = -1;
    float MuxDelay = -1.0f;
    float MuxPreload = -1.0f;
    std::string AudioCodec;
    bool NoAudio = false;
    int Volume = -1;
    int AudioChannels = -1;
    int AudioSampleRate = -1;
    int AudioBitrate = -1;
    int AudioBitrateTolerance = -1;
    std::string AudioLanguage;
    int AudioSync = 0;
    std::string AudioTag;
    std::string VideoCodec;
    bool NoVideo = false;
    std::string FrameRate;
    std::string FrameSize;
    std::string Aspect;
    int CropTop = -1, CropBottom = -1, CropLeft = -1, CropRight = -1;
    int PadTop = -1, PadBottom = -1, PadLeft = -1, PadRight = -1;
    TColor PadColor = 0;
    int GopSize = -1;
    int VideoBitrate = -1;
    int VideoMaxRate = -1;
    int VideoMinRate = -1;
    int VideoBitrateTolerance = -1;
    int VideoBufferSize = -1;
    int VideoSync = -1;
    std::string VideoTag;
    std::string VideoFilters;
    bool NoSubtitle = false;
    std::string SubtitleLanguage;
    bool CopyTimestamps = false;
    int StartTime = -1; // milliseconds
    int64_t StartTimeUS = -1;
    int Duration = -1; // milliseconds
    int64_t DurationUS = -1;
    TStreamInfo Info;
    int TargetType = 0;        // 1 "vcd", 2 "svcd", 3 "dvd"
    int TargetNorm = 0;        // 0 "auto", 1 "pal", 2 "ntsc"
    int TargetDefaultNorm = 1; // 1 "pal", else "ntsc"
    bool CustomHook = false;
    bool BeforeHook = false;
    std::string HookRanges; // "start-end,..." in milliseconds
    std::string ExtOptions;
};

void InitInputOptions(TInputOptions& r);
void InitOutputOptions(TOutputOptions& r);

// Seconds since 1970 (UTC) of a local date-time value counted in days since 1899-12-30.
int64_t DateTimeToUnixSeconds(double value);
// "start-end" items in milliseconds, separated by ","; the usable ranges in microseconds,
// sorted by their end.
std::vector<THookTimeRange> ParseHookRanges(const std::string& text);
TColor ResolveColor(TColor color);

// One conversion task: an engine with its option records. A task holds no file while it waits:
// its input opens for AddTask (the probe reads it until the output is checked), both files open
// for the check of SetOutputFile and are let go again, and the pass opens them anew from the same
// records on the thread that runs it, closing them when it ends.
class TFFmpeg : public TCustomFFmpeg {
  public:
    TFFmpeg();
    ~TFFmpeg() override;

    void SetInputOptions(const TInputOptions& r) { InputOptions = r; }
    void SetOutputOptions(const TOutputOptions& r) { OutputOptions = r; }
    void ResetInputOptions() { InitInputOptions(InputOptions); }
    void ResetOutputOptions() { InitOutputOptions(OutputOptions); }
    // Applies "name=value" lines: stream-creating names ("newvideo", "newaudio", "newsubtitle")
    // only in the stream pass, every other name only in the first pass.
    void ApplyExtOptions(const std::string& text, bool newStreamPass);
    // Applies the input record before the input opens.
    void ApplyInputOptions();
    // Applies the target, the first extra-option pass and the fields of the output record.
    void ApplyOutputOptions();
    // Closes what is open and opens SourceFile on a fresh option state: the verbosity, the input
    // record (when one was given), the file. False with the reason in LastError.
    bool OpenSource();
    // After OpenSource: applies the output record (when one was given) with its hook time ranges
    // and opens the output with its streams. False with the reason in LastError; a refused option
    // value raises.
    bool OpenTarget(const std::wstring& fileName);
    // Closes the files and frees the library objects; the records stay.
    void ReleaseFiles() { FreeAll(); }
    // Stops a running conversion and waits for its threads; a task that never ran is let go
    // without a termination event.
    void Shutdown();

    int Index = -1;
    std::atomic<bool> Started = false; // started in the current run
    // The thread that runs the task; none when no worker could be made. Other tasks' workers read
    // it to route the library log while a new task's worker is being started.
    std::atomic<std::thread::id> ThreadID;
    TInputOptions InputOptions;
    TOutputOptions OutputOptions;
    TAVProbe Probe;

    // What the pass opens, as AddTask and SetOutputFile took it. Without a record only the file
    // opens; without an accepted output the pass fails as an engine without one does.
    std::wstring SourceFile;
    std::wstring TargetFile;
    bool InputRecordGiven = false;
    bool OutputRecordGiven = false;
    // What the output's name held when SetOutputFile accepted it: the file the caller decided to
    // replace. Another file found there when the pass opens the output is left alone.
    std::optional<TFileIdentity> TargetFound;
    // Set by the component before the task starts; applied whenever its files open.
    int Verbosity = 1;
    int AutomaticCodecThreads = 1;

  protected:
    void BeforeInputsClose() override;
    bool OpensFilesInPass() const override { return true; }
    void OpenFilesForPass() override;
};

class TFFmpegList {
  public:
    int Count() const { return static_cast<int>(FItems.size()); }
    // Throws std::out_of_range for an index outside the list.
    TFFmpeg& Items(int i) const;
    int Add(std::unique_ptr<TFFmpeg> task);
    void Delete(int i);
    void Clear();
    TFFmpeg* FindByThreadID(std::thread::id id) const;

  private:
    std::vector<std::unique_ptr<TFFmpeg>> FItems;
};

// Pending library log text per thread.
struct TLogItem {
    std::thread::id ThreadID; // none: free
    std::string Text;
    std::unique_ptr<TLogItem> Next;
};

class TLogList {
  public:
    // The item of thread id: the first item when it is free or already id's, else the chain's
    // item of id, else a new item linked right after the first.
    TLogItem& Find(std::thread::id id);
    void Clear();
    const TLogItem& First() const { return FFirst; }

  private:
    TLogItem FFirst;
};

using TBeforeHookEvent = std::function<void(int index, int64_t pts, THookAction& action)>;
using TCustomHookEvent = std::function<void(int index, TBitmap* bitmap, int frameNumber, int64_t pts,
                                            bool& update, bool& stopHook)>;
using TLogEvent = std::function<void(int index, TLogLevel level, const std::string& msg)>;
using TPreviewBitmapEvent = std::function<void(int index, TBitmap* bitmap, int frameNumber, int64_t pts)>;
using TProgressEvent =
    std::function<void(int index, int frameNumber, int fps, int currentDuration, float quality, float bitRate,
                       int64_t currentSize, int totalOutputDuration)>;
using TTerminateEvent =
    std::function<void(int index, bool finished, bool exception, const std::string& message)>;

class TCustomDUvuviZOD {
  public:
    TCustomDUvuviZOD();
    virtual ~TCustomDUvuviZOD();
    TCustomDUvuviZOD(const TCustomDUvuviZOD&) = delete;
    TCustomDUvuviZOD& operator=(const TCustomDUvuviZOD&) = delete;

    bool LoadAVLib(const std::wstring& folder);
    void ClearTasks();
    // The new task's index, or -1 with the reason in LastErrMsg: the input is opened to check it
    // (and kept for TaskProbe until the output is set).
    int AddTask(const std::wstring& fileName, TInputOptions* inputOptions = nullptr);
    // Checks the output by opening the task's files with its records as its start will, then lets
    // them go; the task opens them again when it starts. False with the reason in LastErrMsg; the
    // task stays and fails when started. Throws std::out_of_range for a bad index.
    bool SetOutputFile(int index, const std::wstring& fileName, TOutputOptions* outputOptions = nullptr);
    void RemoveTask(int index);
    // N > 0: at most N tasks at once on worker threads; N <= 0: every task on this thread.
    void StartConvert(int threadCount);
    void StopConvert();
    void PauseConvert();
    void ResumeConvert();
    int TaskCount() const;
    // Whether the current run has started the task (a stopped run leaves later tasks unstarted).
    bool TaskStarted(int index) const;
    // The probe on the task's input, open from AddTask until the task's SetOutputFile, the next
    // AddTask or StartConvert, which let the input go (at most one task holds its input between
    // calls); closed otherwise.
    TAVProbe& TaskProbe(int index);
    void GetOutputOptions(int index, TOutputOptions& r) const;
    // The codec threads the task's decoders and encoders use (0: the codec chooses).
    int TaskCodecThreads(int index) const;
    TAVProbe& AVProbe() { return FAVProbe; }
    const std::string& LastErrMsg() const { return FLastErrMsg; }

    TLogLevel LogLevel() const { return FLogLevel; }
    void SetLogLevel(TLogLevel level);
    int ProgressInterval() const { return FProgressInterval; }
    void SetProgressInterval(int ms);
    TConvertPriority ThreadPriority() const { return FThreadPriority; }
    void SetThreadPriority(TConvertPriority priority) { FThreadPriority = priority; }
    bool Preview() const { return FPreview; }
    void SetPreview(bool value);
    bool PreviewBitmap() const { return FPreviewBitmap; }
    void SetPreviewBitmap(bool value);
    static std::string Version() { return "2.3c"; }
    std::string About;

    // Called with the task (or null) by the engines and the library log; each takes the
    // component lock where its event needs it.
    virtual void DoBeforeHook(TFFmpeg* task, int64_t pts, THookAction& action);
    virtual void DoCustomHook(TFFmpeg* task, TBitmap* bitmap, int frameNumber, int64_t pts, bool& update,
                              bool& stopHook);
    virtual void DoLog(TFFmpeg* task, int level, const std::string& msg);
    virtual void DoPreviewBitmap(TFFmpeg* task, TBitmap* bitmap, int frameNumber, int64_t pts);
    virtual void DoProgress(TFFmpeg* task, int frameNumber, int fps, int currentDuration, float quality,
                            float bitRate, int64_t currentSize, int totalOutputDuration);
    virtual void DoTerminate(TFFmpeg* task);

    // The task run by the given thread, for the library log.
    TFFmpeg* FindTaskByThread(std::thread::id id) const { return FTasks.FindByThreadID(id); }

    TBeforeHookEvent OnBeforeHook;
    TCustomHookEvent OnCustomHook;
    TLogEvent OnLog;
    TPreviewBitmapEvent OnPreviewBitmap;
    TProgressEvent OnProgress;
    TTerminateEvent OnTerminate;

  private:
    friend void DeliverLibraryLines(std::thread::id, int, const std::vector<std::string>&);
    void StartNext();
    void StartTask(int i);
    // Lets the input AddTask kept open for TaskProbe go.
    void ReleaseHeldInput();
    int PendingStarts() const;
    void ConnectSinks(TFFmpeg& task);
    // Sets or clears one preview flag on every task (clearing the window flag closes its window).
    void SetPreviewFlag(int flag, bool value);
    int VerboseLevel() const { return static_cast<int>(FLogLevel) - 1; }

    std::string FLastErrMsg;
    int FNextTask = -1;
    bool FThreaded = false;
    int FTasksAtOnce = 1; // the most tasks the current run keeps running at the same time
    TLogLevel FLogLevel = llInfo;
    int FProgressInterval = 500;
    TConvertPriority FThreadPriority = tpNormal;
    bool FPreview = false;
    bool FPreviewBitmap = false;
    TAVProbe FAVProbe;
    TFFmpegList FTasks;
    TFFmpeg* FHeldInput = nullptr; // the task whose input AddTask left open
    // Serialises the log, progress and terminate events: the events of tasks running at once reach
    // the handlers one at a time. Re-entrant because a handler may call back into the component
    // (stop the run, read a task); a handler must not open media or clear tasks, since that takes
    // CodecLock, which a thread takes before this lock when a codec's log line is delivered.
    mutable std::recursive_mutex FLock;
    int FTerminatedCount = 0;
    int FPendingStarts = 0;
    // Library log deliveries in progress (guarded by the registry lock); the destructor waits
    // for none to be left.
    int FDeliveries = 0;
};

// Only publishes; all behaviour is in TCustomDUvuviZOD.
class TDUvuviZOD : public TCustomDUvuviZOD {};

// The codec threads a task gets when the user set none: a task running alone lets its codecs
// choose (they size themselves to the processor), tasks running side by side split the
// processor threads between them, at least one each.
int CodecThreadShare(int processorThreads, int tasksAtOnce);

// The library log callback the component installs; public for the tests, which feed it lines.
void LibraryLogCallback(void* context, int level, const char* format, va_list args);
// The process-wide pending text per thread and the list of live components, both guarded by the
// registry lock. No other lock is taken while it is held.
TLogList& LibraryLogList();
std::mutex& ComponentRegistryLock();
// Hands lines of the library log to every live component, without holding the registry lock
// while they are delivered; a component being destroyed waits until its deliveries are done.
void DeliverLibraryLines(std::thread::id thread, int level, const std::vector<std::string>& lines);
