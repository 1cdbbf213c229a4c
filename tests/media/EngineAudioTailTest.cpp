// The end of the sound: an encoder that takes only whole blocks gets the last partial block padded
// with silence, so a short sound keeps all of its length instead of losing up to a block.
#include "TranscodeTestSupport.h"

namespace {

struct TTailCase {
    std::string Codec;
    std::string Output;
    int Block; // samples per encoded block at 44100 Hz
};

class EngineAudioTail : public TranscodeTest, public ::testing::WithParamInterface<TTailCase> {};

TEST_P(EngineAudioTail, AShortSoundKeepsItsWholeLengthWithinOneBlock) {
    const TTailCase& c = GetParam();
    // 0.192 s is not a whole number of blocks for any of these encoders.
    ASSERT_TRUE(Convert(
        {"-i", "IN:audio.wav", "-t", "0.192", "-ar", "44100", "-acodec", "pcm_s16le", "OUT:short.wav"}))
        << Failure;
    const int64_t source = DecodeMedia(Out("short.wav")).Streams.at(0).Samples;
    ASSERT_NEAR(static_cast<double>(source), 0.192 * 44100, 1.0);

    Engine.Reinitialize();
    ASSERT_TRUE(Convert({"-i", "OUT:short.wav", "-acodec", c.Codec, "OUT:" + c.Output})) << Failure;
    const TDecodeReport out = DecodeMedia(Out(c.Output));
    ASSERT_EQ(out.Streams.size(), 1u);
    const int64_t samples = out.Streams[0].Samples;
    EXPECT_GE(samples, source) << "no sound lost at the end";
    // Padding to the block and the encoder's own start delay add at most two blocks.
    EXPECT_LE(samples, source + 2 * c.Block);
}

INSTANTIATE_TEST_SUITE_P(WholeBlockEncoders, EngineAudioTail,
                         ::testing::Values(TTailCase{"wmav2", "out.wma", 2048},
                                           TTailCase{"ac3", "out.ac3", 1536},
                                           TTailCase{"mp2", "out.mp2", 1152}),
                         [](const ::testing::TestParamInfo<TTailCase>& info) { return info.param.Codec; });

} // namespace
