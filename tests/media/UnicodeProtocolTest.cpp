/*
 * Tests the mapping between wide file names and "unicode:utf8:" URLs, and the file and media
 * opening done through them. NeedsWideURL decides from the current locale whether a name must be
 * rewritten. FileNameToURL and URLToFileName convert in both directions, and IsWideURL recognises
 * the prefix. The WideFile calls open, read, write, seek and close files named by such URLs, and
 * OpenMediaInput and CloseMediaInput use them to open a media file whose name is not ASCII. Most
 * fixtures pin the C locale around each test.
 */
#include "Libraries/FFmpegFunctions.h"
#include "MediaTestSupport.h"
#include "FileNames/UnicodeProtocol.h"
#include "FileNames/WideText.h"

#include <clocale>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// Names are judged against the locale's 8-bit encoding; these tests pin it.
class CLocale : public ::testing::Test {
  protected:
    // Setting C both before and after makes results independent of the environment's locale and
    // keeps one test's locale from reaching the next.
    void SetUp() override { std::setlocale(LC_ALL, "C"); }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

using WideNameURL = CLocale;

TEST_F(WideNameURL, OnlyNamesTheLocaleCannotCarryAreRewritten) {
    const struct {
        const wchar_t* Name;
        bool Wide;
    } cases[] = {
        {L"/home/user/Video/a.avi", false},
        {L"/home/user/with space.avi", false},
        {L"/home/user/vidéo.avi", true},
        {L"/home/user/测试.mkv", true},
        {L"udp://239.0.0.1:1234", false},    // another protocol's URL
        {L"http://host/é.avi", false},       // never rewritten, even with a foreign character
        {L"unicode:utf8:/tmp/é.avi", false}, // already a wide-name URL
        {L"rtmp://host/é", true},            // not one of the known protocols
        {L"", false},
    };
    // In the C locale only ASCII can be carried, so accented and CJK paths need rewriting. Plain
    // paths, the listed protocols' URLs, existing wide URLs and the empty name do not.
    for (const auto& c : cases)
        EXPECT_EQ(NeedsWideURL(c.Name), c.Wide) << WideText::ToUtf8(c.Name);
}

TEST_F(WideNameURL, ConvertsToTheUnicodeUrlAndBack) {
    const std::wstring name = L"/tmp/vidéo ñ 测试.mkv";
    const std::string url = FileNameToURL(name);
    EXPECT_EQ(url, "unicode:utf8:" + WideText::ToUtf8(name));
    EXPECT_TRUE(IsWideURL(url));
    EXPECT_EQ(URLToFileName(url), name);

    // A name the locale can carry passes through unchanged in both directions.
    EXPECT_EQ(FileNameToURL(L"/tmp/a.avi"), "/tmp/a.avi");
    EXPECT_EQ(URLToFileName("/tmp/a.avi"), L"/tmp/a.avi");
}

TEST_F(WideNameURL, RecognisesOnlyCompleteWideUrls) {
    // The prefix is matched case-sensitively and must be followed by at least one character.
    EXPECT_FALSE(IsWideURL("unicode:utf8:"));
    EXPECT_TRUE(IsWideURL("unicode:utf8:a"));
    EXPECT_FALSE(IsWideURL("Unicode:utf8:a"));
    EXPECT_FALSE(IsWideURL("unicode:a"));
    EXPECT_FALSE(IsWideURL("/tmp/a.avi"));
}

TEST(WideNameURLInUtf8Locale, AUtf8LocaleNeedsNoRewriting) {
    // If this locale is unavailable the assert ends the test; the locale was then left unchanged,
    // so nothing needs restoring.
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    EXPECT_FALSE(NeedsWideURL(L"/tmp/vidéo 测试.mkv"));
    // Here the URL is just the name's UTF-8 bytes, with no prefix.
    EXPECT_EQ(FileNameToURL(L"/tmp/vidéo.mkv"), "/tmp/vid\xC3\xA9o.mkv");
    std::setlocale(LC_ALL, "C");
}

class WideFileOperations : public CLocale {
  protected:
    TTempFolder Folder;
    std::string Url(const std::string& name) { return "unicode:utf8:" + Folder.File(name); }
};

TEST_F(WideFileOperations, WritesReadsSeeksAndReportsTheSize) {
    const std::string url = Url("écrit é.bin");
    TWideFile out;
    ASSERT_EQ(WideFileOpen(out, url, AVIO_FLAG_WRITE), 0);
    const uint8_t data[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(WideFileWrite(out, data, sizeof data), 10);
    EXPECT_EQ(WideFileSeek(out, 0, AVSEEK_SIZE), 10);
    EXPECT_EQ(WideFileClose(out), 0);

    TWideFile in;
    ASSERT_EQ(WideFileOpen(in, url, AVIO_FLAG_READ), 0);
    uint8_t buffer[16] = {};
    // After the seek to 4, three bytes are read (5, 6, 7). From the 10-byte end, -2 gives 8 and +1
    // from there gives 9, which leaves only the byte 10 to read.
    EXPECT_EQ(WideFileSeek(in, 4, SEEK_SET), 4);
    EXPECT_EQ(WideFileRead(in, buffer, 3), 3);
    EXPECT_EQ(buffer[0], 5);
    EXPECT_EQ(WideFileSeek(in, -2, SEEK_END), 8);
    EXPECT_EQ(WideFileSeek(in, 1, SEEK_CUR), 9);
    EXPECT_EQ(WideFileRead(in, buffer, 16), 1);
    EXPECT_EQ(buffer[0], 10);
    EXPECT_EQ(WideFileRead(in, buffer, 16), 0); // end of file
    // A seek before the start fails instead of stopping at 0.
    EXPECT_EQ(WideFileSeek(in, -20, SEEK_SET), -1);
    EXPECT_EQ(WideFileWrite(in, data, 1), -1); // opened for reading only
    EXPECT_EQ(WideFileClose(in), 0);
}

TEST_F(WideFileOperations, WritingTruncatesAnExistingFile) {
    std::ofstream(Folder.File("old.bin")) << "old contents";
    TWideFile out;
    // Opening for reading and writing empties the file, so the twelve bytes already there are gone
    // and the size is 0.
    ASSERT_EQ(WideFileOpen(out, Url("old.bin"), AVIO_FLAG_READ_WRITE), 0);
    EXPECT_EQ(WideFileSeek(out, 0, AVSEEK_SIZE), 0);
    WideFileClose(out);
}

TEST_F(WideFileOperations, OpeningWhatIsNotAReadableFileFails) {
    TWideFile file;
    EXPECT_EQ(WideFileOpen(file, Url("missing.avi"), AVIO_FLAG_READ), -2);
    // A folder, and a file in a missing folder, fail with the same -2 as a missing file, and the
    // handle stays -1 after each failure.
    EXPECT_EQ(WideFileOpen(file, "unicode:utf8:" + Folder.Path(), AVIO_FLAG_READ), -2); // a folder
    EXPECT_EQ(WideFileOpen(file, Url("no/such/folder/out.avi"), AVIO_FLAG_WRITE), -2);
    EXPECT_EQ(file.Handle, -1);
}

class WideNameMedia : public CLocale {};

TEST_F(WideNameMedia, ANonAsciiNameOpensThroughTheUnicodeUrlAndConvertsBack) {
    ASSERT_MEDIA_LIBRARIES();
    const std::wstring name = FixturePathW(L"vidéo ñ 测试.mkv");
    const std::string url = FileNameToURL(name);
    ASSERT_TRUE(IsWideURL(url));

    AVFormatContext* context = nullptr;
    ASSERT_EQ(OpenMediaInput(&context, url, nullptr, nullptr), 0);
    EXPECT_GE(ff::avformat_find_stream_info(context, nullptr), 0);
    EXPECT_GT(context->nb_streams, 0u);
    // The context keeps the wide URL it was opened with, so converting that URL back gives the
    // original name.
    EXPECT_EQ(URLToFileName(context->url), name);
    EXPECT_GT(ff::avio_size(context->pb), 0);
    // CloseMediaInput also sets the caller's pointer to null.
    CloseMediaInput(&context);
    EXPECT_EQ(context, nullptr);
}

TEST_F(WideNameMedia, AMissingWideNameReportsNoSuchFile) {
    ASSERT_MEDIA_LIBRARIES();
    AVFormatContext* context = nullptr;
    // A missing file yields -2 and leaves the context pointer null.
    EXPECT_EQ(OpenMediaInput(&context, FileNameToURL(FixturePathW(L"absent é.mkv")), nullptr, nullptr), -2);
    EXPECT_EQ(context, nullptr);
}

TEST_F(WideNameMedia, AGarbageWideNameFileFailsToOpenWithoutLeaking) {
    ASSERT_MEDIA_LIBRARIES();
    TTempFolder folder;
    const std::string path = folder.File("bruit é.mkv");
    // 4096 copies of one byte value make no known media format, so opening must fail and hand back
    // a null context.
    std::ofstream(path) << std::string(4096, '\x5A');
    AVFormatContext* context = nullptr;
    EXPECT_LT(OpenMediaInput(&context, "unicode:utf8:" + path, nullptr, nullptr), 0);
    EXPECT_EQ(context, nullptr);
}

} // namespace
