#include "FrameCommand.h"

#include "AVProbe.h"
#include "CliSupport.h"
#include "FFmpegFunctions.h"
#include "MediaUtils.h"
#include "SnapshotWriter.h"

#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>

namespace {

struct TFrameArgs {
    std::string File;
    double At = 0.0;
    int Next = 0;
    std::string Output;
    int Quality = 30;
    bool Verbose = false;
};

// "OUT.bmp" becomes "OUT-<Index>.bmp" beside it.
std::string NumberedFileName(const std::string& fileName, int index) {
    const std::filesystem::path path(fileName);
    std::filesystem::path numbered = path;
    numbered.replace_filename(path.stem().string() + "-" + std::to_string(index) + path.extension().string());
    return numbered.string();
}

// Writes the probe's current frame; false with the reason on stderr.
bool WriteFrame(const TAVProbe& probe, const TBitmap& bitmap, const std::string& fileName, int quality) {
    std::string error;
    const bool written = WriteSnapshot(fileName, bitmap, quality, &error);
    if (!written) {
        std::cerr << error << "\n";
        return false;
    }
    const int64_t time = probe.FramePTS();
    std::cout << fileName << ": " << bitmap.Width() << "x" << bitmap.Height() << ", frame at "
              << (time >= 0 ? TimeToText(time) : std::string("N/A")) << "\n";
    return true;
}

int RunFrame(const TFrameArgs& args) {
    if (!LoadConverterLibraries()) return 1;
    SetLibraryLogLevel(args.Verbose ? AV_LOG_DEBUG : AV_LOG_QUIET);
    TAVProbe probe;
    if (!probe.LoadFile(ArgumentToFileName(args.File))) {
        std::cerr << probe.LastErrMsg() << "\n";
        return 1;
    }
    const TBitmap* bitmap = &probe.GetFrameBitmap(-1, std::llround(args.At * 1000000));
    for (int index = 0; index <= args.Next; ++index) {
        if (index > 0) bitmap = &probe.NextFrame(-1);
        // the probe answers every request with a bitmap; only a valid cache means a decoded frame
        if (!probe.CacheValid()) {
            std::cerr << probe.LastErrMsg() << "\n";
            return 1;
        }
        const std::string fileName = index == 0 ? args.Output : NumberedFileName(args.Output, index);
        if (!WriteFrame(probe, *bitmap, fileName, args.Quality)) return 1;
    }
    return 0;
}

} // namespace

void AddFrameCommand(CLI::App& app, int* exitCode) {
    auto args = std::make_shared<TFrameArgs>();
    CLI::App* frame =
        app.add_subcommand("frame", "Write the video frame at a time as a 24-bit BMP or a JPEG picture");
    frame->add_option("FILE", args->File, "Media file with a video stream")->required();
    frame->add_option("--at", args->At, "Time of the frame in seconds from the video's start")
        ->required()
        ->check(CLI::NonNegativeNumber);
    frame
        ->add_option("--next", args->Next,
                     "Also write the N frames that follow, to OUT-1.bmp ... OUT-N.bmp (or .jpg)")
        ->check(CLI::NonNegativeNumber);
    frame->add_option("-o,--output", args->Output, "Picture file to write: OUT.bmp, or OUT.jpg for JPEG")
        ->required();
    frame->add_option("--quality", args->Quality, "JPEG quality, 1 (smallest) to 100 (best)")
        ->capture_default_str()
        ->check(CLI::Range(1, 100));
    frame->add_flag("-v,--verbose", args->Verbose, "Show the media libraries' log on stderr");
    frame->footer("A seek lands on the first key frame at or after the time; each written file is listed "
                  "with the time of its frame.");
    frame->callback([args, exitCode] { *exitCode = RunFrame(*args); });
}
