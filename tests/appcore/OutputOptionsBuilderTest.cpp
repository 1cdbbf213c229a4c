// From a format's profile and a job to the task's option records: presets, codecs, rates, sizes
// with their letterbox pads, crop, the 320x240 question; and the profile the editor's "Ok" writes.
#include "FormatProfile.h"
#include "GlobalObject.h"
#include "JobEdits.h"
#include "OutputOptionsBuilder.h"

#include "AppCoreTestSupport.h"

#include <gmock/gmock.h>
#include <climits>
#include <gtest/gtest.h>

#include <map>

namespace {

using TKeys = std::map<std::string, std::string>;

// Writes one format section of code 500 into a settings file and a catalogue file.
class Builder : public ::testing::Test {
  protected:
    // Writes keys under [formatInfo500] only and replaces the whole file, so nothing carries over
    // from an earlier Build in the same test.
    void Write(const std::string& file, const TKeys& keys) {
        std::string text = "[formatInfo500]\n";
        for (const auto& [key, value] : keys)
            text += key + "=" + value + "\n";
        WriteText(Folder.File(file), text);
    }
    // The default source is 640x480 with a third value of 900000, and the zoom is letterbox; both
    // option records are initialised before BuildOutputOptions fills them, and the input options
    // stay in In for tests that check them.
    TOutputOptions Build(const TKeys& settings, const TKeys& catalogue,
                         const TSourceVideo& source = {640, 480, 900000}, const std::string& zoom = "lbox") {
        Write("settings.ini", settings);
        Write("catalogue.ini", catalogue);
        TlvFilesRecord job;
        job.ZoomMode = zoom;
        TOutputOptions out;
        InitOutputOptions(out);
        InitInputOptions(In);
        BuildOutputOptions(TIniFile(Folder.File("settings.ini")), TIniFile(Folder.File("catalogue.ini")), 500,
                           job, out, source, In, Prompts);
        return out;
    }

    TScratchFolder Folder;
    TRecordingPrompts Prompts;
    TInputOptions In;
};

TEST_F(Builder, AnAudioOnlyProfileSetsTheAudioFieldsAndDropsVideo) {
    const TOutputOptions out = Build(
        {{"paraAudioEncoder", "libmp3lame"}, {"paraAudioBitRate", "128"}, {"paraSampleRate", "as source"}},
        {});
    EXPECT_EQ(out.AudioCodec, "libmp3lame");
    // The stored rate "128" becomes 128000.
    EXPECT_EQ(out.AudioBitrate, 128000);
    // "as source" becomes -1 rather than a rate.
    EXPECT_EQ(out.AudioSampleRate, -1);
    // With no channel key in the profile, two channels are set.
    EXPECT_EQ(out.AudioChannels, 2);
    EXPECT_TRUE(out.NoVideo);
    EXPECT_TRUE(out.NoSubtitle);
    // Dropping the picture also shows on the input side, as the option vn=1.
    EXPECT_EQ(In.ExtOptions, "vn=1");
    EXPECT_EQ(out.Volume, 3) << "a profile without a volume reads the stored default";
}

TEST_F(Builder, Mpeg4CarriesTheDivxTagOnlyInAvi) {
    const TKeys settings = {{"paraVideoEncoder", "mpeg4"}, {"paraVideoSize", "320x240"}};
    // The tag depends on the catalogue's FileExt: avi gets DIVX, while mp4 keeps the mpeg4 codec
    // with no tag.
    EXPECT_EQ(Build(settings, {{"FileExt", "avi"}}).VideoTag, "DIVX");
    EXPECT_EQ(Build(settings, {{"FileExt", "mp4"}}).VideoTag, "");
    EXPECT_EQ(Build(settings, {{"FileExt", "mp4"}}).VideoCodec, "mpeg4");
}

TEST_F(Builder, ADvdPresetSetsOnlyTheTargetAndTheAspect) {
    // A Format of PAL-DVD, in either letter case, sets the target fields, and codec and frame size
    // are left empty.
    const TOutputOptions out =
        Build({{"paraVideoSize", "720x576"}, {"paraVideoEncoder", "mpeg2video"}}, {{"Format", "PAL-DVD"}});
    EXPECT_EQ(out.TargetType, 3);
    EXPECT_EQ(out.TargetNorm, 1);
    EXPECT_EQ(out.Aspect, "16:9");
    EXPECT_TRUE(out.VideoCodec.empty());
    EXPECT_TRUE(out.FrameSize.empty());
    // The aspect follows the configured size: 720x576 gives 16:9 and 720x480 gives 4:3.
    EXPECT_EQ(Build({{"paraVideoSize", "720x480"}}, {{"Format", "pal-dvd"}}).Aspect, "4:3");
}

// One configured size, whether the 320x240 question is expected, the answer given, and the frame
// size that results for a 640x480 source in full screen.
struct TSizeCase {
    std::string VideoSize;
    bool Asked;
    bool Answer;
    std::string FrameSize;
};

// Prints only the size, so a failing instance names its case.
void PrintTo(const TSizeCase& c, std::ostream* os) {
    *os << "\"" << c.VideoSize << "\"";
}

class BuilderSizes : public Builder, public ::testing::WithParamInterface<TSizeCase> {};

TEST_P(BuilderSizes, AFrameSizeWithoutBothNumbersAsksForTheDefault) {
    // The answer is set before Build, because the question is put during it.
    Prompts.Answer = GetParam().Answer;
    const TOutputOptions out = Build({{"paraVideoEncoder", "mpeg4"}, {"paraVideoSize", GetParam().VideoSize}},
                                     {}, {640, 480, 0}, "full");
    EXPECT_EQ(!Prompts.Questions.empty(), GetParam().Asked);
    if (GetParam().Asked) {
        // The second member of a recorded question is its text.
        EXPECT_EQ(Prompts.Questions[0].second, "Error output Video Size.Use the default size 320x240?");
    }
    EXPECT_EQ(out.FrameSize, GetParam().FrameSize);
}

// A missing number on either side asks, and a yes gives 320x240; "null" asks too, and a no keeps
// the source's 640x480; "as source" and a width that is not a number do not ask, the latter taking
// the source width 640 with the given height 200.
INSTANTIATE_TEST_SUITE_P(Cases, BuilderSizes,
                         ::testing::Values(TSizeCase{"640x", true, true, "320x240"},
                                           TSizeCase{"x480", true, true, "320x240"},
                                           TSizeCase{"null", true, false, "640x480"},
                                           TSizeCase{"as source", false, false, "640x480"},
                                           TSizeCase{"abcx200", false, false, "640x200"}));

// The configured size is not used as given: 400x300 ends as 704x576, and 300x200 as 352x288.
TEST_F(Builder, H263SizesSnapToTheSizesItAllows) {
    const TOutputOptions out =
        Build({{"paraVideoEncoder", "h263"}, {"paraVideoSize", "400x300"}}, {}, {640, 480, 0}, "full");
    EXPECT_EQ(out.FrameSize, "704x576");
    const TOutputOptions cif =
        Build({{"paraVideoEncoder", "h263"}, {"paraVideoSize", "300x200"}}, {}, {640, 480, 0}, "full");
    EXPECT_EQ(cif.FrameSize, "352x288");
}

// A source W0xH0 fitted into WxH, with the expected frame size and the pad of the top and left
// sides; bottom and right must equal them, and -1 means no pad.
struct TLetterboxCase {
    int W0, H0, W, H;
    std::string FrameSize;
    int PadTop, PadLeft;
};

void PrintTo(const TLetterboxCase& c, std::ostream* os) {
    *os << c.W0 << "x" << c.H0 << " into " << c.W << "x" << c.H;
}

class Letterbox : public ::testing::TestWithParam<TLetterboxCase> {};

TEST_P(Letterbox, PadsKeepTheSourceAspect) {
    const TLetterboxCase& c = GetParam();
    TOutputOptions out;
    // Called directly with zero crops, with no profile or prompts involved.
    ApplyLetterbox(c.W0, c.H0, c.W, c.H, 0, 0, out);
    EXPECT_EQ(out.FrameSize, c.FrameSize);
    // The aspect is the target size written as W:H even when the picture inside it is smaller.
    EXPECT_EQ(out.Aspect, std::to_string(c.W) + ":" + std::to_string(c.H));
    EXPECT_EQ(out.PadTop, c.PadTop);
    EXPECT_EQ(out.PadBottom, c.PadTop);
    EXPECT_EQ(out.PadLeft, c.PadLeft);
    EXPECT_EQ(out.PadRight, c.PadLeft);
}

// 720x400 into 320x240: width 320, height 176, and (240-176)/2 = 32 rows above and below; 320x240
// into 720x480: height 480, width 640, and (720-640)/2 = 40 columns each side. A picture scaled to
// the same shape gets -1 pads, an unchanged size 0.
INSTANTIATE_TEST_SUITE_P(Cases, Letterbox,
                         ::testing::Values(TLetterboxCase{640, 480, 320, 240, "320x240", -1, -1},
                                           TLetterboxCase{720, 400, 320, 240, "320x176", 32, -1},
                                           TLetterboxCase{320, 240, 720, 480, "640x480", -1, 40},
                                           TLetterboxCase{640, 480, 640, 480, "640x480", 0, 0}));

// Unlike Build, this sets crops on the record before building, in full-screen zoom.
TEST_F(Builder, CropValuesAreAddedToTheFrameSize) {
    Write("settings.ini", {{"paraVideoEncoder", "mpeg4"}, {"paraVideoSize", "320x240"}});
    Write("catalogue.ini", {});
    TlvFilesRecord job;
    job.ZoomMode = "full";
    TOutputOptions out;
    InitOutputOptions(out);
    out.CropTop = 10;
    out.CropBottom = 6;
    TInputOptions in;
    BuildOutputOptions(TIniFile(Folder.File("settings.ini")), TIniFile(Folder.File("catalogue.ini")), 500,
                       job, out, {640, 480, 0}, in, Prompts);
    // In full screen the crops are added as given: 240 + 10 + 6 = 256 rows.
    EXPECT_EQ(out.FrameSize, "320x256");
    // A crop left at its initial value comes out as 0.
    EXPECT_EQ(out.CropLeft, 0) << "unset crops become 0";
}

// The picture that is fitted is the cropped one; the crops are added to the frame size because the
// engine takes them off it again.
struct TCroppedCase {
    const char* VideoSize;
    const char* Zoom;
    int Top, Bottom, Left, Right;
    const char* FrameSize; // as given to the engine, crops included
    const char* Aspect;
    // -1 means no pad on that side.
    int PadTop, PadLeft;
};

void PrintTo(const TCroppedCase& c, std::ostream* os) {
    *os << c.VideoSize << " " << c.Zoom << " crop " << c.Top << "," << c.Bottom << "," << c.Left << ","
        << c.Right;
}

class BuilderCrops : public Builder, public ::testing::WithParamInterface<TCroppedCase> {};

TEST_P(BuilderCrops, TheCroppedPictureIsFitted) {
    const TCroppedCase& c = GetParam();
    Write("settings.ini", {{"paraVideoEncoder", "mpeg4"}, {"paraVideoSize", c.VideoSize}});
    Write("catalogue.ini", {});
    TlvFilesRecord job;
    job.ZoomMode = c.Zoom;
    TOutputOptions out;
    InitOutputOptions(out);
    // The crops are set on the output record before building, as a job's crop would be.
    out.CropTop = c.Top;
    out.CropBottom = c.Bottom;
    out.CropLeft = c.Left;
    out.CropRight = c.Right;
    TInputOptions in;
    BuildOutputOptions(TIniFile(Folder.File("settings.ini")), TIniFile(Folder.File("catalogue.ini")), 500,
                       job, out, {640, 480, 0}, in, Prompts);
    EXPECT_EQ(out.FrameSize, c.FrameSize);
    EXPECT_EQ(out.Aspect, c.Aspect);
    EXPECT_EQ(out.PadTop, c.PadTop);
    EXPECT_EQ(out.PadBottom, c.PadTop);
    EXPECT_EQ(out.PadLeft, c.PadLeft);
    EXPECT_EQ(out.PadRight, c.PadLeft);
}

// Crops of 60 rows leave 640x360; in letterbox the frame is 60 rows over the target, in full
// screen 120. With 61 top rows the picture is 359 rows, made even as 358, and 358 + 121 cropped
// rows gives 479.
INSTANTIATE_TEST_SUITE_P(Cases, BuilderCrops,
                         ::testing::Values(
                             // 640x360 into 320x240: 320x180 between 30-row pads
                             TCroppedCase{"320x240", "lbox", 60, 60, 0, 0, "320x300", "320:240", 30, -1},
                             // "as source": the cropped size, no pads
                             TCroppedCase{"as source", "lbox", 60, 60, 0, 0, "640x480", "640:360", 0, 0},
                             TCroppedCase{"as source", "full", 60, 60, 0, 0, "640x480", "640:360", -1, -1},
                             // an odd cropped size is made even
                             TCroppedCase{"as source", "lbox", 61, 60, 0, 0, "640x479", "640:358", 0, 0},
                             // the cropped picture fills what full screen asks for
                             TCroppedCase{"320x240", "full", 60, 60, 0, 0, "320x360", "320:240", -1, -1},
                             // 480x480 into 320x240: 240 columns between 40-column pads
                             TCroppedCase{"320x240", "lbox", 0, 0, 80, 80, "400x240", "320:240", -1, 40},
                             // 480x360 has the target's shape: scaled, no pads
                             TCroppedCase{"320x240", "lbox", 60, 60, 80, 80, "480x360", "320:240", -1, -1}));

// Crops of INT_MAX on three sides are clamped to MaxCropMargin under each zoom mode, and the
// clamped value still exceeds the 640-wide picture.
TEST_F(Builder, MarginsBeyondAnyPictureStayBeyondItWithoutOverflowing) {
    Write("settings.ini", {{"paraVideoEncoder", "mpeg4"}, {"paraVideoSize", "as source"}});
    Write("catalogue.ini", {});
    for (const char* zoom : {"full", "lbox", "ylbox"}) {
        SCOPED_TRACE(zoom);
        TlvFilesRecord job;
        job.ZoomMode = zoom;
        TOutputOptions out;
        InitOutputOptions(out);
        out.CropLeft = INT_MAX;
        out.CropRight = INT_MAX;
        out.CropTop = INT_MAX;
        TInputOptions in;
        BuildOutputOptions(TIniFile(Folder.File("settings.ini")), TIniFile(Folder.File("catalogue.ini")), 500,
                           job, out, {640, 480, 0}, in, Prompts);
        EXPECT_EQ(out.CropLeft, MaxCropMargin);
        EXPECT_EQ(out.CropRight, MaxCropMargin);
        EXPECT_GE(out.CropLeft, 640) << "still more than the picture: the engine refuses it";
    }
}

TEST_F(Builder, H264ExtrasBecomeEncoderOptions) {
    const TOutputOptions out = Build({{"paraVideoEncoder", "libx264"},
                                      {"paraBitExact", "TRUE"},
                                      {"paraLevel", "30"},
                                      {"paraGop", "250"},
                                      {"paraCoder", "0"},
                                      {"paraMaxBitrate", "0"}},
                                     {});
    EXPECT_EQ(out.VideoCodec, "libx264");
    EXPECT_EQ(out.GopSize, 250);
    // Extras go to ExtOptions one per line, in the order bitexact, level, coder; the GOP goes to
    // GopSize instead, and a max bit rate of 0 is left out.
    EXPECT_EQ(out.ExtOptions, "flags=+bitexact\nlevel=30\ncoder=0");
    // A level that is not a number makes the build throw std::invalid_argument.
    EXPECT_THROW(Build({{"paraVideoEncoder", "libx264"}, {"paraLevel", "high"}}, {}), std::invalid_argument);
}

TEST_F(Builder, YlboxOnlyTakesTheCropFromTheSourceSize) {
    const TOutputOptions out =
        Build({{"paraVideoEncoder", "mpeg4"}, {"paraVideoSize", "320x240"}}, {}, {640, 480, 0}, "ylbox");
    // With ylbox no frame size, aspect or pad is set.
    EXPECT_TRUE(out.FrameSize.empty());
    EXPECT_TRUE(out.Aspect.empty());
    EXPECT_EQ(out.PadTop, -1);
}

// A 0x0 source makes a video format write sound only: every video field is cleared and crop and
// pad go to -1, while the container and audio settings stay and no size question is asked.
TEST_F(Builder, AVideoFormatWritesOnlyTheSoundOfASourceWithoutPicture) {
    Write("settings.ini", {{"paraVideoEncoder", "mpeg4"},
                           {"paraVideoSize", "as source"},
                           {"paraAudioEncoder", "libmp3lame"},
                           {"paraChannel", "2"}});
    Write("catalogue.ini", {{"FileExt", "avi"}, {"Format", "avi"}});
    TlvFilesRecord job;
    job.ZoomMode = "lbox";
    TOutputOptions out;
    InitOutputOptions(out);
    out.CropTop = 8; // the job's crop, which has no picture to apply to
    TInputOptions in;
    BuildOutputOptions(TIniFile(Folder.File("settings.ini")), TIniFile(Folder.File("catalogue.ini")), 500,
                       job, out, {0, 0, 0}, in, Prompts);
    EXPECT_TRUE(out.NoVideo);
    EXPECT_TRUE(out.VideoCodec.empty());
    EXPECT_TRUE(out.FrameSize.empty());
    EXPECT_TRUE(out.Aspect.empty());
    for (const int value : {out.CropTop, out.CropBottom, out.CropLeft, out.CropRight, out.PadTop,
                            out.PadBottom, out.PadLeft, out.PadRight})
        EXPECT_EQ(value, -1) << "no crop or pad reaches the engine";
    EXPECT_EQ(out.FileFormat, "avi") << "the format's container still holds the sound";
    EXPECT_EQ(out.AudioCodec, "libmp3lame");
    EXPECT_EQ(out.AudioChannels, 2);
    EXPECT_TRUE(Prompts.Questions.empty());
    EXPECT_TRUE(Build({{"paraVideoSize", "720x576"}}, {{"Format", "pal-dvd"}}, {0, 0, 0}).NoVideo)
        << "a disc preset writes the sound alone too";
}

// DV is refused instead: BuildOutputOptions throws std::invalid_argument with this message, while
// the same profile with the default 640x480 source builds a frame size.
TEST_F(Builder, ADvFormatRefusesASourceWithoutPicture) {
    try {
        Build({{"paraVideoEncoder", "dvvideo"},
               {"paraVideoSize", "720x576"},
               {"paraAudioEncoder", "pcm_s16le"}},
              {{"FileExt", "dv"}}, {0, 0, 0});
        FAIL() << "a DV file cannot hold sound alone";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "The source has no picture, and a DV file cannot be written without one");
    }
    EXPECT_FALSE(Build({{"paraVideoEncoder", "dvvideo"}, {"paraVideoSize", "720x576"}}, {{"FileExt", "dv"}})
                     .FrameSize.empty())
        << "with a picture the format converts as before";
}

struct TSourceSizeCase {
    int Width, Height;
    std::string VideoSize;
    std::string Zoom;
    std::string FrameSize;
};

void PrintTo(const TSourceSizeCase& c, std::ostream* os) {
    *os << c.Width << "x" << c.Height << " \"" << c.VideoSize << "\" " << c.Zoom;
}

class BuilderSourceSizes : public Builder, public ::testing::WithParamInterface<TSourceSizeCase> {};

// Sizes taken from the source lose one when odd: 405 rows give 404 and 721 columns give 720; a
// typed 720x405 stays odd, and a width that is not a number falls back to the source's 721, made
// 720.
TEST_P(BuilderSourceSizes, SizesTakenFromTheSourceAreEvenAndTypedSizesStay) {
    const TSourceSizeCase& c = GetParam();
    const TOutputOptions out = Build({{"paraVideoEncoder", "mpeg4"}, {"paraVideoSize", c.VideoSize}}, {},
                                     {c.Width, c.Height, 0}, c.Zoom);
    EXPECT_EQ(out.FrameSize, c.FrameSize);
    EXPECT_TRUE(Prompts.Questions.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, BuilderSourceSizes,
                         ::testing::Values(TSourceSizeCase{720, 405, "as source", "lbox", "720x404"},
                                           TSourceSizeCase{720, 405, "as source", "full", "720x404"},
                                           TSourceSizeCase{721, 405, "as source", "lbox", "720x404"},
                                           TSourceSizeCase{718, 404, "as source", "lbox", "718x404"},
                                           // the width that is not a number falls back to the source's
                                           TSourceSizeCase{721, 405, "abcx200", "full", "720x200"},
                                           TSourceSizeCase{720, 405, "720x405", "full", "720x405"}));

// The format file gives the container mkv, and the settings give the output folder and profile
// 500; because a_(new).mkv already exists there, the job's output becomes a_(new_1).mkv.
TEST(Jobs, StartsPerJobStepsNameTrimZoomAndCrop) {
    TScratchFolder folder;
    TAppLocations locations;
    locations.ExecutableFolder = folder.Wide();
    locations.Home = folder.Wide();
    locations.FolderWritable = [](const std::wstring&) { return true; };
    TGlobalObject global(locations);
    WriteText(global.FormatFile(), "[formatInfo500]\nFileExt=mkv\n");
    WriteText(global.SettingsFile(), "[settings]\nOutPutDir=" + folder.Path().string() +
                                         "\n[formatInfo500]\nparaVideoEncoder=mpeg4\nparaVideoSize=320x240\n"
                                         "paraZoom=full\n");
    WriteText(folder.File("a_(new).mkv"), "taken");
    TlvFilesRecord job;
    job.SourceFile = L"/clips/a.avi";
    // The trim start goes to the input's start time and the trim length to the output's duration.
    job.TrimStart = 1500;
    job.TrimLength = 3000;
    job.CropBottom = 4;
    TRecordingPrompts prompts;
    const TJobOptions options = BuildJob(global, 500, job, {640, 480, 0}, prompts);
    EXPECT_EQ(options.OutputFile, folder.File("a_(new_1).mkv"));
    EXPECT_EQ(options.Output.FileName, options.OutputFile);
    EXPECT_EQ(options.Input.FileName, L"/clips/a.avi");
    EXPECT_EQ(options.Input.StartTime, 1500);
    EXPECT_EQ(options.Output.Duration, 3000) << "the trimmed length limits the output";
    // The job is passed by reference, and its zoom is overwritten with the profile's paraZoom.
    EXPECT_EQ(job.ZoomMode, "full") << "the profile's zoom replaces the job's";
    EXPECT_EQ(options.Output.CropBottom, 4);
    // The unset top crop comes out as 0 beside the job's bottom crop of 4.
    EXPECT_EQ(options.Output.CropTop, 0);
    EXPECT_EQ(options.Output.FrameSize, "320x244") << "full screen adds the crop to the target size";
}

TEST(Profiles, ATrailingCommaGivesALastEmptyChoice) {
    // Splitting keeps empty pieces, so two commas after two items give three items.
    EXPECT_THAT(SplitChoices("320x240,640x480,"), ::testing::ElementsAre("320x240", "640x480", ""));
}

// With no catalogue file every list is empty and disabled, and reading any key returns the default
// passed in.
TEST(Profiles, AMissingCatalogueGivesNoChoicesAndTheDefaults) {
    TScratchFolder folder;
    const TIniFile catalogue(folder.File("none.ini"));
    const TProfileChoices choices = LoadChoices(catalogue, 102);
    for (int list = 0; list < ProfileListCount; ++list) {
        EXPECT_TRUE(choices.Items[static_cast<size_t>(list)].empty());
        EXPECT_FALSE(choices.Enabled[static_cast<size_t>(list)]);
    }
    EXPECT_EQ(catalogue.ReadString("formatInfo102", "FileExt", "mp4"), "mp4");
}

TEST(Profiles, TheDefaultProfileWritesTheMappedEncodersChannelsAndVolume) {
    TScratchFolder folder;
    // The i keys pick the choice at index 1 of each list, so 320x240, h264, mono 1 channel, 50%
    // and aac are chosen and then written in their mapped forms.
    WriteText(folder.File("catalogue.ini"),
              "[formatInfo104]\nVideoSize=as source,320x240\nVideoBitRate=800,1500\nFrameRate=25\n"
              "VideoEncoder=MPEG-4,h264\nSampleRate=44100\nAudioBitRate=128\nAudioEncoder=mp3,aac\n"
              "Channel=as source,mono 1 channel\nVolume=100%,50%\niVideoSize=1\niVideoEncoder=1\niChannel=1\n"
              "iVolume=1\niAudioEncoder=1\nparaGop=12\nparaLevel=0\n");
    TIniFile settings(folder.File("settings.ini"));
    EnsureProfile(settings, TIniFile(folder.File("catalogue.ini")), 104);
    EXPECT_EQ(settings.ReadString("formatInfo104", "paraVideoSize", ""), "320x240");
    EXPECT_EQ(settings.ReadString("formatInfo104", "paraVideoEncoder", ""), "libx264");
    EXPECT_EQ(settings.ReadString("formatInfo104", "paraGop", ""), "12");
    EXPECT_FALSE(settings.ValueExists("formatInfo104", "paraLevel")) << "a level of 0 is not copied";
    EXPECT_EQ(settings.ReadString("formatInfo104", "paraChannel", ""), "1");
    EXPECT_EQ(settings.ReadString("formatInfo104", "paraVolume", ""), "128");
    EXPECT_EQ(settings.ReadString("formatInfo104", "paraAudioEncoder", ""), "libfaac");
    // With no zoom in the catalogue, lbox is written; the description is not taken from the
    // catalogue text.
    EXPECT_EQ(settings.ReadString("formatInfo104", "paraZoom", ""), "lbox");
    EXPECT_EQ(settings.ReadString("formatInfo104", "Description", ""), "AVI Video (*.avi)");
    // Once written, the profile is kept: a second EnsureProfile leaves an edited value alone.
    settings.WriteString("formatInfo104", "paraVideoSize", "640x480");
    EnsureProfile(settings, TIniFile(folder.File("catalogue.ini")), 104);
    EXPECT_EQ(settings.ReadString("formatInfo104", "paraVideoSize", ""), "640x480")
        << "a saved profile stays";
}

} // namespace
