/*
 * Tests TAVProbe, which opens a media file through the media libraries, answers questions about
 * its streams, programs and metadata, and builds an information text whose lines end in CR LF.
 * Most tests load a fixture, then compare stream counts, the per-stream info structs, LastErrMsg
 * and single lines of InfoText against values known for that fixture. A failed call leaves its
 * reason in LastErrMsg, and a failed load leaves the probe closed, with StreamCount at -1 and no
 * format context. SetUp asserts that the libraries are loaded; the last test unloads them to see
 * the probe refuse to work.
 */
#include "Probe/AVProbe.h"
#include "Libraries/FFmpegFunctions.h"
#include "Libraries/FFmpegLoader.h"
#include "MediaTestSupport.h"
#include "Common/MediaTexts.h"
#include "FileNames/UnicodeProtocol.h"
#include "FileNames/WideText.h"

#include <algorithm>
#include <clocale>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

class ProbeTest : public ::testing::Test {
  protected:
    // An assertion failure in SetUp stops the test before its body, so no probe call runs without
    // the libraries.
    void SetUp() override { ASSERT_MEDIA_LIBRARIES(); }

    // Streams the probe's own error text into the failure message, so a missing or broken fixture
    // shows the open error.
    void Load(const std::string& fixture) {
        ASSERT_TRUE(Probe.LoadFile(FixturePathW(WideText::FromUtf8(fixture)))) << Probe.LastErrMsg();
    }

    // The information text split at its CR LF line ends; a line without its CR would fail here.
    std::vector<std::string> InfoLines() {
        // InfoText is rebuilt on each call, so the helpers below see changes made to the context
        // after loading.
        std::string text = Probe.InfoText();
        std::vector<std::string> lines;
        size_t start = 0;
        // start moves past each CR LF it finds; for "a\r\nb\r\n" the loop yields "a" and "b" and
        // leaves start at 6, the text size.
        for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
            lines.push_back(text.substr(start, end - start));
        // Text after the last CR LF is not returned, and it leaves start short of the size. An
        // empty text passes with no lines.
        EXPECT_EQ(start, text.size()) << "the text must end with CR LF";
        return lines;
    }

    std::string LineStartingWith(const std::string& prefix) {
        for (const std::string& line : InfoLines())
            if (line.rfind(prefix, 0) == 0) return line;
        // An empty result makes the StartsWith and HasSubstr matchers fail with a readable value
        // rather than crash.
        return "";
    }

    TAVProbe Probe;
};

TEST_F(ProbeTest, CountsStreamsOfEachKindWithTheirFirstIndexes) {
    Load("v1a2.mkv");
    EXPECT_EQ(Probe.StreamCount(), 3);
    EXPECT_EQ(Probe.VideoStreamCount(), 1);
    EXPECT_EQ(Probe.AudioStreamCount(), 2);
    EXPECT_EQ(Probe.SubtitleStreamCount(), 0);
    EXPECT_EQ(Probe.ProgramCount(), 0);
    int lowestAudio = -1;
    // Walking down from the last stream leaves lowestAudio at the smallest audio index, or -1 when
    // there is none.
    for (int i = Probe.StreamCount() - 1; i >= 0; --i)
        if (Probe.IsAudioStream(i)) lowestAudio = i;
    EXPECT_EQ(Probe.FirstAudioStream(), lowestAudio);
    EXPECT_TRUE(Probe.IsVideoStream(Probe.FirstVideoStream()));
    EXPECT_EQ(Probe.FormatName(), "matroska,webm");
}

TEST_F(ProbeTest, ANegativeIndexDescribesTheFirstStreamOfThatKind) {
    Load("v1a2.mkv");
    TAudioStreamInfo first, byDefault;
    ASSERT_TRUE(Probe.GetAudioStreamInfo(Probe.FirstAudioStream(), first));
    // -1 selects the first audio stream, so both structs must agree field by field.
    ASSERT_TRUE(Probe.GetAudioStreamInfo(-1, byDefault));
    EXPECT_EQ(byDefault.Language, first.Language);
    EXPECT_EQ(byDefault.SampleRate, first.SampleRate);
    EXPECT_EQ(byDefault.Channels, first.Channels);
    EXPECT_EQ(first.Language, "eng");
    EXPECT_FALSE(first.CodecName.empty());
    EXPECT_GT(first.SampleRate, 0);
    EXPECT_GT(first.Channels, 0);

    // the second audio stream differs: it is another language
    TAudioStreamInfo second;
    int other = -1;
    // other ends at the last audio stream after the first; with two audio streams in this fixture,
    // that is the second one.
    for (int i = Probe.FirstAudioStream() + 1; i < Probe.StreamCount(); ++i)
        if (Probe.IsAudioStream(i)) other = i;
    ASSERT_GE(other, 0);
    ASSERT_TRUE(Probe.GetAudioStreamInfo(other, second));
    EXPECT_EQ(second.Language, "fra");
}

TEST_F(ProbeTest, VideoInformationComesFromTheStream) {
    Load("ntsc.mp4");
    TVideoStreamInfo video;
    ASSERT_TRUE(Probe.GetVideoStreamInfo(-1, video));
    EXPECT_GT(video.Width, 0);
    EXPECT_GT(video.Height, 0);
    // NTSC video is expected as the exact fraction 30000/1001, not a rounded rate.
    EXPECT_EQ(video.FrameRateNum, 30000);
    EXPECT_EQ(video.FrameRateDen, 1001);
    EXPECT_EQ(video.PixFmt, AV_PIX_FMT_YUV420P);
    EXPECT_THAT(video.CodecName, StartsWith("mpeg4("));
    EXPECT_NE(video.DurationUS, -1);
    EXPECT_NEAR(video.DurationUS, 2000000, 100000);
}

TEST_F(ProbeTest, AskingAnAudioOnlyFileForVideoFails) {
    Load("audio.mp3");
    TLibraryLogCapture log;
    TVideoStreamInfo video;
    // A preset width shows that a failed call resets the struct rather than leaving the caller's
    // values.
    video.Width = 320;
    EXPECT_FALSE(Probe.GetVideoStreamInfo(-1, video));
    EXPECT_EQ(Probe.LastErrMsg(), "no video stream.");
    // The message also goes to the library log at error level, with a trailing newline.
    EXPECT_TRUE(log.Contains(AV_LOG_ERROR, "no video stream.\n"));
    EXPECT_EQ(video.Width, -1);
    EXPECT_EQ(video.Height, -1);
    EXPECT_EQ(video.BitRate, -1);
    EXPECT_EQ(video.AspectRatio, -1.0f);
    EXPECT_EQ(video.CodecName, "");
}

TEST_F(ProbeTest, StreamIndexErrorsNameTheIndex) {
    Load("v1a2.mkv");
    TAudioStreamInfo audio;
    TVideoStreamInfo video;
    EXPECT_FALSE(Probe.GetAudioStreamInfo(7, audio));
    EXPECT_EQ(Probe.LastErrMsg(), "stream index #7 is invalid.");
    // Index 3 is one past the last of the three streams, so the check is exclusive at StreamCount.
    EXPECT_FALSE(Probe.IsVideoStream(3));
    EXPECT_EQ(Probe.LastErrMsg(), "stream index #3 is invalid.");
    EXPECT_FALSE(Probe.GetAudioStreamInfo(Probe.FirstVideoStream(), audio));
    EXPECT_EQ(Probe.LastErrMsg(),
              "stream #" + std::to_string(Probe.FirstVideoStream()) + " is not audio stream.");
    EXPECT_FALSE(Probe.GetVideoStreamInfo(Probe.FirstAudioStream(), video));
    EXPECT_EQ(Probe.LastErrMsg(),
              "stream #" + std::to_string(Probe.FirstAudioStream()) + " is not video stream.");
}

// No load happens, so every question must report that no file is loaded instead of touching a
// context.
TEST_F(ProbeTest, WithoutAFileEveryQuestionSaysSo) {
    TLibraryLogCapture log;
    EXPECT_EQ(Probe.StreamCount(), -1);
    EXPECT_EQ(Probe.FirstAudioStream(), -1);
    EXPECT_EQ(Probe.InfoText(), "");
    EXPECT_EQ(Probe.LastErrMsg(), "file not loaded.");
    // Here the message is logged at info level, unlike the error level of a missing stream.
    EXPECT_TRUE(log.Contains(AV_LOG_INFO, "file not loaded.\n"));
    TAudioStreamInfo audio;
    EXPECT_FALSE(Probe.GetAudioStreamInfo(0, audio));
    EXPECT_EQ(Probe.FileName(), L"");
    EXPECT_FALSE(Probe.IsAudioStream(0));
    EXPECT_EQ(Probe.LastErrMsg(), "file not loaded.");
}

TEST_F(ProbeTest, BadInputsFailWithTheOpenErrorTextAndLeaveTheProbeClosed) {
    const struct {
        const char* Fixture;
        const char* Expected; // what follows "<file name>: "
    } cases[] = {
        {"missing.avi", "no such file or directory"},
        {"empty.avi", "Error while parsing header"},
        {"garbage.mkv", "Error while parsing header"},
        {"notes.txt", "Error while parsing header"},
        {"folder.avi", "Error while opening file: Is a directory"},
        {"truncated.mp4", "Error while parsing header"},
    };
    // The same probe is reused for all cases, so each failed load must also leave it closed after
    // the previous failure.
    for (const auto& c : cases) {
        const std::wstring name = FixturePathW(WideText::FromUtf8(c.Fixture));
        EXPECT_FALSE(Probe.LoadFile(name)) << c.Fixture;
        // The message is the UTF-8 file name, ": ", then the text OpenErrorText chooses for the
        // library's error code.
        EXPECT_EQ(Probe.LastErrMsg(), WideText::ToUtf8(name) + ": " + c.Expected);
        EXPECT_EQ(Probe.FormatContext(), nullptr) << c.Fixture;
        EXPECT_EQ(Probe.StreamCount(), -1) << c.Fixture;
    }
}

TEST_F(ProbeTest, AnUnknownFormatNameLeavesTheProbeClosed) {
    // A successful load comes first, so the failed load below must also close the file opened
    // before it.
    Load("audio.wav");
    EXPECT_FALSE(Probe.LoadFile(FixturePathW(L"audio.wav"), "no_such_format"));
    EXPECT_EQ(Probe.LastErrMsg(), "Unknown input format: no_such_format");
    EXPECT_EQ(Probe.StreamCount(), -1);
}

TEST_F(ProbeTest, AForcedFormatIsRemembered) {
    ASSERT_TRUE(Probe.LoadFile(FixturePathW(L"audio.wav"), "wav")) << Probe.LastErrMsg();
    EXPECT_EQ(Probe.InputFormat(), "wav");
    // Close clears the remembered forced format along with the context.
    Probe.Close();
    EXPECT_EQ(Probe.InputFormat(), "");
}

TEST_F(ProbeTest, InfoTextDescribesTheFileAndEachStream) {
    Load("mpeg4_mp3.avi");
    const std::vector<std::string> lines = InfoLines();
    // The first four lines have fixed places; the remaining lines are found by prefix, because
    // their order is not tested.
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0], "File Name: " + FixturePath("mpeg4_mp3.avi"));
    EXPECT_EQ(lines[1], "Format Name: avi");
    EXPECT_EQ(lines[2], "Format Long Name: AVI (Audio Video Interleaved)");
    EXPECT_EQ(lines[3], "File Size: " + FormatFileSize(GetFileSize(FixturePathW(L"mpeg4_mp3.avi"))));
    EXPECT_THAT(LineStartingWith("Duration: "), StartsWith("Duration: 00:00:0"));
    EXPECT_THAT(LineStartingWith("Bit Rate: "), ::testing::MatchesRegex("Bit Rate: [0-9]+ Kbps"));
    const std::string video = LineStartingWith("Stream #0");
    // 1/25 is the stream time base, written after the stream number.
    EXPECT_THAT(video, StartsWith("Stream #0, 1/25: Video: mpeg4"));
    EXPECT_THAT(video, HasSubstr(", 25 tbr, 25 tbn, 25 tbc, "));
    EXPECT_THAT(video, ::testing::EndsWith(", Duration: 00:00:02.000"));
    const std::string audio = LineStartingWith("Stream #1");
    EXPECT_THAT(audio, HasSubstr(": Audio: mp3"));
    // Only video lines carry the tbr, tbn and tbc rates.
    EXPECT_THAT(audio, ::testing::Not(HasSubstr("tbr")));
}

TEST_F(ProbeTest, RatesAreWrittenWithDecimalsOnlyWhenNeeded) {
    Load("ntsc.mp4");
    // 30000/1001 is not a whole number, so the rate is written with two decimals.
    EXPECT_THAT(LineStartingWith("Stream #0"), HasSubstr(", 29.97 tbr, "));
    // Loading again on a loaded probe replaces the earlier file.
    Load("mpeg2_mp2.mpg");
    const std::string video = LineStartingWith("Stream #" + std::to_string(Probe.FirstVideoStream()));
    EXPECT_THAT(video, HasSubstr("[0x1e0]")); // program streams show their stream ids
    EXPECT_THAT(video, HasSubstr(", 1/90000: "));
    // A time base of 1/90000 gives a tbn of 90000, which is written in the short form 90k.
    EXPECT_THAT(video, HasSubstr(", 25 tbr, 90k tbn, 25 tbc"));
}

TEST_F(ProbeTest, MetadataAndLanguagesAppearInTheText) {
    Load("v1a2.mkv");
    EXPECT_EQ(LineStartingWith("Title: "), "Title: Fixture title");
    EXPECT_THAT(LineStartingWith("Stream #" + std::to_string(Probe.FirstAudioStream())),
                HasSubstr("(eng), "));
    TFileStreamInfo info;
    ASSERT_TRUE(Probe.GetFileStreamInfo(info));
    EXPECT_EQ(info.Title, "Fixture title");
    // A tag the file does not have comes back as an empty string.
    EXPECT_EQ(info.Genre, "");
}

TEST_F(ProbeTest, AProgramLineNamesItsProviderAndServiceAndListsItsStreams) {
    Load("program.ts");
    EXPECT_EQ(Probe.ProgramCount(), 1);
    const std::vector<std::string> lines = InfoLines();
    // The program line joins the provider and service names with "@".
    const auto program = std::find(lines.begin(), lines.end(), "Program 1 Velmora Fixtures@Test Service");
    ASSERT_NE(program, lines.end()) << Probe.InfoText();
    ASSERT_NE(program + 1, lines.end());
    EXPECT_THAT(program[1], StartsWith("Stream #0[0x100], 1/90000: Video: mpeg2video"));

    // the keys of older libraries still count, and a program without names says so
    AVDictionary*& metadata = Probe.FormatContext()->programs[0]->metadata;
    // av_dict_free also sets the pointer to null, so the program is left with no metadata at all.
    ff::av_dict_free(&metadata);
    ff::av_dict_set(&metadata, "provider_name", "Old Provider", 0);
    ff::av_dict_set(&metadata, "name", "Old Service", 0);
    EXPECT_EQ(LineStartingWith("Program "), "Program 1 Old Provider@Old Service");
    ff::av_dict_free(&metadata);
    // With neither name present, each part becomes N/A.
    EXPECT_EQ(LineStartingWith("Program "), "Program 1 N/A@N/A");
}

TEST_F(ProbeTest, StartTimesAreShownForTheFileAndItsStreams) {
    Load("start_time.mkv");
    TFileStreamInfo info;
    ASSERT_TRUE(Probe.GetFileStreamInfo(info));
    // StartTime is in microseconds: about 2 s is 2000000, with 50000 allowed either way.
    EXPECT_NEAR(info.StartTime, 2000000, 50000);
    EXPECT_THAT(LineStartingWith("StartTime: "), StartsWith("StartTime: 2."));
    EXPECT_THAT(LineStartingWith("Stream #0"), HasSubstr(", StartTime: 2."));
    TVideoStreamInfo video;
    ASSERT_TRUE(Probe.GetVideoStreamInfo(-1, video));
    EXPECT_NEAR(video.StartTimeUS, 2000000, 50000);
    // The raw start time in stream time base units must also be set.
    EXPECT_NE(video.StartTime, AV_NOPTS_VALUE);
}

TEST_F(ProbeTest, AFileWithoutALibrarySizeShowsItsSizeOnDisk) {
    // the image-sequence demuxer opens its pictures itself, so the library has no size for the file
    ASSERT_TRUE(Probe.LoadFile(FixturePathW(L"still.png"), "image2")) << Probe.LastErrMsg();
    // A null I/O context means the library has no byte size, so the size must come from the file
    // on disk.
    ASSERT_EQ(Probe.FormatContext()->pb, nullptr);
    EXPECT_EQ(LineStartingWith("File Size: "),
              "File Size: " + FormatFileSize(GetFileSize(FixturePathW(L"still.png"))));
}

TEST_F(ProbeTest, AnAttachedContextStaysItsOwners) {
    AVFormatContext* context = nullptr;
    // The test opens and probes the context itself, then hands it to the probe without giving up
    // ownership.
    ASSERT_EQ(OpenMediaInput(&context, FixturePath("v1a2.mkv"), nullptr, nullptr), 0);
    ASSERT_GE(ff::avformat_find_stream_info(context, nullptr), 0);
    Probe.AttachContext(context);
    EXPECT_FALSE(Probe.OwnsContext());
    EXPECT_EQ(Probe.AudioStreamCount(), 2);
    EXPECT_EQ(Probe.FileName(), FixturePathW(L"v1a2.mkv"));
    // Close only detaches an attached context; the test still has to close it itself.
    Probe.Close();
    EXPECT_EQ(Probe.StreamCount(), -1);
    EXPECT_EQ(context->nb_streams, 3u); // still open: the probe did not close it
    CloseMediaInput(&context);
}

TEST_F(ProbeTest, ANonAsciiNameOpensInTheCLocaleAndIsGivenBack) {
    // In the C locale a wide name cannot go through a locale conversion, so this checks that the
    // name still opens and comes back as given.
    std::setlocale(LC_ALL, "C");
    const std::wstring name = FixturePathW(L"vidéo ñ 测试.mkv");
    ASSERT_TRUE(Probe.LoadFile(name)) << Probe.LastErrMsg();
    EXPECT_EQ(Probe.FileName(), name);
    EXPECT_EQ(LineStartingWith("File Name: "), "File Name: " + WideText::ToUtf8(name));
    EXPECT_GT(GetFileSize(name), 0);
}

// A plain test, not the fixture, so no SetUp asserts the libraries before they are unloaded.
TEST(ProbeWithoutLibraries, RefusesToWorkWithoutTheMediaLibraries) {
    FFLoader.UnloadLibs(ConverterLibraries);
    FFLoader.UnloadLibs(PlayerLibraries);
    TAVProbe probe;
    try {
        probe.LoadFile(L"/tmp/a.avi");
        // Reached only if LoadFile returns without throwing.
        FAIL() << "no error raised";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "LibAVCodec not loaded.");
    }
}

} // namespace
