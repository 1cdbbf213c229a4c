// velmora-cli and the modern formats (codes 300 and up): converted by convert --profile into what
// their names say, with the quality the settings file holds (formats lists them: CliProfileTest).
#include "CliRun.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ContainsRegex;
using ::testing::StartsWith;

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

class CliModern : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        Folder =
            fs::path(::testing::TempDir()) / ("velmora-cli-modern-" + std::to_string(getpid()) + "-" + name);
        fs::remove_all(Folder);
        fs::create_directories(Folder);
    }
    void TearDown() override { fs::remove_all(Folder); }
    std::string Path(const std::string& name) const { return (Folder / name).string(); }
    // Converts a fixture with a profile into the folder out; the run's result.
    TRunResult Convert(const std::string& fixture, int code, const std::string& settings,
                       const std::string& out = "out") const {
        return RunCli("convert " + Quote(Fixture(fixture)) + " --profile " + std::to_string(code) +
                      " --settings " + Quote(Path(settings)) + " --out-dir " + Quote(Path(out)));
    }
    fs::path Folder;
};

struct TModernCliCase {
    int Code;
    std::string Output;
    std::string Format; // the probe's container name starts with it
    std::string Video;  // the probe's codec names it may start with (a pattern); empty: no picture
    std::string Audio;
    int SampleRate;
};

void PrintTo(const TModernCliCase& c, std::ostream* os) {
    *os << c.Code;
}

class CliModernFormats : public CliModern, public ::testing::WithParamInterface<TModernCliCase> {};

// The input is mpeg4_mp3.avi: 320x240 at 25 frames a second, 44.1 kHz stereo, 2 s. The probe
// names a stream's codec by its decoder ("libdav1d" for AV1).
TEST_P(CliModernFormats, ConvertWithTheirDefaultProfile) {
    const TModernCliCase& c = GetParam();
    const TRunResult run = Convert("mpeg4_mp3.avi", c.Code, "settings.ini");
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    const json file = ProbeFile(Path("out/" + c.Output));
    ASSERT_FALSE(file.is_null()) << c.Output;
    EXPECT_THAT(file["format_name"].get<std::string>(), StartsWith(c.Format));
    EXPECT_NEAR(Seconds(file), 2.0, 0.1);
    const json video = Stream(file, "video");
    if (c.Video.empty()) {
        EXPECT_TRUE(video.is_null());
    } else {
        ASSERT_FALSE(video.is_null());
        EXPECT_THAT(video["codec_name"].get<std::string>(), ContainsRegex("^(" + c.Video + ")\\("));
        EXPECT_EQ(video["width"], 320);
        EXPECT_EQ(video["height"], 240);
    }
    const json audio = Stream(file, "audio");
    ASSERT_FALSE(audio.is_null());
    EXPECT_THAT(audio["codec_name"].get<std::string>(), StartsWith(c.Audio + "("));
    EXPECT_EQ(audio["sample_rate"], c.SampleRate);
    EXPECT_EQ(audio["channels"], 2);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, CliModernFormats,
    ::testing::Values(TModernCliCase{300, "mpeg4_mp3_(new).mkv", "matroska", "hevc", "aac", 44100},
                      TModernCliCase{301, "mpeg4_mp3_(new).mp4", "mov,mp4", "hevc", "aac", 44100},
                      TModernCliCase{302, "mpeg4_mp3_(new).mkv", "matroska", "av1|libdav1d", "opus", 48000},
                      TModernCliCase{303, "mpeg4_mp3_(new).webm", "matroska,webm", "av1|libdav1d", "opus",
                                     48000},
                      TModernCliCase{304, "mpeg4_mp3_(new).webm", "matroska,webm", "vp9", "opus", 48000},
                      TModernCliCase{305, "mpeg4_mp3_(new).opus", "ogg", "", "opus", 48000},
                      TModernCliCase{306, "mpeg4_mp3_(new).flac", "flac", "", "flac", 44100}),
    [](const ::testing::TestParamInfo<TModernCliCase>& info) { return std::to_string(info.param.Code); });

// The quality the settings file holds is the one convert --profile uses: each level keeps less of
// the grain fixture's detail, and "bitrate" holds the profile's bit rate instead.
TEST_F(CliModern, TheStoredQualityDecidesThePictureBitRate) {
    const auto videoBitRate = [this](const std::string& quality) -> double {
        std::ofstream(Path(quality + ".ini"))
            << "[formatInfo301]\nparaVideoEncoder=libx265\nparaAudioEncoder=libfaac\nparaVideoSize=as "
               "source\n"
               "paraFrameRate=as source\nparaSampleRate=as "
               "source\nparaAudioBitRate=64\nparaVideoBitRate=300\n"
               "paraQuality="
            << quality << "\n";
        const TRunResult run = Convert("grain.mkv", 301, quality + ".ini", quality);
        EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
        const json video = Stream(ProbeFile(Path(quality + "/grain_(new).mp4")), "video");
        return video.is_null() ? 0.0 : video["bit_rate"].get<double>();
    };
    const double high = videoBitRate("high");
    const double balanced = videoBitRate("balanced");
    const double small = videoBitRate("small");
    EXPECT_GT(high, balanced * 1.5) << "high " << high << ", balanced " << balanced;
    EXPECT_GT(balanced, small * 1.5) << "balanced " << balanced << ", small " << small;
    EXPECT_NEAR(videoBitRate("bitrate") / 1000, 300, 100) << "the profile's 300 kbit/s";
}

} // namespace
