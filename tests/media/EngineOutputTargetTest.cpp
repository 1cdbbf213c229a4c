// Where the engine writes: every output file goes under a hidden temporary name beside its final
// name and takes the final name only when it is complete (or stopped on request); a failed run
// leaves neither; no output may be one of the task's inputs, whatever name or link leads to it;
// an existing file is replaced only as the caller's overwrite rule says.
#include "TranscodeTestSupport.h"

#include "FFmpeg/OutputTarget.h"
#include "FileNames/UnicodeProtocol.h"
#include "FileNames/WideText.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes, used to prove a source or a kept file is unchanged. A missing
// file gives an empty string.
std::string Bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Every name in a folder, hidden ones too, sorted.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorted because directory_iterator order is unspecified, so results can be compared with
    // ElementsAre.
    std::sort(names.begin(), names.end());
    return names;
}

// The exact refusal text, expected both from OpenOutput's LastError and from Start's ErrorMessage.
std::string SameFileText(const std::string& output, const std::string& input) {
    return "Output '" + output + "' is the same file as input '" + input + "'; a source is never overwritten";
}

class EngineOutputTargets : public TranscodeTest {
  protected:
    // A copy of a fixture in the test folder: a source the test may link to and check afterwards.
    std::string Source(const std::string& fixture) {
        // The copy keeps the fixture's extension, for example Out("source.wav"). copy_file throws
        // if the target exists, so each test calls this once.
        const std::string path = Out("source" + fs::path(fixture).extension().string());
        fs::copy_file(FixturePath(fixture), path);
        return path;
    }
};

// ---- inputs are never written ----

struct TClashCase {
    const char* Name;
    // Makes the output's name for the source (folder "out" exists); the name as given.
    std::function<std::string(const std::string& source, const std::string& out)> Output;
    // When true, the output is opened before the input, so the clash can only be caught when Start
    // runs.
    bool InputAfterOutput = false;
    const char* Overwrite = ""; // "y" to show that even -y does not reach a source
};

// Gives gtest the case name in failure output instead of a byte dump.
void PrintTo(const TClashCase& c, std::ostream* os) {
    *os << c.Name;
}

class EngineSourceClash : public EngineOutputTargets, public ::testing::WithParamInterface<TClashCase> {};

// The source's bytes and the out folder's names are taken before the engine runs. Afterwards both
// must match exactly, so neither the source nor any temporary file beside the output's name was
// written.
TEST_P(EngineSourceClash, IsRefusedAndTheSourceKeepsItsBytes) {
    const TClashCase& c = GetParam();
    const std::string source = Source("audio.wav");
    const std::string before = Bytes(source);
    fs::create_directories(Out("out"));
    const std::string output = c.Output(source, Out("out"));
    // Taken after Output made its links, so the links themselves are part of the expected list.
    const std::vector<std::string> outBefore = Names(Out("out"));
    {
        TCustomFFmpeg engine;
        engine.Reinitialize();
        // The overwrite option is a switch, so an empty value turns it on.
        if (*c.Overwrite) engine.ParseOption(c.Overwrite, "");
        if (c.InputAfterOutput) {
            // The source is not yet an input, so opening the output succeeds here.
            ASSERT_GE(engine.OpenOutput(WideText::FromUtf8(output)), 0) << engine.LastError();
            ASSERT_TRUE(engine.OpenInput(WideText::FromUtf8(source)));
            engine.Start(false);
            EXPECT_TRUE(engine.ErrorOccurred());
            EXPECT_EQ(engine.ErrorMessage(), SameFileText(output, source));
        } else {
            ASSERT_TRUE(engine.OpenInput(WideText::FromUtf8(source)));
            // Opening the output fails with -1 and registers no output file.
            EXPECT_EQ(engine.OpenOutput(WideText::FromUtf8(output)), -1);
            EXPECT_EQ(engine.LastError(), SameFileText(output, source));
            EXPECT_THAT(engine.OutputFiles, IsEmpty());
        }
    }
    EXPECT_EQ(Bytes(source), before);
    EXPECT_EQ(Names(Out("out")), outBefore) << "nothing written beside the link either";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineSourceClash,
    ::testing::Values(
        TClashCase{"the same name", [](const std::string& source, const std::string&) { return source; }},
        TClashCase{"the same name with -y",
                   [](const std::string& source, const std::string&) { return source; }, false, "y"},
        TClashCase{"another spelling",
                   [](const std::string& source, const std::string& out) {
                       // A path through "out/.." names the same file as the source in different
                       // text.
                       return out + "/../" + fs::path(source).filename().string();
                   }},
        TClashCase{"a hard link with another name and extension",
                   [](const std::string& source, const std::string& out) {
                       // The name and extension differ from the source's, so only the file's
                       // identity, not its path text, shows the clash, even with -y.
                       fs::create_hard_link(source, out + "/clip.mkv");
                       return out + "/clip.mkv";
                   },
                   false, "y"},
        TClashCase{"a symbolic link",
                   [](const std::string& source, const std::string& out) {
                       fs::create_symlink(source, out + "/clip.wav");
                       return out + "/clip.wav";
                   }},
        TClashCase{"a hard link under the temporary name",
                   [](const std::string& source, const std::string& out) {
                       // The final name does not exist, but the temporary name the engine would
                       // write first is a link to the source.
                       fs::create_hard_link(source, out + "/.clip.wav.part");
                       return out + "/clip.wav";
                   }},
        TClashCase{"an input opened after the output",
                   [](const std::string& source, const std::string& out) {
                       fs::create_hard_link(source, out + "/clip.wav");
                       return out + "/clip.wav";
                   },
                   true}));

// ---- existing files ----

struct TExistingCase {
    // Empty means no overwrite option, so the caller's decision through Convert applies.
    const char* Option; // "" the component's rule: the caller has decided
    bool Replaced;
};

void PrintTo(const TExistingCase& c, std::ostream* os) {
    *os << (*c.Option ? c.Option : "(caller decides)");
}

class EngineExistingOutput : public EngineOutputTargets,
                             public ::testing::WithParamInterface<TExistingCase> {};

TEST_P(EngineExistingOutput, IsReplacedOnlyAsTheRuleSays) {
    const TExistingCase& c = GetParam();
    std::ofstream(Out("out.mkv")) << "precious";
    std::vector<std::string> args = {"-i", "IN:audio.wav", "OUT:out.mkv"};
    // The option goes before "-i", for example {"-n", "-i", "IN:audio.wav", "OUT:out.mkv"}.
    if (*c.Option) args.insert(args.begin(), std::string("-") + c.Option);
    EXPECT_EQ(Convert(args), c.Replaced) << Failure;
    if (c.Replaced) {
        // A replaced file is the real conversion, about 2 s long within the 0.1 tolerance.
        EXPECT_NEAR(SummariseOutput(Out("out.mkv")).Duration, 2.0, 0.1);
    } else {
        EXPECT_EQ(Failure, "File '" + Out("out.mkv") + "' already exists (-y replaces it)");
        EXPECT_EQ(Bytes(Out("out.mkv")), "precious");
    }
    // Only out.mkv is left either way; no temporary file remains.
    EXPECT_THAT(Names(Folder.Path()), ElementsAre("out.mkv"));
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineExistingOutput,
                         ::testing::Values(TExistingCase{"", true}, TExistingCase{"y", true},
                                           TExistingCase{"n", false}));

// A file that takes the output's name while the conversion runs was not there when the caller
// decided; only -y replaces it.
TEST_F(EngineOutputTargets, AFileThatAppearsDuringTheRunIsKeptUnlessMinusY) {
    // Each pass uses a fresh engine. The remove below clears the file left by the previous pass.
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "-y" : "no -y");
        TCustomFFmpeg engine;
        engine.Reinitialize();
        if (replace) engine.ParseOption("y", "");
        const std::string output = Out("out.mkv");
        fs::remove(output);
        ASSERT_TRUE(engine.OpenInput(FixturePathW(L"mpeg4_mp3.avi")));
        ASSERT_GE(engine.OpenOutput(WideText::FromUtf8(output)), 0) << engine.LastError();
        // A zero interval reports progress at every opportunity, so the callback runs while the
        // temporary file is still being written.
        engine.ProgressIntervalUs = 0;
        engine.OnProgress = [&](TCustomFFmpeg*, int, int, int, float, float, int64_t, int) {
            // The foreign file is created once, during the run, after the caller could have
            // checked for it.
            if (!fs::exists(output)) std::ofstream(output) << "someone else's";
        };
        engine.Start(false);
        if (replace) {
            EXPECT_FALSE(engine.ErrorOccurred()) << engine.ErrorMessage();
            EXPECT_NEAR(SummariseOutput(output).Duration, 2.0, 0.1);
        } else {
            EXPECT_TRUE(engine.ErrorOccurred());
            EXPECT_EQ(engine.ErrorMessage(),
                      "'" + output +
                          "' appeared while the conversion ran; it was left as it is and the conversion "
                          "was discarded");
            // Without -y the stranger's bytes survive and the finished conversion is dropped.
            EXPECT_EQ(Bytes(output), "someone else's");
        }
        EXPECT_THAT(Names(Folder.Path()), ElementsAre("out.mkv"));
    }
}

// ---- temporary names ----

class EngineTemporaryName : public EngineOutputTargets, public ::testing::WithParamInterface<const char*> {};

TEST_P(EngineTemporaryName, OnlyTheTemporaryFileExistsWhileTheRunWrites) {
    const std::string name = GetParam();
    const std::string output = Out(name);
    // The temporary name is the final name with "." before and ".part" after, in the same folder.
    const std::string temporary = Out("." + name + ".part");
    ASSERT_TRUE(Prepare({"-i", "IN:mpeg4_mp3.avi", "-vcodec", "mpeg4", "-acodec", "mp2", "OUT:" + name}))
        << Failure;
    ASSERT_EQ(Engine.OutputFiles.size(), 1u);
    // The output keeps the final name as its URL, even though the bytes go to the temporary file.
    EXPECT_EQ(URLToFileName(Engine.OutputFiles[0]->url), WideText::FromUtf8(output))
        << "the muxer and every report know the final name";
    int reports = 0;
    bool finalSeen = false;
    bool temporaryMissed = false;
    Engine.ProgressIntervalUs = 0;
    // Each report records whether the final name existed yet or the temporary file was missing;
    // both flags must stay false.
    Engine.OnProgress = [&](TCustomFFmpeg*, int, int, int, float, float, int64_t, int) {
        ++reports;
        finalSeen = finalSeen || fs::exists(output);
        temporaryMissed = temporaryMissed || !fs::exists(temporary);
    };
    Engine.Start(false);
    ASSERT_TRUE(Engine.Finished() && !Engine.ErrorOccurred()) << Engine.ErrorMessage();
    // More than one report shows the checks ran during the run and not only at its end.
    EXPECT_GT(reports, 1);
    EXPECT_FALSE(finalSeen);
    EXPECT_FALSE(temporaryMissed);
    const TOutputSummary summary = SummariseOutput(output);
    EXPECT_THAT(summary.Codecs, ElementsAre("mpeg4", "mp2"));
    EXPECT_EQ(summary.Report.LoggedErrors, 0);
    // After success only the final name is left, so the temporary file took that name.
    EXPECT_THAT(Names(Folder.Path()), ElementsAre(name));
}

// The muxer is chosen by the final name's extension; a name the locale cannot carry goes through
// the wide-name URL, its temporary file as well.
INSTANTIATE_TEST_SUITE_P(Names, EngineTemporaryName, ::testing::Values("clip.mkv", "sortie é 测试.avi"));

TEST(OutputTargetNames, TheTemporaryURLKeepsTheFolderAndTheURLForm) {
    // The dot goes before the file name only, so the folder part and any "file:" or
    // "unicode:utf8:" prefix stay as they are.
    EXPECT_EQ(TemporaryURL("/a/b/clip.mp4"), "/a/b/.clip.mp4.part");
    EXPECT_EQ(TemporaryURL("clip.mp4"), ".clip.mp4.part");
    EXPECT_EQ(TemporaryURL("file:/a/clip.mp4"), "file:/a/.clip.mp4.part");
    EXPECT_EQ(TemporaryURL("unicode:utf8:/a/é.mp4"), "unicode:utf8:/a/.é.mp4.part");
    EXPECT_EQ(DiskNameOf("file:/a/clip.mp4"), "/a/clip.mp4");
    EXPECT_EQ(DiskNameOf("unicode:utf8:/a/é.mp4"), "/a/é.mp4");
    // Pipes, network URLs, "-" and a device are written directly; any plain or "file:" path goes
    // through a temporary name, even in a folder that does not exist.
    EXPECT_FALSE(WritesThroughTemporaryName("pipe:1"));
    EXPECT_FALSE(WritesThroughTemporaryName("udp://127.0.0.1:1234"));
    EXPECT_FALSE(WritesThroughTemporaryName("-"));
    EXPECT_FALSE(WritesThroughTemporaryName("/dev/null"));
    EXPECT_TRUE(WritesThroughTemporaryName("/nonexistent/clip.mkv"));
    EXPECT_TRUE(WritesThroughTemporaryName("file:clip.mkv"));
}

TEST(OutputTargetNames, ANameNearTheLimitGetsAShortenedTemporaryNameOfItsOwn) {
    // 254 bytes: the final name fits, "." and ".part" around it would not.
    const std::string a = std::string(248, 'n') + "_a.mp4";
    const std::string b = std::string(248, 'n') + "_b.mp4";
    // substr(3) drops the "/x/" folder prefix.
    const std::string tempA = TemporaryURL("/x/" + a).substr(3);
    const std::string tempB = TemporaryURL("/x/" + b).substr(3);
    EXPECT_EQ(tempA.size(), 255u) << "the file system's limit for one name";
    // The shortened name starts with "." and the first 199 bytes of the name, and ends with
    // ".part". Only the bytes between them can tell a and b apart.
    EXPECT_EQ(tempA.substr(0, 200), "." + std::string(199, 'n'));
    EXPECT_EQ(tempA.substr(tempA.size() - 5), ".part");
    EXPECT_NE(tempA, tempB) << "the hash of the whole name tells them apart";
    EXPECT_EQ(TemporaryURL("/x/" + a), TemporaryURL("/x/" + a)) << "the same name, the same temporary name";
}

// A muxer that reads its own file again after the trailer (the index moved to the front) finds
// the temporary file under its URL.
TEST_F(EngineOutputTargets, AMuxerThatReopensItsFileReadsTheTemporaryOne) {
    // With faststart, the mp4 muxer moves its index ("moov") ahead of the media data ("mdat")
    // after the trailer. This means rereading what it wrote, which must work while the file still
    // has its temporary name.
    ASSERT_TRUE(Convert({"-i", "IN:h264_aac.mp4", "-vcodec", "copy", "-acodec", "copy", "-movflags",
                         "faststart", "OUT:fast.mp4"}))
        << Failure;
    const std::string bytes = Bytes(Out("fast.mp4"));
    ASSERT_NE(bytes.find("moov"), std::string::npos);
    EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));
    EXPECT_NEAR(SummariseOutput(Out("fast.mp4")).Duration, 2.0, 0.1);
    EXPECT_THAT(Names(Folder.Path()), ElementsAre("fast.mp4"));
}

TEST_F(EngineOutputTargets, DevicesAndImageSequencesAreWrittenInPlace) {
    // "/dev/null" has no extension, so "-f" chooses the muxer; the device is written directly.
    ASSERT_TRUE(Convert({"-i", "IN:mpeg4_mp3.avi", "-f", "matroska", "/dev/null"})) << Failure;
    TCustomFFmpeg images;
    images.Reinitialize();
    ASSERT_TRUE(images.OpenInput(FixturePathW(L"mpeg4_mp3.avi")));
    // Three frames give three numbered images. The folder holds exactly those, with no temporary
    // names and no file named after the pattern itself.
    images.ParseOption("vframes", "3");
    ASSERT_GE(images.OpenOutput(WideText::FromUtf8(Out("img%03d.png"))), 0) << images.LastError();
    images.Start(false);
    EXPECT_FALSE(images.ErrorOccurred()) << images.ErrorMessage();
    EXPECT_THAT(Names(Folder.Path()), ElementsAre("img001.png", "img002.png", "img003.png"));
}

// ---- how a run ends ----

// A pass that does the real work and then fails, after every trailer was written.
class TFailingAfterTheTrailer : public TCustomFFmpeg {
  public:
    // Stops and waits for the run while this object is still whole, since its Transcode override
    // is what the run calls.
    ~TFailingAfterTheTrailer() override { StopAndWait(); }

  protected:
    void Transcode() override {
        // The base pass runs to completion, trailers included, before the failure is raised.
        TCustomFFmpeg::Transcode();
        throw FFmpegException("failed after the trailer");
    }
};

struct TFailureCase {
    const char* Name;
    std::vector<std::string> Args;
    // Only the first "OUT" is replaced, by Out("out.mkv"), before comparison.
    std::string Message; // "OUT" stands for the output's name
    bool ThrowFromProgress = false;
};

void PrintTo(const TFailureCase& c, std::ostream* os) {
    *os << c.Name;
}

class EngineFailedRun : public EngineOutputTargets, public ::testing::WithParamInterface<TFailureCase> {};

TEST_P(EngineFailedRun, LeavesNeitherTheFinalNorTheTemporaryFile) {
    const TFailureCase& c = GetParam();
    ASSERT_TRUE(Prepare(c.Args)) << Failure;
    if (c.ThrowFromProgress) {
        Engine.ProgressIntervalUs = 0;
        // The throw happens after more than 10 frames and once bytes exist, so a temporary file is
        // already on disk when the run fails.
        Engine.OnProgress = [&](TCustomFFmpeg*, int frame, int, int, float, float, int64_t size, int) {
            if (frame > 10 && size > 0) throw std::runtime_error("injected failure");
        };
    }
    Engine.Start(false);
    EXPECT_TRUE(Engine.ErrorOccurred());
    // A failed run does not count as finished.
    EXPECT_FALSE(Engine.Finished());
    std::string message = c.Message;
    if (const size_t at = message.find("OUT"); at != std::string::npos)
        message.replace(at, 3, Out("out.mkv"));
    EXPECT_EQ(Engine.ErrorMessage(), message);
    // An empty folder means neither the final name nor the temporary file remains.
    EXPECT_THAT(Names(Folder.Path()), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineFailedRun,
    ::testing::Values(
        TFailureCase{"an encoder refusal",
                     {"-i", "IN:mpeg4_mp3.avi", "-acodec", "libmp3lame", "-ar", "12345", "OUT:out.mkv"},
                     "Error while opening codec for output stream #0.1 - maybe incorrect parameters such as "
                     "bit_rate, rate, width or height (libmp3lame: Invalid argument)"},
        TFailureCase{"a failure while packets are written",
                     {"-i", "IN:mpeg4_mp3.avi", "-vcodec", "mpeg4", "OUT:out.mkv"},
                     "injected failure",
                     true},
        TFailureCase{"nothing to write",
                     {"-i", "IN:audio.wav", "-ss", "10", "OUT:out.mkv"},
                     "Nothing was written to 'OUT'"}));

// Even when every trailer was written and the file is complete, a failure raised afterwards leaves
// no file.
TEST_F(EngineOutputTargets, AFailureAfterTheTrailerKeepsNothingEither) {
    TFailingAfterTheTrailer engine;
    engine.Reinitialize();
    ASSERT_TRUE(engine.OpenInput(FixturePathW(L"audio.wav")));
    ASSERT_GE(engine.OpenOutput(WideText::FromUtf8(Out("out.mkv"))), 0);
    engine.Start(false);
    EXPECT_EQ(engine.ErrorMessage(), "failed after the trailer");
    EXPECT_THAT(Names(Folder.Path()), IsEmpty());
}

TEST_F(EngineOutputTargets, AStoppedRunKeepsAPlayableFileUnderTheFinalName) {
    // "-re" reads the input at its own pace, so the run takes real time and the stop at 500 ms
    // arrives before the end.
    ASSERT_TRUE(
        Prepare({"-re", "-i", "IN:mpeg4_mp3.avi", "-vcodec", "mpeg4", "-acodec", "mp2", "OUT:out.mkv"}))
        << Failure;
    Engine.ProgressIntervalUs = 0;
    Engine.OnProgress = [&](TCustomFFmpeg* engine, int, int, int ms, float, float, int64_t, int) {
        // Stop is called from inside the progress callback, on the engine it passes in.
        if (ms >= 500) engine->Stop();
    };
    Engine.Start(false);
    EXPECT_FALSE(Engine.ErrorOccurred()) << Engine.ErrorMessage();
    // A stopped run is neither finished nor failed, yet its partial file, between 0.3 and 1.9 s
    // long, takes the final name.
    EXPECT_FALSE(Engine.Finished());
    const TOutputSummary summary = SummariseOutput(Out("out.mkv"));
    EXPECT_THAT(summary.Codecs, ElementsAre("mpeg4", "mp2"));
    EXPECT_GT(summary.Duration, 0.3);
    EXPECT_LT(summary.Duration, 1.9);
    EXPECT_EQ(summary.Report.LoggedErrors, 0);
    EXPECT_THAT(Names(Folder.Path()), ElementsAre("out.mkv"));
}

TEST_F(EngineOutputTargets, ARunStoppedBeforeAnythingWasWrittenLeavesNoFileAndNoError) {
    ASSERT_TRUE(Prepare({"-i", "IN:mpeg4_mp3.avi", "OUT:out.mkv"})) << Failure;
    // Stop is requested between Start(true) and Resume, so the run is told to stop before it
    // writes anything.
    ASSERT_TRUE(Engine.Start(true));
    Engine.Stop();
    Engine.Resume();
    // Polls every millisecond until the run has ended, since this start does not wait for it.
    while (!Engine.Terminated())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(Engine.ErrorOccurred()) << Engine.ErrorMessage();
    // Nothing was written, so no file appears under either name, and no error is reported.
    EXPECT_THAT(Names(Folder.Path()), IsEmpty());
}

} // namespace
