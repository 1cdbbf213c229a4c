// The codec threads the component hands a task when the user set none reach the decoders and
// encoders the pass opens; a "threads" option the user gave wins over them.
#include "TranscodeTestSupport.h"

#include <gtest/gtest.h>

namespace {

class CodecThreads : public TranscodeTest {
  protected:
    // The thread counts of the opened decoder and encoder, read while the pass runs.
    std::pair<int, int> CountsDuringPass(const std::vector<std::string>& args, int share) {
        std::pair<int, int> counts{-1, -1};
        Engine.OnProgress = [&](TCustomFFmpeg* e, int, int, int, float, float, int64_t, int) {
            if (!e->OpenedDecoders.empty()) counts.first = e->OpenedDecoders.front()->thread_count;
            if (!e->OpenedEncoders.empty()) counts.second = e->OpenedEncoders.front()->thread_count;
        };
        EXPECT_TRUE(Prepare(args)) << Failure;
        Engine.ProgressIntervalUs = 0;
        Engine.SetAutomaticCodecThreads(share);
        Engine.Start(false);
        EXPECT_TRUE(Engine.Finished()) << Engine.ErrorMessage();
        return counts;
    }
};

TEST_F(CodecThreads, TheShareReachesTheOpenedDecoderAndEncoder) {
    const auto [decoder, encoder] =
        CountsDuringPass({"-i", "IN:h264_aac.mp4", "-an", "-vcodec", "mpeg4", "OUT:a.avi"}, 2);
    EXPECT_EQ(decoder, 2);
    EXPECT_EQ(encoder, 2);
}

TEST_F(CodecThreads, ThreadsTheUserGaveWinOverTheShare) {
    const auto [decoder, encoder] = CountsDuringPass(
        {"-threads", "1", "-i", "IN:h264_aac.mp4", "-an", "-vcodec", "mpeg4", "OUT:a.avi"}, 2);
    EXPECT_EQ(decoder, 1);
    EXPECT_EQ(encoder, 1);
}

} // namespace
