// The modern formats (codes 300 and up): the quality levels and compression levels as the profile
// stores them and as the option builder turns them into encoder options, and the shipped
// catalogue's sections of these formats.
#include "FormatProfile.h"
#include "OutputOptionsBuilder.h"
#include "ProfileEditing.h"

#include "AppCoreTestSupport.h"
#include "FileNames/WideText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The section gives format 300 four quality words, two bit rates and an encoder named h265. The
// i-keys pick default positions; in the 306 section below, iCompression=1 picks "5" from 0,5,8.
const char* const VideoCatalogue =
    "[formatInfo300]\nFileExt=mkv\nVideoSize=as source\nVideoBitRate=800,1500\n"
    "FrameRate=as source\nVideoEncoder=h265\nQuality=High,Balanced,Small,Bit rate\n"
    "SampleRate=as source\nAudioBitRate=128\nAudioEncoder=aac\n"
    "Channel=stereo 2 channels\nVolume=100%\niVideoBitRate=1\niQuality=1\n";

// The option lines of a record, one per element.
std::vector<std::string> Lines(const std::string& text) {
    // Splits at each '\n' and keeps empty lines. Empty text gives no lines, "x=1\ny=2" gives "x=1"
    // and "y=2", and a trailing newline adds one empty last line.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size() && !text.empty()) {
        const size_t lf = text.find('\n', start);
        lines.push_back(text.substr(start, lf == std::string::npos ? std::string::npos : lf - start));
        if (lf == std::string::npos) break;
        start = lf + 1;
    }
    return lines;
}

class ModernBuilder : public ::testing::Test {
  protected:
    // The output record of format 500 with these settings keys and the file extension.
    TOutputOptions Build(const std::map<std::string, std::string>& keys,
                         const std::string& extension = "mkv") {
        // Each call rewrites both files, so one fixture serves many builds. The map writes its
        // keys in sorted order. The profile's rate of 1500 comes out as 1500000 when no quality
        // level applies. Prompts records whatever the builder asks.
        std::string settings = "[formatInfo500]\nparaVideoBitRate=1500\nparaVideoSize=as source\n";
        for (const auto& [key, value] : keys)
            settings += key + "=" + value + "\n";
        WriteText(Folder.File("settings.ini"), settings);
        WriteText(Folder.File("catalogue.ini"), "[formatInfo500]\nFileExt=" + extension + "\n");
        TlvFilesRecord job;
        TOutputOptions out;
        InitOutputOptions(out);
        TInputOptions in;
        InitInputOptions(in);
        BuildOutputOptions(TIniFile(Folder.File("settings.ini")), TIniFile(Folder.File("catalogue.ini")), 500,
                           job, out, {640, 480, 900000}, in, Prompts);
        return out;
    }
    TScratchFolder Folder;
    TRecordingPrompts Prompts;
};

// Each level on each encoder's own scale; "bitrate" leaves the profile's bit rate; a profile
// without a quality (or with one the program does not know) holds the balanced level.
TEST_F(ModernBuilder, QualityLevelsBecomeEachEncodersCrfAndBitRateUsesTheRate) {
    const struct {
        const char* Encoder;
        const char* Quality; // nullptr: no key
        const char* Crf;     // nullptr: none, the bit rate applies
    } cases[] = {
        {"libx265", "high", "crf=23"},     {"libx265", "balanced", "crf=28"},
        {"libx265", "small", "crf=33"},    {"libx265", nullptr, "crf=28"},
        {"libx265", "best", "crf=28"},     {"libx265", "bitrate", nullptr},
        {"libsvtav1", "high", "crf=29"},   {"libsvtav1", "balanced", "crf=35"},
        {"libsvtav1", "small", "crf=42"},  {"libsvtav1", "bitrate", nullptr},
        {"libvpx-vp9", "high", "crf=29"},  {"libvpx-vp9", "small", "crf=41"},
        {"libvpx-vp9", nullptr, "crf=35"}, {"libvpx-vp9", "bitrate", nullptr},
    };
    // Each level maps to the crf of its encoder. libx265 uses 23, 28 and 33, libsvtav1 uses 29, 35
    // and 42, and libvpx-vp9 uses 29, 35 and 41 for high, balanced and small. A crf sets the bit
    // rate to -1, while "bitrate" adds no crf and keeps 1500000.
    for (const auto& c : cases) {
        std::map<std::string, std::string> keys = {{"paraVideoEncoder", c.Encoder}};
        if (c.Quality) keys["paraQuality"] = c.Quality;
        const TOutputOptions out = Build(keys);
        const std::string label = std::string(c.Encoder) + " " + (c.Quality ? c.Quality : "(none)");
        EXPECT_EQ(out.VideoCodec, c.Encoder) << label;
        const std::vector<std::string> lines = Lines(out.ExtOptions);
        if (c.Crf) {
            EXPECT_THAT(lines, ::testing::Contains(c.Crf)) << label;
            EXPECT_EQ(out.VideoBitrate, -1) << label << ": the encoder chooses the rate";
        } else {
            EXPECT_THAT(out.ExtOptions, Not(HasSubstr("crf="))) << label;
            EXPECT_EQ(out.VideoBitrate, 1500000) << label;
        }
    }
}

TEST_F(ModernBuilder, EachEncoderGetsItsSpeedSettings) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"libx265", {"preset=faster", "x265-params=log-level=error"}},
        {"libsvtav1", {"preset=10"}},
        {"libvpx-vp9", {"deadline=good", "cpu-used=5", "row-mt=1"}},
    };
    // Each speed line is checked under a crf level and under "bitrate", so the speed settings do
    // not depend on the quality path.
    for (const auto& [encoder, speed] : cases)
        for (const char* quality : {"balanced", "bitrate"})
            for (const std::string& line : speed)
                EXPECT_THAT(
                    Lines(Build({{"paraVideoEncoder", encoder}, {"paraQuality", quality}}).ExtOptions),
                    ::testing::Contains(line))
                    << encoder << " " << quality;
}

// Players of phones and televisions want H.265 in MP4 under the hvc1 tag; Matroska has no tags.
TEST_F(ModernBuilder, H265InMp4IsTaggedHvc1) {
    // Only libx265 with an mp4 extension gets the tag.
    EXPECT_EQ(Build({{"paraVideoEncoder", "libx265"}}, "mp4").VideoTag, "hvc1");
    EXPECT_EQ(Build({{"paraVideoEncoder", "libx265"}}, "mkv").VideoTag, "");
    EXPECT_EQ(Build({{"paraVideoEncoder", "libsvtav1"}}, "mp4").VideoTag, "");
}

TEST_F(ModernBuilder, TheCompressionLevelReachesTheEncoder) {
    // Audio-only output is expected here even though Build's settings still hold a video bit rate
    // and size. ExtOptions holds just the compression line.
    const TOutputOptions flac =
        Build({{"paraAudioEncoder", "libflac"}, {"paraCompression", "8"}, {"paraAudioBitRate", "as source"}});
    EXPECT_TRUE(flac.NoVideo);
    EXPECT_EQ(flac.AudioCodec, "libflac");
    EXPECT_EQ(flac.ExtOptions, "compression_level=8");
    EXPECT_EQ(flac.AudioBitrate, -1) << "lossless: no bit rate";
    // An empty, non-numeric or negative level adds no compression option at all.
    for (const char* level : {"", "fast", "-1"})
        EXPECT_EQ(Build({{"paraAudioEncoder", "libflac"}, {"paraCompression", level}}).ExtOptions, "")
            << level;
}

// The profile editor's Ok on a modern format: the quality as a word the builder reads, the
// compression level as its number; formats whose catalogue offers neither get neither key.
TEST(ModernProfiles, OkStoresTheQualityAndTheCompressionOnlyWhereOffered) {
    TScratchFolder folder;
    // The catalogue has a video format with quality levels, an audio format with compression
    // levels, and format 200 with neither.
    WriteText(folder.File("catalogue.ini"),
              std::string(VideoCatalogue) +
                  "[formatInfo306]\nFileExt=flac\nAudioBitRate=as source\nAudioEncoder=flac\n"
                  "Compression=0,5,8\niCompression=1\n[formatInfo200]\nAudioBitRate=128\nAudioEncoder=mp3\n");
    const TIniFile catalogue(folder.File("catalogue.ini"));
    TIniFile settings(folder.File("settings.ini"));
    const TProfileChoices video = LoadChoices(catalogue, 300);
    ASSERT_THAT(video.Items[plQuality], ::testing::ElementsAre("High", "Balanced", "Small", "Bit rate"));
    EXPECT_FALSE(video.Enabled[plCompression]);
    const std::pair<int, const char*> levels[] = {{0, "high"}, {1, "balanced"}, {2, "small"}, {3, "bitrate"}};
    // Each position is stored twice: as the lower-case word in paraQuality, with "Bit rate"
    // becoming "bitrate", and as its index in iQuality. StoredSelection reads the index back.
    for (const auto& [position, stored] : levels) {
        TProfileSelection selection = DefaultSelection(video);
        selection.Position[plQuality] = position;
        SaveProfile(settings, catalogue, 300, "H.265", video, selection);
        EXPECT_EQ(settings.ReadString("formatInfo300", "paraQuality", ""), stored);
        EXPECT_EQ(settings.ReadInteger("formatInfo300", "iQuality", -2), position);
        EXPECT_EQ(StoredSelection(settings, 300, video, true).Position[plQuality], position);
    }
    // The catalogue's "h265" is stored under the encoder name the builder takes, "libx265".
    EXPECT_EQ(settings.ReadString("formatInfo300", "paraVideoEncoder", ""), "libx265");
    EXPECT_FALSE(settings.ValueExists("formatInfo300", "iCompression"));
    // a profile without the key (written by hand, say) shows the level a conversion falls back on
    settings.DeleteKey("formatInfo300", "iQuality");
    EXPECT_EQ(StoredSelection(settings, 300, video, true).Position[plQuality], 1);

    // A missing profile is filled from the catalogue. For 306, iCompression=1 gives "5" and the
    // catalogue's "flac" becomes "libflac".
    EnsureProfile(settings, catalogue, 306);
    EXPECT_EQ(settings.ReadString("formatInfo306", "paraCompression", ""), "5") << "the catalogue's default";
    EXPECT_EQ(settings.ReadString("formatInfo306", "paraAudioEncoder", ""), "libflac");
    EXPECT_FALSE(settings.ValueExists("formatInfo306", "iQuality"));

    EnsureProfile(settings, catalogue, 200);
    for (const char* key : {"iQuality", "paraQuality", "iCompression", "paraCompression"})
        EXPECT_FALSE(settings.ValueExists("formatInfo200", key)) << key;
}

TEST(ModernProfiles, TheVideoBitRateAppliesOnlyWithoutAQualityLevel) {
    TScratchFolder folder;
    WriteText(folder.File("catalogue.ini"),
              std::string(VideoCatalogue) + "[formatInfo103]\nVideoBitRate=800\n");
    const TIniFile catalogue(folder.File("catalogue.ini"));
    // For a format with quality levels, only position 3, "Bit rate", uses the video bit rate, and
    // positions outside 0 to 3 do not. A format without levels uses it even at -1.
    const TProfileChoices modern = LoadChoices(catalogue, 300);
    const std::pair<int, bool> cases[] = {{0, false}, {1, false},  {2, false},
                                          {3, true},  {-1, false}, {4, false}};
    for (const auto& [position, applies] : cases)
        EXPECT_EQ(VideoBitRateApplies(modern, position), applies) << position;
    EXPECT_TRUE(VideoBitRateApplies(LoadChoices(catalogue, 103), -1)) << "a format without quality levels";
}

// What the shipped catalogue offers for each modern format, and the defaults a fresh profile
// converts with.
TEST(ModernCatalogue, EachFormatHasItsContainerEncodersAndConstantQualityByDefault) {
    // VELMORA_CATALOGUE names the shipped catalogue file; its UTF-8 path is widened for TIniFile.
    const TIniFile catalogue(WideText::FromUtf8(VELMORA_CATALOGUE));
    const struct {
        int Code;
        const char* Extension;
        const char* Video;
        const char* Audio;
    } cases[] = {
        {300, "mkv", "libx265", "libfaac"},     {301, "mp4", "libx265", "libfaac"},
        {302, "mkv", "libsvtav1", "libopus"},   {303, "webm", "libsvtav1", "libopus"},
        {304, "webm", "libvpx-vp9", "libopus"}, {305, "opus", "", "libopus"},
        {306, "flac", "", "libflac"},
    };
    // Formats 305 and 306 have no video encoder. A fresh profile gets "balanced" only where there
    // is a video encoder, and a compression key only for 306.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Code);
        EXPECT_FALSE(FormatCaption(c.Code).empty());
        EXPECT_EQ(catalogue.ReadString(FormatSection(c.Code), "FileExt", ""), c.Extension);
        const TDefaultCodecs codecs = DefaultCodecs(catalogue, c.Code);
        EXPECT_EQ(codecs.Video, c.Video);
        EXPECT_EQ(codecs.Audio, c.Audio);
        TScratchFolder folder;
        TIniFile settings(folder.File("settings.ini"));
        EnsureProfile(settings, catalogue, c.Code);
        // A non-empty video encoder name marks a video format.
        const bool video = *c.Video != 0;
        EXPECT_EQ(settings.ReadString(FormatSection(c.Code), "paraQuality", ""), video ? "balanced" : "");
        EXPECT_EQ(settings.ValueExists(FormatSection(c.Code), "paraCompression"), c.Code == 306);
    }
}

} // namespace
