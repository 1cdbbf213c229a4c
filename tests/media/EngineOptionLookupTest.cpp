/*
 * Checks how single options change the engine's state: codec names and stream copy, codec lookup
 * by kind and media type, bitstream filter chains, format lookup, options that only log, the
 * fallback to the library's generic codec options, bit rate warnings, format lists, verbosity, and
 * which names take no value. Each EngineOptions test parses options on the fixture's Engine and
 * checks the log through the recorded Lines and Logged(level, text). The last test calls the
 * static name check alone, with no engine.
 */
#include "EngineOptionsFixture.h"

#include "Libraries/FFmpegFunctions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::IsEmpty;

// "copy" clears the type's codec name and sets its stream copy flag. Any other value, even an
// empty one, is stored as the name. The typed setters skip an empty name but treat "copy" the same
// way.
TEST_F(EngineOptions, CodecOptionsTakeANameOrSelectStreamCopy) {
    Engine.ParseOption("vcodec", "copy");
    EXPECT_TRUE(Engine.VideoStreamCopy);
    EXPECT_FALSE(Engine.VideoCodecName);
    Engine.ParseOption("vcodec", "mpeg4");
    EXPECT_EQ(Engine.VideoCodecName, "mpeg4");
    Engine.ParseOption("acodec", "");
    EXPECT_EQ(Engine.AudioCodecName, ""); // an empty name is a name the codec check will refuse
    Engine.ParseOption("acodec", "copy");
    EXPECT_FALSE(Engine.AudioCodecName);
    EXPECT_TRUE(Engine.AudioStreamCopy);
    Engine.ParseOption("scodec", "subrip");
    EXPECT_EQ(Engine.SubtitleCodecName, "subrip");
    EXPECT_FALSE(Engine.SubtitleStreamCopy);

    // the typed setters ignore an empty name
    Engine.SetVideoCodec("");
    EXPECT_EQ(Engine.VideoCodecName, "mpeg4");
    Engine.SetAudioCodec("aac");
    EXPECT_EQ(Engine.AudioCodecName, "aac");
    Engine.SetSubtitleCodec("copy");
    EXPECT_TRUE(Engine.SubtitleStreamCopy);
    EXPECT_FALSE(Engine.SubtitleCodecName);
}

// FindCodecByName returns a codec only of the requested kind and media type; otherwise it returns
// null and leaves a message. "Unknown" means no codec has the name, and "Invalid ... type" means
// one exists for another media type. Some names resolve to a codec of another name, and "vorbis"
// resolves differently for encoders and decoders.
TEST_F(EngineOptions, CodecNamesAreCheckedByKindAndTypeWithAliasesForMissingNames) {
    const struct {
        const char* Name;
        AVMediaType Type;
        bool Encoder;
        const char* Found; // null: refused with Message
        const char* Message;
    } cases[] = {
        {"mpeg4", AVMEDIA_TYPE_VIDEO, true, "mpeg4", ""},
        {"mpeg4", AVMEDIA_TYPE_VIDEO, false, "mpeg4", ""},
        {"nosuchcodec", AVMEDIA_TYPE_VIDEO, true, nullptr, "Unknown encoder 'nosuchcodec'"},
        {"nosuchcodec", AVMEDIA_TYPE_AUDIO, false, nullptr, "Unknown decoder 'nosuchcodec'"},
        {"mp2", AVMEDIA_TYPE_VIDEO, true, nullptr, "Invalid encoder type 'mp2'"},
        {"h264", AVMEDIA_TYPE_AUDIO, false, nullptr, "Invalid decoder type 'h264'"},
        {"libfaac", AVMEDIA_TYPE_AUDIO, true, "aac", ""},
        {"libfaac", AVMEDIA_TYPE_AUDIO, false, "aac", ""},
        {"libflac", AVMEDIA_TYPE_AUDIO, true, "flac", ""},
        {"vorbis", AVMEDIA_TYPE_AUDIO, true, "libvorbis", ""},
        {"vorbis", AVMEDIA_TYPE_AUDIO, false, "vorbis", ""},
        {"libfaac", AVMEDIA_TYPE_VIDEO, true, nullptr, "Invalid encoder type 'libfaac'"},
        {"libamr_nb", AVMEDIA_TYPE_AUDIO, true, nullptr, "Unknown encoder 'libamr_nb'"},
    };
    for (const auto& c : cases) {
        const AVCodec* codec = Engine.FindCodecByName(c.Name, c.Type, c.Encoder);
        if (c.Found) {
            ASSERT_NE(codec, nullptr) << c.Name << " " << Engine.LastError();
            EXPECT_STREQ(codec->name, c.Found);
            // The codec found must also really be an encoder or a decoder, as requested.
            EXPECT_EQ(c.Encoder ? ff::av_codec_is_encoder(codec) : ff::av_codec_is_decoder(codec), 1);
        } else {
            EXPECT_EQ(codec, nullptr) << c.Name;
            EXPECT_EQ(Engine.LastError(), c.Message);
        }
    }
}

// Each bsf option appends to the pending chain of its media type, and text after '=' becomes the
// filter's arguments. An empty value, or one with an empty name before '=', adds nothing, so the
// video chain holds 2 filters and the audio chain holds 1.
TEST_F(EngineOptions, BitstreamFiltersJoinThePendingChainOfTheirType) {
    Engine.ParseOption("vbsf", "h264_mp4toannexb");
    Engine.ParseOption("vbsf", "null=some args");
    Engine.ParseOption("absf", "aac_adtstoasc");
    Engine.ParseOption("sbsf", "null");
    Engine.ParseOption("vbsf", "");
    Engine.ParseOption("absf", "=null");
    ASSERT_EQ(Engine.PendingBitstreamFilters[fcVideo].size(), 2u);
    EXPECT_STREQ(Engine.PendingBitstreamFilters[fcVideo][0].Filter->name, "h264_mp4toannexb");
    EXPECT_EQ(Engine.PendingBitstreamFilters[fcVideo][0].Args, "");
    EXPECT_STREQ(Engine.PendingBitstreamFilters[fcVideo][1].Filter->name, "null");
    EXPECT_EQ(Engine.PendingBitstreamFilters[fcVideo][1].Args, "some args");
    ASSERT_EQ(Engine.PendingBitstreamFilters[fcAudio].size(), 1u);
    EXPECT_STREQ(Engine.PendingBitstreamFilters[fcAudio][0].Filter->name, "aac_adtstoasc");
    EXPECT_EQ(Engine.PendingBitstreamFilters[fcSubtitle].size(), 1u);
}

// -f looks the name up both as a demuxer and as a muxer, so a name only a muxer has sets
// InputFormat to null. pgmyuv sets the compatibility flag, uses image2 for both sides and logs a
// deprecation at level 1.
TEST_F(EngineOptions, FormatsAreLookedUpAsDemuxerAndMuxer) {
    Engine.ParseOption("f", "avi");
    ASSERT_TRUE(Engine.InputFormat && Engine.OutputFormat);
    EXPECT_STREQ(Engine.OutputFormat->name, "avi");
    // a name only a muxer has leaves no demuxer
    Engine.ParseOption("f", "ipod");
    EXPECT_EQ(Engine.InputFormat, nullptr);
    EXPECT_STREQ(Engine.OutputFormat->name, "ipod");

    Engine.ParseOption("f", "pgmyuv");
    EXPECT_TRUE(Engine.PgmyuvCompatibility);
    EXPECT_STREQ(Engine.InputFormat->name, "image2");
    EXPECT_STREQ(Engine.OutputFormat->name, "image2");
    EXPECT_TRUE(Logged(1, "pgmyuv format is deprecated, use image2"));

    // On a second engine the typed setters throw on an unknown name and leave the text in
    // LastError. The previous format, wav, stays in place.
    TCustomFFmpeg other;
    other.SetOutputFormat("matroska");
    other.SetInputFormat("wav");
    EXPECT_STREQ(other.OutputFormat->name, "matroska");
    EXPECT_STREQ(other.InputFormat->name, "wav");
    EXPECT_THROW(other.SetInputFormat("ipod"), FFmpegException);
    EXPECT_EQ(other.LastError(), "Unknown input format: ipod");
    EXPECT_THROW(other.SetOutputFormat("nosuch"), FFmpegException);
    EXPECT_EQ(other.LastError(), "Unknown output format: nosuch");
    EXPECT_STREQ(other.InputFormat->name, "wav");
}

// Each of these names logs exactly one level 1 line and sets no generic option, whatever value it
// is given.
TEST_F(EngineOptions, OptionsWithoutEffectOnlyLogThatTheyDoNothing) {
    for (const char* name : {"L", "h", "version", "formats", "i", "benchmark", "apre", "vpre", "spre"}) {
        Lines.clear();
        Engine.ParseOption(name, "input.avi");
        EXPECT_THAT(Lines, ::testing::SizeIs(1)) << name;
        EXPECT_TRUE(Logged(1, std::string("Do nothing: option - ") + name)) << name;
    }
    EXPECT_EQ(Engine.OptionContexts.Count, 0);
}

// A name the engine does not know falls through to the generic codec options. A name the library
// lacks as well changes no context and adds no private option. Before Reinitialize there are no
// option holders, so the setter returns false while ParseOption still does not throw.
TEST_F(EngineOptions, UnknownNamesFallBackToGenericOptionsAndOtherwiseChangeNothing) {
    Engine.ParseOption("nosuchoption", "1");
    EXPECT_EQ(Engine.OptionContexts.Count, 0);
    EXPECT_THAT(Engine.OptionContexts.PrivateOptions, IsEmpty());

    Engine.ParseOption("g", "12");
    EXPECT_EQ(Engine.OptionContexts.CodecOptions[AVMEDIA_TYPE_VIDEO]->gop_size, 12);
    EXPECT_TRUE(Engine.SetGenericIntOption("bf", 2));
    EXPECT_EQ(Engine.OptionContexts.CodecOptions[AVMEDIA_TYPE_VIDEO]->max_b_frames, 2);
    EXPECT_FALSE(Engine.SetGenericOption("nosuchoption", "1"));

    // without the option holders (before Reinitialize) nothing can be set
    TCustomFFmpeg fresh;
    EXPECT_FALSE(fresh.SetGenericOption("g", "12"));
    EXPECT_NO_THROW(fresh.ParseOption("g", "12"));
}

// -b, -vb and -ab read their value as bits/s and warn when it is below 1000. The last -ab value,
// 128000, ends up in the audio codec options.
TEST_F(EngineOptions, BitRatesBelowOneThousandWarnAboutTheUnit) {
    const struct {
        const char* Name;
        const char* Value;
        bool Warns;
    } cases[] = {
        {"b", "800000", false}, {"b", "500", true},      {"vb", "64", true},
        {"ab", "64", true},     {"ab", "128000", false},
    };
    const std::string warning =
        "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s";
    for (const auto& c : cases) {
        Lines.clear();
        Engine.ParseOption(c.Name, c.Value);
        EXPECT_EQ(Logged(1, warning), c.Warns) << c.Name << "=" << c.Value;
    }
    EXPECT_EQ(Engine.OptionContexts.CodecOptions[AVMEDIA_TYPE_AUDIO]->bit_rate, 128000);
}

// "list" logs a header and then one level 1 line per format, and it sets no format. For sample
// formats that is 1 + AV_SAMPLE_FMT_NB lines, with s16 at index 1 + its enum value. With OnLog
// cleared, nothing reaches Lines.
TEST_F(EngineOptions, FormatListsAreLoggedLineByLineOnlyWithALogSink) {
    Engine.ParseOption("pix_fmt", "list");
    ASSERT_GT(Lines.size(), 50u);
    EXPECT_THAT(Lines[0].Text, ::testing::StartsWith("name"));
    EXPECT_TRUE(std::any_of(Lines.begin(), Lines.end(), [](const TLogLine& l) {
        return l.Level == 1 && l.Text.rfind("yuv420p ", 0) == 0;
    }));
    EXPECT_EQ(Engine.FramePixFmt, AV_PIX_FMT_NONE);

    Lines.clear();
    Engine.SetSampleFormat("list");
    ASSERT_EQ(Lines.size(), 1u + AV_SAMPLE_FMT_NB);
    EXPECT_THAT(Lines[1 + AV_SAMPLE_FMT_S16].Text, ::testing::StartsWith("s16 "));
    EXPECT_EQ(Engine.AudioSampleFmt, AV_SAMPLE_FMT_NONE);

    Lines.clear();
    Engine.OnLog = nullptr;
    Engine.ParseOption("pix_fmt", "list");
    EXPECT_THAT(Lines, IsEmpty());
}

// -v sets Verbose, the fixture's LogThreshold and the library's log level. On that scale 2 maps to
// AV_LOG_DEBUG and -1 to AV_LOG_QUIET.
TEST_F(EngineOptions, VerbositySetsTheEngineTheLibraryAndTheLogThreshold) {
    Engine.ParseOption("v", "2");
    EXPECT_EQ(Engine.Verbose, 2);
    EXPECT_EQ(ff::av_log_get_level(), AV_LOG_DEBUG) << "debug on the engine's scale";
    EXPECT_EQ(LogThreshold.load(), 2);
    Engine.SetVerbose(-1);
    EXPECT_EQ(ff::av_log_get_level(), AV_LOG_QUIET);
    // a generic debug option raises the engine's verbosity to 2
    Engine.ParseOption("debug", "mb_type");
    EXPECT_EQ(Engine.Verbose, 2);
}

// The check uses the name alone and is case-sensitive, so "VN" takes a value. An unknown name also
// counts as taking one.
TEST(EngineOptionNames, SwitchesAndFlagsTakeNoValue) {
    for (const char* name :
         {"vn", "an", "sn", "y", "n", "h", "copyts", "xerror", "vstats", "shortest", "benchmark"})
        EXPECT_TRUE(TCustomFFmpeg::OptionTakesNoValue(name)) << name;
    for (const char* name : {"i", "map", "b", "vcodec", "vstats_file", "apre", "nosuchoption", "VN"})
        EXPECT_FALSE(TCustomFFmpeg::OptionTakesNoValue(name)) << name;
}
} // namespace
