// The texts of the watermark editor and the file information window.
#include "FileInfoText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A path of exactly `length` characters ending in `extension`.
std::wstring PathOfLength(size_t length, const std::wstring& extension = L".avi") {
    const std::wstring head = L"/home/user/videos/";
    return head + std::wstring(length - head.size() - extension.size(), L'a') + extension;
}

TEST(SourceNameText, ShortNamesStayWholeAndLongOnesAreCut) {
    const struct {
        const char* Label;
        std::wstring (*Shorten)(const std::wstring&);
        size_t Whole;
        size_t Keep;
    } windows[] = {{"watermark", WaterMarkSourceName, 55, 50},
                   {"file information", FileInfoSourceName, 45, 40}};
    for (const auto& w : windows) {
        SCOPED_TRACE(w.Label);
        const std::wstring whole = PathOfLength(w.Whole);
        EXPECT_EQ(w.Shorten(whole), whole);
        const std::wstring cut = PathOfLength(w.Whole + 1);
        EXPECT_EQ(w.Shorten(cut), cut.substr(0, w.Keep) + L"...avi  ");
        EXPECT_EQ(w.Shorten(L""), L"");
    }
}

TEST(SourceNameText, TheExtensionComesFromTheFileNameOnly) {
    // a dot in a folder name is no extension
    const std::wstring noExtension = L"/home/user/my.videos/" + std::wstring(40, L'b');
    EXPECT_EQ(FileInfoSourceName(noExtension), noExtension.substr(0, 40) + L"..  ");
    // wide characters count as one character each
    const std::wstring wide = L"/home/" + std::wstring(35, L'视') + L"/clip.mkv";
    ASSERT_EQ(wide.size(), 50u);
    EXPECT_EQ(FileInfoSourceName(wide), wide.substr(0, 40) + L"...mkv  ");
}

TEST(DurationText, SecondsWithThreeDigitMilliseconds) {
    const struct {
        int64_t Microseconds;
        const char* Text;
    } cases[] = {
        {95200000, "95.200 Second"},     {0, "0.000 Second"},
        {1999, "0.001 Second"},          {5007999, "5.007 Second"},
        {7200000000, "7200.000 Second"}, {-1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DurationText(c.Microseconds), c.Text) << c.Microseconds;
}

TEST(AudioFormatText, CutFromTheFirstAudioStreamLine) {
    const struct {
        const char* Info;
        const char* Format;
    } cases[] = {
        {"Stream #1, 1/44100: Audio: mp3, 44100 Hz, stereo", "mp3"},
        {"File Name: /tmp/a.avi\r\nStream #0, 1/25: Video: mpeg4 (Simple Profile), yuv420p\r\n"
         "Stream #1, 1/44100: Audio: mp3 (mp3float), 44100 Hz, stereo, fltp, 128 kb/s\r\n"
         "Stream #2, 1/48000: Audio: aac, 48000 Hz\r\n",
         "mp3"},
        // the name and the tags are no stream lines, whatever they say
        {"File Name: /tmp/Audio: wav, why.avi\r\nTitle: Audio: flac, live\r\n"
         "Stream #0(eng), 1/1000: Audio: vorbis, 44100 Hz\r\n",
         "vorbis"},
        // what the libraries add after the name: profile, codec tag, decoder
        {"Stream #1, 1/48000: Audio: aac (LC) (mp4a / 0x6134706D), 48000 Hz, stereo", "aac"},
        {"Stream #1, 1/44100: Audio: mp3 (U[0][0][0] / 0x0055), 44100 Hz, stereo", "mp3"},
        // a stream line without a comma ends at its line end
        {"Stream #0, 1/8000: Audio: pcm_mulaw\r\nStream #1, 1/25: Video: h264, yuv420p\r\n", "pcm_mulaw"},
        {"File Name: /tmp/v.mkv\r\nStream #0, 1/1000: Video: ffv1, bgr0\r\n", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AudioFormatOf(c.Info), c.Format) << c.Info;
}

TEST(FileInfoText, TheContainerShowsItsDescriptiveNameBesideTheShortOne) {
    EXPECT_EQ(ContainerText("mov,mp4,m4a,3gp,3g2,mj2", "QuickTime / MOV"),
              "mov,mp4,m4a,3gp,3g2,mj2 (QuickTime / MOV)");
    EXPECT_EQ(ContainerText("avi", ""), "avi");
    EXPECT_EQ(ContainerText("wav", "wav"), "wav");
    EXPECT_EQ(ContainerText("", ""), "");
}

TEST(FrameNumbers, RateAndCountRoundToWholeNumbers) {
    EXPECT_EQ(RoundedFrameRate(30000, 1001), 30);
    EXPECT_EQ(RoundedFrameRate(25, 1), 25);
    EXPECT_EQ(RoundedFrameRate(24000, 1001), 24);
    EXPECT_EQ(RoundedFrameRate(0, 1), -1);
    EXPECT_EQ(RoundedFrameRate(25, 0), -1);
    // the exact rate counts, not the rounded one: 10 s at 29.97 are 300 pictures, not 300 at 30
    EXPECT_EQ(TotalFrames(10010000, 30000, 1001), 300);
    EXPECT_EQ(TotalFrames(100000000, 30000, 1001), 2997);
    EXPECT_EQ(TotalFrames(2000000, 25, 1), 50);
    EXPECT_EQ(TotalFrames(1020000, 25, 1), 26); // 25.5 rounds up
    EXPECT_EQ(TotalFrames(-1, 25, 1), -1);
    EXPECT_EQ(TotalFrames(2000000, -1, -1), -1);
}

TEST(FrameNumbers, UnknownRecordValuesShowNothing) {
    EXPECT_EQ(RecordNumberText(128000), "128000");
    EXPECT_EQ(RecordNumberText(0), "");
    EXPECT_EQ(RecordNumberText(-1), "");
}

} // namespace
