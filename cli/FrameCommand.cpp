/*
 * Runs the "frame" subcommand: the media file is opened with the probe, a time that lies outside
 * it is refused, and the probe seeks to --at. The frame found there is written to --output, and
 * each of the --next frames that follow goes to a numbered file beside it. A frame only counts
 * when the probe's cache is valid after the request; the first request that fails, or the first
 * write that fails, ends the run with status 1.
 */
#include "FrameCommand.h"

#include "Probe/AVProbe.h"
#include "CliSupport.h"
#include "Common/MediaTexts.h"
#include "GuiModule.h"
#include "SnapshotType.h"

#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>

namespace {

// Quality starts at 30 (also shown as the default in the help), and Next at 0, which means a
// single picture.
struct TFrameArgs {
    std::string File;
    double At = 0.0;
    int Next = 0;
    std::string Output;
    int Quality = 30;
    bool Verbose = false;
};

// The time as typed back to the user: "1e+20", "nan", "2.5".
std::string FormatSeconds(double seconds) {
    std::ostringstream text;
    text << seconds;
    return text.str();
}

// "OUT.bmp" becomes "OUT-<Index>.bmp" beside it.
std::string NumberedFileName(const std::string& fileName, int index) {
    // "shots/a.jpg" with index 2 becomes "shots/a-2.jpg"; a name without an extension simply gets
    // "-2" added.
    const std::filesystem::path path(fileName);
    std::filesystem::path numbered = path;
    numbered.replace_filename(path.stem().string() + "-" + std::to_string(index) + path.extension().string());
    return numbered.string();
}

// Writes the probe's current frame; false with the reason on stderr.
bool WriteFrame(const TAVProbe& probe, const TBitmap& bitmap, const std::string& fileName, int quality) {
    std::string error;
    const bool written = WritePicture(fileName, bitmap, quality, &error);
    if (!written) {
        std::cerr << error << "\n";
        return false;
    }
    // A negative PTS means no known time and is printed as "N/A".
    const int64_t time = probe.FramePTS();
    std::cout << fileName << ": " << bitmap.Width() << "x" << bitmap.Height() << ", frame at "
              << (time >= 0 ? TimeToText(time) : std::string("N/A")) << "\n";
    return true;
}

// A time the probe cannot seek to would be taken as the start; empty when it is inside the file
// (or the file's length is unknown and the time is a finite one).
std::string TimeOutsideFile(TAVProbe& probe, double seconds) {
    TFileStreamInfo info;
    // A duration of -1 stands for unknown when the probe gives no stream info.
    const int64_t durationUs = probe.GetFileStreamInfo(info) ? info.Duration : -1;
    // The 1e12 cap keeps the seconds times 1e6 within the range of int64_t for the llround in
    // RunFrame.
    const bool finite = std::isfinite(seconds) && seconds >= 0 && seconds < 1e12;
    // For a 10-second file (10,000,000 µs), --at 12 gives 12,000,000, which is not below the
    // duration, so it is refused and the range is shown; a time exactly at the end is refused as
    // well.
    if (finite && (durationUs <= 0 || seconds * 1e6 < static_cast<double>(durationUs))) return {};
    return "--at " + FormatSeconds(seconds) + ": a time that is not a finite time within the file" +
           (durationUs > 0 ? " (0 to " + TimeToText(durationUs) + ")" : std::string());
}

int RunFrame(const TFrameArgs& args) {
    if (!LoadProbeLibraries()) return 1;
    SetLibraryLogLevel(args.Verbose ? AV_LOG_DEBUG : AV_LOG_QUIET);
    TAVProbe probe;
    if (!probe.LoadFile(ArgumentToFileName(args.File))) {
        std::cerr << probe.LastErrMsg() << "\n";
        return 1;
    }
    if (const std::string outside = TimeOutsideFile(probe, args.At); !outside.empty()) {
        std::cerr << args.File << ": " << outside << "\n";
        return 1;
    }
    // The time is rounded to microseconds, e.g. 2.5 becomes 2500000.
    const TBitmap* bitmap = &probe.GetFrameBitmap(-1, std::llround(args.At * 1000000));
    int64_t lastPts = -1;
    for (int index = 0; index <= args.Next; ++index) {
        // The first pass uses the seek's result; each later pass asks for the following frame.
        if (index > 0) bitmap = &probe.NextFrame(-1);
        // the probe answers every request with a bitmap; only a valid cache means a decoded frame
        if (!probe.CacheValid()) {
            // A failure after a decoded frame is taken as running past the last picture; a failure
            // on the first frame shows the probe's own message.
            if (index > 0 && lastPts >= 0)
                std::cerr << args.File << ": picture " << index
                          << " of --next would come after the last picture (at " << TimeToText(lastPts)
                          << ")\n";
            else
                std::cerr << probe.LastErrMsg() << "\n";
            return 1;
        }
        lastPts = probe.FramePTS();
        // The first picture uses the --output name exactly; the ones that follow are numbered from
        // 1.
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
        ->check(CLI::Validator(
            [](std::string& text) {
                double seconds = 0;
                std::istringstream in(text);
                // The whole text must read as a number. Text that is not a number passes this
                // check and is left to the option's conversion to double, so only a negative
                // number is refused here.
                const bool number = static_cast<bool>(in >> seconds) && in.peek() == EOF;
                // "nan" and "inf" read as numbers; the run refuses them with the file's length
                return !number || seconds >= 0 || std::isnan(seconds)
                           ? std::string()
                           : std::string("a time that is not a finite time within the file");
            },
            "SECONDS"));
    // Negative counts are refused before the run.
    frame
        ->add_option("--next", args->Next,
                     "Also write the N frames that follow, to OUT-1.bmp ... OUT-N.bmp (or .jpg)")
        ->check(CLI::NonNegativeNumber);
    frame
        ->add_option("-o,--output", args->Output,
                     "Picture file to write; its extension chooses the type: .bmp, .png, .jpg or .jpeg")
        ->required()
        ->check(CLI::Validator(
            [](std::string& name) {
                // An extension outside the picture types is refused here, before anything is
                // opened.
                return SnapshotTypeOf(name)
                           ? std::string()
                           : "the extension chooses the picture type: " + std::string(SnapshotExtensions);
            },
            "OUT"));
    frame->add_option("--quality", args->Quality, "JPEG quality, 1 (smallest) to 100 (best)")
        ->capture_default_str()
        ->check(CLI::Range(1, 100));
    frame->add_flag("-v,--verbose", args->Verbose, "Show the media libraries' log on stderr");
    frame->footer("A seek lands on the first key frame at or after the time; each written file is listed "
                  "with the time of its frame.");
    // The callback runs only after parsing and all the checks above have succeeded.
    frame->callback([args, exitCode] { *exitCode = RunFrame(*args); });
}
