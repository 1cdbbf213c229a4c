// velmora-cli play: the states and summary it prints, where it stops, and its failures.
#include "CliRun.h"

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Base fixture for every play test. SetUp runs before each test body, so the variable is already
// in this process's environment when RunCli starts the shell. The last argument of 1 replaces any
// driver already set outside the test.
class CliPlayTest : public ::testing::Test {
  protected:
    // test machines have no sound card; the child inherits the driver choice
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
};

// The count after "pictures shown: ", or -1 when the summary lacks it.
int PicturesShown(const std::string& out) {
    // Only the first occurrence of the label is read. For example, "pictures shown: 43\n" yields
    // 43. A summary that has the label with no digits after it also yields -1, because strtol then
    // leaves end at the start of the parse.
    const std::string label = "pictures shown: ";
    const size_t at = out.find(label);
    if (at == std::string::npos) return -1;
    char* end = nullptr;
    const long count = std::strtol(out.c_str() + at + label.size(), &end, 10);
    // strtol reports no conversion by leaving end where it began. That case is kept apart from a
    // real count of 0, which audio-only files print.
    return end == out.c_str() + at + label.size() ? -1 : static_cast<int>(count);
}

// One fixture file played with no options. Pictures is the exact count the summary must report.
struct TEndCase {
    const char* File;
    int Pictures;
    bool Offset; // both an audio and a video clock run
};

// Makes gtest name each parameter by its file in failure messages, instead of dumping the struct's
// bytes.
void PrintTo(const TEndCase& c, std::ostream* os) {
    *os << c.File;
}

class CliPlayToEndTest : public CliPlayTest, public ::testing::WithParamInterface<TEndCase> {};

TEST_P(CliPlayToEndTest, PlaysToTheEndAndCountsEveryPicture) {
    const TEndCase& c = GetParam();
    const TRunResult r = RunCli("play " + Quote(Fixture(c.File)));
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(PicturesShown(r.Out), c.Pictures) << r.Out;
    // Each state must appear, and in the order play, end, stop. Comparing the first offsets checks
    // that order.
    const size_t play = r.Out.find("state: play");
    const size_t end = r.Out.find("state: end");
    const size_t stop = r.Out.find("state: stop");
    ASSERT_NE(play, std::string::npos) << r.Out;
    ASSERT_NE(end, std::string::npos) << r.Out;
    ASSERT_NE(stop, std::string::npos) << r.Out;
    EXPECT_LT(play, end);
    EXPECT_LT(end, stop);
    EXPECT_THAT(r.Out, HasSubstr("position: "));
    // the end is reported (with the file's length, which no earlier report passes) before the stop
    EXPECT_THAT(r.Out, ContainsRegex("position: [0-9:.]+  end of the file\n"));
    EXPECT_LT(r.Out.find("end of the file"), stop);
    // Collects the 12 characters after each "position: ". The 10 is the length of that label.
    std::vector<std::string> positions;
    for (size_t at = r.Out.find("position: "); at != std::string::npos; at = r.Out.find("position: ", at + 1))
        positions.push_back(r.Out.substr(at + 10, 12));
    ASSERT_FALSE(positions.empty());
    // The strings are compared as text. Since every stamp has the same zero-padded width, text
    // order is time order. The last report must therefore hold the furthest position reached.
    EXPECT_EQ(positions.back(), *std::max_element(positions.begin(), positions.end()));
    // Only the three 2-second fixtures expect 50 pictures. The 43-picture and audio-only cases
    // skip this check.
    if (c.Pictures == 50) {
        EXPECT_EQ(positions.back().substr(0, 10), "00:00:02.0") << "the 2 s files end at 2 s";
    }
    EXPECT_THAT(r.Out, HasSubstr("open time: "));
    // With no pictures there is nothing to be late, so audio.wav must print n/a rather than a
    // percentage.
    if (c.Pictures > 0)
        EXPECT_THAT(r.Out, ContainsRegex("pictures late: [0-9]+ of [0-9]+ \\([0-9]+\\.[0-9]%\\)"));
    else
        EXPECT_THAT(r.Out, HasSubstr("pictures late: n/a"));
    // Only files that have both streams report an offset per position and a maximum. All others
    // must print n/a.
    if (c.Offset) {
        EXPECT_THAT(r.Out, ContainsRegex("position: [0-9:.]+  a/v offset: [-+][0-9]+\\.[0-9] ms"));
        EXPECT_THAT(r.Out, ContainsRegex("a/v offset max: [0-9]+\\.[0-9] ms"));
    } else {
        EXPECT_THAT(r.Out, Not(ContainsRegex("a/v offset: [-+]")));
        EXPECT_THAT(r.Out, HasSubstr("a/v offset max: n/a"));
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CliPlayToEndTest,
                         ::testing::Values(TEndCase{"h264_aac.mp4", 50, true},
                                           TEndCase{"mpeg4_mp3.avi", 50, true},
                                           TEndCase{"video_only.mkv", 50, false},
                                           TEndCase{"audio.wav", 0, false},
                                           // pictures that change size and chroma format midway
                                           TEndCase{"size_change.m2v", 43, false}));

// Stopping early either way must leave fewer than the 50 pictures of a full play, but more than
// none.
TEST_F(CliPlayTest, SecondsOrASeekShowFewerPictures) {
    struct TCase {
        const char* Options;
        const char* File; // a seek lands on a key frame: every picture of this one is
        bool Ends;        // --seconds stops before the end, a seek plays the rest to it
    };
    for (const TCase& c :
         {TCase{"--seconds 1", "h264_aac.mp4", false}, TCase{"--seek 1", "video_only.mkv", true}}) {
        SCOPED_TRACE(c.Options);
        const TRunResult r = RunCli(std::string("play ") + c.Options + " " + Quote(Fixture(c.File)));
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        const int shown = PicturesShown(r.Out);
        EXPECT_GT(shown, 0) << r.Out;
        EXPECT_LT(shown, 45) << r.Out;
        // --seconds leaves no "state: end" line. A seek does reach the end. Both runs must still
        // print "state: stop".
        EXPECT_EQ(r.Out.find("state: end") != std::string::npos, c.Ends) << r.Out;
        EXPECT_THAT(r.Out, HasSubstr("state: stop"));
    }
}

// A mono 16-bit WAV file of `samples` samples at `rate` Hz: a rising saw, so there is sound.
void WriteWav(const std::string& path, int rate, int samples) {
    // Writes a canonical 44-byte PCM header, then the samples. For example, rate 100 and 2000
    // samples give a data size of 4000 bytes and a RIFF size of 4036 (36 + 4000).
    std::ofstream out(path, std::ios::binary);
    const auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out << "RIFF";
    u32(36 + 2u * static_cast<uint32_t>(samples));
    out << "WAVEfmt ";
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(static_cast<uint32_t>(rate));
    // Byte rate and block align, 2 bytes per frame, follow from one channel of 16-bit samples.
    u32(2u * static_cast<uint32_t>(rate));
    u16(2);
    u16(16);
    out << "data";
    u32(2u * static_cast<uint32_t>(samples));
    for (int i = 0; i < samples; ++i)
        u16(static_cast<uint16_t>((i * 997) % 20000));
}

TEST_F(CliPlayTest, SoundAtAFewHertzIsResampledAndStopsOnTime) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velmora-lowrate-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // At 1 Hz a 20-second file holds only 20 samples. Playback must still stop after one second
    // rather than waiting out a long device block.
    for (const int rate : {1, 100}) {
        SCOPED_TRACE(rate);
        const std::string file = (folder / ("tone" + std::to_string(rate) + ".wav")).string();
        WriteWav(file, rate, rate * 20); // 20 seconds
        const auto start = std::chrono::steady_clock::now();
        const TRunResult r = RunCli("play --seconds 1 " + Quote(file));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Only EXPECT is used inside the loop. A failed check therefore still lets the loop finish
        // and reach remove_all.
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_THAT(r.Out, HasSubstr("state: play"));
        EXPECT_THAT(r.Out, HasSubstr("state: stop"));
        EXPECT_LT(seconds, 10.0) << "closing the sound device waited for a block lasting minutes";
    }
    std::filesystem::remove_all(folder);
}

TEST_F(CliPlayTest, VolumeAndMuteAreAccepted) {
    const TRunResult r = RunCli("play --volume 20 --mute " + Quote(Fixture("h264_aac.mp4")));
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(PicturesShown(r.Out), 50) << r.Out;
}

TEST_F(CliPlayTest, CtrlCEndsThePlaybackWithTheSummary) {
    // the loop sleeps between the player's reports: the signal must still end it mid-way
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velmora-playstop-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string log = (folder / "log.txt").string();
    const std::string code = (folder / "code.txt").string();
    // Starts the CLI in the background with both streams in the log, sends SIGINT after 0.7 s,
    // then records the status that wait reports. The final echo makes the subshell itself exit 0.
    const std::string command =
        "(" + Quote(VELMORA_CLI) + " play " + Quote(Fixture("h264_aac.mp4")) + " >" + Quote(log) +
        " 2>&1 & pid=$!; sleep 0.7; kill -INT $pid; wait $pid; echo $? >" + Quote(code) + ")";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string out = ReadAll(log);
    // A shell reports 130, which is 128 plus SIGINT's number 2, for a child ended by that signal.
    EXPECT_EQ(ReadAll(code), "130\n") << out;
    EXPECT_THAT(out, HasSubstr("state: stop"));
    EXPECT_THAT(out, Not(HasSubstr("state: end")));
    const int shown = PicturesShown(out);
    EXPECT_GT(shown, 0) << out;
    // Fewer than the full 50 pictures shows the signal ended playback mid-way, not after the file
    // ran out.
    EXPECT_LT(shown, 50) << out;
    std::filesystem::remove_all(folder);
}

TEST_F(CliPlayTest, RejectsAVolumeOutOfRange) {
    // 129 is refused. No summary appears, so the count reads as missing.
    const TRunResult r = RunCli("play --volume 129 " + Quote(Fixture("h264_aac.mp4")));
    EXPECT_NE(r.ExitCode, 0);
    EXPECT_EQ(PicturesShown(r.Out), -1);
}

TEST_F(CliPlayTest, ASeekPastTheEndSaysSoAndFails) {
    const TRunResult r = RunCli("play --seek 100 " + Quote(Fixture("h264_aac.mp4")));
    EXPECT_EQ(r.ExitCode, 1);
    // The message must also give the file's length, which begins "2.0" for this fixture.
    EXPECT_THAT(r.Err, HasSubstr("--seek 100 is at or after the end of the file (2.0"));
    EXPECT_EQ(PicturesShown(r.Out), -1) << "nothing played";
}

TEST_F(CliPlayTest, MissingFileExitsWithTheOpenError) {
    const std::string missing = Fixture("no-such-file.mp4");
    const TRunResult r = RunCli("play " + Quote(missing));
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_THAT(r.Err, HasSubstr(missing));
    EXPECT_EQ(PicturesShown(r.Out), -1);
}

TEST_F(CliPlayTest, HelpDefinesALatePicture) {
    const TRunResult r = RunCli("play --help");
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_THAT(r.Out, HasSubstr("--seconds"));
    EXPECT_THAT(r.Out, HasSubstr("more than one frame period after it is due"));
}

} // namespace
