/*
 * Tests the shared helpers for text, time, rationals and files: clock texts from microseconds,
 * open and write error texts, file sizes and their display, rational compare and conversion,
 * clipping, day-based date values in chosen time zones, metadata lookup and codec names. Tests
 * that call into the media libraries first assert that the libraries are loaded.
 */
#include "Common/DateTimes.h"
#include "Common/MediaTexts.h"
#include "Common/Rationals.h"

#include "Libraries/FFmpegFunctions.h"
#include "MediaTestSupport.h"
#include "FileNames/WideText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>

namespace {

// Fields are truncated, not rounded: 3725123456 µs is 3725 s, which is 1 h 2 min 5 s, and .123 ms
// with the 456 µs dropped.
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
    // For each case, the name prefix is the same and only the text after it depends on the code.
    for (const auto& c : cases)
        EXPECT_EQ(OpenErrorText(name, c.Code), shown + c.Text) << c.Code;
}

// A refused packet names the file and the reason, not the library call nor an open.
TEST(WriteErrorText, NamesTheFileAndTheReason) {
    ASSERT_MEDIA_LIBRARIES();
    EXPECT_EQ(WriteErrorText("/out/clip.dv", AVERROR(EINVAL)),
              "Could not write '/out/clip.dv': Invalid argument");
    EXPECT_EQ(WriteErrorText("/out/clip.mkv", AVERROR(ENOSPC)),
              "Could not write '/out/clip.mkv': No space left on device");
}

TEST(OpenErrorText, APathThatIsNotARegularFileSaysSo) {
    ASSERT_MEDIA_LIBRARIES();
    EXPECT_EQ(OpenErrorText(L"/tmp/pipe", AVERROR_NOT_REGULAR_FILE), "/tmp/pipe: not a regular file");
    // The library's not-regular-file code has its own reason text rather than the generic one.
    EXPECT_EQ(ErrorReason(AVERROR_NOT_REGULAR_FILE), "not a regular file");
}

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
    std::ofstream(folder.File("data.bin"), std::ios::binary) << std::string(1234, 'x');
    std::ofstream(folder.File("empty.bin"), std::ios::binary).close();
    std::filesystem::create_directory(folder.File("sub"));
    const std::wstring base = WideText::FromUtf8(folder.Path()) + L"/";
    // Sizes come from the wide name.
    EXPECT_EQ(GetFileSize(base + L"data.bin"), 1234);
    EXPECT_EQ(GetFileSize(base + L"empty.bin"), 0);
    EXPECT_EQ(GetFileSize(base + L"missing.bin"), -1);
    // A folder is rejected like a missing file, with -1.
    EXPECT_EQ(GetFileSize(base + L"sub"), -1);
    EXPECT_EQ(GetFileSize(L""), -1);
}

TEST(GetFileSize, FindsNonAsciiNamesInEveryLocale) {
    TTempFolder folder;
    std::ofstream(folder.File("vid\xC3\xA9o \xE6\xB5\x8B.avi"), std::ios::binary) << "12345";
    const std::wstring name = WideText::FromUtf8(folder.Path()) + L"/vidéo 测.avi";
    // The same wide name must be found whether the locale can encode it or not.
    for (const char* locale : {"C", "C.UTF-8"}) {
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale;
        EXPECT_EQ(GetFileSize(name), 5) << locale;
    }
    // Restores the C locale so later code in this process does not run in UTF-8.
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
    // A sign of 0 means equal values, as 1/2 and 2/4 are.
    for (const auto& c : cases)
        EXPECT_EQ(CompareRational(c.A, c.B), c.Sign)
            << c.A.num << "/" << c.A.den << " vs " << c.B.num << "/" << c.B.den;
    EXPECT_DOUBLE_EQ(RationalToDouble({1, 4}), 0.25);
    EXPECT_DOUBLE_EQ(RationalToDouble({30000, 1001}), 30000.0 / 1001.0);
}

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
    static void UseTimeZone(const char* tz) {
        // tzset makes the C time functions read the changed TZ variable.
        setenv("TZ", tz, 1);
        tzset();
    }
};

TEST_F(DateTimeTest, TheOffsetIsTheZoneOffsetInDays) {
    UseTimeZone("UTC0");
    EXPECT_DOUBLE_EQ(TimeZoneOffset(), 0);
    // Date values count days from 1899-12-30, so Unix time 0 is day 25569.
    EXPECT_DOUBLE_EQ(UnixToLocalDateTime(0), 25569);
    UseTimeZone("XYZ-2"); // two hours east of UTC
    EXPECT_DOUBLE_EQ(TimeZoneOffset(), 2.0 / 24);
    EXPECT_DOUBLE_EQ(UnixToLocalDateTime(86400), 25570 + 2.0 / 24);
    // 1700000000 s is 19675 days and 80000 s, which is 22:13:20 UTC on 2023-11-14; two hours east
    // gives 00:13:20 the next day.
    EXPECT_EQ(FormatDateTimeText("yyyy-mm-dd hh:nn:ss", UnixToLocalDateTime(1700000000)),
              "2023-11-15 00:13:20");
    UseTimeZone("XYZ+5");
    // Five hours west of UTC gives 22:13:20 minus 5 h, which is 17:13:20.
    EXPECT_EQ(FormatDateTimeText("yyyy-mm-dd hh:nn:ss", UnixToLocalDateTime(1700000000)),
              "2023-11-14 17:13:20");
}

TEST_F(DateTimeTest, UnixTimesRoundTrip) {
    for (const char* tz : {"UTC0", "XYZ-2", "XYZ+5:30"}) {
        UseTimeZone(tz);
        // Covers negative times, a day's last second and a time beyond 2038.
        for (int64_t seconds : {int64_t{0}, int64_t{1}, int64_t{86399}, int64_t{-86400}, int64_t{1700000000},
                                int64_t{4102444799}})
            EXPECT_EQ(DateTimeToUnix(UnixToLocalDateTime(seconds)), seconds) << tz << " " << seconds;
    }
    UseTimeZone("UTC0");
    // 0.4 s rounds down to 0, and the next line's 0.6 s rounds up to 1.
    EXPECT_EQ(DateTimeToUnix(25569 + 0.4 / 86400), 0); // rounded, not truncated
    EXPECT_EQ(DateTimeToUnix(25569 + 0.6 / 86400), 1);
}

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
    void SetUp() override { ASSERT_MEDIA_LIBRARIES(); }
};

TEST_F(LibraryTest, MetadataValueMatchesWholeKeysInAnyCase) {
    AVDictionary* metadata = nullptr;
    ff::av_dict_set(&metadata, "title", "Clip", 0);
    ff::av_dict_set(&metadata, "ARTIST", "Band", 0);
    // A key matches in any case: "title" and "Title" find the same value.
    EXPECT_EQ(MetadataValue(metadata, "title", "-"), "Clip");
    EXPECT_EQ(MetadataValue(metadata, "Title", "-"), "Clip");
    EXPECT_EQ(MetadataValue(metadata, "artist", "-"), "Band");
    EXPECT_EQ(MetadataValue(metadata, "tit", "-"), "-"); // no prefix matches
    EXPECT_EQ(MetadataValue(metadata, "album", "none"), "none");
    // A null dictionary returns the default like a missing key.
    EXPECT_EQ(MetadataValue(nullptr, "title", "none"), "none");
    ff::av_dict_free(&metadata);
}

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
        // A context with no codec, used only to carry an id and a tag; it is freed after each
        // case.
        AVCodecContext* ctx = ff::avcodec_alloc_context3(nullptr);
        ASSERT_NE(ctx, nullptr);
        ctx->codec_id = c.Id;
        ctx->codec_tag = c.Tag;
        EXPECT_EQ(CodecNameText(ctx, c.Encoder), c.Text) << c.Id << " " << c.Tag;
        ff::avcodec_free_context(&ctx);
    }
}

} // namespace
