// The work priority is an offset from the nice value the caller started the program with: "normal"
// keeps it, the lower ones add to it, and no conversion thread runs above it.
#include "Component/DUvuviZOD.h"

#include "MediaTestSupport.h"
#include "FileNames/WideText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

int ThreadNice() {
    errno = 0;
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

struct TPriorityCase {
    TConvertPriority Priority;
    int Expected; // the conversion thread's nice value when the caller runs at nice 7
};

class EnginePriority : public ::testing::TestWithParam<TPriorityCase> {};

TEST_P(EnginePriority, IsAnOffsetFromTheCallersNiceValue) {
    ASSERT_MEDIA_LIBRARIES();
    TTempFolder folder;
    std::atomic<int> lowest = 100; // the smallest nice value a conversion thread reported
    std::atomic<bool> finished = false;
    std::atomic<bool> ended = false;
    std::string failure;
    // The caller: a thread started at nice 7, as `nice -n 7 velmora-cli convert` starts the program.
    std::thread caller([&] {
        ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 7), 0);
        TDUvuviZOD converter;
        converter.SetThreadPriority(GetParam().Priority);
        converter.OnProgress = [&](int, int, int, int, float, float, int64_t, int) {
            const int nice = ThreadNice();
            for (int seen = lowest.load(); nice < seen && !lowest.compare_exchange_weak(seen, nice);) {
            }
        };
        converter.OnTerminate = [&](int index, bool done, bool, const std::string& message) {
            if (index < 0) {
                ended = true;
                return;
            }
            finished = done;
            failure = message;
        };
        TOutputOptions output;
        InitOutputOptions(output);
        output.VideoCodec = "mpeg4";
        const int index = converter.AddTask(FixturePathW(L"mpeg4_mp3.avi"));
        ASSERT_EQ(index, 0) << converter.LastErrMsg();
        ASSERT_TRUE(converter.SetOutputFile(index, WideText::FromUtf8(folder.File("out.mkv")), &output))
            << converter.LastErrMsg();
        // one worker thread, the way a run converts
        converter.StartConvert(1);
        for (int waited = 0; !ended && waited < 120000; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    caller.join();
    ASSERT_TRUE(finished) << failure;
    EXPECT_EQ(lowest.load(), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Priorities, EnginePriority,
                         ::testing::Values(TPriorityCase{tpNormal, 7}, TPriorityCase{tpLower, 12},
                                           TPriorityCase{tpLowest, 17}),
                         [](const ::testing::TestParamInfo<TPriorityCase>& info) {
                             return std::string(info.param.Priority == tpNormal  ? "normal"
                                                : info.param.Priority == tpLower ? "lower"
                                                                                 : "lowest");
                         });

} // namespace
