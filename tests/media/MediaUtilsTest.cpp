/*
 * Unit tests for the program's text, number, date, option-store and picture-conversion helpers.
 * Pure helpers are checked with case tables. Tests that need the media libraries load them first
 * through ASSERT_MEDIA_LIBRARIES, either directly or through the LibraryTest and OptionStoreTest
 * fixtures. OptionStoreTest gives each test freshly allocated holders and frees them in TearDown,
 * and Renew reallocates them between table cases so no option carries over. The picture tests
 * build yuv420p pictures with TYuvPicture and convert them through one TRGBConverter per test.
 */
#include "Common/DateTimes.h"
#include "Common/FrameData.h"
#include "Common/MediaTexts.h"
#include "Common/Rationals.h"
#include "FFmpeg/OptionStore.h"
#include "Pictures/RGBConverter.h"

#include "Libraries/FFmpegFunctions.h"
#include "MediaTestSupport.h"
#include "FileNames/WideText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

// Fields are truncated, not rounded: 999 µs gives .000, and 65040000 µs is 65 s plus 40 ms, so
// 00:01:05.040. Hours do not wrap at 24, so 360000000000 µs shows as 100 hours.
TEST(TimeToText, SplitsMicrosecondsIntoClockFields) {
    const struct {
        int64_t Microseconds;
        const char* Text;
    } cases[] = {
        {0, "00:00:00.000"},
        {999, "00:00:00.000"},
        {65040000, "00:01:05.040"},
        {59999999, "00:00:59.999"},
        {3725123456, "01:02:05.123"},
        {360000000000, "100:00:00.000"},
        // negative values follow the truncating arithmetic field by field
        {-1500000, "00:00:-01.-500"},
        {std::numeric_limits<int64_t>::min(), "-2562047788:00:-54.-775"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeToText(c.Microseconds), c.Text) << c.Microseconds;
}

TEST(OpenErrorText, ChoosesTheTextByCodeAndNamesTheFile) {
    ASSERT_MEDIA_LIBRARIES(); // the libraries name their own codes
    // '%' in the name must come out as it is: the name is an argument, never part of the pattern
    const std::wstring name = L"/v/clip é 100%s.avi";
    // The expected prefix is the name as OpenErrorText renders it, followed by ": ".
    const std::string shown = "/v/clip \xC3\xA9 100%s.avi: ";
    const struct {
        int Code;
        const char* Text;
    } cases[] = {
        {AVERROR(EILSEQ), "Unknown format"},
        {AVERROR(EDOM), "Incorrect image filename syntax.\r\n"
                        "Use '%d' to specify the image number:\r\n"
                        "  for img1.jpg, img2.jpg, ..., use 'img%d.jpg';\r\n"
                        "  for img001.jpg, img002.jpg, ..., use 'img%03d.jpg'."},
        {AVERROR(EINVAL), "Error while parsing header"},
        {AVERROR_INVALIDDATA, "Error while parsing header"},
        {AVERROR(ENOMEM), "memory allocation error occurred"},
        {AVERROR(EIO),
         "I/O error occurred\r\nUsually that means that input file is truncated and/or corrupted."},
        {AVERROR(ENOENT), "no such file or directory"},
        // every other code: the text and the system's reason
        {-1, "Error while opening file: Operation not permitted"},
        {AVERROR_EOF, "Error while opening file: End of file"},
        {AVERROR_PROTOCOL_NOT_FOUND, "Error while opening file: Protocol not found"},
        {AVERROR(ENOSPC), "Error while opening file: No space left on device"},
        {AVERROR(EACCES), "Error while opening file: Permission denied"},
        {AVERROR(EROFS), "Error while opening file: Read-only file system"},
        {AVERROR(EISDIR), "Error while opening file: Is a directory"},
        {AVERROR(ELOOP), "Error while opening file: Too many levels of symbolic links"},
    };
    // Known codes get their fixed text; every other code gets the generic text plus the system's
    // reason, and the file name always comes first.
    for (const auto& c : cases)
        EXPECT_EQ(OpenErrorText(name, c.Code), shown + c.Text) << c.Code;
}

// A refused packet names the file and the reason, not the library call nor an open.
TEST(WriteErrorText, NamesTheFileAndTheReason) {
    ASSERT_MEDIA_LIBRARIES();
    // The reason text comes from the libraries' error strings, which is why the libraries are
    // loaded.
    EXPECT_EQ(WriteErrorText("/out/clip.dv", AVERROR(EINVAL)),
              "Could not write '/out/clip.dv': Invalid argument");
    EXPECT_EQ(WriteErrorText("/out/clip.mkv", AVERROR(ENOSPC)),
              "Could not write '/out/clip.mkv': No space left on device");
}

TEST(OpenErrorText, APathThatIsNotARegularFileSaysSo) {
    ASSERT_MEDIA_LIBRARIES();
    // AVERROR_NOT_REGULAR_FILE has its own short reason, with no generic text in front.
    EXPECT_EQ(OpenErrorText(L"/tmp/pipe", AVERROR_NOT_REGULAR_FILE), "/tmp/pipe: not a regular file");
    EXPECT_EQ(ErrorReason(AVERROR_NOT_REGULAR_FILE), "not a regular file");
}

// A unit is used only for sizes strictly above its threshold: exactly 1024 stays in bytes and
// 1048576 shows as 1024.00 KB. Negative sizes always stay in bytes.
TEST(FormatFileSize, SwitchesUnitOnlyAboveEachThreshold) {
    const struct {
        int64_t Size;
        const char* Text;
    } cases[] = {
        {0, "0 Byte"},
        {1024, "1024 Byte"},
        {1025, "1.00 KB"},
        {1536, "1.50 KB"},
        {1048576, "1024.00 KB"},
        {1048577, "1.00 MB"},
        {1073741824, "1024.00 MB"},
        {1073741825, "1.00 GB"},
        {5368709120, "5.00 GB"},
        {-5, "-5 Byte"},
        {-5368709120, "-5368709120 Byte"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFileSize(c.Size), c.Text) << c.Size;
}

TEST(GetFileSize, SizesFilesAndRejectsFoldersAndMissingNames) {
    TTempFolder folder;
    // The temporary stream closes at the end of this statement, so all 1234 bytes are on disk
    // before GetFileSize runs.
    std::ofstream(folder.File("data.bin"), std::ios::binary) << std::string(1234, 'x');
    std::ofstream(folder.File("empty.bin"), std::ios::binary).close();
    std::filesystem::create_directory(folder.File("sub"));
    const std::wstring base = WideText::FromUtf8(folder.Path()) + L"/";
    EXPECT_EQ(GetFileSize(base + L"data.bin"), 1234);
    EXPECT_EQ(GetFileSize(base + L"empty.bin"), 0);
    // A missing name, a folder and an empty name all give -1.
    EXPECT_EQ(GetFileSize(base + L"missing.bin"), -1);
    EXPECT_EQ(GetFileSize(base + L"sub"), -1);
    EXPECT_EQ(GetFileSize(L""), -1);
}

// The file is created from UTF-8 bytes and looked up by a wide name. The size must be found under
// both the C locale and a UTF-8 locale.
TEST(GetFileSize, FindsNonAsciiNamesInEveryLocale) {
    TTempFolder folder;
    std::ofstream(folder.File("vid\xC3\xA9o \xE6\xB5\x8B.avi"), std::ios::binary) << "12345";
    const std::wstring name = WideText::FromUtf8(folder.Path()) + L"/vidéo 测.avi";
    for (const char* locale : {"C", "C.UTF-8"}) {
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale;
        EXPECT_EQ(GetFileSize(name), 5) << locale;
    }
    // Puts the locale back to C for the rest of the process.
    std::setlocale(LC_ALL, "C");
}

TEST(Rationals, CompareWithoutOverflow) {
    const struct {
        AVRational A, B;
        int Sign;
    } cases[] = {
        {{1, 90000}, {1001, 30000}, -1},
        {{1001, 30000}, {1, 90000}, 1},
        {{1, 2}, {2, 4}, 0},
        {{2147483647, 1}, {1, 2147483647}, 1}, // the products need 64 bits
        {{-1, 3}, {1, 3}, -1},
    };
    // The sign of A minus B is expected. For example, 1/90000 against 1001/30000 cross-multiplies
    // to 30000 against 90090000, which gives -1, while 1/2 against 2/4 gives 4 against 4, which
    // gives 0.
    for (const auto& c : cases)
        EXPECT_EQ(CompareRational(c.A, c.B), c.Sign)
            << c.A.num << "/" << c.A.den << " vs " << c.B.num << "/" << c.B.den;
    EXPECT_DOUBLE_EQ(RationalToDouble({1, 4}), 0.25);
    EXPECT_DOUBLE_EQ(RationalToDouble({30000, 1001}), 30000.0 / 1001.0);
}

// Max bounds both numerator and denominator: 29.97 with max 30000 must give 2997/100. Huge
// magnitudes are expected as plus or minus 1/0, and NaN as 0/0.
TEST(Rationals, DoubleToRationalFindsTheNearestSmallFraction) {
    ASSERT_MEDIA_LIBRARIES();
    const struct {
        double Value;
        int Max;
        int Num, Den;
    } cases[] = {
        {1.3333333, 255, 4, 3},
        {0, 255, 0, 1},
        {0.5, 255, 1, 2},
        {16.0 / 9.0, 255, 16, 9},
        {25, 255, 25, 1},
        {-1.5, 255, -3, 2},
        {29.97, 30000, 2997, 100},
        {30000.0 / 1001.0, 65535, 30000, 1001},
        {1e30, 255, 1, 0},
        {-1e30, 255, -1, 0},
        {std::numeric_limits<double>::quiet_NaN(), 255, 0, 0},
    };
    for (const auto& c : cases) {
        const AVRational r = DoubleToRational(c.Value, c.Max);
        EXPECT_EQ(r.num, c.Num) << c.Value;
        EXPECT_EQ(r.den, c.Den) << c.Value;
    }
}

// Both bounds are inclusive, also for a negative range.
TEST(Clip, KeepsValuesInsideTheRange) {
    const struct {
        int Value, Min, Max, Result;
    } cases[] = {{5, 0, 10, 5}, {-1, 0, 10, 0},  {11, 0, 10, 10},
                 {0, 0, 10, 0}, {10, 0, 10, 10}, {-7, -9, -3, -7}};
    for (const auto& c : cases)
        EXPECT_EQ(Clip(c.Value, c.Min, c.Max), c.Result) << c.Value;
}

// Each test runs in its own process, so changing the time zone here affects no other test.
class DateTimeTest : public ::testing::Test {
  protected:
    // setenv replaces TZ, and tzset makes the C library read it again before the next local-time
    // conversion.
    static void UseTimeZone(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }
};

// The offset is measured in days, so two hours east is 2/24. Unix time 0 maps to 25569 in UTC, and
// one day later maps to 25570, plus the offset in a shifted zone.
TEST_F(DateTimeTest, TheOffsetIsTheZoneOffsetInDays) {
    UseTimeZone("UTC0");
    EXPECT_DOUBLE_EQ(TimeZoneOffset(), 0);
    EXPECT_DOUBLE_EQ(UnixToLocalDateTime(0), 25569);
    UseTimeZone("XYZ-2"); // two hours east of UTC
    EXPECT_DOUBLE_EQ(TimeZoneOffset(), 2.0 / 24);
    EXPECT_DOUBLE_EQ(UnixToLocalDateTime(86400), 25570 + 2.0 / 24);
    EXPECT_EQ(FormatDateTimeText("yyyy-mm-dd hh:nn:ss", UnixToLocalDateTime(1700000000)),
              "2023-11-15 00:13:20");
    // POSIX TZ signs are reversed: XYZ+5 is five hours west, so the same instant shows seven hours
    // earlier than under XYZ-2.
    UseTimeZone("XYZ+5");
    EXPECT_EQ(FormatDateTimeText("yyyy-mm-dd hh:nn:ss", UnixToLocalDateTime(1700000000)),
              "2023-11-14 17:13:20");
}

// Every value must come back to the same whole second in each zone, including negative times and a
// half-hour offset.
TEST_F(DateTimeTest, UnixTimesRoundTrip) {
    for (const char* tz : {"UTC0", "XYZ-2", "XYZ+5:30"}) {
        UseTimeZone(tz);
        for (int64_t seconds : {int64_t{0}, int64_t{1}, int64_t{86399}, int64_t{-86400}, int64_t{1700000000},
                                int64_t{4102444799}})
            EXPECT_EQ(DateTimeToUnix(UnixToLocalDateTime(seconds)), seconds) << tz << " " << seconds;
    }
    UseTimeZone("UTC0");
    EXPECT_EQ(DateTimeToUnix(25569 + 0.4 / 86400), 0); // rounded, not truncated
    EXPECT_EQ(DateTimeToUnix(25569 + 0.6 / 86400), 1);
}

// The value counts days from the zero point, and its fraction is the time of day: 0.75 is 18:00,
// and 3723 s is 1 h 2 min 3 s. Characters other than the field letters pass through unchanged.
TEST_F(DateTimeTest, FormatFillsEachFieldAndKeepsOtherCharacters) {
    const struct {
        const char* Format;
        double Value;
        const char* Text;
    } cases[] = {
        {"yyyy-mm-dd hh:nn:ss", 0, "1899-12-30 00:00:00"},
        {"yyyy-mm-dd hh:nn:ss", 25569.5, "1970-01-01 12:00:00"},
        {"yyyy-mm-dd", 45351, "2024-02-29"},
        {"dd/mm/yyyy at hh.nn", 45351 + 0.75, "29/02/2024 at 18.00"},
        {"yyyy-mm-dd hh:nn:ss", 25569 + 86399.9999 / 86400, "1970-01-02 00:00:00"}, // rounds to the next day
        {"hh:nn:ss", 25569 + 3723.0 / 86400, "01:02:03"},
        {"x", 25569, "x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTimeText(c.Format, c.Value), c.Text) << c.Format << " " << c.Value;
}

class LibraryTest : public ::testing::Test {
  protected:
    // A load failure stops the test in SetUp, before its body runs.
    void SetUp() override { ASSERT_MEDIA_LIBRARIES(); }
};

// Keys match without regard to case but must match whole; a null dictionary yields the default.
TEST_F(LibraryTest, MetadataValueMatchesWholeKeysInAnyCase) {
    AVDictionary* metadata = nullptr;
    ff::av_dict_set(&metadata, "title", "Clip", 0);
    ff::av_dict_set(&metadata, "ARTIST", "Band", 0);
    EXPECT_EQ(MetadataValue(metadata, "title", "-"), "Clip");
    EXPECT_EQ(MetadataValue(metadata, "Title", "-"), "Clip");
    EXPECT_EQ(MetadataValue(metadata, "artist", "-"), "Band");
    EXPECT_EQ(MetadataValue(metadata, "tit", "-"), "-"); // no prefix matches
    EXPECT_EQ(MetadataValue(metadata, "album", "none"), "none");
    EXPECT_EQ(MetadataValue(nullptr, "title", "none"), "none");
    // av_dict_set copied the keys and values, so freeing the dictionary releases them all.
    ff::av_dict_free(&metadata);
}

// A known id gives its name, and its long name where the table expects one. An unknown id falls
// back to the tag as characters plus hex when every byte prints; otherwise it gives only the hex,
// as the last cases show.
TEST_F(LibraryTest, CodecNameTextNamesKnownCodecsThenFallsBackToIdAndTag) {
    const auto unknownId = static_cast<AVCodecID>(0x7FFF);
    const struct {
        AVCodecID Id;
        unsigned Tag;
        bool Encoder;
        const char* Text;
    } cases[] = {
        {AV_CODEC_ID_H264, 0, false, "h264(H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10)"},
        {AV_CODEC_ID_MPEG4, 0, true, "mpeg4(MPEG-4 part 2)"},
        {AV_CODEC_ID_MPEG2TS, 0x34363248, false, "mpeg2ts"},
        {AV_CODEC_ID_BIN_DATA, 0x34363248, false, "bin_data"}, // known to the library, no decoder
        {unknownId, 0x34363248, false, "H264 / 0x34363248"},
        {unknownId, 0x20202020, false, "     / 0x20202020"},
        {unknownId, 1, false, "0x0001"},
        {unknownId, 0x7F363248, false, "0x7f363248"}, // DEL is not printable
        {unknownId, 0x34363280, false, "0x34363280"},
    };
    for (const auto& c : cases) {
        // Allocated without a codec so that only codec_id and codec_tag change between cases.
        AVCodecContext* ctx = ff::avcodec_alloc_context3(nullptr);
        ASSERT_NE(ctx, nullptr);
        ctx->codec_id = c.Id;
        ctx->codec_tag = c.Tag;
        EXPECT_EQ(CodecNameText(ctx, c.Encoder), c.Text) << c.Id << " " << c.Tag;
        ff::avcodec_free_context(&ctx);
    }
}

// ---- option store ----

class OptionStoreTest : public ::testing::Test {
  protected:
    // Each test starts with every holder allocated, bicubic scaling and no stored option.
    void SetUp() override {
        ASSERT_MEDIA_LIBRARIES();
        InitOptionContexts(C);
        ASSERT_TRUE(AllocOptionContexts(C, SWS_BICUBIC));
    }
    void TearDown() override { FreeOptionContexts(C); }

    // Frees and reallocates the holders so each table case starts from scratch.
    void Renew() {
        FreeOptionContexts(C);
        InitOptionContexts(C);
        ASSERT_TRUE(AllocOptionContexts(C, SWS_BICUBIC));
    }

    // Reads an integer option through the AVOption API; a failed read is reported and returns 0.
    static int64_t IntOption(void* object, const char* name) {
        int64_t value = 0;
        EXPECT_GE(ff::av_opt_get_int(object, name, 0, &value), 0) << name;
        return value;
    }

    TOptionContexts C;
};

// One codec holder exists per media kind 0 to 4, each tagged with its kind. The scaler holder
// carries the flags and a 16 by 16 size.
TEST_F(OptionStoreTest, AllocationMakesOneHolderPerKind) {
    for (int kind = 0; kind < 5; ++kind) {
        ASSERT_NE(C.CodecOptions[kind], nullptr);
        EXPECT_EQ(C.CodecOptions[kind]->codec_type, kind);
    }
    ASSERT_NE(C.FormatOptions, nullptr);
    ASSERT_NE(C.ScalerOptions, nullptr);
    EXPECT_EQ(IntOption(C.ScalerOptions, "sws_flags"), SWS_BICUBIC);
    EXPECT_EQ(IntOption(C.ScalerOptions, "srcw"), 16);
    EXPECT_EQ(IntOption(C.ScalerOptions, "dsth"), 16);
    EXPECT_EQ(C.Count, 0);
    // Freeing must null every pointer; TearDown then frees the nulled holders again.
    FreeOptionContexts(C);
    EXPECT_EQ(C.CodecOptions[0], nullptr);
    EXPECT_EQ(C.FormatOptions, nullptr);
    EXPECT_EQ(C.ScalerOptions, nullptr);
}

TEST_F(OptionStoreTest, CodecOptionsReachTheKindsTheirFlagsAllow) {
    constexpr int64_t Fresh = std::numeric_limits<int64_t>::min(); // as in a fresh holder
    const struct {
        const char* Name;
        const char* Value;
        const char* Field; // the option that reads the field back
        int64_t Expected[5];
        const char* StoredName;
    } cases[] = {
        {"b", "800k", "b", {800000, 800000, 800000, Fresh, 800000}, "b"},
        {"ar", "22050", "ar", {Fresh, 22050, 22050, Fresh, 22050}, "ar"},
        {"g", "25", "g", {25, Fresh, 25, Fresh, 25}, "g"},
        // names the holders do not know, with a kind letter in front, go to that kind alone
        {"vb", "300k", "b", {300000, Fresh, Fresh, Fresh, Fresh}, "b"},
        {"ag", "7", "g", {Fresh, 7, Fresh, Fresh, Fresh}, "g"},
    };
    // A context allocated without a codec supplies the untouched value of each field for the kinds
    // marked Fresh.
    AVCodecContext* fresh = ff::avcodec_alloc_context3(nullptr);
    ASSERT_NE(fresh, nullptr);
    for (const auto& c : cases) {
        Renew();
        EXPECT_TRUE(SetOptionByName(C, c.Name, c.Value)) << c.Name;
        for (int kind = 0; kind < 5; ++kind) {
            // Expected is indexed like AVMediaType: 0 video, 1 audio, 2 data, 3 subtitle, 4
            // attachment.
            const int64_t expected = c.Expected[kind] == Fresh ? IntOption(fresh, c.Field) : c.Expected[kind];
            EXPECT_EQ(IntOption(C.CodecOptions[kind], c.Field), expected) << c.Name << " kind " << kind;
        }
        // A kind-prefixed name is stored under the name the holders know, so vb is stored as b.
        EXPECT_THAT(C.Names, ElementsAre(c.StoredName));
        EXPECT_EQ(C.Count, 1);
        EXPECT_THAT(C.PrivateOptions, IsEmpty());
    }
    ff::avcodec_free_context(&fresh);
}

// Names the codec holders do not know reach the format or scaler holder, and Names keeps the order
// in which they were set. The value neighbor reads back as SWS_POINT.
TEST_F(OptionStoreTest, FormatAndScalerOptionsComeAfterCodecOptions) {
    EXPECT_TRUE(SetOptionByName(C, "probesize", "6000000"));
    EXPECT_TRUE(SetOptionByName(C, "sws_flags", "neighbor"));
    EXPECT_EQ(C.FormatOptions->probesize, 6000000);
    EXPECT_EQ(IntOption(C.ScalerOptions, "sws_flags"), SWS_POINT);
    EXPECT_THAT(C.Names, ElementsAre("probesize", "sws_flags"));
    EXPECT_EQ(C.Count, 2);
}

// A name or value made only of whitespace counts as blank, and nothing is stored.
TEST_F(OptionStoreTest, BlankNamesAndValuesAreRefused) {
    const std::pair<const char*, const char*> cases[] = {{"", "1"}, {" \t", "1"}, {"b", ""}, {"b", " \r\n"}};
    for (const auto& [name, value] : cases)
        EXPECT_FALSE(SetOptionByName(C, name, value)) << name << "=" << value;
    EXPECT_THAT(C.Names, IsEmpty());
    EXPECT_EQ(C.Count, 0);
}

TEST_F(OptionStoreTest, UnknownNamesFailSilently) {
    // The capture is created first so that any line SetOptionByName logged would be seen.
    TLibraryLogCapture log;
    // Unknown names are refused without a log line, also with a kind letter in front and as a bare
    // kind letter.
    for (const char* name : {"no_such_option", "vno_such_option", "sno_such", "a"})
        EXPECT_FALSE(SetOptionByName(C, name, "1")) << name;
    EXPECT_THAT(log.Lines(), IsEmpty());
    EXPECT_THAT(C.Names, IsEmpty());
    EXPECT_THAT(C.PrivateOptions, IsEmpty());
}

// Each rejection must log the library's invalid-value message at error level, including options
// that only muxers or encoders know, and nothing may be stored.
TEST_F(OptionStoreTest, BadValuesAreLoggedAndRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"b", "abc"},         // every codec holder
        {"probesize", "abc"}, // format holder
        {"sws_flags", "no_such_flag"},
        {"muxrate", "abc"}, // known only to muxers
        {"crf", "abc"},     // known only to encoders
    };
    for (const auto& [name, value] : cases) {
        // A fresh capture for each case drops the lines of the previous case.
        TLibraryLogCapture log;
        EXPECT_FALSE(SetOptionByName(C, name, value)) << name;
        EXPECT_TRUE(log.Contains(AV_LOG_ERROR, std::string("Invalid value \"") + value + "\" for option \"" +
                                                   name + "\"\n"))
            << name;
    }
    EXPECT_THAT(C.Names, IsEmpty());
    EXPECT_THAT(C.PrivateOptions, IsEmpty());
}

// vb is stored as b, so it replaces the value of the first b in place: the bit rate reads 2000000
// while b keeps its first place in Names.
TEST_F(OptionStoreTest, ARepeatedOptionKeepsItsFirstPlaceAndItsLastValue) {
    EXPECT_TRUE(SetOptionByName(C, "b", "1M"));
    EXPECT_TRUE(SetOptionByName(C, "g", "5"));
    EXPECT_TRUE(SetOptionByName(C, "vb", "2M"));
    EXPECT_THAT(C.Names, ElementsAre("b", "g"));
    EXPECT_EQ(C.Count, 2);
    EXPECT_EQ(C.CodecOptions[0]->bit_rate, 2000000);
}

// debug and fdebug each call OnVerbose once with 2; other options never call it.
TEST_F(OptionStoreTest, DebugOptionsRaiseTheLogLevel) {
    const struct {
        const char* Name;
        const char* Value;
        bool Raises;
    } cases[] = {{"b", "1M", false}, {"debug", "pict", true}, {"fdebug", "ts", true}};
    for (const auto& c : cases) {
        Renew();
        std::vector<int> levels;
        C.OnVerbose = [&](int level) { levels.push_back(level); };
        EXPECT_TRUE(SetOptionByName(C, c.Name, c.Value)) << c.Name;
        EXPECT_EQ(levels, c.Raises ? std::vector<int>{2} : std::vector<int>{}) << c.Name;
    }
}

// With no OnVerbose set, a debug option raises the library level to debug instead. The level is
// set back to info afterwards for later tests.
TEST_F(OptionStoreTest, WithoutAHandlerDebugRaisesTheLibraryLogLevel) {
    ff::av_log_set_level(AV_LOG_INFO);
    EXPECT_TRUE(SetOptionByName(C, "b", "1M"));
    EXPECT_EQ(ff::av_log_get_level(), AV_LOG_INFO);
    EXPECT_TRUE(SetOptionByName(C, "debug", "1"));
    EXPECT_EQ(ff::av_log_get_level(), AV_LOG_DEBUG);
    ff::av_log_set_level(AV_LOG_INFO);
}

// Options known only to an encoder's or muxer's private class are kept as name and value pairs
// rather than set on the holders, and a repeat replaces the value in place.
TEST_F(OptionStoreTest, PrivateOptionsAreKeptForTheCodecOrMuxerThatKnowsThem) {
    const AVCodec* x264 = ff::avcodec_find_encoder_by_name("libx264");
    const AVCodec* mpeg4 = ff::avcodec_find_encoder_by_name("mpeg4");
    const AVOutputFormat* mpegts = ff::av_guess_format("mpegts", nullptr, nullptr);
    // The test needs these encoders and this muxer in the loaded libraries.
    ASSERT_NE(x264, nullptr);
    ASSERT_NE(mpeg4, nullptr);
    ASSERT_NE(mpegts, nullptr);

    EXPECT_TRUE(SetOptionByName(C, "preset", "fast"));
    EXPECT_TRUE(SetOptionByName(C, "muxrate", "2M"));
    EXPECT_TRUE(SetOptionByName(C, "mpegts_flags", "+resend_headers")); // named constants pass
    EXPECT_TRUE(SetOptionByName(C, "coder", "cabac"));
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
    // AddPrivateOptions copies only the pairs the given class knows, in stored order; a class that
    // knows none of them, or a null class, adds nothing.
    for (const auto& c : cases) {
        AVDictionary* dictionary = nullptr;
        AddPrivateOptions(C, c.Class, &dictionary);
        std::vector<std::pair<std::string, std::string>> entries;
        const AVDictionaryEntry* entry = nullptr;
        // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so this walks the whole
        // dictionary in order.
        while ((entry = ff::av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX)))
            entries.emplace_back(entry->key, entry->value);
        EXPECT_EQ(entries, c.Expected) << (c.Class ? c.Class->class_name : "no class");
        ff::av_dict_free(&dictionary);
    }
}

// ApplyOptions copies only the stored options whose flags include every bit of the mask. So ar
// skips the video context, and g, which lacks the audio flag, skips the audio context.
TEST_F(OptionStoreTest, ApplyOptionsCopiesTheOptionsThatCarryTheFlags) {
    ASSERT_TRUE(SetOptionByName(C, "b", "800k"));
    ASSERT_TRUE(SetOptionByName(C, "ar", "22050"));
    ASSERT_TRUE(SetOptionByName(C, "g", "25"));
    ASSERT_TRUE(SetOptionByName(C, "probesize", "6000000"));

    AVCodecContext* video = ff::avcodec_alloc_context3(nullptr);
    AVCodecContext* audio = ff::avcodec_alloc_context3(nullptr);
    AVFormatContext* format = ff::avformat_alloc_context();
    ASSERT_TRUE(video && audio && format);
    // Defaults are read before any apply so the skipped cases compare against the context's own
    // values.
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
    // A zero mask copies every stored option the holder has.
    ApplyOptions(C, format, C.FormatOptions, 0);
    EXPECT_EQ(format->probesize, 6000000);

    ff::avcodec_free_context(&video);
    ff::avcodec_free_context(&audio);
    ff::avformat_free_context(format);
}

// ---- pictures to bitmaps ----

// A yuv420p picture whose top half and bottom half have the given colours.
class TYuvPicture {
  public:
    // Chroma planes are half size, rounded up, so width 7 gives 4 chroma columns. In each plane
    // the first rows / 2 rows take the top colour. On allocation failure the constructor returns
    // without filling anything.
    TYuvPicture(int width, int height, const uint8_t top[3], const uint8_t bottom[3]) {
        if (ff::av_image_alloc(Picture.Data, Picture.Linesize, width, height, AV_PIX_FMT_YUV420P, 32) < 0)
            return;
        for (int plane = 0; plane < 3; ++plane) {
            const int rows = plane == 0 ? height : (height + 1) / 2;
            const int columns = plane == 0 ? width : (width + 1) / 2;
            for (int row = 0; row < rows; ++row)
                std::memset(Picture.Data[plane] + row * Picture.Linesize[plane],
                            row < rows / 2 ? top[plane] : bottom[plane], columns);
        }
    }
    // av_image_alloc made one buffer that starts at Data[0], so freeing that pointer releases
    // every plane.
    ~TYuvPicture() { ff::av_freep(&Picture.Data[0]); }
    TPicture Picture;
};

class PictureToBitmapTest : public LibraryTest {
  protected:
    TRGBConverter R;
};

// Red fills rows 0 to 7 and blue fills rows 8 to 15. Bitmap pixels are stored blue, green, red, so
// within 10 red reads 0, 0, 255 and blue reads 255, 0, 0.
TEST_F(PictureToBitmapTest, ConvertsYuvToTopDownBgr) {
    const uint8_t red[3] = {81, 90, 240}; // BT.601 limited range
    const uint8_t blue[3] = {41, 240, 110};
    const int width = 7; // odd, so packed rows differ from padded bitmap rows
    const int height = 16;
    TYuvPicture yuv(width, height, red, blue);
    ASSERT_NE(yuv.Picture.Data[0], nullptr);

    ASSERT_TRUE(PictureToBitmap(R, yuv.Picture, AV_PIX_FMT_YUV420P, height, width));
    ASSERT_NE(R.Bitmap, nullptr);
    EXPECT_EQ(R.Bitmap->Width(), width);
    EXPECT_EQ(R.Bitmap->Height(), height);
    // rows next to the colour edge may blend; the others are pure
    for (int row : {0, 1, 5, 10, 14, 15}) {
        const uint8_t* line = R.Bitmap->ScanLine(row);
        const int expected[3] = {row < 8 ? 0 : 255, 0, row < 8 ? 255 : 0};
        for (int x = 0; x < width; ++x)
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(line[3 * x + channel], expected[channel], 10) << "row " << row << " x " << x;
    }
}

TEST_F(PictureToBitmapTest, CopiesPicturesAlreadyInTheBitmapFormat) {
    const int width = 5;
    const int height = 3;
    // Every row gets distinct bytes so that a wrong row or offset shows up.
    uint8_t source[height][32];
    for (int row = 0; row < height; ++row)
        for (int i = 0; i < 32; ++i)
            source[row][i] = static_cast<uint8_t>(row * 40 + i + 1);
    TPicture picture;
    picture.Data[0] = &source[0][0];
    picture.Linesize[0] = 32;

    ASSERT_TRUE(PictureToBitmap(R, picture, AV_PIX_FMT_BGR24, height, width));
    ASSERT_NE(R.Bitmap, nullptr);
    // Five pixels take 15 bytes, and the bitmap row is 16 bytes; the copy must follow the 32-byte
    // source line size.
    ASSERT_EQ(R.Bitmap->Stride(), 16);
    for (int row = 0; row < height; ++row) {
        const uint8_t* line = R.Bitmap->ScanLine(row);
        EXPECT_EQ(std::vector<uint8_t>(line, line + 15), std::vector<uint8_t>(source[row], source[row] + 15));
        // The padding byte at the end of each row must be zero.
        EXPECT_EQ(line[15], 0) << "row padding";
    }
}

TEST_F(PictureToBitmapTest, FailsWithoutAScalerOrABitmap) {
    const uint8_t grey[3] = {128, 128, 128};
    TYuvPicture yuv(8, 8, grey, grey);
    EXPECT_FALSE(PictureToBitmap(R, yuv.Picture, AV_PIX_FMT_VAAPI, 8, 8)); // hardware frames cannot be scaled
    // Reset first so the second case starts from default settings before the bitmap format is
    // changed.
    ResetRGBConverter(R);
    R.BitmapPixelFormat = 32; // no such bitmap here
    EXPECT_FALSE(PictureToBitmap(R, yuv.Picture, AV_PIX_FMT_YUV420P, 8, 8));
    EXPECT_EQ(R.Bitmap, nullptr);
    // CreateFrameBitmap itself refuses the 32-bit format.
    EXPECT_EQ(CreateFrameBitmap(4, 4, 32), nullptr);
}

TEST_F(PictureToBitmapTest, TheBitmapIsKeptUntilTheConverterIsReset) {
    const uint8_t grey[3] = {128, 128, 128};
    TYuvPicture large(8, 8, grey, grey);
    TYuvPicture small(4, 2, grey, grey);
    // A smaller second picture reuses the existing 8 by 8 bitmap; only ResetRGBConverter drops it.
    ASSERT_TRUE(PictureToBitmap(R, large.Picture, AV_PIX_FMT_YUV420P, 8, 8));
    const TBitmap* first = R.Bitmap.get();
    ASSERT_TRUE(PictureToBitmap(R, small.Picture, AV_PIX_FMT_YUV420P, 2, 4));
    EXPECT_EQ(R.Bitmap.get(), first);
    EXPECT_EQ(R.Bitmap->Width(), 8);

    // Set to a non-default value to show that the reset restores BGR24 and 24 bits.
    R.TargetPixFmt = AV_PIX_FMT_RGB24;
    ResetRGBConverter(R);
    EXPECT_EQ(R.Bitmap, nullptr);
    EXPECT_EQ(R.Buffer, nullptr);
    EXPECT_EQ(R.BufferSize, 0);
    EXPECT_EQ(R.ToRGB, nullptr);
    EXPECT_EQ(R.Current.Data[0], nullptr);
    EXPECT_EQ(R.TargetPixFmt, AV_PIX_FMT_BGR24);
    EXPECT_EQ(R.BitmapPixelFormat, 24);

    // After the reset the bitmap is rebuilt at the new picture's 4 by 2 size.
    ASSERT_TRUE(PictureToBitmap(R, small.Picture, AV_PIX_FMT_YUV420P, 2, 4));
    EXPECT_EQ(R.Bitmap->Width(), 4);
    EXPECT_EQ(R.Bitmap->Height(), 2);
}

} // namespace
