// The conversion engine: one object carries one conversion task, from its options and opened
// files to one transcoding pass on a worker thread (or on the caller's thread), reporting log
// lines, progress, hook calls, preview pictures and its end through event sinks.
#pragma once

#include "Pictures/Bitmap.h"
#include "EngineOptions.h"
#include "Hooks/FrameHooks.h"
#include "Common/FrameData.h"
#include "FFmpeg/OptionStore.h"
#include "Pictures/RGBConverter.h"
#include "OutputTarget.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Raised by setters, option parsing and transcoding steps; carries only a message.
class FFmpegException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Raised when an option's value is not a number of the kind the option takes.
class ConversionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum TConvertPriority { tpIdle, tpLowest, tpLower, tpNormal };
enum THookAction { haContinue, haIgnore, haStop };

// Bits of the preview flags.
inline constexpr int PreviewFlagWindow = 1; // Preview
inline constexpr int PreviewFlagBitmap = 2; // PreviewBitmap

class TCustomFFmpeg;
namespace Transcoding {
class TTranscoder;
}

// One stream of an output file as the stream builders leave it: its encoder context (not opened
// yet), whether its packets are copied, and the fixed quality asked for (lambda units).
struct TOutputStream {
    AVCodecContext* Codec = nullptr;
    bool StreamCopy = false;
    float Quality = 0;
};

// Which media types the opened inputs carry.
struct TInputMediaTypes {
    bool Video = false;
    bool Audio = false;
    bool Subtitle = false;
};

// Event sinks; a sink is assigned when the function is not empty.
using TEngineLogSink = std::function<void(TCustomFFmpeg* sender, int level, const std::string& msg)>;
using TEngineProgressSink =
    std::function<void(TCustomFFmpeg* sender, int frameNumber, int fps, int currentDuration, float quality,
                       float bitRate, int64_t currentSize, int totalOutputDuration)>;
using TEngineTerminateSink = std::function<void(TCustomFFmpeg* sender)>;
using TEngineBeforeHookSink = std::function<void(TCustomFFmpeg* sender, int64_t pts, THookAction& action)>;
using TEngineCustomHookSink = std::function<void(TCustomFFmpeg* sender, TBitmap* bitmap, int frameNumber,
                                                 int64_t pts, bool& update, bool& stopHook)>;
using TEnginePreviewBitmapSink =
    std::function<void(TCustomFFmpeg* sender, TBitmap* bitmap, int frameNumber, int64_t pts)>;

// Shared by all engines: guards every engine's preview flags.
extern std::mutex PreviewLock;
// The level up to which library log lines reach the log sinks, on the engine's scale (-1 fatal,
// 0 error, 1 information, 2 debug, 3 all); SetVerbose writes it.
extern std::atomic<int> LogThreshold;
// Sets the media libraries' log level to the one that stands for the scale value, and the
// threshold to the value.
void SetLibraryLogScale(int scale);

// The counters of the progress report, cleared with the options.
struct TProgressCounters {
    int64_t VideoSize = 0; // encoded video bytes written
    int64_t AudioSize = 0;
    int64_t ExtraSize = 0; // encoders' extra data
    int DupFrames = 0;
    int DropFrames = 0;
    int64_t TimerStart = 0; // microseconds
    int64_t LastReportTime = 0;
    std::array<int, 52> QpHistogramCounts = {};
};

class TCustomFFmpeg : public TEngineOptionState {
  public:
    TCustomFFmpeg();
    TCustomFFmpeg(const TCustomFFmpeg&) = delete;
    TCustomFFmpeg& operator=(const TCustomFFmpeg&) = delete;
    // Stops the conversion and waits for the worker; a stop of an engine that never ran still
    // delivers its termination before the engine goes away.
    virtual ~TCustomFFmpeg();

    // ---- life cycle ----
    void Reinitialize();
    void ResetOptions();
    // Closes every file and sets the options back to a fresh engine's, as Reinitialize does, but
    // keeps the run's state (running, a stop asked for, the worker, the preview flags), so that a
    // pass can open its files on its own thread.
    void ResetFilesAndOptions();
    void FreeAll();
    // Validates and runs the conversion. With inThread the worker is created suspended and its
    // id returned; Resume lets it run. Without, the pass runs on the calling thread and nothing
    // is returned.
    std::optional<std::thread::id> Start(bool inThread, TConvertPriority priority = tpNormal);
    void Run();
    void Stop();
    void Pause();
    void Resume();
    void SignalTerminate();
    // Joins the worker of a pass that has returned, so that its stack goes now rather than with
    // the engine; false when there is none or it has not returned. Any thread may call it.
    bool JoinReturnedWorker();
    // The worker's pause point: returns at once unless paused, else waits for Resume or Stop.
    // Called between packets, never while CodecLock or PreviewLock is held.
    void WaitWhilePaused();
    bool IsPaused() const; // the worker is waiting at a pause point

    bool Running() const { return FRunning; }
    bool StopRequested() const { return FStopRequested; }
    bool Finished() const { return FFinished; }
    bool Terminated() const { return FTerminated; }
    bool ErrorOccurred() const { return FErrorOccurred; }
    const std::string& ErrorMessage() const { return FErrorMessage; }
    const std::string& LastError() const { return FLastError; }

    void SetPreviewFlags(int flags);
    int PreviewFlags() const;

    // ---- files ----
    // Opens a media file for reading and takes its streams' parameters into the option state;
    // false with the reason in LastError.
    bool OpenInput(const std::wstring& fileName);
    // Creates an output file with its streams; the number of output files, or -1 with the reason
    // in LastError.
    int OpenOutput(const std::wstring& fileName);
    // Add one stream to output file File (whose context is Oc); they raise FFmpegException.
    void new_video_stream(AVFormatContext* oc, int file);
    void new_audio_stream(AVFormatContext* oc, int file);
    void new_subtitle_stream(AVFormatContext* oc, int file);
    TInputMediaTypes check_audio_video_sub_inputs() const;
    // Fills the option state for a VCD, SVCD, DVD or DV output; Norm "pal", "ntsc", "film" or
    // anything else for automatic detection.
    void SetTarget(const std::string& type, const std::string& norm, const std::string& defaultNorm);

    // ---- options ----
    void ParseOption(const std::string& name, const std::string& value);
    // Option names that take no value on a command line (switches and flags).
    static bool OptionTakesNoValue(const std::string& name);

    void SetInputFormat(const std::string& name);
    void SetOutputFormat(const std::string& name);
    void SetFormat(const std::string& name);
    bool SetGenericOption(const std::string& name, const std::string& value);
    bool SetGenericIntOption(const std::string& name, int value);
    void SetVerbose(int level);
    // The codec threads to use when "threads" was not given (0: the codec chooses); applied to
    // every decoder and encoder when the pass opens them.
    void SetAutomaticCodecThreads(int count);
    void SetFrameRate(const std::string& text);
    void SetFrameSize(const std::string& text);
    void SetAspectRatio(const std::string& text);
    void SetPixelFormat(const std::string& name);
    void SetSampleFormat(const std::string& name);
    void SetCropTop(int value);
    void SetCropBottom(int value);
    void SetCropLeft(int value);
    void SetCropRight(int value);
    void SetPadTop(int value);
    void SetPadBottom(int value);
    void SetPadLeft(int value);
    void SetPadRight(int value);
    void SetPadColor(int rgb); // red in bits 0..7, green 8..15, blue 16..23
    void SetAudioRate(int rate);
    void SetAudioChannels(int channels);
    void SetAudioCodec(const std::string& name);
    void SetVideoCodec(const std::string& name);
    void SetSubtitleCodec(const std::string& name);
    void SetAudioTag(const std::string& tag);
    void SetVideoTag(const std::string& tag);
    void SetVideoFilters(const std::string& chain);
    void SetAudioVolume(int volume);
    void SetAudioSyncMethod(int method) { AudioSyncMethod = method; }
    void SetVideoSyncMethod(int method) { VideoSyncMethod = method; }
    void SetMuxMaxDelay(float seconds);
    void SetMuxPreload(float seconds);
    void SetRecordingTime(int64_t microseconds);
    void SetRecordingTimeMs(int milliseconds);
    void SetStartTime(int64_t microseconds);
    void SetProgramId(int id);
    void AddMetadata(const std::string& key, const std::string& value);
    void SetHookTimeRanges(const std::vector<THookTimeRange>& ranges);
    void SetVideoDisable(bool value) { VideoDisable = value; }
    void SetAudioDisable(bool value) { AudioDisable = value; }
    void SetSubtitleDisable(bool value) { SubtitleDisable = value; }
    void SetCopyTs(bool value) { CopyTs = value; }
    void SetAudioLanguage(const std::string& value) { AudioLanguage = value; }
    void SetSubtitleLanguage(const std::string& value) { SubtitleLanguage = value; }
    void SetRecTimestamp(int64_t seconds) { RecTimestamp = seconds; }

    // The codec of that name and media type, or null with the reason in LastError. Names that
    // stored profiles may hold but this library build lacks resolve through an alias table.
    const AVCodec* FindCodecByName(const std::string& name, AVMediaType type, bool encoder);

    // Timestamp scale of a stream of an input file; 0 means no scaling.
    double InputTsScale(int file, int stream) const;
    // The target of an output context; null for one that did not come through OpenOutput.
    TOutputTarget* TargetOf(const AVFormatContext* oc);

    // ---- tables ----
    std::vector<AVFormatContext*> InputFiles;
    // Per input file: the packets its start-time seek read to check where it landed; the pass
    // reads them before the demuxer's next ones.
    std::vector<std::deque<TOwnedPacket>> InputReadAhead;
    std::vector<int64_t> InputTsOffsets; // microseconds, per input file
    // Per input file: where its start-time seek aims on the shifted time line (microseconds), or
    // AV_NOPTS_VALUE without one. The seek lands on an earlier key frame; what lies before is
    // decoded only to reach this point.
    std::vector<int64_t> InputStartPoints;
    std::vector<std::array<double, MaxStreams>> InputTsScales;
    std::vector<const AVCodec*> InputCodecs; // null: the stream's codec id decides
    std::vector<AVFormatContext*> OutputFiles;
    // The names of the output files opened by OpenOutput and how far each got (OutputTarget.h).
    std::vector<TOutputTarget> OutputTargets;
    std::vector<const AVCodec*> OutputCodecs;
    // Decoder contexts made from each input stream's parameters, [file][stream]; the pass opens
    // the ones it decodes with.
    std::vector<std::vector<AVCodecContext*>> InputStreamContexts;
    std::vector<std::vector<TOutputStream>> OutputStreams; // [file][stream]
    // Muxer options that only reach a muxer when its header is written, per output file.
    std::vector<AVDictionary*> OutputFileOptions;
    TFrameHook* FrameHooks = nullptr; // added by "vhook", released by FreeAll
    std::vector<TStreamMap> StreamMaps;
    std::vector<TMetaDataMap> MetaDataMaps;
    std::array<TBitstreamFilterChain, 3> PendingBitstreamFilters;           // by TFilterChainType
    std::vector<std::vector<TBitstreamFilterChain>> OutputBitstreamFilters; // [file][stream]
    std::vector<std::pair<std::string, std::string>> Metadata;
    std::vector<THookTimeRange> HookTimeRanges; // sorted by End
    size_t HookRangeIndex = 0;
    // Codecs the pass opened; what is still listed when a run ends is closed by Run.
    std::vector<AVCodecContext*> OpenedEncoders;
    std::vector<AVCodecContext*> OpenedDecoders;

    // ---- run state ----
    TOptionContexts OptionContexts;
    int64_t TotalDurationMs = -1;
    int64_t ProgressIntervalUs = 500000;
    int64_t PreviewIntervalUs = 100000;
    int VideoFrameCount = 0;
    THookAction HookAction = haContinue;
    TProgressCounters Counters;
    FILE* VStatsFile = nullptr;
    TRGBConverter HookConverter;
    TRGBConverter PreviewConverter;
    std::unique_ptr<TPreviewer> Previewer; // the preview window, made on the first preview

    // ---- event sinks ----
    TEngineLogSink OnLog;
    TEngineProgressSink OnProgress;
    TEngineTerminateSink OnTerminate;
    TEngineBeforeHookSink OnBeforeHook;
    TEngineCustomHookSink OnCustomHook;
    TEnginePreviewBitmapSink OnPreviewBitmap;

  protected:
    // Called by FreeAll before the input files close, for what borrows them.
    virtual void BeforeInputsClose() {}
    // An engine that opens its files on the thread that runs the pass says so; Start then leaves
    // the check for an input and an output to the pass, which calls OpenFilesForPass first (it
    // raises with the reason when a file does not open).
    virtual bool OpensFilesInPass() const { return false; }
    virtual void OpenFilesForPass() {}
    // The transcoding pass over the opened files; raises on failure.
    virtual void Transcode();
    // Stops the conversion and waits until no thread of the engine runs. A derived class that
    // overrides Transcode calls it in its destructor, before its own members go.
    void StopAndWait();
    void Log(int level, const std::string& msg);
    // Stores the message as the last failure and raises it.
    [[noreturn]] void Fail(const std::string& msg);

  private:
    friend class Transcoding::TTranscoder;
    struct TOptionEntry;
    using TOptionHandler = void (TCustomFFmpeg::*)(const std::string& name, const std::string& value);
    static const TOptionEntry* FindOptionEntry(const std::string& name);

    void ReportFailure(const std::string& msg);
    // Why a pass cannot run on the files open now; empty when it can.
    std::string RunRefusal() const;
    // The option state and the tables options fill, back to a fresh engine's.
    void ResetOptionValues();
    void CloseOpenedCodecs();
    void CloseOutputFiles();
    // The thread taken out of its member under the thread mutex, so that only one caller joins it.
    std::thread TakeThread(std::thread& thread);
    void JoinFinishedThread(std::thread thread);

    // Option handlers of the option table.
    void OptDoNothing(const std::string& name, const std::string& value);
    void OptOverwrite(const std::string& name, const std::string& value);
    void OptFormat(const std::string& name, const std::string& value);
    void OptMap(const std::string& name, const std::string& value);
    void OptMapMetaData(const std::string& name, const std::string& value);
    void OptDuration(const std::string& name, const std::string& value);
    void OptFileSize(const std::string& name, const std::string& value);
    void OptInputTsScale(const std::string& name, const std::string& value);
    void OptRecTimestamp(const std::string& name, const std::string& value);
    void OptMetadata(const std::string& name, const std::string& value);
    void OptMaxFrames(const std::string& name, const std::string& value);
    void OptVerbose(const std::string& name, const std::string& value);
    void OptAudioRate(const std::string& name, const std::string& value);
    void OptAudioChannels(const std::string& name, const std::string& value);
    void OptBitRate(const std::string& name, const std::string& value);
    void OptFrameRate(const std::string& name, const std::string& value);
    void OptFrameSize(const std::string& name, const std::string& value);
    void OptAspect(const std::string& name, const std::string& value);
    void OptPixFmt(const std::string& name, const std::string& value);
    void OptSampleFmt(const std::string& name, const std::string& value);
    void OptCrop(const std::string& name, const std::string& value);
    void OptPad(const std::string& name, const std::string& value);
    void OptPadColor(const std::string& name, const std::string& value);
    void OptQScale(const std::string& name, const std::string& value);
    void OptCodec(const std::string& name, const std::string& value);
    void OptPass(const std::string& name, const std::string& value);
    void OptVStats(const std::string& name, const std::string& value);
    void OptVStatsFile(const std::string& name, const std::string& value);
    void OptMatrix(const std::string& name, const std::string& value);
    void OptTag(const std::string& name, const std::string& value);
    void OptBitstreamFilter(const std::string& name, const std::string& value);
    void OptThreads(const std::string& name, const std::string& value);
    void OptTarget(const std::string& name, const std::string& value);
    void OptNewStream(const std::string& name, const std::string& value);
    void OptVHook(const std::string& name, const std::string& value);

    bool OpenInputFile(const std::wstring& fileName, const std::string& url);
    void TakeInputStream(AVFormatContext* ic, unsigned index, AVCodecContext* ctx);
    int OpenOutputFile(const std::wstring& fileName, const std::string& url, AVFormatContext*& oc);
    void AddOutputStreams(AVFormatContext* oc, int file);
    TOutputStream& NewOutputStream(AVFormatContext* oc, int file, AVMediaType type, TFilterChainType chain);
    void DropOutputFilesFrom(size_t count);

    // Output targets (OutputTarget.cpp). The clash texts are empty when nothing clashes.
    std::string InputClash(const std::string& diskName, const std::string& displayName) const;
    std::string OutputsOverInputs() const;
    // Opens the output's byte stream (under its temporary name where it has one); false with the
    // reason in LastError.
    bool OpenOutputTarget(const std::wstring& fileName, const std::string& url, AVFormatContext* oc);
    // Takes an output that is being dropped out of the targets, with its temporary file.
    void ForgetTarget(const AVFormatContext* oc);
    // Renames a complete output to its final name; empty when done, else why not.
    std::string GiveFinalName(const TOutputTarget& target);
    void FinishTarget(const TOutputTarget& target);
    void FreeStreamContexts();

    void SetCrop(char side, int value);
    void SetPad(char side, int value);
    void SetCodecName(char type, const std::string& value);
    void LogFormatList(bool pixelFormats);

    std::atomic<bool> FRunning = false;
    std::atomic<bool> FStopRequested = false;
    std::atomic<bool> FFinished = false;
    std::atomic<bool> FTerminated = false;
    bool FErrorOccurred = false;
    std::string FErrorMessage;
    std::string FLastError;
    int FPreviewFlags = 0;        // guarded by PreviewLock
    bool FShowingPreview = false; // guarded by PreviewLock: the worker uses Previewer

    // Guards the thread state below and the transitions of Running and Terminated.
    mutable std::mutex FThreadMutex;
    std::condition_variable FPauseCondition;
    bool FHasWorker = false; // the worker thread reference: set from Start until SignalTerminate
    bool FSuspended = false; // the worker is asked to wait at its next pause point
    bool FParked = false;    // the worker is waiting at a pause point
    std::thread FWorker;
    std::thread FTerminateThread;
    // Set by the worker when it has left Run and touches the engine no more; shared with it,
    // since an engine freed from its own terminate sink is gone by then.
    const std::shared_ptr<std::atomic<bool>> FWorkerReturned = std::make_shared<std::atomic<bool>>(false);
};
