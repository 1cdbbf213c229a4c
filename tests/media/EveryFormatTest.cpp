// Every format of the shipped catalogue converts, with its default choices, the way the main
// window's Start builds the task: an audio and video clip into every format, an audio-only clip
// into every audio format.
#include "CatalogueRun.h"
#include "FormatProfile.h"
#include "GlobalObject.h"
#include "OutputOptionsBuilder.h"

#include "MediaDecoding.h"
#include "MediaTestSupport.h"
#include "FileNames/WideText.h"

#include <gtest/gtest.h>

namespace {

struct TFormatCase {
    int Code;
    const char* Source;
};

void PrintTo(const TFormatCase& c, std::ostream* os) {
    *os << c.Code << " from " << c.Source;
}

// Builds the case list: code 1 from the audio and video clip comes first, ahead of the catalogue
// loop; then each non-category entry from that clip, and entries with code 200 or more once more
// from audio.wav. For example, an entry with code 205 yields two cases and one with code 12 yields
// one.
std::vector<TFormatCase> AllCases() {
    std::vector<TFormatCase> cases = {{1, "mpeg4_mp3.avi"}};
    // FormatEntries mixes category headings with formats; only the formats are converted, and a
    // heading's code is never used.
    for (const TFormatEntry& entry : FormatEntries()) {
        if (entry.IsCategory) continue;
        cases.push_back({entry.Code, "mpeg4_mp3.avi"});
        if (entry.Code >= 200) cases.push_back({entry.Code, "audio.wav"}); // with the modern formats
    }
    return cases;
}

class EveryFormat : public ::testing::TestWithParam<TFormatCase> {};

// One run of the main window's conversion path per case, checked by decoding the result with no
// errors and a frame in every media stream.
TEST_P(EveryFormat, ConvertsWithItsDefaultChoices) {
    ASSERT_MEDIA_LIBRARIES();
    TCatalogueFolder program;
    const TGlobalObject& global = program.Global;

    const int code = GetParam().Code;
    TlvFilesRecord job;
    job.SourceFile = FixturePathW(WideText::FromUtf8(GetParam().Source));
    TJobOptions options;
    std::string failure;
    // ConvertJob fills options.OutputFile, which is read next; on refusal, failure carries the
    // reason shown by the assertion.
    ASSERT_TRUE(ConvertJob(global, code, job, options, failure)) << failure;

    const std::string output = WideText::ToUtf8(options.OutputFile);
    const TDecodeReport report = DecodeMedia(output);
    ASSERT_TRUE(report.Opened) << output;
    EXPECT_EQ(report.LoggedErrors, 0);
    bool hasVideo = false;
    for (const TDecodedStream& stream : report.Streams) {
        // Data streams carry no decodable frames, so counting them would fail the frame check on
        // formats that add them.
        if (stream.Type == AVMEDIA_TYPE_DATA) continue; // the DVD muxer's navigation packets
        EXPECT_EQ(stream.Errors, 0);
        EXPECT_GT(stream.Frames, 0);
        hasVideo = hasVideo || stream.Type == AVMEDIA_TYPE_VIDEO;
    }
    // Video is expected only when the format's default codecs name a video codec and the source is
    // the audio-and-video clip; an audio-only source must give sound alone, even for a video
    // format.
    const bool videoFormat = !DefaultCodecs(global.Formats(), code).Video.empty();
    EXPECT_EQ(hasVideo, videoFormat && std::string(GetParam().Source) != "audio.wav");
    EXPECT_FALSE(report.Streams.empty());
}

INSTANTIATE_TEST_SUITE_P(Catalogue, EveryFormat, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<TFormatCase>& info) {
                             // Names look like "code205_audio". The source suffix keeps the two
                             // cases of one code apart, since gtest needs every name to be unique.
                             return "code" + std::to_string(info.param.Code) + "_" +
                                    (std::string(info.param.Source) == "audio.wav" ? "audio" : "video");
                         });

} // namespace
