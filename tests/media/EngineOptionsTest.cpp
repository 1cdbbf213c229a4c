/*
 * Tests how TCustomFFmpeg::ParseOption and the typed setters turn option text into engine state.
 * They check which values are refused, with the exact FFmpegException text that is also kept as
 * LastError, and that a refused value leaves earlier state untouched. They also cover how numbers,
 * flags, switches, durations, matrices, stream maps, pad colours and metadata are read, and which
 * defaults the setters keep. Table-driven tests build a fresh, reinitialised engine per case so no
 * state leaks between rows. The other tests use the fixture's Engine, and their calls build on
 * each other in order.
 */
#include "EngineOptionsFixture.h"

#include "MediaTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>

namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

// Compared with exact equality, so the line break between the two sentences is part of the
// expected text.
const char* const VerticalCrop = "Vertical crop dimensions are outside the range of the original image.\n"
                                 "Remember to crop first and scale second.";
const char* const HorizontalCrop = "Horizontal crop dimensions are outside the range of the original image.\n"
                                   "Remember to crop first and scale second.";

// A refused value must raise FFmpegException whose what() equals the message, and the same text
// must stay readable as LastError afterwards. "2147483646x2" passes the even-size check, and its
// area is beyond the int range, yet the row expects it reported as too large.
TEST_F(EngineOptions, RejectedValuesRaiseTheirMessageAndKeepItAsLastError) {
    // One row: option name, value text and the exact message expected.
    const struct {
        const char* Name;
        const char* Value;
        const char* Message;
    } cases[] = {
        {"s", "abc", "Incorrect frame size"},
        {"s", "641x480", "Frame size must be a multiple of 2"},
        {"s", "640x481", "Frame size must be a multiple of 2"},
        {"s", "100000x100000", "Frame size 100000x100000 is too large"},
        {"s", "2147483646x2", "Frame size 2147483646x2 is too large"},
        {"r", "abc", "Incorrect frame rate"},
        {"r", "", "Incorrect frame rate"},
        {"qscale", "0", "qscale must be > 0.0 and <= 255"},
        {"qscale", "255.5", "qscale must be > 0.0 and <= 255"},
        {"qscale", "-3", "qscale must be > 0.0 and <= 255"},
        {"pass", "3", "pass number can be only 1 or 2"},
        {"pass", "0", "pass number can be only 1 or 2"},
        {"aspect", "4:0", "Incorrect aspect ratio specification."},
        {"aspect", "4:-3", "Incorrect aspect ratio specification."},
        {"aspect", "wide", "Incorrect aspect ratio specification."},
        {"aspect", "x:9", "Incorrect aspect ratio specification."}, // text that is no number reads as 0
        // no input has set the frame size yet, so any crop is outside the picture
        {"croptop", "10", VerticalCrop},
        {"cropbottom", "2", VerticalCrop},
        {"cropleft", "10", HorizontalCrop},
        {"cropright", "0", HorizontalCrop},
        {"croptop", "3", "Top crop size must be a multiple of 2"},
        {"cropbottom", "5", "Bottom crop size must be a multiple of 2"},
        {"cropleft", "1", "Left crop size must be a multiple of 2"},
        {"cropright", "7", "Right crop size must be a multiple of 2"},
        {"padtop", "3", "Top pad size must be a multiple of 2"},
        {"padbottom", "1", "Bottom pad size must be a multiple of 2"},
        {"padleft", "5", "Left pad size must be a multiple of 2"},
        {"padright", "9", "Right pad size must be a multiple of 2"},
        {"vtag", "XVI", "video tag parameter must be 4 chars"},
        {"vtag", "", "video tag parameter must be 4 chars"},
        {"atag", "mp4a1", "audio tag parameter must be 4 chars"},
        {"metadata", "title", "Missing ="},
        {"itsscale", "20:1.5", "stream index over MAX_STREAMS(20)"},
        {"intra_matrix", "1,2,3", "Syntax error in matrix \"1,2,3\" at coeff 2"},
        {"inter_matrix", "", "Syntax error in matrix \"\" at coeff 0"},
        {"t", "abc", "Invalid duration specification for t: abc"},
        {"ss", "1:xx", "Invalid duration specification for ss: 1:xx"},
        {"itsoffset", "", "Invalid duration specification for itsoffset: "},
        {"timestamp", "yesterday", "Invalid date specification for timestamp: yesterday"},
        {"f", "nosuchformat", "Unknown input or output format: nosuchformat"},
        {"vbsf", " nosuch_bsf ", "Unknown bitstream filter nosuch_bsf"},
        {"absf", "nosuch_bsf=x", "Unknown bitstream filter nosuch_bsf=x"},
        {"threads", "-1", "threads must be 0 (automatic) or more"},
    };
    for (const auto& c : cases) {
        // A fresh, reinitialised engine per row, so that a crop row sees no frame size and no
        // earlier row's metadata or matrix is present.
        TCustomFFmpeg engine;
        engine.Reinitialize();
        // RejectionBy returns "(accepted)" when nothing is thrown, so a wrongly accepted value
        // fails with a readable mismatch, and the streamed name=value names the row.
        EXPECT_EQ(RejectionBy(engine, c.Name, c.Value), c.Message) << c.Name << "=" << c.Value;
        // The message must survive the throw unchanged as the engine's last error.
        EXPECT_EQ(engine.LastError(), c.Message) << c.Name << "=" << c.Value;
    }
}

// A good value is set first and then a bad one for the same option; the engine must not have
// half-applied the bad one.
TEST_F(EngineOptions, ARejectedValueLeavesThePreviousStateAlone) {
    const struct {
        const char* Name;
        const char* Good;
        const char* Bad;
        // Tests that the field still holds what Good set. For example, "16:9" gives about 1.78,
        // which is above 1.7. "t" "5" gives 5,000,000 microseconds. "f" "avi" sets both the output
        // and the input format, so both must still be set after the bad name.
        std::function<bool(const TCustomFFmpeg&)> Kept;
    } cases[] = {
        {"qscale", "10", "255.5", [](const TCustomFFmpeg& e) { return e.VideoQScale == 10.0f; }},
        {"pass", "2", "3", [](const TCustomFFmpeg& e) { return e.DoPass == 2; }},
        {"aspect", "16:9", "4:0", [](const TCustomFFmpeg& e) { return e.FrameAspectRatio > 1.7f; }},
        {"vtag", "XVID", "DX5", [](const TCustomFFmpeg& e) { return e.VideoCodecTag == 0x44495658u; }},
        {"metadata", "a=1", "b", [](const TCustomFFmpeg& e) { return e.Metadata.size() == 1; }},
        {"itsscale", "1:2", "20:3", [](const TCustomFFmpeg& e) { return e.InputTsScale(0, 1) == 2.0; }},
        {"t", "5", "x", [](const TCustomFFmpeg& e) { return e.RecordingTime == 5000000; }},
        {"f", "avi", "nosuch", [](const TCustomFFmpeg& e) { return e.OutputFormat && e.InputFormat; }},
        {"vbsf", "null", "nosuch_bsf",
         [](const TCustomFFmpeg& e) { return e.PendingBitstreamFilters[fcVideo].size() == 1; }},
        {"padtop", "4", "5", [](const TCustomFFmpeg& e) { return e.PadTop == 4; }},
    };
    for (const auto& c : cases) {
        TCustomFFmpeg engine;
        engine.Reinitialize();
        // Not wrapped in an expectation: if the good value were refused, the uncaught exception
        // ends the test as a failure.
        engine.ParseOption(c.Name, c.Good);
        // The exception type only is checked here; the messages are covered by the rejection test.
        EXPECT_THROW(engine.ParseOption(c.Name, c.Bad), FFmpegException) << c.Name;
        EXPECT_TRUE(c.Kept(engine)) << c.Name << "=" << c.Bad;
    }
}

// Each row must raise ConversionError, not FFmpegException, and its text must quote the given
// value. A leading blank, a double sign, a unit suffix, a decimal point in an integer option, a
// second decimal point, hex notation and a value beyond the int range are all refused. "qscale" ""
// and "pass" "two" show that the text is converted before the option's own range check would run.
TEST_F(EngineOptions, NumbersMustBeWholeNumbersOrRaiseAConversionErrorNamingTheText) {
    const struct {
        const char* Name;
        const char* Value;
    } cases[] = {
        {"vsync", "abc"}, {"dc", "1.5"},  {"vol", ""},          {"top", " 1"},       {"vc", "+-1"},
        {"fs", "12k"},    {"ar", "44.1"}, {"pass", "two"},      {"croptop", "2px"},  {"muxdelay", "x"},
        {"aq", "1.5.2"},  {"qscale", ""}, {"muxpreload", " 1"}, {"v", "9999999999"}, {"padcolor", "0xFF"},
    };
    // The fixture's engine is shared here because every row is refused, so none changes state.
    for (const auto& c : cases) {
        try {
            // Only ConversionError is caught; any other exception type escapes the loop and fails
            // the whole test.
            Engine.ParseOption(c.Name, c.Value);
            ADD_FAILURE() << c.Name << "=" << c.Value << " was accepted";
        } catch (const ConversionError& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr("\"" + std::string(c.Value) + "\"")) << c.Name;
        }
    }
    // signs are part of a number
    Engine.ParseOption("vsync", "+2");
    Engine.ParseOption("top", "-1");
    Engine.ParseOption("aq", "-2.5");
    // "+2" reads as 2.
    EXPECT_EQ(Engine.VideoSyncMethod, 2);
    EXPECT_EQ(Engine.TopFieldFirst, -1);
    EXPECT_EQ(Engine.AudioQScale, -2.5f);
}

// "vn" and "an" are flags: any text except "0" sets them, and "0" clears them, even the empty
// text. "copyts" and "xerror" are switches: any value, "0" included, sets them.
TEST_F(EngineOptions, FlagsAreSetByAnyValueButZeroAndSwitchesByAnyValue) {
    Engine.ParseOption("vn", "");
    EXPECT_TRUE(Engine.VideoDisable);
    Engine.ParseOption("vn", "0");
    EXPECT_FALSE(Engine.VideoDisable);
    Engine.ParseOption("an", "yes");
    EXPECT_TRUE(Engine.AudioDisable);
    Engine.ParseOption("copyts", "0");
    EXPECT_TRUE(Engine.CopyTs);
    Engine.ParseOption("xerror", "0");
    EXPECT_TRUE(Engine.ExitOnError);

    // Each row pairs an option with the bool it must set. Engine.*Field works because these
    // members belong to TEngineOptionState, which the engine's type inherits.
    const struct {
        const char* Name;
        bool TEngineOptionState::*Field;
    } flags[] = {
        {"dump", &TEngineOptionState::PktDump},       {"hex", &TEngineOptionState::HexDump},
        {"re", &TEngineOptionState::RateEmulation},   {"loop_input", &TEngineOptionState::LoopInput},
        {"shortest", &TEngineOptionState::Shortest},  {"intra", &TEngineOptionState::IntraOnly},
        {"sameq", &TEngineOptionState::SameQuality},  {"deinterlace", &TEngineOptionState::Deinterlace},
        {"psnr", &TEngineOptionState::DoPsnr},        {"qphist", &TEngineOptionState::QpHistogram},
        {"force_fps", &TEngineOptionState::ForceFps}, {"sn", &TEngineOptionState::SubtitleDisable},
        {"isync", &TEngineOptionState::InputSync},
    };
    // Each field must start false after Reinitialize. The rows touch distinct fields, so their
    // order in the shared engine does not matter.
    for (const auto& f : flags) {
        EXPECT_FALSE(Engine.*f.Field) << f.Name;
        Engine.ParseOption(f.Name, "1");
        EXPECT_TRUE(Engine.*f.Field) << f.Name;
    }
}

// Each row sets one option on a fresh engine and reads back the field it should reach. "fs"
// 5000000000 needs a 64-bit field. "ar" "0" and "ac" "-1" leave the defaults 44100 and 2. "r"
// "pal" and "s" "vga" are names for 25/1 and 640x480. An unknown "pix_fmt" is stored as
// AV_PIX_FMT_NONE without throwing. Tags pack the four characters with the first in the lowest
// byte, as the XVID and mp4a rows show.
TEST_F(EngineOptions, NumericOptionsReachTheirStateItems) {
    const struct {
        const char* Name;
        const char* Value;
        std::function<bool(const TCustomFFmpeg&)> Check;
    } cases[] = {
        {"loop_output", "3", [](const TCustomFFmpeg& e) { return e.LoopOutput == 3; }},
        {"async", "1", [](const TCustomFFmpeg& e) { return e.AudioSyncMethod == 1; }},
        {"vglobal", "2", [](const TCustomFFmpeg& e) { return e.VideoGlobalHeader == 2; }},
        {"programid", "7", [](const TCustomFFmpeg& e) { return e.ProgramId == 7; }},
        {"copyinkf", "1", [](const TCustomFFmpeg& e) { return e.CopyInitialNonKeyframes == 1; }},
        {"vdt", "16", [](const TCustomFFmpeg& e) { return e.VideoDiscard == 16; }},
        {"me_threshold", "4", [](const TCustomFFmpeg& e) { return e.MeThreshold == 4; }},
        {"dc", "10", [](const TCustomFFmpeg& e) { return e.IntraDcPrecision == 10; }},
        {"vol", "1024", [](const TCustomFFmpeg& e) { return e.AudioVolume == 1024; }},
        {"vc", "2", [](const TCustomFFmpeg& e) { return e.VideoChannel == 2; }},
        {"fs", "5000000000", [](const TCustomFFmpeg& e) { return e.LimitFileSize == 5000000000; }},
        {"vframes", "100", [](const TCustomFFmpeg& e) { return e.MaxFrames[flVideo] == 100; }},
        {"aframes", "50", [](const TCustomFFmpeg& e) { return e.MaxFrames[flAudio] == 50; }},
        {"dframes", "5", [](const TCustomFFmpeg& e) { return e.MaxFrames[flData] == 5; }},
        {"adrift_threshold", "0.25", [](const TCustomFFmpeg& e) { return e.AudioDriftThreshold == 0.25f; }},
        {"dts_delta_threshold", "3", [](const TCustomFFmpeg& e) { return e.DtsDeltaThreshold == 3.0f; }},
        {"aq", "4", [](const TCustomFFmpeg& e) { return e.AudioQScale == 4.0f; }},
        {"muxdelay", "0", [](const TCustomFFmpeg& e) { return e.MuxMaxDelay == 0.0f; }},
        {"muxpreload", "1.5", [](const TCustomFFmpeg& e) { return e.MuxPreload == 1.5f; }},
        {"qscale", "255", [](const TCustomFFmpeg& e) { return e.VideoQScale == 255.0f; }},
        {"pass", "1", [](const TCustomFFmpeg& e) { return e.DoPass == 1; }},
        {"threads", "0", [](const TCustomFFmpeg& e) { return e.CodecThreadCount == 0; }},
        {"threads", "4", [](const TCustomFFmpeg& e) { return e.CodecThreadCount == 4; }},
        {"ar", "22050", [](const TCustomFFmpeg& e) { return e.AudioSampleRate == 22050; }},
        {"ar", "0", [](const TCustomFFmpeg& e) { return e.AudioSampleRate == 44100; }},
        {"ac", "-1", [](const TCustomFFmpeg& e) { return e.AudioChannels == 2; }},
        {"ac", "6", [](const TCustomFFmpeg& e) { return e.AudioChannels == 6; }},
        {"aspect", "16:9",
         [](const TCustomFFmpeg& e) { return std::abs(e.FrameAspectRatio - 16.0f / 9) < 1e-6; }},
        {"aspect", "1.5", [](const TCustomFFmpeg& e) { return e.FrameAspectRatio == 1.5f; }},
        {"r", "30000/1001",
         [](const TCustomFFmpeg& e) { return e.FrameRate.num == 30000 && e.FrameRate.den == 1001; }},
        {"r", "pal", [](const TCustomFFmpeg& e) { return e.FrameRate.num == 25 && e.FrameRate.den == 1; }},
        {"s", "640x480", [](const TCustomFFmpeg& e) { return e.FrameWidth == 640 && e.FrameHeight == 480; }},
        {"s", "vga", [](const TCustomFFmpeg& e) { return e.FrameWidth == 640 && e.FrameHeight == 480; }},
        {"pix_fmt", "yuv422p", [](const TCustomFFmpeg& e) { return e.FramePixFmt == AV_PIX_FMT_YUV422P; }},
        {"pix_fmt", "nosuch", [](const TCustomFFmpeg& e) { return e.FramePixFmt == AV_PIX_FMT_NONE; }},
        {"sample_fmt", "fltp", [](const TCustomFFmpeg& e) { return e.AudioSampleFmt == AV_SAMPLE_FMT_FLTP; }},
        {"vtag", "XVID", [](const TCustomFFmpeg& e) { return e.VideoCodecTag == 0x44495658u; }},
        {"atag", "mp4a", [](const TCustomFFmpeg& e) { return e.AudioCodecTag == 0x6134706Du; }},
    };
    for (const auto& c : cases) {
        TCustomFFmpeg engine;
        engine.Reinitialize();
        // EXPECT_NO_THROW keeps the loop going when one row throws, so the check on the next line
        // still reports that row.
        EXPECT_NO_THROW(engine.ParseOption(c.Name, c.Value)) << c.Name << "=" << c.Value;
        EXPECT_TRUE(c.Check(engine)) << c.Name << "=" << c.Value;
    }
}

// The width and height are stored before the even-size check raises, so a refused "s" does change
// the frame size, unlike the values of the preserving test.
TEST_F(EngineOptions, AnOddFrameSizeIsRefusedButStaysStored) {
    EXPECT_EQ(Rejection("s", "641x480"), "Frame size must be a multiple of 2");
    EXPECT_EQ(Engine.FrameWidth, 641);
    EXPECT_EQ(Engine.FrameHeight, 480);
}

// Each crop is taken from the frame size at once: 480 - 10 - 20 = 450 rows and 640 - 32 - 8 = 600
// columns. A negative crop, whether from text or from the setter, changes nothing.
TEST_F(EngineOptions, CropsReduceTheFrameSizeAtOnceAndNegativeOnesAreIgnored) {
    Engine.ParseOption("s", "640x480");
    Engine.ParseOption("croptop", "10");
    Engine.ParseOption("cropbottom", "20");
    Engine.ParseOption("cropleft", "32");
    Engine.ParseOption("cropright", "8");
    Engine.ParseOption("croptop", "-2");
    Engine.SetCropLeft(-4);
    EXPECT_EQ(Engine.CropTop, 10);
    EXPECT_EQ(Engine.CropBottom, 20);
    EXPECT_EQ(Engine.CropLeft, 32);
    EXPECT_EQ(Engine.CropRight, 8);
    EXPECT_EQ(Engine.FrameHeight, 450);
    EXPECT_EQ(Engine.FrameWidth, 600);
    // the remaining height is the limit now
    EXPECT_EQ(Rejection("cropbottom", "450"), VerticalCrop);
    EXPECT_EQ(Rejection("cropright", "600"), HorizontalCrop);
    EXPECT_EQ(Engine.FrameHeight, 450);
    EXPECT_EQ(Engine.CropBottom, 20);
}

// "padbottom" "0" is accepted. Negative pads from SetPadRight and from "padright" text are both
// ignored, so PadRight keeps its default 0.
TEST_F(EngineOptions, PadsAreStoredAndNegativeOnesIgnored) {
    Engine.ParseOption("padtop", "16");
    Engine.ParseOption("padbottom", "0");
    Engine.SetPadLeft(8);
    Engine.SetPadRight(-2);
    Engine.ParseOption("padright", "-6");
    EXPECT_EQ(Engine.PadTop, 16);
    EXPECT_EQ(Engine.PadBottom, 0);
    EXPECT_EQ(Engine.PadLeft, 8);
    EXPECT_EQ(Engine.PadRight, 0);
}

TEST_F(EngineOptions, PadColourIsConvertedToYUVByTheFixedPointFormula) {
    // The default {16, 128, 128} differs from what RGB 0 converts to ({0, 128, 128}), so the
    // default is set directly rather than converted.
    EXPECT_THAT(Engine.PadColor, ElementsAre(16, 128, 128)); // black by default
    // The row comments show red in the lowest byte and blue in the highest, and each row gives the
    // Y, U and V bytes expected.
    const struct {
        int RGB;
        std::array<uint8_t, 3> YUV;
    } cases[] = {
        {0, {0, 128, 128}},          {0xFFFFFF, {255, 128, 128}}, {0x0000FF, {76, 85, 255}}, // red
        {0x00FF00, {150, 43, 21}},                                                           // green
        {0xFF0000, {29, 255, 107}},                                                          // blue
        {0x808080, {128, 128, 128}},                                                         // grey
        {0x7F000000, {0, 128, 128}}, // bits above blue are not part of the colour
    };
    for (const auto& c : cases) {
        // The colour is passed as decimal text, because "padcolor" refuses hex such as "0xFF".
        // Each row is checked through the option and again through SetPadColor; both must give the
        // same bytes.
        Engine.ParseOption("padcolor", std::to_string(c.RGB));
        EXPECT_EQ(Engine.PadColor, c.YUV) << std::hex << c.RGB;
        Engine.SetPadColor(c.RGB);
        EXPECT_EQ(Engine.PadColor, c.YUV) << std::hex << c.RGB;
    }
}

// The matrix text is "2,4,...,128", with coefficient i at 2*(i+1), so index 63 holds 128. The
// extra ",999,junk" after the 64th item is ignored and not refused. Setting the intra matrix must
// leave the inter matrix unset.
TEST_F(EngineOptions, QuantiserMatricesTakeSixtyFourCoefficients) {
    std::string full;
    for (int i = 1; i <= 64; ++i)
        full += (i > 1 ? "," : "") + std::to_string(i * 2);
    Engine.ParseOption("intra_matrix", full + ",999,junk");
    ASSERT_TRUE(Engine.IntraMatrix);
    EXPECT_EQ((*Engine.IntraMatrix)[0], 2);
    EXPECT_EQ((*Engine.IntraMatrix)[63], 128);
    EXPECT_FALSE(Engine.InterMatrix);

    // leading blanks are allowed and each item is read up to its first non-digit
    std::string loose = " 7, 8x";
    // Adds 62 items of "1" after the 7 and 8, making exactly 64.
    for (int i = 2; i < 64; ++i)
        loose += ",1";
    Engine.ParseOption("inter_matrix", loose);
    ASSERT_TRUE(Engine.InterMatrix);
    EXPECT_EQ((*Engine.InterMatrix)[0], 7);
    EXPECT_EQ((*Engine.InterMatrix)[1], 8);

    // a short matrix keeps what was read and the rest cleared, also over an earlier matrix
    EXPECT_EQ(Rejection("intra_matrix", "5,6,7"), "Syntax error in matrix \"5,6,7\" at coeff 2");
    EXPECT_EQ((*Engine.IntraMatrix)[0], 5);
    EXPECT_EQ((*Engine.IntraMatrix)[2], 7);
    EXPECT_EQ((*Engine.IntraMatrix)[3], 0);
    EXPECT_EQ((*Engine.IntraMatrix)[63], 0);
}

// "0.1" fills the sync pair with the map's own file and stream, giving {0,1,0,1}, and "2" alone
// gives stream 0. Numbers take C prefixes: "0x1" reads as 1 and "010" as 8. "1,2;3/4" shows that
// any non-digit separates the numbers.
TEST_F(EngineOptions, StreamMapsReadFileStreamAndOptionalSyncPair) {
    const struct {
        const char* Text;
        TStreamMap Map;
    } cases[] = {
        {"0.1", {0, 1, 0, 1}},     {"0:1", {0, 1, 0, 1}}, {"0.1:1.0", {0, 1, 1, 0}},
        {"0x1.010", {1, 8, 1, 8}}, {"2", {2, 0, 2, 0}},   {"1,2;3/4", {1, 2, 3, 4}},
    };
    // Maps accumulate in the order given, so the expected list grows in step.
    std::vector<TStreamMap> expected;
    for (const auto& c : cases) {
        Engine.ParseOption("map", c.Text);
        expected.push_back(c.Map);
    }
    EXPECT_EQ(Engine.StreamMaps, expected);

    // Metadata maps take the same separators and number prefixes: "0x2.3" gives {2, 3}.
    Engine.ParseOption("map_meta_data", "1:0");
    Engine.ParseOption("map_meta_data", "0x2.3");
    EXPECT_THAT(Engine.MetaDataMaps, ElementsAre(TMetaDataMap{1, 0}, TMetaDataMap{2, 3}));
}

// No input is open yet, so both scales belong to input file 0, the next one opened. Streams not
// named read 0.0, as does any other file. 19 is the highest index accepted; 20 and -1 are refused
// with different messages.
TEST_F(EngineOptions, TimestampScalesBelongToTheNextInputFile) {
    Engine.ParseOption("itsscale", "2:0.5");
    Engine.ParseOption("itsscale", "19,3");
    EXPECT_EQ(Engine.InputTsScale(0, 2), 0.5);
    EXPECT_EQ(Engine.InputTsScale(0, 19), 3.0);
    EXPECT_EQ(Engine.InputTsScale(0, 1), 0.0);
    EXPECT_EQ(Engine.InputTsScale(1, 2), 0.0);
    EXPECT_EQ(Rejection("itsscale", "20:2"), "stream index over MAX_STREAMS(20)");
    EXPECT_EQ(Rejection("itsscale", "-1:2"), "Invalid stream index -1");
}

// Only the first '=' splits, so the value may contain more, and an empty key is kept. AddMetadata
// takes the key and value as given, '=' and all.
TEST_F(EngineOptions, MetadataSplitsAtTheFirstEqualsSign) {
    Engine.ParseOption("metadata", "title=a=b");
    Engine.ParseOption("metadata", "=only value");
    Engine.AddMetadata("key=with", "no parsing");
    EXPECT_THAT(Engine.Metadata,
                ElementsAre(Pair("title", "a=b"), Pair("", "only value"), Pair("key=with", "no parsing")));
}

// "1:02:03.5" is 3600 + 120 + 3.5 = 3723.5 s, that is 3,723,500,000 microseconds and 3,723,500 ms.
// "250ms" takes a unit suffix. A negative input offset is allowed. Dates are seconds since 1970
// UTC, and 946684800 is 2000-01-01.
TEST_F(EngineOptions, DurationsAndDatesAreMicrosecondsAndSeconds) {
    Engine.ParseOption("t", "1:02:03.5");
    EXPECT_EQ(Engine.RecordingTime, 3723500000);
    EXPECT_EQ(Engine.TotalDurationMs, 3723500);
    // a zero recording time means no limit, so it is not taken
    Engine.ParseOption("t", "0");
    EXPECT_EQ(Engine.RecordingTime, 3723500000);
    Engine.ParseOption("ss", "10");
    EXPECT_EQ(Engine.StartTime, 10000000);
    Engine.ParseOption("ss", "250ms");
    EXPECT_EQ(Engine.StartTime, 250000);
    Engine.ParseOption("itsoffset", "-1.5");
    EXPECT_EQ(Engine.InputTsOffset, -1500000);
    Engine.ParseOption("timestamp", "2000-01-01 00:00:00Z");
    EXPECT_EQ(Engine.RecTimestamp, 946684800);
    Engine.ParseOption("timestamp", "1970-01-01T00:00:01.6Z");
    EXPECT_EQ(Engine.RecTimestamp, 2); // rounded to the nearest second
}

// An empty "vstats" value picks a file named vstats_ plus six digits plus .log in the folder of
// the running executable, found here through Linux's /proc/self/exe. "vstats_file" then replaces
// that name.
TEST_F(EngineOptions, VideoStatisticsGoToADefaultFileBesideTheProgramOrANamedOne) {
    Engine.ParseOption("vstats", "");
    ASSERT_TRUE(Engine.VStatsFileName);
    const std::filesystem::path name = *Engine.VStatsFileName;
    EXPECT_EQ(name.parent_path(), std::filesystem::read_symlink("/proc/self/exe").parent_path());
    EXPECT_THAT(name.filename().string(), ::testing::MatchesRegex("vstats_[0-9]{6}\\.log"));
    Engine.ParseOption("vstats_file", "/tmp/mine.log");
    EXPECT_EQ(Engine.VStatsFileName, "/tmp/mine.log");
}

// These options keep their text verbatim, blanks and punctuation included.
TEST_F(EngineOptions, TextOptionsAreStoredAsGiven) {
    Engine.ParseOption("rc_override", "0,100,2/200,300,-50");
    Engine.ParseOption("passlogfile", "/tmp/pass");
    Engine.ParseOption("vfilters", "hflip, vflip");
    Engine.ParseOption("alang", "eng");
    Engine.ParseOption("slang", "fra");
    Engine.ParseOption("tvstd", "pal");
    EXPECT_EQ(Engine.VideoRcOverride, "0,100,2/200,300,-50");
    EXPECT_EQ(Engine.PassLogFilePrefix, "/tmp/pass");
    EXPECT_EQ(Engine.VideoFilters, "hflip, vflip");
    EXPECT_EQ(Engine.AudioLanguage, "eng");
    EXPECT_EQ(Engine.SubtitleLanguage, "fra");
    EXPECT_EQ(Engine.VideoStandard, "pal");
}

// Empty text, zero or negative values passed to these setters are dropped, and each field keeps
// its default. SetRecordingTime(0) means no limit, so RecordingTime stays INT64_MAX and
// TotalDurationMs stays -1.
TEST_F(EngineOptions, TypedSettersIgnoreEmptyAndOutOfRangeValues) {
    Engine.SetFrameSize("");
    Engine.SetFrameRate("");
    Engine.SetAspectRatio("");
    Engine.SetVideoFilters("");
    Engine.SetAudioRate(0);
    Engine.SetAudioChannels(-1);
    Engine.SetAudioVolume(-1);
    Engine.SetMuxPreload(0);
    Engine.SetMuxMaxDelay(-1);
    Engine.SetRecordingTime(0);
    Engine.SetRecordingTimeMs(-5);
    Engine.SetStartTime(-5);
    Engine.SetProgramId(-1);
    // A default-constructed state gives the expected width without hard-coding it.
    const TEngineOptionState defaults;
    EXPECT_EQ(Engine.FrameWidth, defaults.FrameWidth);
    EXPECT_EQ(Engine.FrameRate.num, 0);
    EXPECT_EQ(Engine.FrameAspectRatio, 0.0f);
    EXPECT_EQ(Engine.VideoFilters, "");
    EXPECT_EQ(Engine.AudioSampleRate, 44100);
    EXPECT_EQ(Engine.AudioChannels, 2);
    EXPECT_EQ(Engine.AudioVolume, 256);
    EXPECT_EQ(Engine.MuxPreload, 0.5f);
    EXPECT_EQ(Engine.MuxMaxDelay, 0.7f);
    EXPECT_EQ(Engine.RecordingTime, INT64_MAX);
    EXPECT_EQ(Engine.TotalDurationMs, -1);
    EXPECT_EQ(Engine.StartTime, 0);
    EXPECT_EQ(Engine.ProgramId, 0);

    // The ms setter stores microseconds: 1500 ms becomes 1,500,000.
    Engine.SetRecordingTimeMs(1500);
    EXPECT_EQ(Engine.RecordingTime, 1500000);
    EXPECT_EQ(Engine.TotalDurationMs, 1500);
    // 2,500,999 microseconds is 2500.999 ms, truncated to 2500.
    Engine.SetRecordingTime(2500999);
    EXPECT_EQ(Engine.TotalDurationMs, 2500);
    Engine.SetStartTime(7);
    EXPECT_EQ(Engine.StartTime, 7);
    // Zero is a valid program id, unlike -1.
    Engine.SetProgramId(0);
    EXPECT_EQ(Engine.ProgramId, 0);
    Engine.SetPixelFormat("nosuch");
    EXPECT_EQ(Engine.FramePixFmt, AV_PIX_FMT_NONE);
    // "DIVX" packs with 'D' in the lowest byte.
    Engine.SetVideoTag("DIVX");
    EXPECT_EQ(Engine.VideoCodecTag, 0x58564944u);
    // The setter raises like the option does and leaves the message as LastError.
    EXPECT_THROW(Engine.SetAudioTag("ab"), FFmpegException);
    EXPECT_EQ(Engine.LastError(), "audio tag parameter must be 4 chars");
}

// The ranges come out ordered by their second value (100, 100, 400, 900). A range such as {200,
// 100}, whose first value exceeds its second, is kept. HookRangeIndex, set to 2 beforehand, is
// reset to 0.
TEST_F(EngineOptions, HookTimeRangesAreSortedByTheirEnd) {
    Engine.HookRangeIndex = 2;
    Engine.SetHookTimeRanges({{500, 900}, {0, 100}, {200, 100}, {1000, 400}});
    EXPECT_THAT(Engine.HookTimeRanges, ElementsAre(THookTimeRange{0, 100}, THookTimeRange{200, 100},
                                                   THookTimeRange{1000, 400}, THookTimeRange{500, 900}));
    EXPECT_EQ(Engine.HookRangeIndex, 0u);
}

} // namespace
