// What the output-option builder learns of a source: the first video stream's size and bit rate,
// from a file the probe opens or from the converter's own probe of a task.
#include "SourceProbe.h"

#include "../media/MediaTestSupport.h"
#include "Component/DUvuviZOD.h"
#include "FileNames/WideText.h"

#include <gtest/gtest.h>

namespace {

// Each case expects the first video stream's size. A file with only audio gives 0 x 0, and a bit
// rate that the container does not store reads as 0.
TEST(SourceProbe, TheFirstVideoStreamGivesSizeAndBitRate) {
    ASSERT_MEDIA_LIBRARIES();
    const struct {
        const char* File;
        int Width;
        int Height;
        bool BitRateKnown;
    } cases[] = {
        {"h264_aac.mp4", 320, 240, true},
        {"odd_size.mkv", 322, 242, false}, // Matroska stores no stream bit rate: 0, never -1
        {"v1a2.mkv", 320, 240, false},
        {"audio.wav", 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        TAVProbe probe;
        // Every field starts at -1, so the probe must write each one, even when the value is 0.
        TSourceVideo source{-1, -1, -1};
        std::string error;
        ASSERT_TRUE(ProbeSourceVideo(probe, WideText::FromUtf8(FixturePath(c.File)), source, error)) << error;
        EXPECT_EQ(source.Width, c.Width);
        EXPECT_EQ(source.Height, c.Height);
        if (c.BitRateKnown)
            EXPECT_GT(source.BitRate, 0);
        else
            EXPECT_EQ(source.BitRate, 0);
    }
}

TEST(SourceProbe, AFileThatDoesNotOpenGivesTheProbesError) {
    ASSERT_MEDIA_LIBRARIES();
    TAVProbe probe;
    // Nonzero values show whether a failed probe touches the result.
    TSourceVideo source{1, 2, 3};
    std::string error;
    EXPECT_FALSE(ProbeSourceVideo(probe, FixturePathW(L"garbage.mkv"), source, error));
    // The error passed back is the probe's own message, and it names the file.
    EXPECT_EQ(error, probe.LastErrMsg());
    EXPECT_NE(error.find("garbage.mkv"), std::string::npos) << error;
    EXPECT_EQ(source.Width, 1) << "the source is left as it was";
}

TEST(SourceProbe, TheConvertersProbeOfATaskServesToo) {
    ASSERT_MEDIA_LIBRARIES();
    TDUvuviZOD converter;
    // The media library is loaded before a task is added. A task index below 0 reports failure,
    // with the reason in LastErrMsg.
    ASSERT_TRUE(converter.LoadAVLib(L""));
    const int task = converter.AddTask(FixturePathW(L"odd_size.mkv"));
    ASSERT_GE(task, 0) << converter.LastErrMsg();
    // SourceVideoOf reads the same fields from the probe the converter made for that task.
    const TSourceVideo source = SourceVideoOf(converter.TaskProbe(task));
    EXPECT_EQ(source.Width, 322);
    EXPECT_EQ(source.Height, 242);
    EXPECT_EQ(SourceVideoOf(converter.AVProbe()).Width, 0) << "a probe without a file knows no video";
}

} // namespace
