/*
 * Tests a store of library options: SetOptionByName sends a name and value to a codec holder for
 * each media kind, a format holder and a scaler holder, and records each accepted name once, in
 * first-set order, in Names and Count. Options that only a particular codec's or muxer's private
 * class knows are kept as pairs in PrivateOptions. AddPrivateOptions later hands a given class the
 * pairs it knows, and ApplyOptions copies values from a holder to a real context, filtered by
 * option flags. Each store must go through InitOptionContexts, then AllocOptionContexts, and
 * finally FreeOptionContexts.
 */
#include "FFmpeg/OptionStore.h"

#include "Libraries/FFmpegFunctions.h"
#include "MediaTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

class OptionStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_MEDIA_LIBRARIES();
        InitOptionContexts(C);
        ASSERT_TRUE(AllocOptionContexts(C, SWS_BICUBIC));
    }
    void TearDown() override { FreeOptionContexts(C); }

    // Gives a loop case a freshly allocated store so names and values from earlier cases cannot
    // leak into it.
    void Renew() {
        FreeOptionContexts(C);
        InitOptionContexts(C);
        ASSERT_TRUE(AllocOptionContexts(C, SWS_BICUBIC));
    }

    // Reads an AVOption by name with no search flags; a failed read fails the test and returns 0.
    static int64_t IntOption(void* object, const char* name) {
        int64_t value = 0;
        EXPECT_GE(ff::av_opt_get_int(object, name, 0, &value), 0) << name;
        return value;
    }

    TOptionContexts C;
};

TEST_F(OptionStoreTest, AllocationMakesOneHolderPerKind) {
    // Kinds 0 to 4 are the AVMediaType values video, audio, data, subtitle and attachment, and
    // each holder's codec_type must equal its index.
    for (int kind = 0; kind < 5; ++kind) {
        ASSERT_NE(C.CodecOptions[kind], nullptr);
        EXPECT_EQ(C.CodecOptions[kind]->codec_type, kind);
    }
    ASSERT_NE(C.FormatOptions, nullptr);
    ASSERT_NE(C.ScalerOptions, nullptr);
    EXPECT_EQ(IntOption(C.ScalerOptions, "sws_flags"), SWS_BICUBIC);
    // The scaler holder is made with a 16 pixel source and destination size.
    EXPECT_EQ(IntOption(C.ScalerOptions, "srcw"), 16);
    EXPECT_EQ(IntOption(C.ScalerOptions, "dsth"), 16);
    EXPECT_EQ(C.Count, 0);
    // Freeing nulls the pointers; TearDown frees again afterwards, so a second free of a freed
    // store must do nothing.
    FreeOptionContexts(C);
    EXPECT_EQ(C.CodecOptions[0], nullptr);
    EXPECT_EQ(C.FormatOptions, nullptr);
    EXPECT_EQ(C.ScalerOptions, nullptr);
}

TEST_F(OptionStoreTest, CodecOptionsReachTheKindsTheirFlagsAllow) {
    // Marks a column to be compared with a fresh context's value, not with a number any case sets.
    constexpr int64_t Fresh = std::numeric_limits<int64_t>::min(); // as in a fresh holder
    const struct {
        const char* Name;
        const char* Value;
        // For "vb" the value is read back through "b", the name without its kind letter.
        const char* Field; // the option that reads the field back
        // Indexed by kind; for example "b" leaves the subtitle holder fresh, and "ar" leaves video
        // and subtitle fresh.
        int64_t Expected[5];
        // The name Names must hold: the kind letter is dropped, so "vb" is stored as "b".
        const char* StoredName;
    } cases[] = {
        {"b", "800k", "b", {800000, 800000, 800000, Fresh, 800000}, "b"},
        {"ar", "22050", "ar", {Fresh, 22050, 22050, Fresh, 22050}, "ar"},
        {"g", "25", "g", {25, Fresh, 25, Fresh, 25}, "g"},
        // names the holders do not know, with a kind letter in front, go to that kind alone
        {"vb", "300k", "b", {300000, Fresh, Fresh, Fresh, Fresh}, "b"},
        {"ag", "7", "g", {Fresh, 7, Fresh, Fresh, Fresh}, "g"},
    };
    // A context made without a codec supplies the default that each Fresh entry stands for.
    AVCodecContext* fresh = ff::avcodec_alloc_context3(nullptr);
    ASSERT_NE(fresh, nullptr);
    for (const auto& c : cases) {
        Renew();
        EXPECT_TRUE(SetOptionByName(C, c.Name, c.Value)) << c.Name;
        for (int kind = 0; kind < 5; ++kind) {
            const int64_t expected = c.Expected[kind] == Fresh ? IntOption(fresh, c.Field) : c.Expected[kind];
            EXPECT_EQ(IntOption(C.CodecOptions[kind], c.Field), expected) << c.Name << " kind " << kind;
        }
        EXPECT_THAT(C.Names, ElementsAre(c.StoredName));
        EXPECT_EQ(C.Count, 1);
        // Options the generic holders know never reach PrivateOptions.
        EXPECT_THAT(C.PrivateOptions, IsEmpty());
    }
    ff::avcodec_free_context(&fresh);
}

TEST_F(OptionStoreTest, FormatAndScalerOptionsComeAfterCodecOptions) {
    EXPECT_TRUE(SetOptionByName(C, "probesize", "6000000"));
    // "neighbor" is a named constant of sws_flags whose value is SWS_POINT.
    EXPECT_TRUE(SetOptionByName(C, "sws_flags", "neighbor"));
    EXPECT_EQ(C.FormatOptions->probesize, 6000000);
    EXPECT_EQ(IntOption(C.ScalerOptions, "sws_flags"), SWS_POINT);
    EXPECT_THAT(C.Names, ElementsAre("probesize", "sws_flags"));
    EXPECT_EQ(C.Count, 2);
}

TEST_F(OptionStoreTest, BlankNamesAndValuesAreRefused) {
    // Names or values made only of spaces, tabs or line ends count as blank.
    const std::pair<const char*, const char*> cases[] = {{"", "1"}, {" \t", "1"}, {"b", ""}, {"b", " \r\n"}};
    for (const auto& [name, value] : cases)
        EXPECT_FALSE(SetOptionByName(C, name, value)) << name << "=" << value;
    EXPECT_THAT(C.Names, IsEmpty());
    EXPECT_EQ(C.Count, 0);
}

TEST_F(OptionStoreTest, UnknownNamesFailSilently) {
    TLibraryLogCapture log;
    // "vno_such_option" shows that a kind letter does not rescue an unknown name, and "a" is a
    // kind letter with nothing after it.
    for (const char* name : {"no_such_option", "vno_such_option", "sno_such", "a"})
        EXPECT_FALSE(SetOptionByName(C, name, "1")) << name;
    // Unknown names leave no line in the library's log.
    EXPECT_THAT(log.Lines(), IsEmpty());
    EXPECT_THAT(C.Names, IsEmpty());
    EXPECT_THAT(C.PrivateOptions, IsEmpty());
}

TEST_F(OptionStoreTest, BadValuesAreLoggedAndRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"b", "abc"},         // every codec holder
        {"probesize", "abc"}, // format holder
        {"sws_flags", "no_such_flag"},
        {"muxrate", "abc"}, // known only to muxers
        {"crf", "abc"},     // known only to encoders
    };
    for (const auto& [name, value] : cases) {
        // A capture for each case, so each case's message is looked for on its own.
        TLibraryLogCapture log;
        EXPECT_FALSE(SetOptionByName(C, name, value)) << name;
        // The library's own message, including its trailing newline, must appear at error level.
        EXPECT_TRUE(log.Contains(AV_LOG_ERROR, std::string("Invalid value \"") + value + "\" for option \"" +
                                                   name + "\"\n"))
            << name;
    }
    EXPECT_THAT(C.Names, IsEmpty());
    EXPECT_THAT(C.PrivateOptions, IsEmpty());
}

TEST_F(OptionStoreTest, ARepeatedOptionKeepsItsFirstPlaceAndItsLastValue) {
    EXPECT_TRUE(SetOptionByName(C, "b", "1M"));
    EXPECT_TRUE(SetOptionByName(C, "g", "5"));
    // "vb" resolves to "b", so it overwrites the bit rate while "b" keeps its first place in
    // Names; 2M is 2000000.
    EXPECT_TRUE(SetOptionByName(C, "vb", "2M"));
    EXPECT_THAT(C.Names, ElementsAre("b", "g"));
    EXPECT_EQ(C.Count, 2);
    EXPECT_EQ(C.CodecOptions[0]->bit_rate, 2000000);
}

TEST_F(OptionStoreTest, DebugOptionsRaiseTheLogLevel) {
    const struct {
        const char* Name;
        const char* Value;
        bool Raises;
    } cases[] = {{"b", "1M", false}, {"debug", "pict", true}, {"fdebug", "ts", true}};
    for (const auto& c : cases) {
        Renew();
        std::vector<int> levels;
        // Only the debug options call OnVerbose, here with level 2.
        C.OnVerbose = [&](int level) { levels.push_back(level); };
        EXPECT_TRUE(SetOptionByName(C, c.Name, c.Value)) << c.Name;
        EXPECT_EQ(levels, c.Raises ? std::vector<int>{2} : std::vector<int>{}) << c.Name;
    }
}

// With no OnVerbose set, a debug option raises the process-wide library log level to AV_LOG_DEBUG
// instead.
TEST_F(OptionStoreTest, WithoutAHandlerDebugRaisesTheLibraryLogLevel) {
    ff::av_log_set_level(AV_LOG_INFO);
    EXPECT_TRUE(SetOptionByName(C, "b", "1M"));
    EXPECT_EQ(ff::av_log_get_level(), AV_LOG_INFO);
    EXPECT_TRUE(SetOptionByName(C, "debug", "1"));
    EXPECT_EQ(ff::av_log_get_level(), AV_LOG_DEBUG);
    // The log level is global, so it is put back for later tests.
    ff::av_log_set_level(AV_LOG_INFO);
}

TEST_F(OptionStoreTest, PrivateOptionsAreKeptForTheCodecOrMuxerThatKnowsThem) {
    // The encoders and the muxer are looked up only for their private classes; libx264 must be in
    // the library build.
    const AVCodec* x264 = ff::avcodec_find_encoder_by_name("libx264");
    const AVCodec* mpeg4 = ff::avcodec_find_encoder_by_name("mpeg4");
    const AVOutputFormat* mpegts = ff::av_guess_format("mpegts", nullptr, nullptr);
    ASSERT_NE(x264, nullptr);
    ASSERT_NE(mpeg4, nullptr);
    ASSERT_NE(mpegts, nullptr);

    EXPECT_TRUE(SetOptionByName(C, "preset", "fast"));
    EXPECT_TRUE(SetOptionByName(C, "muxrate", "2M"));
    EXPECT_TRUE(SetOptionByName(C, "mpegts_flags", "+resend_headers")); // named constants pass
    EXPECT_TRUE(SetOptionByName(C, "coder", "cabac"));
    // The pairs keep their first-set order, so "preset" stays first with its newer value.
    EXPECT_TRUE(SetOptionByName(C, "preset", "slow")); // replaces the value, keeps one entry
    EXPECT_THAT(C.PrivateOptions,
                ElementsAre(Pair("preset", "slow"), Pair("muxrate", "2M"),
                            Pair("mpegts_flags", "+resend_headers"), Pair("coder", "cabac")));
    EXPECT_THAT(C.Names, IsEmpty());

    const struct {
        const AVClass* Class;
        std::vector<std::pair<std::string, std::string>> Expected;
    } cases[] = {
        {x264->priv_class, {{"preset", "slow"}, {"coder", "cabac"}}},
        {mpegts->priv_class, {{"muxrate", "2M"}, {"mpegts_flags", "+resend_headers"}}},
        {mpeg4->priv_class, {}},
        {nullptr, {}},
    };
    for (const auto& c : cases) {
        AVDictionary* dictionary = nullptr;
        // Each class receives only the pairs its own options know: mpeg4's class knows none of
        // them, and a null class adds nothing.
        AddPrivateOptions(C, c.Class, &dictionary);
        std::vector<std::pair<std::string, std::string>> entries;
        const AVDictionaryEntry* entry = nullptr;
        // An empty key with AV_DICT_IGNORE_SUFFIX walks every entry in order.
        while ((entry = ff::av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX)))
            entries.emplace_back(entry->key, entry->value);
        EXPECT_EQ(entries, c.Expected) << (c.Class ? c.Class->class_name : "no class");
        ff::av_dict_free(&dictionary);
    }
}

// An option is copied only when its flags hold every bit of the mask; a mask of 0 lets everything
// through.
TEST_F(OptionStoreTest, ApplyOptionsCopiesTheOptionsThatCarryTheFlags) {
    ASSERT_TRUE(SetOptionByName(C, "b", "800k"));
    ASSERT_TRUE(SetOptionByName(C, "ar", "22050"));
    ASSERT_TRUE(SetOptionByName(C, "g", "25"));
    ASSERT_TRUE(SetOptionByName(C, "probesize", "6000000"));

    AVCodecContext* video = ff::avcodec_alloc_context3(nullptr);
    AVCodecContext* audio = ff::avcodec_alloc_context3(nullptr);
    AVFormatContext* format = ff::avformat_alloc_context();
    ASSERT_TRUE(video && audio && format);
    // Defaults from fresh contexts, to show that an option was not copied.
    const int freshGop = audio->gop_size;
    const int64_t freshProbesize = format->probesize;

    ApplyOptions(C, video, C.CodecOptions[AVMEDIA_TYPE_VIDEO], AV_OPT_FLAG_VIDEO_PARAM);
    EXPECT_EQ(video->bit_rate, 800000);
    EXPECT_EQ(video->gop_size, 25);
    EXPECT_EQ(video->sample_rate, 0); // an audio option

    ApplyOptions(C, audio, C.CodecOptions[AVMEDIA_TYPE_AUDIO],
                 AV_OPT_FLAG_AUDIO_PARAM | AV_OPT_FLAG_ENCODING_PARAM);
    EXPECT_EQ(audio->bit_rate, 800000);
    EXPECT_EQ(audio->sample_rate, 22050);
    EXPECT_EQ(audio->gop_size, freshGop); // a video option

    ApplyOptions(C, format, C.FormatOptions, AV_OPT_FLAG_ENCODING_PARAM);
    EXPECT_EQ(format->probesize, freshProbesize); // a decoding option
    ApplyOptions(C, format, C.FormatOptions, 0);
    EXPECT_EQ(format->probesize, 6000000);

    ff::avcodec_free_context(&video);
    ff::avcodec_free_context(&audio);
    ff::avformat_free_context(format);
}

} // namespace
