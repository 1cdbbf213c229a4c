// The pass's progress reports while encoders hold pictures back: an encoder that reorders pictures
// (B-frames) or looks ahead writes its first packet long after the sound's first ones, and the
// reported time must still only grow, up to the end.
#include "TranscodeTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TProgressCase {
    const char* Name;
    std::vector<std::string> Args;
};

class EngineProgress : public TranscodeTest, public ::testing::WithParamInterface<TProgressCase> {};

std::string Times(const std::vector<TProgressEvent>& events) {
    std::string text;
    for (const TProgressEvent& e : events)
        text += std::to_string(e.CurrentMs) + " ";
    return text;
}

TEST_P(EngineProgress, TheReportedTimeNeverRunsBackwardsAndReachesTheEnd) {
    std::vector<TProgressEvent> events;
    Engine.ProgressIntervalUs = 0; // a report after every packet read
    Engine.OnProgress = [&](TCustomFFmpeg*, int frame, int fps, int ms, float q, float rate, int64_t size,
                            int total) {
        events.push_back({frame, fps, ms, q, rate, size, total});
    };
    ASSERT_TRUE(Convert(GetParam().Args)) << Failure;
    ASSERT_GE(events.size(), 20u);
    for (size_t i = 1; i < events.size(); ++i) {
        ASSERT_GE(events[i].CurrentMs, events[i - 1].CurrentMs) << "report " << i << " of " << Times(events);
        ASSERT_GE(events[i].CurrentMs * 100 / events[i].TotalMs,
                  events[i - 1].CurrentMs * 100 / events[i - 1].TotalMs);
    }
    const TProgressEvent& last = events.back();
    EXPECT_EQ(last.TotalMs, events.front().TotalMs);
    EXPECT_EQ(last.CurrentMs, 2000) << Times(events);
    EXPECT_EQ(last.Frame, 50);
}

INSTANTIATE_TEST_SUITE_P(
    PicturesHeldBack, EngineProgress,
    ::testing::Values(
        // the encoder's own defaults: B-frames and a lookahead of many pictures
        TProgressCase{"X264",
                      {"-i", "IN:mpeg4_mp3.avi", "-vcodec", "libx264", "-acodec", "aac", "OUT:out.mp4"}},
        // two B-frames between the reference pictures, and sound with no delay of its own
        TProgressCase{
            "Mpeg4BFrames",
            {"-i", "IN:mpeg4_mp3.avi", "-vcodec", "mpeg4", "-bf", "2", "-acodec", "mp2", "OUT:out.avi"}}),
    [](const ::testing::TestParamInfo<TProgressCase>& info) { return std::string(info.param.Name); });

} // namespace
