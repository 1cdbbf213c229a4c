// What the conversion component holds while a batch waits and runs: a task holds no descriptor
// and leaves nothing on disk until it starts, it opens its files on the worker that runs it and
// closes them when it ends, so descriptors and threads follow the tasks running at once, not the
// batch; an error that only shows when a task opens its files fails that task alone.
#include "Component/DUvuviZOD.h"

#include "Common/MainThread.h"
#include "MediaTestSupport.h"
#include "FileNames/WideText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

namespace fs = std::filesystem;

int EntriesIn(const char* folder) {
    return static_cast<int>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Both counts include the descriptor that reads the folder.
int OpenDescriptors() {
    return EntriesIn("/proc/self/fd");
}

int LiveThreads() {
    return EntriesIn("/proc/self/task");
}

std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

struct TTermination {
    int Index;
    bool Finished;
    bool Exception;
    std::string Message;
};

class ComponentResources : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_MEDIA_LIBRARIES();
        MainThread::SetMainThreadId(std::this_thread::get_id());
        ASSERT_TRUE(Converter.LoadAVLib(L""));
        Converter.SetLogLevel(llError);
        Converter.OnTerminate = [this](int index, bool finished, bool exception, const std::string& message) {
            std::lock_guard<std::mutex> lock(Mutex);
            Terminations.push_back({index, finished, exception, message});
            Changed.notify_all();
        };
        fs::create_directories(Out());
    }

    std::string Out() const { return Folder.File("out"); }

    // A task from a source file to an output in the output folder; extra lines go to the input
    // record. The index, or -1 when the source or the output was refused.
    int Add(const std::string& source, const std::string& output, const std::string& inputExt = "") {
        TInputOptions in;
        InitInputOptions(in);
        in.ExtOptions = inputExt;
        const int index = Converter.AddTask(WideText::FromUtf8(source), &in);
        if (index < 0) return index;
        TOutputOptions out;
        InitOutputOptions(out);
        out.VideoCodec = "mpeg4";
        out.AudioCodec = "mp2";
        if (!Converter.SetOutputFile(index, WideText::FromUtf8(Out() + "/" + output), &out)) {
            ADD_FAILURE() << output << ": " << Converter.LastErrMsg();
            return -1;
        }
        return index;
    }

    // Waits for the end of the run (the termination with index -1) while serving the main-thread
    // queue; false when it did not come within a minute.
    bool WaitForRunEnd() {
        return WaitFor([this] {
            return std::any_of(Terminations.begin(), Terminations.end(),
                               [](const TTermination& t) { return t.Index < 0; });
        });
    }

    template <typename TCondition> bool WaitFor(TCondition done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            MainThread::CheckSynchronize();
            std::unique_lock<std::mutex> lock(Mutex);
            if (done()) return true;
            Changed.wait_for(lock, std::chrono::milliseconds(5));
        }
        return false;
    }

    std::vector<TTermination> TaskTerminations() {
        std::lock_guard<std::mutex> lock(Mutex);
        std::vector<TTermination> tasks;
        for (const TTermination& t : Terminations)
            if (t.Index >= 0) tasks.push_back(t);
        return tasks;
    }

    // One whole run first: the libraries open what they keep for the process on first use.
    void WarmUp() {
        ASSERT_EQ(Add(FixturePath("tiny.mkv"), "warm-up.mkv"), 0);
        Converter.StartConvert(1);
        ASSERT_TRUE(WaitForRunEnd());
        Converter.ClearTasks();
        Terminations.clear();
        fs::remove(Out() + "/warm-up.mkv");
    }

    TTempFolder Folder;
    TDUvuviZOD Converter;
    std::mutex Mutex;
    std::condition_variable Changed;
    std::vector<TTermination> Terminations;
};

TEST_F(ComponentResources, DescriptorsFollowTheTasksRunningNotTheBatchAndThreadsReturnToIdle) {
    WarmUp();
    const int idleDescriptors = OpenDescriptors();
    const int idleThreads = LiveThreads();

    constexpr int TaskCount = 24;
    for (int i = 0; i < TaskCount; ++i)
        ASSERT_EQ(Add(FixturePath("tiny.mkv"), "out" + std::to_string(i) + ".mkv"), i);
    EXPECT_EQ(OpenDescriptors(), idleDescriptors) << "a task waiting for its turn holds no descriptor";
    EXPECT_THAT(NamesIn(Out()), IsEmpty()) << "nor a file on disk";
    EXPECT_EQ(Converter.TaskProbe(TaskCount - 1).FormatContext(), nullptr)
        << "the input stays open for the probe only until the output is set";

    // Sampled on the workers, one at a time under the component lock.
    int most = 0;
    int samples = 0;
    Converter.OnProgress = [&](int, int, int, int, float, float, int64_t, int) {
        most = std::max(most, OpenDescriptors());
        ++samples;
    };
    Converter.StartConvert(2);
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(OpenDescriptors(), idleDescriptors) << "every task closed its files when it ended";
    const std::vector<TTermination> tasks = TaskTerminations();
    ASSERT_EQ(tasks.size(), static_cast<size_t>(TaskCount));
    for (const TTermination& t : tasks)
        EXPECT_TRUE(t.Finished) << t.Index << ": " << t.Message;
    ASSERT_GT(samples, 0);
    EXPECT_LE(most, idleDescriptors + 2 * 2) << "two tasks at once, each with its input and its output";
    EXPECT_EQ(NamesIn(Out()).size(), static_cast<size_t>(TaskCount));

    Converter.ClearTasks();
    EXPECT_EQ(LiveThreads(), idleThreads) << "no worker or codec thread outlives the tasks";
}

// A worker that has returned is joined when the next task starts, and a new thread may then get
// its id: the library's lines must still go to the task that runs on that thread.
TEST_F(ComponentResources, LibraryLinesGoToTheRunningTaskWhenAJoinedWorkersIdComesBack) {
    Converter.SetLogLevel(llInfo);
    std::vector<std::pair<int, std::string>> lines;
    Converter.OnLog = [&](int index, TLogLevel, const std::string& msg) {
        std::lock_guard<std::mutex> lock(Mutex);
        lines.emplace_back(index, msg);
    };
    constexpr int TaskCount = 4;
    for (int i = 0; i < TaskCount; ++i) {
        const std::string source = Folder.File("source" + std::to_string(i) + ".mkv");
        fs::copy_file(FixturePath("tiny.mkv"), source);
        ASSERT_EQ(Add(source, "out" + std::to_string(i) + ".mkv"), i);
    }
    Converter.StartConvert(1);
    ASSERT_TRUE(WaitForRunEnd());
    std::lock_guard<std::mutex> lock(Mutex);
    for (int i = 0; i < TaskCount; ++i) {
        // the input's description, which the worker logs when it opens the file
        const std::string opened = "source" + std::to_string(i) + ".mkv':";
        int fromWorkers = 0;
        for (const auto& [index, text] : lines) {
            if (index < 0 || text.find(opened) == std::string::npos) continue;
            EXPECT_EQ(index, i) << text;
            ++fromWorkers;
        }
        EXPECT_GT(fromWorkers, 0) << "no line of task " << i << " from its worker";
    }
}

struct TRefusedOutputCase {
    std::string Name;
    std::function<void(TOutputOptions&, const std::string& output)> Prepare;
    std::string Message; // LastErrMsg; "%s" stands for the output's name
};

void PrintTo(const TRefusedOutputCase& c, std::ostream* os) {
    *os << c.Name;
}

class ComponentRefusedOutputs : public ComponentResources,
                                public ::testing::WithParamInterface<TRefusedOutputCase> {};

// The output is still checked when it is set, and the check keeps nothing open or on disk.
TEST_P(ComponentRefusedOutputs, AreRefusedAtOnceAndLeaveNothingOpenOrOnDisk) {
    const TRefusedOutputCase& c = GetParam();
    WarmUp();
    const int idleDescriptors = OpenDescriptors();
    const std::string output = Out() + "/refused.mkv";
    const int index = Converter.AddTask(FixturePathW(L"tiny.mkv"));
    ASSERT_EQ(index, 0) << Converter.LastErrMsg();
    EXPECT_GT(OpenDescriptors(), idleDescriptors) << "the probe reads the input until the output is set";
    TOutputOptions out;
    InitOutputOptions(out);
    c.Prepare(out, output);
    const std::vector<std::string> before = NamesIn(Out());
    EXPECT_FALSE(Converter.SetOutputFile(index, WideText::FromUtf8(output), &out));
    std::string message = c.Message;
    if (const size_t at = message.find("%s"); at != std::string::npos) message.replace(at, 2, output);
    EXPECT_EQ(Converter.LastErrMsg(), message);
    EXPECT_EQ(OpenDescriptors(), idleDescriptors);
    EXPECT_EQ(NamesIn(Out()), before);
    EXPECT_EQ(Converter.TaskProbe(index).FormatContext(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ComponentRefusedOutputs,
    ::testing::Values(
        TRefusedOutputCase{"BadTag", [](TOutputOptions& out, const std::string&) { out.VideoTag = "XVIDX"; },
                           "video tag parameter must be 4 chars"},
        TRefusedOutputCase{"BadFrameSize",
                           [](TOutputOptions& out, const std::string&) { out.FrameSize = "bogus"; },
                           "Incorrect frame size"},
        TRefusedOutputCase{"ExistingFileWithoutLeave",
                           [](TOutputOptions& out, const std::string& output) {
                               std::ofstream(output) << "precious";
                               out.ExtOptions = "n";
                           },
                           "File '%s' already exists (-y replaces it)"}),
    [](const ::testing::TestParamInfo<TRefusedOutputCase>& info) { return info.param.Name; });

TEST_F(ComponentResources, ATaskThatNeverStartedLeavesNothingOnDisk) {
    // Rate emulation keeps the first task running while the folder is looked at.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Add(FixturePath("mpeg4_mp3.avi"), "out" + std::to_string(i) + ".mkv", "re="), i);
    EXPECT_THAT(NamesIn(Out()), IsEmpty()) << "the output checks left nothing behind";
    std::vector<std::string> whileFirstRan;
    bool looked = false;
    Converter.OnProgress = [&](int index, int frame, int, int, float, float, int64_t, int) {
        if (index != 0 || frame < 5 || looked) return;
        std::lock_guard<std::mutex> lock(Mutex);
        whileFirstRan = NamesIn(Out());
        looked = true;
        Changed.notify_all();
    };
    Converter.StartConvert(1);
    ASSERT_TRUE(WaitFor([&] { return looked; }));
    Converter.StopConvert();
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_THAT(whileFirstRan, ElementsAre(".out0.mkv.part")) << "only the running task's output exists";
    EXPECT_THAT(NamesIn(Out()), ElementsAre("out0.mkv"))
        << "the stopped output is kept, the others never were";
    for (const TTermination& t : TaskTerminations())
        EXPECT_FALSE(t.Exception) << t.Index << ": " << t.Message;
}

struct TLateFailureCase {
    std::string Name;
    // Acts on the second task's source and output between the setup and the start.
    std::function<void(const std::string& source, const std::string& output)> Change;
    std::string Message; // part of the failure; "%s" stands for the output's name
    std::string Left;    // what the output's name holds after the run; empty: nothing
};

void PrintTo(const TLateFailureCase& c, std::ostream* os) {
    *os << c.Name;
}

class ComponentLateFailures : public ComponentResources,
                              public ::testing::WithParamInterface<TLateFailureCase> {};

// The files open again when a task starts: what changed since its setup fails that task with the
// reason, and the tasks before and after it still convert.
TEST_P(ComponentLateFailures, FailOnlyTheTaskThatMeetsThem) {
    const TLateFailureCase& c = GetParam();
    fs::create_directories(Out() + "/second");
    std::vector<std::string> sources;
    for (int i = 0; i < 3; ++i) {
        sources.push_back(Folder.File("source" + std::to_string(i) + ".mkv"));
        fs::copy_file(FixturePath("tiny.mkv"), sources.back());
        ASSERT_EQ(Add(sources.back(), (i == 1 ? "second/out" : "out") + std::to_string(i) + ".mkv"), i);
    }
    const std::string output = Out() + "/second/out1.mkv";
    c.Change(sources[1], output);
    Converter.StartConvert(1);
    ASSERT_TRUE(WaitForRunEnd());
    const std::vector<TTermination> tasks = TaskTerminations();
    ASSERT_EQ(tasks.size(), 3u);
    std::string message = c.Message;
    if (const size_t at = message.find("%s"); at != std::string::npos) message.replace(at, 2, output);
    for (const TTermination& t : tasks) {
        if (t.Index == 1) {
            EXPECT_TRUE(t.Exception);
            EXPECT_THAT(t.Message, HasSubstr(message));
        } else {
            EXPECT_TRUE(t.Finished) << t.Index << ": " << t.Message;
        }
    }
    EXPECT_EQ(fs::exists(output), !c.Left.empty());
    if (!c.Left.empty()) {
        EXPECT_EQ(ReadFile(output), c.Left);
    }
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Folder.Path()))
        EXPECT_NE(entry.path().extension(), ".part") << entry.path() << " was left behind";
    EXPECT_THAT(NamesIn(Out()), ::testing::IsSupersetOf({"out0.mkv", "out2.mkv"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ComponentLateFailures,
    ::testing::Values(
        TLateFailureCase{"SourceRemoved",
                         [](const std::string& source, const std::string&) { fs::remove(source); },
                         "source1.mkv: no such file or directory", ""},
        TLateFailureCase{"OutputFolderRemoved",
                         [](const std::string&, const std::string& output) {
                             fs::remove_all(fs::path(output).parent_path());
                         },
                         "Could not open '%s'", ""},
        TLateFailureCase{
            "FileAppearedUnderTheOutputName",
            [](const std::string&, const std::string& output) { std::ofstream(output) << "precious"; },
            "'%s' appeared after the conversion was set up; it was left as it is", "precious"}),
    [](const ::testing::TestParamInfo<TLateFailureCase>& info) { return info.param.Name; });

} // namespace
