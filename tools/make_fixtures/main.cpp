// make_fixtures FOLDER: writes the media files the test suite reads into FOLDER. A stamp file
// records the fixture version; when it is current the folder is left as it is. Everything is
// written into a staging folder first and moved into place before the stamp, so an interrupted
// run never leaves a half-written file that looks finished.
// make_fixtures --bench-clip FILE.mp4: writes the playback benchmark's clip instead.
#include "BrokenFiles.h"
#include "Libraries/FFmpegFunctions.h"
#include "Libraries/FFmpegLoader.h"
#include "FixtureErrors.h"
#include "FixtureTable.h"
#include "MediaWriter.h"
#include "SplicedFiles.h"
#include "FileNames/UnicodeProtocol.h"
#include "FileNames/WideText.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const char StampName[] = ".fixtures-stamp";
const char StagingName[] = ".fixtures-staging";
const wchar_t WideNameFixture[] = L"vidéo ñ 测试.mkv";

std::string StampText() {
    return "velmora media fixtures " + std::to_string(FixtureVersion) + "\n";
}

bool IsCurrent(const fs::path& folder) {
    std::ifstream in(folder / StampName);
    std::stringstream text;
    text << in.rdbuf();
    return in && text.str() == StampText();
}

// This name holds characters the C locale cannot carry, so its file must have been written through
// the wide-name path and must exist under its exact UTF-8 name.
void CheckWideName(const fs::path& staging) {
    const std::wstring path = WideText::FromUtf8(staging.string()) + L"/" + WideNameFixture;
    if (!IsWideURL(FileNameToURL(path)))
        Fail("the wide-name fixture was not written through the wide-name path");
    std::ifstream in(fs::path(WideText::ToUtf8(path)), std::ios::binary);
    char magic[4] = {};
    in.read(magic, sizeof magic);
    if (!in || std::string(magic, 4) != "\x1A\x45\xDF\xA3")
        Fail(WideText::ToUtf8(path) + ": not written under its exact name");
}

void MoveIntoPlace(const fs::path& staging, const fs::path& folder) {
    for (const fs::directory_entry& entry : fs::directory_iterator(staging)) {
        const fs::path target = folder / entry.path().filename();
        if (fs::is_directory(target) && !fs::is_empty(target)) fs::remove_all(target);
        fs::rename(entry.path(), target);
    }
}

void WriteStamp(const fs::path& folder) {
    const fs::path temporary = folder / (std::string(StampName) + ".tmp");
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << StampText();
        if (!out.flush()) Fail(temporary.string() + ": cannot write the stamp");
    }
    fs::rename(temporary, folder / StampName);
}

void Generate(const fs::path& folder) {
    fs::create_directories(folder);
    fs::remove(folder / StampName);
    const fs::path staging = folder / StagingName;
    fs::remove_all(staging);
    fs::create_directory(staging);

    const std::wstring stagingW = WideText::FromUtf8(staging.string());
    for (const TMediaDescription& media : MediaFixtures())
        WriteMedia(stagingW + L"/" + media.FileName, media);
    CheckWideName(staging);
    WriteBrokenFixtures(staging);
    WriteSplicedFixtures(staging);

    MoveIntoPlace(staging, folder);
    fs::remove(staging);
    WriteStamp(folder);
}

// The playback benchmark's clip: full HD at 30 frames a second with sound, long enough for the
// lateness figures to settle.
TMediaDescription BenchClip(const std::wstring& path) {
    TStreamDescription video;
    video.Encoder = "libx264";
    video.Width = 1920;
    video.Height = 1080;
    video.FrameRate = {30, 1};
    video.PrivateOptions = {{"preset", "ultrafast"}};
    TStreamDescription audio;
    audio.Kind = TStreamKind::Audio;
    audio.Encoder = "aac";
    return {.FileName = path, .Seconds = 20.0, .Streams = {video, audio}};
}

} // namespace

int main(int argc, char** argv) {
    const bool benchClip = argc == 3 && std::string(argv[1]) == "--bench-clip";
    if (argc != 2 && !benchClip) {
        std::fprintf(stderr, "usage: make_fixtures FOLDER | make_fixtures --bench-clip FILE.mp4\n");
        return 2;
    }
    const fs::path folder = argv[argc - 1];
    try {
        if (!benchClip && IsCurrent(folder)) return 0;
        if (!FFLoader.LoadLibs(ConverterLibraries))
            Fail("cannot load the media libraries: " + FFLoader.LastErrMsg());
        ff::av_log_set_level(AV_LOG_ERROR);
        if (benchClip) {
            const std::wstring path = WideText::FromUtf8(folder.string());
            WriteMedia(path, BenchClip(path));
            return 0;
        }
        Generate(folder);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_fixtures: %s\n", error.what());
        return 1;
    }
    std::printf("make_fixtures: fixtures version %d written to %s\n", FixtureVersion, folder.c_str());
    return 0;
}
