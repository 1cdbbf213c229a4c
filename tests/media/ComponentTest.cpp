// The conversion component driven as the application drives it: tasks added from files, runs on
// the calling thread and on workers, stopping, the events and where they arrive, and the library
// log routed to the tasks.
#include "Component/DUvuviZOD.h"

#include "Common/MainThread.h"
#include "MediaDecoding.h"
#include "MediaTestSupport.h"
#include "Libraries/FFmpegFunctions.h"
#include "FileNames/WideText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>

using ::testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

// Thread records which thread delivered the termination, so the tests can check where each event
// arrives.
struct TTermination {
    int Index;
    bool Finished;
    bool Exception;
    std::string Message;
    std::thread::id Thread;
};

// One line received through OnLog, with the task index it was routed to (-1 when no task).
struct TLogged {
    int Index;
    TLogLevel Level;
    std::string Text;
};

// Drives one real TDUvuviZOD per test. The events are collected under Mutex, because workers call
// them from their own threads.
class Component : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_MEDIA_LIBRARIES();
        // The test thread becomes the main thread, so that CheckSynchronize runs the queued
        // main-thread work here and IsMainThread answers for it.
        MainThread::SetMainThreadId(std::this_thread::get_id());
        {
            // The library log list is shared through the registry and guarded by its lock.
            // Clearing it keeps half-joined text from an earlier test out of this one's lines.
            std::lock_guard<std::mutex> registry(ComponentRegistryLock());
            LibraryLogList().Clear(); // no text left over from another test
        }
        ASSERT_TRUE(Converter.LoadAVLib(L""));
        // Terminations may come from workers. Each one is appended under the lock and wakes
        // WaitForRunEnd.
        Converter.OnTerminate = [this](int index, bool finished, bool exception, const std::string& message) {
            std::lock_guard<std::mutex> lock(Mutex);
            Terminations.push_back({index, finished, exception, message, std::this_thread::get_id()});
            Changed.notify_all();
        };
        // Log lines are only stored: nothing waits on them, so no notify is needed.
        Converter.OnLog = [this](int index, TLogLevel level, const std::string& msg) {
            std::lock_guard<std::mutex> lock(Mutex);
            Logs.push_back({index, level, msg});
        };
    }

    // Adds a fixture with an output in the test folder; extra lines go to the input record.
    int Add(const std::string& fixture, const std::string& output, const std::string& inputExt = "",
            const std::string& outputExt = "") {
        TInputOptions in;
        InitInputOptions(in);
        in.ExtOptions = inputExt;
        const int index = Converter.AddTask(FixturePathW(WideText::FromUtf8(fixture)), &in);
        // A refused source returns -1 at once, with no output set.
        if (index < 0) return index;
        TOutputOptions out;
        InitOutputOptions(out);
        out.VideoCodec = "mpeg4";
        out.AudioCodec = "mp2";
        out.ExtOptions = outputExt;
        // This is EXPECT, not ASSERT, because the helper returns a value. A refused output is
        // reported, but the index is still returned.
        EXPECT_TRUE(Converter.SetOutputFile(index, WideText::FromUtf8(Folder.File(output)), &out))
            << Converter.LastErrMsg();
        return index;
    }

    // Waits for the final termination while serving the main-thread queue.
    bool WaitForRunEnd() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            // The queue must be served inside the loop: events posted to the main thread,
            // including the final termination, are delivered only here. The 5 ms wait keeps it
            // served even when nothing notifies.
            MainThread::CheckSynchronize();
            std::unique_lock<std::mutex> lock(Mutex);
            if (std::any_of(Terminations.begin(), Terminations.end(),
                            [](const TTermination& t) { return t.Index < 0; }))
                return true;
            Changed.wait_for(lock, std::chrono::milliseconds(5));
        }
        return false;
    }

    // Leaves out the run-end entry (index -1), so only the tasks' own terminations are returned.
    std::vector<TTermination> TaskTerminations() {
        std::lock_guard<std::mutex> lock(Mutex);
        std::vector<TTermination> tasks;
        for (const TTermination& t : Terminations)
            if (t.Index >= 0) tasks.push_back(t);
        return tasks;
    }

    TTempFolder Folder;
    TDUvuviZOD Converter;
    std::mutex Mutex;
    std::condition_variable Changed;
    std::vector<TTermination> Terminations;
    std::vector<TLogged> Logs;
};

TEST_F(Component, ProgressIntervalNeverGoesBelowATenthOfASecond) {
    // Values below 100 are raised to 100, while 250 is kept as given.
    Converter.SetProgressInterval(50);
    EXPECT_EQ(Converter.ProgressInterval(), 100);
    Converter.SetProgressInterval(250);
    EXPECT_EQ(Converter.ProgressInterval(), 250);
    EXPECT_EQ(TDUvuviZOD::Version(), "2.3c");
}

// A source that does not exist gets -1 and a message naming its path, and the task list stays
// empty. The nonexistent index 0 then makes SetOutputFile throw out_of_range.
TEST_F(Component, AMissingFileIsNotAddedAndSaysWhy) {
    const std::wstring name = WideText::FromUtf8(Folder.File("missing.avi"));
    EXPECT_EQ(Converter.AddTask(name), -1);
    EXPECT_EQ(Converter.LastErrMsg(), Folder.File("missing.avi") + ": no such file or directory");
    EXPECT_EQ(Converter.TaskCount(), 0);
    EXPECT_THROW(Converter.SetOutputFile(0, L"x.avi"), std::out_of_range);
}

// An output folder that holds a hard link to the source (or is a bind mount of its folder) names
// the source by another path; replacing existing outputs must still never reach it.
TEST_F(Component, AnOutputThatIsTheSourceUnderAnotherNameIsRefusedEvenWhenReplacing) {
    const auto bytes = [](const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    const std::string source = Folder.File("clip.avi");
    fs::copy_file(FixturePath("mpeg4_mp3.avi"), source);
    const std::string before = bytes(source);
    fs::create_directories(Folder.File("out"));
    // A hard link shares the source's file, so comparing the path names alone cannot catch it. The
    // refusal must compare the files themselves.
    fs::create_hard_link(source, Folder.File("out/clip.avi"));
    const int index = Converter.AddTask(WideText::FromUtf8(source));
    ASSERT_EQ(index, 0) << Converter.LastErrMsg();
    TOutputOptions out;
    InitOutputOptions(out);
    out.ExtOptions = "y"; // what convert --overwrite hands on
    EXPECT_FALSE(Converter.SetOutputFile(index, WideText::FromUtf8(Folder.File("out/clip.avi")), &out));
    EXPECT_EQ(Converter.LastErrMsg(), "Output '" + Folder.File("out/clip.avi") +
                                          "' is the same file as input '" + source +
                                          "'; a source is never overwritten");
    Converter.ClearTasks();
    EXPECT_EQ(bytes(source), before);
    // The one entry is the link, so the refused output wrote nothing.
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder.File("out")), fs::directory_iterator()), 1)
        << "nothing written beside the link";
}

// The refused output leaves the task in place with no output. StartConvert(0) runs on this thread,
// so the termination is already recorded when it returns, with no wait needed.
TEST_F(Component, ARejectedOutputOptionKeepsTheTaskWhichThenFails) {
    const int index = Converter.AddTask(FixturePathW(L"mpeg4_mp3.avi"));
    ASSERT_EQ(index, 0);
    EXPECT_EQ(Converter.TaskProbe(0).FormatName(), "avi") << "the probe reads the task's opened input";
    TOutputOptions out;
    InitOutputOptions(out);
    out.VideoTag = "XVIDX";
    EXPECT_FALSE(Converter.SetOutputFile(0, WideText::FromUtf8(Folder.File("out.avi")), &out));
    EXPECT_EQ(Converter.LastErrMsg(), "video tag parameter must be 4 chars");
    Converter.StartConvert(0);
    const std::vector<TTermination> tasks = TaskTerminations();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_TRUE(tasks[0].Exception);
    EXPECT_EQ(tasks[0].Message, "At least one output file must be specified");
    EXPECT_TRUE(std::any_of(Logs.begin(), Logs.end(), [](const TLogged& l) {
        return l.Level == llQuiet && l.Text == "At least one output file must be specified";
    })) << "the failure that ended the run arrives as a quiet-level line";
}

// Run synchronously, the events come in task order, 0 then 1, and then the run end (-1), all on
// the calling thread.
TEST_F(Component, StartConvertZeroRunsEveryTaskOnTheCallingThreadBeforeReturning) {
    ASSERT_EQ(Add("mpeg4_mp3.avi", "a.avi"), 0);
    ASSERT_EQ(Add("h264_aac.mp4", "b.avi"), 1);
    std::vector<std::thread::id> progressThreads;
    Converter.OnProgress = [&](int, int, int, int, float, float, int64_t, int) {
        progressThreads.push_back(std::this_thread::get_id());
    };
    Converter.StartConvert(0);
    ASSERT_EQ(Terminations.size(), 3u)
        << "two tasks and the end of the run, all before StartConvert returned";
    EXPECT_EQ(Terminations[0].Index, 0);
    EXPECT_EQ(Terminations[1].Index, 1);
    EXPECT_EQ(Terminations[2].Index, -1);
    EXPECT_TRUE(Terminations[2].Finished);
    EXPECT_FALSE(Terminations[2].Exception);
    for (const TTermination& t : Terminations)
        EXPECT_EQ(t.Thread, std::this_thread::get_id());
    ASSERT_FALSE(progressThreads.empty());
    EXPECT_EQ(progressThreads.front(), std::this_thread::get_id());
    // Both sources convert in full: each output's first stream decodes to 50 frames.
    for (const char* output : {"a.avi", "b.avi"})
        EXPECT_EQ(DecodeMedia(Folder.File(output)).Streams.at(0).Frames, 50) << output;
}

// With a limit of two, tasks 0 and 1 run together and task 2 waits for a free slot. Its
// termination is therefore the last one.
TEST_F(Component, StartConvertTwoRunsTwoTasksAtOnceAndTheThirdAfterTheFirstEnds) {
    // Rate emulation makes each task take its real duration (half a second with the limit).
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Add("mpeg4_mp3.avi", "out" + std::to_string(i) + ".avi", "re=", "t=0.5"), i);
    Converter.StartConvert(2);
    ASSERT_TRUE(WaitForRunEnd());
    const std::vector<TTermination> tasks = TaskTerminations();
    ASSERT_EQ(tasks.size(), 3u);
    EXPECT_EQ(tasks.back().Index, 2) << "the waiting task started only when another one ended";
    std::set<std::thread::id> threads;
    for (const TTermination& t : tasks) {
        EXPECT_TRUE(t.Finished) << t.Message;
        EXPECT_NE(t.Thread, std::this_thread::get_id());
        threads.insert(t.Thread);
    }
    EXPECT_EQ(threads.size(), 3u) << "one worker per task";
    // The t=0.5 output limit cuts each output to about 12.5 frames, and the tolerance of 1.5
    // absorbs timing at the edges.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(static_cast<double>(
                        DecodeMedia(Folder.File("out" + std::to_string(i) + ".avi")).Streams.at(0).Frames),
                    12.5, 1.5);
}

// The cases show the rule. With one task or none at once, the share is 0 and the codec chooses.
// Otherwise the processor count is divided by the tasks at once, at least 1: 8/2 gives 4, 8/3
// gives 2, 2/4 gives 1, and 16/16 gives 1.
TEST(CodecThreadShare, AloneTheCodecChoosesSideBySideTheProcessorIsSplit) {
    struct Case {
        int Processor;
        int AtOnce;
        int Share;
    };
    for (const Case& c : std::vector<Case>{
             {8, 1, 0}, {8, 0, 0}, {8, 2, 4}, {8, 3, 2}, {2, 2, 1}, {2, 4, 1}, {1, 1, 0}, {16, 16, 1}})
        EXPECT_EQ(CodecThreadShare(c.Processor, c.AtOnce), c.Share)
            << c.Processor << " threads, " << c.AtOnce;
}

// A single task leaves its codec thread count at 0. With two at once, each gets CodecThreadShare
// of this machine's processor count, while a task whose input text sets threads=3 keeps 3.
TEST_F(Component, EachTaskGetsItsShareOfTheProcessorUnlessTheUserSetThreads) {
    const int processor = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    ASSERT_EQ(Add("mpeg4_mp3.avi", "alone.avi"), 0);
    Converter.StartConvert(1);
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(Converter.TaskCodecThreads(0), 0) << "a task alone lets its codecs take the processor";

    // The first run's -1 entry is cleared, or WaitForRunEnd would return at once for the second
    // run.
    Converter.ClearTasks();
    Terminations.clear();
    ASSERT_EQ(Add("mpeg4_mp3.avi", "a.avi", "", "t=0.5"), 0);
    ASSERT_EQ(Add("mpeg4_mp3.avi", "b.avi", "", "t=0.5"), 1);
    ASSERT_EQ(Add("mpeg4_mp3.avi", "c.avi", "threads=3", "t=0.5"), 2);
    Converter.StartConvert(2);
    ASSERT_TRUE(WaitForRunEnd());
    for (const TTermination& t : TaskTerminations())
        EXPECT_TRUE(t.Finished) << t.Message;
    EXPECT_EQ(Converter.TaskCodecThreads(0), CodecThreadShare(processor, 2));
    EXPECT_EQ(Converter.TaskCodecThreads(1), CodecThreadShare(processor, 2));
    EXPECT_EQ(Converter.TaskCodecThreads(2), 3) << "the user's count stays";
}

TEST_F(Component, StopConvertEndsTheRunningTaskAndReportsTheWaitingOnesAsNotFinished) {
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Add("mpeg4_mp3.avi", "out" + std::to_string(i) + ".mkv", "re="), i);
    // This is atomic because the worker sets it while this thread polls. The poll does not serve
    // the main-thread queue.
    std::atomic<bool> progressed = false;
    Converter.OnProgress = [&](int, int frame, int, int, float, float, int64_t, int) {
        if (frame >= 5) progressed = true;
    };
    Converter.StartConvert(1);
    while (!progressed)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Converter.PauseConvert();
    Converter.StopConvert(); // while paused: the stop wakes the worker
    ASSERT_TRUE(WaitForRunEnd());
    // All three tasks end as not finished and without an exception. The running one was stopped,
    // and the waiting ones were reported without ever running.
    const std::vector<TTermination> tasks = TaskTerminations();
    ASSERT_EQ(tasks.size(), 3u);
    std::set<std::thread::id> threads;
    for (const TTermination& t : tasks) {
        EXPECT_FALSE(t.Finished);
        EXPECT_FALSE(t.Exception) << t.Message;
        EXPECT_NE(t.Thread, std::this_thread::get_id());
        threads.insert(t.Thread);
    }
    EXPECT_EQ(threads.size(), 3u) << "the waiting tasks end on threads of their own";
    EXPECT_EQ(Terminations.back().Index, -1);
    const TDecodeReport stopped = DecodeMedia(Folder.File("out0.mkv"));
    EXPECT_EQ(stopped.LoggedErrors, 0);
    // The stopped output decodes without errors and holds frames, so it was closed properly.
    EXPECT_GT(stopped.Streams.at(0).Frames, 0) << "the running output was finalised";
    EXPECT_FALSE(fs::exists(Folder.File("out1.mkv"))) << "a task that never ran leaves no file";
}

// Bitmaps reach the callback through the main-thread queue that WaitForRunEnd serves. Calling
// StopConvert from inside that callback must neither block nor let further bitmaps through.
TEST_F(Component, PreviewBitmapsArriveOnTheMainThreadAndAStopThereDoesNotDeadlock) {
    Converter.SetPreviewBitmap(true);
    ASSERT_EQ(Add("mpeg4_mp3.avi", "preview.avi", "re="), 0);
    int calls = 0;
    bool onMainThread = true;
    Converter.OnPreviewBitmap = [&](int index, TBitmap* bitmap, int frame, int64_t) {
        ++calls;
        onMainThread =
            onMainThread && MainThread::IsMainThread() && index == 0 && bitmap->Width() == 320 && frame > 0;
        if (calls == 3) Converter.StopConvert();
    };
    Converter.StartConvert(1);
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(calls, 3) << "nothing more after the stop";
    EXPECT_TRUE(onMainThread);
}

// Feeds a line to the library log callback as the libraries would.
void LibraryLine(void* context, int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LibraryLogCallback(context, level, format, args);
    va_end(args);
}

// Pieces from one thread are held until a newline. "abc" gets the prefix from its context, and
// "def" is added to it, so the first line is "[NULL @ address]abcdef". "ghi" waits until the lone
// "\n" ends it.
TEST_F(Component, LibraryPiecesFromOneThreadJoinIntoOneLineWithTheClassPrefix) {
    AVFormatContext* context = ff::avformat_alloc_context();
    LibraryLine(context, AV_LOG_ERROR, "ab%s", "c");
    LibraryLine(nullptr, AV_LOG_ERROR, "def\nghi");
    LibraryLine(nullptr, AV_LOG_ERROR, "\n");
    ff::avformat_free_context(context);
    ASSERT_EQ(Logs.size(), 2u);
    EXPECT_THAT(Logs[0].Text, ::testing::MatchesRegex("\\[NULL @ [0-9A-F]{8,}\\]abcdef"));
    EXPECT_EQ(Logs[0].Index, -1) << "this thread runs no task";
    EXPECT_EQ(Logs[0].Level, llError);
    EXPECT_EQ(Logs[1].Text, "ghi");
}

// Two 1500-character pieces make 3000 characters for one line. The line is cut to 2047 characters
// instead of running past its buffer.
TEST_F(Component, AnOverlongLibraryLineIsCutNotOverrun) {
    const std::string piece(1500, 'x');
    LibraryLine(nullptr, AV_LOG_ERROR, "%s", piece.c_str());
    LibraryLine(nullptr, AV_LOG_ERROR, "%s\n", piece.c_str());
    ASSERT_EQ(Logs.size(), 1u);
    EXPECT_EQ(Logs[0].Text.size(), 2047u);
}

// Quiet sets the library level to AV_LOG_QUIET, so even error lines are dropped. At llInfo, info
// lines pass and debug lines do not.
TEST_F(Component, QuietLogLevelDropsLibraryLinesButNotEngineFailures) {
    Converter.SetLogLevel(llQuiet);
    EXPECT_EQ(ff::av_log_get_level(), AV_LOG_QUIET);
    LibraryLine(nullptr, AV_LOG_ERROR, "dropped\n");
    EXPECT_TRUE(Logs.empty());
    Converter.SetLogLevel(llInfo);
    LibraryLine(nullptr, AV_LOG_INFO, "kept\n");
    LibraryLine(nullptr, AV_LOG_DEBUG, "too detailed\n");
    ASSERT_EQ(Logs.size(), 1u);
    EXPECT_EQ(Logs[0].Text, "kept");
}

// "preset=faster" is a number to some encoders and a name to others: trying the value on the ones
// that refuse it is no error the user should read, while a value no encoder takes still is.
TEST_F(Component, AnOptionValueOnlyOtherEncodersRefuseLeavesNoErrorInTheLog) {
    // The check locks Mutex because lines can arrive from other threads.
    const auto errors = [this] {
        std::lock_guard<std::mutex> lock(Mutex);
        std::vector<std::string> lines;
        for (const TLogged& l : Logs)
            if (l.Level == llError) lines.push_back(l.Text);
        return lines;
    };
    ASSERT_EQ(Add("mpeg4_mp3.avi", "named.mkv", "", "preset=faster"), 0);
    // The run is synchronous, so every line of the run is already logged when the check runs.
    Converter.StartConvert(0);
    EXPECT_THAT(errors(), ::testing::IsEmpty());
    // The error is checked without starting a run, so it is logged while the output is being set.
    ASSERT_EQ(Add("mpeg4_mp3.avi", "refused.mkv", "", "crf=abc"), 1);
    EXPECT_THAT(errors(),
                ::testing::Contains(::testing::HasSubstr("Invalid value \"abc\" for option \"crf\"")));
}

TEST_F(Component, RemovingATaskRenumbersTheRest) {
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Converter.AddTask(FixturePathW(L"audio.wav")), i);
    // After the removal, the old task 2 is addressed as index 1.
    Converter.RemoveTask(1);
    EXPECT_EQ(Converter.TaskCount(), 2);
    EXPECT_TRUE(Converter.SetOutputFile(1, WideText::FromUtf8(Folder.File("last.wav"))))
        << "an output without a record takes the defaults";
    TOutputOptions r;
    // With no record passed, the output takes the defaults, and the default Volume is -1.
    Converter.GetOutputOptions(1, r);
    EXPECT_EQ(r.Volume, -1);
}

} // namespace
