// The probe and a stream that asks for its pictures to be turned: the information names the turn
// and keeps the coded size, and the frames it decodes stand upright.
#include "Probe/AVProbe.h"
#include "MediaTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// rotated90.mp4 is coded 320x240 with a yellow square in the top-left corner on dark grey; shown
// upright it is 240x320 with the square top right.
enum TMarkPlace { MarkTopLeft, MarkTopRight, NoMark };

// Green of the BGR pixels a little inside the corners: the yellow square is bright, the grey dark.
TMarkPlace MarkOf(const TBitmap& frame) {
    const auto bright = [&](int x, int y) { return frame.ScanLine(y)[3 * x + 1] > 200; };
    const int right = frame.Width() - 21;
    const int bottom = frame.Height() - 21;
    if (bright(right, bottom) || bright(20, bottom)) return NoMark;
    if (bright(20, 20) && !bright(right, 20)) return MarkTopLeft;
    if (bright(right, 20) && !bright(20, 20)) return MarkTopRight;
    return NoMark;
}

class ProbeRotation : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_MEDIA_LIBRARIES();
        ASSERT_TRUE(Probe.LoadFile(FixturePathW(L"rotated90.mp4"))) << Probe.LastErrMsg();
    }
    TAVProbe Probe;
};

TEST_F(ProbeRotation, TheVideoInformationNamesTheTurnAndKeepsTheCodedSize) {
    TVideoStreamInfo video;
    ASSERT_TRUE(Probe.GetVideoStreamInfo(Probe.FirstVideoStream(), video)) << Probe.LastErrMsg();
    EXPECT_EQ(video.Rotation, 90);
    EXPECT_EQ(video.Width, 320);
    EXPECT_EQ(video.Height, 240);
    EXPECT_THAT(Probe.InfoText(), ::testing::HasSubstr("320x240"));

    TAVProbe plain;
    ASSERT_TRUE(plain.LoadFile(FixturePathW(L"h264_aac.mp4"))) << plain.LastErrMsg();
    ASSERT_TRUE(plain.GetVideoStreamInfo(plain.FirstVideoStream(), video));
    EXPECT_EQ(video.Rotation, 0);
}

TEST_F(ProbeRotation, EveryFrameStandsUpright) {
    const struct {
        const char* Access;
        int64_t Position; // -1: the next frame
    } steps[] = {{"first", 0},        {"next", -1},
                 {"next again", -1},  {"after a seek", 1000000},
                 {"cached", 1000000}, {"back to the start", 0}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Access);
        const TBitmap& frame = Probe.GetFrameBitmap(-1, step.Position);
        ASSERT_TRUE(Probe.CacheValid()) << Probe.LastErrMsg();
        EXPECT_EQ(frame.Width(), 240);
        EXPECT_EQ(frame.Height(), 320);
        EXPECT_EQ(MarkOf(frame), MarkTopRight);
    }
    EXPECT_EQ(Probe.LastFrame().Width(), 240);
    EXPECT_EQ(MarkOf(Probe.LastFrame()), MarkTopRight);
}

TEST_F(ProbeRotation, AFileWithoutATurnKeepsItsPicturesAsCoded) {
    TAVProbe plain;
    ASSERT_TRUE(plain.LoadFile(FixturePathW(L"h264_aac.mp4"))) << plain.LastErrMsg();
    const TBitmap& frame = plain.GetFrameBitmap(-1, 0);
    ASSERT_TRUE(plain.CacheValid()) << plain.LastErrMsg();
    EXPECT_EQ(frame.Width(), 320);
    EXPECT_EQ(frame.Height(), 240);
}

} // namespace
