// A phone's upright recording is coded on its side with a display matrix asking for a quarter
// turn: the size the output builder takes "as source" is the upright one the conversion gives.
#include "SourceProbe.h"

#include "../media/MediaTestSupport.h"
#include "Component/DUvuviZOD.h"
#include "FileNames/WideText.h"

#include <gtest/gtest.h>

namespace {

TEST(SourceProbeRotation, AnUprightRecordingGivesItsUprightSize) {
    ASSERT_MEDIA_LIBRARIES();
    TAVProbe probe;
    TSourceVideo source;
    std::string error;
    ASSERT_TRUE(ProbeSourceVideo(probe, WideText::FromUtf8(FixturePath("rotated90.mp4")), source, error))
        << error;
    EXPECT_EQ(source.Width, 240);
    EXPECT_EQ(source.Height, 320);
    EXPECT_GT(source.BitRate, 0);
}

TEST(SourceProbeRotation, TheConvertersProbeOfATaskGivesTheUprightSizeToo) {
    ASSERT_MEDIA_LIBRARIES();
    TDUvuviZOD converter;
    ASSERT_TRUE(converter.LoadAVLib(L""));
    const int task = converter.AddTask(FixturePathW(L"rotated90.mp4"));
    ASSERT_GE(task, 0) << converter.LastErrMsg();
    const TSourceVideo source = SourceVideoOf(converter.TaskProbe(task));
    EXPECT_EQ(source.Width, 240);
    EXPECT_EQ(source.Height, 320);
}

} // namespace
