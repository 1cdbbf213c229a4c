/*
 * Drives the engine's run life cycle (start, pause, resume, stop, failure, clean-up and
 * reinitialization) without a real transcode. Helpers open files with the media library and push
 * the contexts straight into the engine's input and output tables. TEngineEvents records each log
 * line and termination through OnLog and OnTerminate, together with the thread and scheduling that
 * delivered the termination. TFailingEngine and TLoopingEngine override Transcode to throw, or to
 * loop through the engine's pause point until a stop. Every wait on another thread is bounded by
 * Patience.
 */
#include "FFmpeg/Engine.h"

#include "Libraries/FFmpegFunctions.h"
#include "MediaTestSupport.h"
#include "FileNames/UnicodeProtocol.h"
#include "FileNames/WideText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Generous bound for waits on other threads; reaching it means the engine hangs.
constexpr auto Patience = 30s;

// Stand-ins for opening files through the engine: they put an opened input or output into the
// engine's tables the way opening does, so the life cycle can be driven without the pass.
void AttachInput(TCustomFFmpeg& engine, const std::string& path) {
    // Opens the file with the media library directly. A failed open ends this helper through the
    // fatal assertion and leaves the engine's tables unchanged.
    AVFormatContext* input = nullptr;
    ASSERT_GE(OpenMediaInput(&input, path, nullptr, nullptr), 0) << path;
    engine.InputFiles.push_back(input);
}

// The muxer is guessed from the URL's extension, and opening for writing creates the file on disk
// before any byte is written. The deletion tests check that the file exists right after this.
void AttachOutput(TCustomFFmpeg& engine, const std::string& url) {
    AVFormatContext* output = nullptr;
    ASSERT_GE(ff::avformat_alloc_output_context2(&output, nullptr, nullptr, url.c_str()), 0) << url;
    ASSERT_GE(OpenMediaOutput(output, url, AVIO_FLAG_WRITE, nullptr), 0) << url;
    engine.OutputFiles.push_back(output);
}

// Equality is defaulted so that ElementsAre can compare whole recorded lines.
struct TLogLine {
    int Level;
    std::string Text;
    bool operator==(const TLogLine&) const = default;
};

void PrintTo(const TLogLine& line, std::ostream* os) {
    *os << "{" << line.Level << ", \"" << line.Text << "\"}";
}

// Records an engine's log lines and terminations, whatever thread they come from, together with
// the scheduling of the thread that delivered the termination.
class TEngineEvents {
  public:
    // The callbacks may run on the engine's worker thread, so every field is written under FMutex.
    // OnTerminate samples the calling thread's policy and nice value before waking any waiter.
    void Attach(TCustomFFmpeg& engine) {
        engine.OnLog = [this](TCustomFFmpeg*, int level, const std::string& msg) {
            std::lock_guard<std::mutex> lock(FMutex);
            FLines.push_back({level, msg});
        };
        engine.OnTerminate = [this](TCustomFFmpeg*) {
            std::lock_guard<std::mutex> lock(FMutex);
            ++FTerminations;
            FThread = std::this_thread::get_id();
            FPolicy = sched_getscheduler(0);
            // The nice value is read for the thread's own id rather than for the process, because
            // on Linux each thread has its own.
            FNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
            FCondition.notify_all();
        };
    }
    // Returns false when no termination arrives within Patience. The predicate also covers a
    // termination that happened before the wait began.
    bool WaitForTermination() {
        std::unique_lock<std::mutex> lock(FMutex);
        return FCondition.wait_for(lock, Patience, [this] { return FTerminations > 0; });
    }
    int Terminations() const {
        std::lock_guard<std::mutex> lock(FMutex);
        return FTerminations;
    }
    std::vector<TLogLine> Lines() const {
        std::lock_guard<std::mutex> lock(FMutex);
        return FLines;
    }
    std::thread::id Thread() const {
        std::lock_guard<std::mutex> lock(FMutex);
        return FThread;
    }
    int Policy() const {
        std::lock_guard<std::mutex> lock(FMutex);
        return FPolicy;
    }
    int Nice() const {
        std::lock_guard<std::mutex> lock(FMutex);
        return FNice;
    }

  private:
    mutable std::mutex FMutex;
    std::condition_variable FCondition;
    std::vector<TLogLine> FLines;
    int FTerminations = 0;
    std::thread::id FThread;
    // The sentinels -1 (no scheduling policy) and 99 (outside the nice range) keep a check made
    // without any termination from passing by chance.
    int FPolicy = -1;
    int FNice = 99;
};

// A pass that fails the way the given function does.
class TFailingEngine : public TCustomFFmpeg {
  public:
    explicit TFailingEngine(std::function<void()> failure) : FFailure(std::move(failure)) {}
    // Waits for the worker in the derived destructor, while the overridden Transcode and FFailure
    // still exist.
    ~TFailingEngine() override { StopAndWait(); }

  protected:
    // Whatever FFailure throws leaves Transcode, so each test sees how the engine handles that
    // kind of exception.
    void Transcode() override { FFailure(); }

  private:
    std::function<void()> FFailure;
};

// A pass that keeps going, pausing where the real pass pauses, until it is asked to stop.
class TLoopingEngine : public TCustomFFmpeg {
  public:
    ~TLoopingEngine() override { StopAndWait(); }
    // Rises only after a StopRequested check. It therefore stays 0 when a worker held before its
    // pass is stopped there, as the tests below check.
    std::atomic<int> Passes = 0;
    std::atomic<bool> SawStop = false;

  protected:
    // Each turn checks for a stop, counts, then blocks in WaitWhilePaused while the engine is
    // paused. The 1 ms sleep keeps the loop from spinning, and SawStop is set only on leaving
    // through a stop.
    void Transcode() override {
        while (!StopRequested()) {
            ++Passes;
            WaitWhilePaused();
            std::this_thread::sleep_for(1ms);
        }
        SawStop = true;
    }
};

// Waits until Condition holds; false when it never does.
bool Eventually(const std::function<bool()>& condition) {
    // Polls every 1 ms against the steady clock, so changes to the wall clock cannot shorten or
    // stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class EngineLifecycle : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_MEDIA_LIBRARIES(); }

    // An engine with an input and an output attached, ready to start.
    template <typename T> void Prepare(T& engine, const std::string& outputName = "out.wav") {
        engine.Reinitialize();
        Events.Attach(engine);
        AttachInput(engine, FixturePath("audio.wav"));
        AttachOutput(engine, Folder.File(outputName));
    }

    TTempFolder Folder;
    TEngineEvents Events;
};

// With no output, Start fails on the caller's thread even though a worker was requested. The error
// is logged at level -1 and stored, the termination fires on this thread, and the inputs are
// closed.
TEST_F(EngineLifecycle, StartWithoutOutputsFailsOnTheCallingThreadAndClosesTheInputs) {
    TCustomFFmpeg engine;
    engine.Reinitialize();
    Events.Attach(engine);
    AttachInput(engine, FixturePath("audio.wav"));

    EXPECT_FALSE(engine.Start(true, tpNormal));
    EXPECT_THAT(Events.Lines(), ElementsAre(TLogLine{-1, "At least one output file must be specified"}));
    EXPECT_EQ(Events.Terminations(), 1);
    EXPECT_EQ(Events.Thread(), std::this_thread::get_id());
    EXPECT_TRUE(engine.ErrorOccurred());
    EXPECT_EQ(engine.ErrorMessage(), "At least one output file must be specified");
    EXPECT_TRUE(engine.Terminated());
    EXPECT_FALSE(engine.Running());
    EXPECT_THAT(engine.InputFiles, IsEmpty());

    // an engine runs once: a second start neither logs nor terminates again
    EXPECT_FALSE(engine.Start(false));
    EXPECT_EQ(Events.Lines().size(), 1u);
    EXPECT_EQ(Events.Terminations(), 1);
}

// Without inputs the same check fails. The opened output, still without bytes, is closed and
// deleted from disk.
TEST_F(EngineLifecycle, StartWithoutInputsFailsAndDeletesTheEmptyOutput) {
    TCustomFFmpeg engine;
    engine.Reinitialize();
    Events.Attach(engine);
    AttachOutput(engine, Folder.File("empty.wav"));
    ASSERT_TRUE(std::filesystem::exists(Folder.File("empty.wav")));

    EXPECT_FALSE(engine.Start(false));
    EXPECT_THAT(Events.Lines(), ElementsAre(TLogLine{-1, "At least one input file must be specified"}));
    EXPECT_EQ(engine.ErrorMessage(), "At least one input file must be specified");
    EXPECT_EQ(Events.Terminations(), 1);
    EXPECT_THAT(engine.OutputFiles, IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(Folder.File("empty.wav")));
}

// Stop with no run still delivers exactly one termination, from a thread other than the caller's,
// running at SCHED_IDLE. A second Stop and a later Start add nothing. The count is read after the
// engine is destroyed, so the destructor adds none either, and no line is logged.
TEST_F(EngineLifecycle, StopBeforeStartDeliversOneTerminationFromAnIdleThread) {
    {
        TCustomFFmpeg engine;
        Events.Attach(engine);
        engine.Stop();
        ASSERT_TRUE(Events.WaitForTermination());
        EXPECT_NE(Events.Thread(), std::this_thread::get_id());
        EXPECT_EQ(Events.Policy(), SCHED_IDLE);
        EXPECT_TRUE(engine.Terminated());
        EXPECT_FALSE(engine.ErrorOccurred());
        engine.Stop();
        EXPECT_FALSE(engine.Start(false));
    }
    EXPECT_EQ(Events.Terminations(), 1);
    EXPECT_THAT(Events.Lines(), IsEmpty());
}

// Each kind of exception thrown from the pass becomes one level -1 line and the stored message:
// the engine exception's text, the standard exception's what(), or "Unknown error" for anything
// else. Clean-up then empties both tables and deletes the still-empty output before the single
// termination.
TEST_F(EngineLifecycle, AFailedPassIsLoggedAsFatalStoredAndFollowedByCleanUpAndTermination) {
    const struct {
        const char* Name;
        std::function<void()> Failure;
        const char* Message;
    } cases[] = {
        {"engine error", [] { throw FFmpegException("Could not write header for output file #0"); },
         "Could not write header for output file #0"},
        {"library error", [] { throw std::runtime_error("disk full"); }, "disk full"},
        {"anything else", [] { throw 42; }, "Unknown error"},
    };
    // Each case gets its own recorder and engine, so the counts do not carry over from the case
    // before.
    for (const auto& c : cases) {
        TEngineEvents events;
        TFailingEngine engine(c.Failure);
        engine.Reinitialize();
        events.Attach(engine);
        AttachInput(engine, FixturePath("audio.wav"));
        AttachOutput(engine, Folder.File("failed.wav"));

        EXPECT_FALSE(engine.Start(false)) << c.Name;
        EXPECT_THAT(events.Lines(), ElementsAre(TLogLine{-1, c.Message})) << c.Name;
        EXPECT_TRUE(engine.ErrorOccurred()) << c.Name;
        EXPECT_EQ(engine.ErrorMessage(), c.Message) << c.Name;
        EXPECT_FALSE(engine.Finished()) << c.Name;
        EXPECT_EQ(events.Terminations(), 1) << c.Name;
        EXPECT_TRUE(engine.Terminated() && !engine.Running()) << c.Name;
        EXPECT_THAT(engine.InputFiles, IsEmpty()) << c.Name;
        EXPECT_THAT(engine.OutputFiles, IsEmpty()) << c.Name;
        EXPECT_FALSE(std::filesystem::exists(Folder.File("failed.wav"))) << c.Name;
    }
}

// Run returns only after the termination, since the count is read right after it. The sink's
// exception on the fatal line neither blocks storing the error nor stops the termination from
// firing once.
TEST_F(EngineLifecycle, AFailingLogSinkDoesNotKeepTheRunFromEnding) {
    TFailingEngine engine([] { throw FFmpegException("broken"); });
    engine.Reinitialize();
    int terminations = 0;
    engine.OnLog = [](TCustomFFmpeg*, int, const std::string&) { throw std::runtime_error("sink failed"); };
    engine.OnTerminate = [&](TCustomFFmpeg*) { ++terminations; };
    engine.Run();
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(engine.ErrorMessage(), "broken");
}

// Start(true, priority) returns the worker's id. The termination must come from that thread, with
// the policy and nice value each priority maps to. Nice is not compared under SCHED_IDLE.
TEST_F(EngineLifecycle, TheWorkerRunsAtThePriorityItWasStartedWith) {
    const struct {
        TConvertPriority Priority;
        int Policy;
        int Nice;
    } cases[] = {
        {tpNormal, SCHED_OTHER, 0},
        {tpLower, SCHED_OTHER, 5},
        {tpLowest, SCHED_OTHER, 10},
        {tpIdle, SCHED_IDLE, 0},
    };
    for (const auto& c : cases) {
        TEngineEvents events;
        TFailingEngine engine([] { throw FFmpegException("stop here"); });
        engine.Reinitialize();
        events.Attach(engine);
        AttachInput(engine, FixturePath("audio.wav"));
        AttachOutput(engine, Folder.File("priority.wav"));
        const std::optional<std::thread::id> worker = engine.Start(true, c.Priority);
        ASSERT_TRUE(worker);
        // The worker starts held, so Resume is needed for it to reach the failing pass.
        engine.Resume();
        ASSERT_TRUE(events.WaitForTermination());
        EXPECT_EQ(events.Thread(), *worker);
        EXPECT_EQ(events.Policy(), c.Policy) << c.Priority;
        if (c.Policy != SCHED_IDLE) {
            EXPECT_EQ(events.Nice(), c.Nice) << c.Priority;
        }
    }
    // the caller's own priority is untouched
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
}

// A started worker holds before its pass until Resume, and Stop also wakes it. Because the loop
// checks for a stop before counting, Passes stays 0. The stop is a request, not an error.
TEST_F(EngineLifecycle, AWorkerWaitsForResumeAndAStopWakesItToo) {
    TLoopingEngine engine;
    Prepare(engine);
    ASSERT_TRUE(engine.Start(true, tpNormal));
    ASSERT_TRUE(Eventually([&] { return engine.IsPaused(); }));
    EXPECT_EQ(engine.Passes, 0);
    EXPECT_TRUE(engine.Running());

    engine.Stop();
    ASSERT_TRUE(Events.WaitForTermination());
    EXPECT_TRUE(engine.SawStop);
    EXPECT_EQ(engine.Passes, 0);
    EXPECT_TRUE(engine.StopRequested());
    EXPECT_FALSE(engine.ErrorOccurred());
}

// Pause takes effect at WaitWhilePaused inside the pass, and Passes rising after Resume shows the
// worker moved on. Stopping while paused wakes the worker and clears the paused state. The run
// ends without Finished, and the unwritten out.wav is deleted.
TEST_F(EngineLifecycle, PauseHoldsTheWorkerAtItsPausePointUntilResumeOrStop) {
    TLoopingEngine engine;
    Prepare(engine);
    ASSERT_TRUE(engine.Start(true, tpLower));
    engine.Resume();
    ASSERT_TRUE(Eventually([&] { return engine.Passes > 0; }));

    engine.Pause();
    ASSERT_TRUE(Eventually([&] { return engine.IsPaused(); }));
    const int paused = engine.Passes;
    engine.Resume();
    ASSERT_TRUE(Eventually([&] { return engine.Passes > paused; }));

    engine.Pause();
    ASSERT_TRUE(Eventually([&] { return engine.IsPaused(); }));
    engine.Stop();
    ASSERT_TRUE(Events.WaitForTermination());
    EXPECT_TRUE(engine.SawStop);
    EXPECT_FALSE(engine.IsPaused());
    EXPECT_FALSE(engine.Finished());
    EXPECT_EQ(Events.Terminations(), 1);
    EXPECT_FALSE(std::filesystem::exists(Folder.File("out.wav")));
}

// The destructor must stop a paused worker and wait for it. This OnTerminate replaces the
// recorder's handler and reads SawStop at termination time, so true shows the pass had left its
// loop before the termination.
TEST_F(EngineLifecycle, DestroyingAPausedEngineStopsItAndWaitsForTheWorker) {
    std::atomic<bool> sawStop = false;
    {
        TLoopingEngine engine;
        Prepare(engine);
        engine.OnTerminate = [&](TCustomFFmpeg* sender) {
            sawStop = static_cast<TLoopingEngine*>(sender)->SawStop.load();
        };
        ASSERT_TRUE(engine.Start(true, tpNormal));
        engine.Resume();
        ASSERT_TRUE(Eventually([&] { return engine.Passes > 0; }));
        engine.Pause();
        ASSERT_TRUE(Eventually([&] { return engine.IsPaused(); }));
    }
    EXPECT_TRUE(sawStop);
}

// Without a started worker, Pause sets no paused state and WaitWhilePaused returns at once instead
// of blocking the test thread. Resume starts nothing.
TEST_F(EngineLifecycle, PauseAndResumeDoNothingWithoutAWorker) {
    TCustomFFmpeg engine;
    engine.Reinitialize();
    engine.Pause();
    engine.WaitWhilePaused(); // returns at once
    EXPECT_FALSE(engine.IsPaused());
    engine.Resume();
    EXPECT_FALSE(engine.Running());
}

// FreeAll closes every file and deletes only the outputs still empty. written.wav gets bytes
// appended through a separate stream and survives. The wide-name output opened through
// FileNameToURL's URL is deleted at its real path, and the format options holder is freed too.
TEST_F(EngineLifecycle, FreeAllClosesTheFilesAndDeletesOnlyOutputsWithoutBytes) {
    TCustomFFmpeg engine;
    engine.Reinitialize();
    AttachInput(engine, FixturePath("audio.wav"));
    const std::string empty = Folder.File("empty.wav");
    const std::string written = Folder.File("written.wav");
    // a name the C locale cannot carry is opened through a wide-name URL
    const std::string wide = Folder.File("vidéo ñ.wav");
    AttachOutput(engine, empty);
    AttachOutput(engine, written);
    const std::string url = FileNameToURL(WideText::FromUtf8(wide));
    ASSERT_TRUE(IsWideURL(url));
    AttachOutput(engine, url);
    std::ofstream(written, std::ios::app) << "bytes";
    ASSERT_TRUE(std::filesystem::exists(wide));

    engine.FreeAll();
    EXPECT_THAT(engine.InputFiles, IsEmpty());
    EXPECT_THAT(engine.OutputFiles, IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(empty));
    EXPECT_TRUE(std::filesystem::exists(written));
    EXPECT_FALSE(std::filesystem::exists(wide));
    EXPECT_EQ(engine.OptionContexts.FormatOptions, nullptr);
}

// Reinitialize resets what the options own (sizes, names, maps, metadata, scales, pending filters,
// preview flags, duration, error and termination state) and recreates the option holders with
// library defaults. ProgressIntervalUs and both error texts survive. Unlike a second Start without
// it, a Start after Reinitialize runs again and terminates again.
TEST_F(EngineLifecycle, ReinitializeRestoresTheOptionsAndAllowsAnotherRun) {
    TCustomFFmpeg engine;
    engine.Reinitialize();
    Events.Attach(engine);
    engine.ParseOption("s", "320x240");
    engine.ParseOption("map", "0.1");
    engine.ParseOption("vcodec", "mpeg4");
    engine.ParseOption("metadata", "title=x");
    engine.ParseOption("itsscale", "1:2");
    engine.ParseOption("vbsf", "null");
    engine.ParseOption("g", "10");
    engine.SetRecordingTimeMs(1000);
    engine.SetPreviewFlags(PreviewFlagWindow | PreviewFlagBitmap);
    engine.ProgressIntervalUs = 100000;
    // "pass 3" throws and leaves its text in LastError, which Reinitialize does not clear.
    EXPECT_THROW(engine.ParseOption("pass", "3"), FFmpegException);
    EXPECT_FALSE(engine.Start(false)); // fails: no files
    ASSERT_EQ(Events.Terminations(), 1);

    engine.Reinitialize();
    const TEngineOptionState defaults;
    EXPECT_EQ(engine.FrameWidth, defaults.FrameWidth);
    EXPECT_EQ(engine.RecordingTime, defaults.RecordingTime);
    EXPECT_FALSE(engine.VideoCodecName);
    EXPECT_THAT(engine.StreamMaps, IsEmpty());
    EXPECT_THAT(engine.Metadata, IsEmpty());
    // After the reset no scale is set for input 0, stream 1, so it reads as 0.0.
    EXPECT_EQ(engine.InputTsScale(0, 1), 0.0);
    EXPECT_THAT(engine.PendingBitstreamFilters[fcVideo], IsEmpty());
    EXPECT_EQ(engine.PreviewFlags(), 0);
    EXPECT_EQ(engine.TotalDurationMs, -1);
    EXPECT_FALSE(engine.ErrorOccurred());
    EXPECT_FALSE(engine.Terminated());
    EXPECT_EQ(engine.OptionContexts.Count, 0);
    EXPECT_NE(engine.OptionContexts.FormatOptions, nullptr);
    EXPECT_EQ(engine.OptionContexts.CodecOptions[AVMEDIA_TYPE_VIDEO]->gop_size, 12); // the library's default
    // what the options do not own stays
    EXPECT_EQ(engine.ProgressIntervalUs, 100000);
    EXPECT_EQ(engine.LastError(), "pass number can be only 1 or 2");
    EXPECT_EQ(engine.ErrorMessage(), "At least one output file must be specified");

    EXPECT_FALSE(engine.Start(false));
    EXPECT_EQ(Events.Terminations(), 2);
}

} // namespace
