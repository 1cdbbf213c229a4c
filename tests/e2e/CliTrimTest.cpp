// velmora-cli convert --trim as a user meets it: the part begins on the picture at its start, on
// an MPEG program stream too, and lasts as long as asked.
#include "CliRun.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

class CliTrim : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        Folder =
            fs::path(::testing::TempDir()) / ("velmora-cli-trim-" + std::to_string(getpid()) + "-" + name);
        fs::remove_all(Folder);
        fs::create_directories(Folder);
    }
    void TearDown() override { fs::remove_all(Folder); }
    std::string Path(const std::string& name) const { return (Folder / name).string(); }
    fs::path Folder;
};

uint32_t ReadU32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Left edge of the fixtures' white square on row y of a 24-bit bottom-up BMP, or -1.
int SquareLeftInBitmap(const std::string& bmp, int y) {
    if (bmp.size() < 54 || bmp.compare(0, 2, "BM") != 0) return -1;
    const uint32_t offset = ReadU32(bmp, 10);
    const int width = static_cast<int>(ReadU32(bmp, 18));
    const int height = static_cast<int>(ReadU32(bmp, 22));
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    const size_t row = offset + static_cast<size_t>(height - 1 - y) * stride;
    if (row + stride > bmp.size()) return -1;
    // white; the brightest bar is at 75%
    for (int x = 0; x < width; ++x) {
        const auto* pixel =
            reinterpret_cast<const unsigned char*>(bmp.data() + row + 3 * static_cast<size_t>(x));
        if (pixel[0] > 220 && pixel[1] > 220 && pixel[2] > 220) return x;
    }
    return -1;
}

// The program stream starts at 0.54 s with a key frame every 12 pictures (0.48 s): its time
// search lands after the key frame at 1.50 s, while the part starts at 1.54 s (picture 25).
TEST_F(CliTrim, AProgramStreamPartBeginsOnThePictureAtItsStart) {
    const TRunResult run =
        RunCli("convert --trim 1-3 --out-dir " + Quote(Path("out")) + " " + Quote(Fixture("mpeg2_mp2.mpg")));
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    const TRunResult frame =
        RunCli("frame --at 0 -o " + Quote(Path("first.bmp")) + " " + Quote(Path("out/mpeg2_mp2.mkv")));
    ASSERT_EQ(frame.ExitCode, 0) << frame.Err;
    EXPECT_NEAR(SquareLeftInBitmap(ReadAll(Path("first.bmp")), 120), 25 * 4, 2);
}

struct TLengthCase {
    std::string Name;
    std::string Codecs;
};

void PrintTo(const TLengthCase& c, std::ostream* os) {
    *os << c.Name;
}

class CliTrimLength : public CliTrim, public ::testing::WithParamInterface<TLengthCase> {};

TEST_P(CliTrimLength, APartLastsAsLongAsAskedWithinAPicture) {
    const TRunResult run = RunCli("convert --trim 2-5 " + GetParam().Codecs + " --out-dir " +
                                  Quote(Path("out")) + " " + Quote(Fixture("six_seconds.mkv")));
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    const TRunResult probe = RunCli("probe --json " + Quote(Path("out/six_seconds.mkv")));
    const json all = json::parse(probe.Out, nullptr, false);
    ASSERT_TRUE(all.is_array() && all.size() == 1 && all[0]["ok"] == true) << probe.Out;
    EXPECT_NEAR(all[0]["file_info"]["duration_us"].get<double>() / 1e6, 3.0, 0.04);
}

INSTANTIATE_TEST_SUITE_P(Codecs, CliTrimLength,
                         ::testing::Values(TLengthCase{"H264Aac", "--video-codec libx264 --audio-codec aac"},
                                           TLengthCase{"Defaults", ""}),
                         [](const ::testing::TestParamInfo<TLengthCase>& info) { return info.param.Name; });

} // namespace
