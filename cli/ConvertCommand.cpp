#include "ConvertCommand.h"

#include "CliSupport.h"
#include "ConvertReport.h"
#include "Component/DUvuviZOD.h"
#include "JobEdits.h"
#include "Libraries/LibraryFacts.h"
#include "OutputCollisions.h"
#include "PrintJobs.h"
#include "ProfileJobs.h"
#include "FileNames/WideText.h"
#include "StopSignal.h"
#include "SuspendSignal.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct TConvertArgs {
    std::vector<std::string> Files;
    std::string OutDir;
    std::string Ext;
    TOutputOptions Output;
    std::vector<std::string> ExtOptions;
    std::vector<std::string> InputOptions;
    int Jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    int Threads = -1;
    bool Verbose = false;
    bool Overwrite = false;
    TProfileArgs Profile;
    TPrintJobsArgs PrintJobs;
};

// The component's texts may end their lines with CR LF; a terminal wants LF.
std::string Clean(std::string text) {
    std::erase(text, '\r');
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// "name=value" lines for an option record; --threads sets the codecs' thread count on both sides
// and, coming last, wins over a "threads" line among the extra options.
std::string OptionLines(const std::vector<std::string>& options, int threads) {
    std::string text;
    for (const std::string& option : options)
        text += (text.empty() ? "" : "\n") + option;
    if (threads >= 0) text += (text.empty() ? "" : "\n") + std::string("threads=") + std::to_string(threads);
    return text;
}

// Without --ext: "mkv", or the first file extension of the muxer that --file-format names.
std::string DefaultExtension(const std::string& fileFormat) {
    if (!fileFormat.empty())
        if (std::string extension = MuxerExtension(fileFormat); !extension.empty()) return extension;
    return "mkv";
}

// The media the task will convert in milliseconds, for the batch's time left; -1 when unknown.
int64_t EstimatedMs(TAVProbe& probe, const TInputOptions& input, const TOutputOptions& output) {
    TFileStreamInfo info;
    return TaskLengthMs(probe.GetFileStreamInfo(info) ? info.Duration : -1,
                        input.StartTime > 0 ? input.StartTime : output.StartTime, output.Duration);
}

// A start at or after the file's end leaves nothing to convert: the output would be a file
// without streams.
std::string StartAfterEnd(TAVProbe& probe, int startMs, const std::string& what) {
    TFileStreamInfo info;
    return StartAfterEndText(probe.GetFileStreamInfo(info) ? info.Duration : -1, startMs, what);
}

// Without --profile, --trim and --crop go into the records as the profile's job builder puts
// them: the start seeks the input, the length limits the output.
void ApplyJobEdits(const TProfileArgs& edits, TInputOptions& input, TOutputOptions& output) {
    TlvFilesRecord record;
    std::string ignored; // the options' validators have checked both
    if (!edits.Trim.empty() && ParseTrimRange(edits.Trim, record.TrimStart, record.TrimLength, ignored)) {
        if (record.TrimStart > 0) input.StartTime = record.TrimStart;
        if (record.TrimLength > 0) output.Duration = record.TrimLength;
    }
    if (!edits.Crop.empty() && ParseCropMargins(edits.Crop, record)) {
        output.CropTop = record.CropTop;
        output.CropBottom = record.CropBottom;
        output.CropLeft = record.CropLeft;
        output.CropRight = record.CropRight;
    }
}

struct TTaskLines {
    std::string Input;  // option lines every task's input record gets
    std::string Output; // and every output record
};

// What a task of a file converts: the input and output records and the output's name.
struct TFileTask {
    TInputOptions Input;
    TOutputOptions Output;
    fs::path Target;
};

// Whether file number `number` may write target; false with the reason shown.
bool TargetAllowed(const TConvertArgs& a, const TOutputCollisions& collisions, int number,
                   const fs::path& target) {
    const std::string& file = a.Files[static_cast<size_t>(number - 1)];
    const TCollisionCheck check = collisions.Check(file, target, a.Overwrite);
    if (check.Kind == TOutputCollision::None) return true;
    const bool hint = check.Kind == TOutputCollision::Exists;
    std::cerr << "[" << number << "] " << check.Refusal << (hint ? " (--overwrite replaces it)" : "") << "\n";
    return false;
}

// The task of a file without --profile: the record flags and edits, the output named by its stem
// in --out-dir (or --output). False (the reason shown) when the name is refused.
bool RecordTask(const TConvertArgs& a, const std::string& ext, const TOutputCollisions& collisions,
                int number, TFileTask& task) {
    const std::string& file = a.Files[static_cast<size_t>(number - 1)];
    task.Target = !a.PrintJobs.OutputFile.empty()
                      ? fs::path(a.PrintJobs.OutputFile)
                      : fs::path(a.OutDir) / (fs::path(file).stem().string() + "." + ext);
    if (!TargetAllowed(a, collisions, number, task.Target)) return false;
    task.Output = a.Output;
    ApplyJobEdits(a.Profile, task.Input, task.Output);
    return true;
}

// The task of a file the profile's planner prepared, into --output when given. False (the reason
// shown) when it refused it.
bool PlannedTask(const TConvertArgs& a, const TOutputCollisions& collisions, int number,
                 const TPlannedJob& planned, TFileTask& task) {
    const std::string& file = a.Files[static_cast<size_t>(number - 1)];
    if (!planned.Ready()) {
        // the probe's open errors name the file already
        const bool named = planned.Failure.rfind(file + ":", 0) == 0;
        std::cerr << "[" << number << "] " << (named ? "" : file + ": ") << Clean(planned.Failure) << "\n";
        return false;
    }
    task.Input = planned.Options.Input;
    task.Output = planned.Options.Output;
    task.Target = fs::path(WideText::ToUtf8(planned.Options.OutputFile));
    if (a.PrintJobs.OutputFile.empty()) return true;
    task.Target = a.PrintJobs.OutputFile;
    return TargetAllowed(a, collisions, number, task.Target);
}

// Adds the task of file number `number` with its output (planned, with --profile); a file that
// cannot be converted is reported and left out, and one whose output the component refused stays a
// task that fails when its turn comes. With a printer the task is checked as for a run, then
// printed as a job line and taken out again.
void AddFileTask(TDUvuviZOD& converter, TConvertReport& report, const TConvertArgs& a, const std::string& ext,
                 TOutputCollisions& collisions, const TTaskLines& lines, int number,
                 const TPlannedJob* planned, TJobPrinter* printer) {
    const std::string& file = a.Files[static_cast<size_t>(number - 1)];
    const std::string tag = "[" + std::to_string(number) + "] ";
    if (const std::string problem = printer ? JobLineProblem(file) : ""; !problem.empty()) {
        std::cerr << tag << file << ": " << problem << "\n";
        report.AddRejected();
        return;
    }
    TFileTask task;
    if (!(planned ? PlannedTask(a, collisions, number, *planned, task)
                  : RecordTask(a, ext, collisions, number, task))) {
        report.AddRejected();
        return;
    }
    TInputOptions& input = task.Input;
    TOutputOptions& output = task.Output;
    input.ExtOptions += (input.ExtOptions.empty() || lines.Input.empty() ? "" : "\n") + lines.Input;
    const int index = converter.AddTask(ArgumentToFileName(file), &input);
    if (index < 0) {
        std::cerr << tag << Clean(converter.LastErrMsg()) << "\n";
        report.AddRejected();
        return;
    }
    // the planner has checked the trim of a planned task
    const bool trimmed = input.StartTime > 0;
    const std::string afterEnd =
        planned ? std::string()
                : StartAfterEnd(converter.TaskProbe(index), trimmed ? input.StartTime : output.StartTime,
                                trimmed ? "trim start" : "--start-time");
    if (!afterEnd.empty()) {
        std::cerr << tag << file << ": " << afterEnd << "\n";
        converter.RemoveTask(index);
        report.AddRejected();
        return;
    }
    if (!planned) collisions.AddOutput(file, task.Target);
    if (printer) {
        converter.RemoveTask(index);
        printer->Print(file, task.Target);
        return;
    }
    output.ExtOptions += (output.ExtOptions.empty() || lines.Output.empty() ? "" : "\n") + lines.Output;
    // --overwrite also covers a file that appears under the name while the batch runs.
    if (a.Overwrite) output.ExtOptions += (output.ExtOptions.empty() ? "" : "\n") + std::string("y");
    // Read before the output is set, which lets the task's input go until the task starts.
    const int64_t lengthMs =
        planned ? planned->LengthMs : EstimatedMs(converter.TaskProbe(index), input, output);
    const std::string name = fs::path(file).filename().string();
    std::string outputError;
    if (!converter.SetOutputFile(index, ArgumentToFileName(task.Target.string()), &output)) {
        outputError = Clean(converter.LastErrMsg());
        std::cerr << tag << name << ": " << outputError << "\n";
    }
    report.AddTask(number, name, lengthMs, outputError);
}

// The reason of an error a file's preparation raised: the system's words for a file-system error.
std::string FileErrorText(const std::exception& e) {
    if (const auto* fileSystem = dynamic_cast<const fs::filesystem_error*>(&e))
        return fileSystem->code().message();
    return e.what();
}

// Adds a task per file. An error one file's name or folder raises (a name too long for the file
// system, say) fails that file only.
void AddTasks(TDUvuviZOD& converter, TConvertReport& report, const TConvertArgs& a, const std::string& ext,
              TJobPrinter* printer) {
    const TTaskLines lines{OptionLines(a.InputOptions, a.Threads), OptionLines(a.ExtOptions, a.Threads)};
    TOutputCollisions collisions;
    for (const std::string& file : a.Files)
        collisions.AddInput(file);
    const std::vector<TPlannedJob> plan = a.Profile.Code
                                              ? PlanProfileBatch(a.Profile, a.Files, a.OutDir, a.Overwrite)
                                              : std::vector<TPlannedJob>{};
    for (size_t i = 0; i < a.Files.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        const int tasksBefore = converter.TaskCount();
        try {
            AddFileTask(converter, report, a, ext, collisions, lines, number,
                        plan.empty() ? nullptr : &plan[i], printer);
        } catch (const std::exception& e) {
            while (converter.TaskCount() > tasksBefore)
                converter.RemoveTask(converter.TaskCount() - 1);
            std::cerr << "[" << number << "] " << a.Files[i] << ": " << FileErrorText(e) << "\n";
            report.AddRejected();
        }
    }
}

// Waits for the run's end while this thread handles Ctrl+C (stop once) and Ctrl+Z (pause, stop
// the process, resume after "fg").
void WaitForTheRun(TDUvuviZOD& converter, TConvertReport& report) {
    bool stopAsked = false;
    // The wait ends as soon as the run does; the signals are looked at between waits.
    while (!report.WaitForRunEnd(std::chrono::milliseconds(50))) {
        if (!stopAsked && StopSignalled()) {
            stopAsked = true;
            report.StopRequested();
            converter.StopConvert();
        }
        if (TakeSuspendRequest() && !stopAsked) {
            converter.PauseConvert();
            report.Paused();
            SuspendProcess();
            report.Resumed();
            converter.ResumeConvert();
        }
    }
}

int RunConvert(TConvertArgs a, const CLI::App& command) {
    if (!a.PrintJobs.OutputFile.empty()) {
        if (a.Files.size() != 1) {
            std::cerr << "--output names the output of one FILE\n";
            return 1;
        }
        // the folder the output goes to is the batch's output folder
        a.OutDir = fs::path(a.PrintJobs.OutputFile).parent_path().string();
        if (a.OutDir.empty()) a.OutDir = ".";
    }
    if (a.OutDir.empty() && !a.Profile.Code) {
        std::cerr << "--out-dir is required without --profile\n";
        return 1;
    }
    if (a.Profile.Code) {
        if (const std::string problem = CheckProfileArgs(a.Profile); !problem.empty()) {
            std::cerr << problem << "\n";
            return 1;
        }
    }
    std::error_code error;
    if (!a.OutDir.empty()) fs::create_directories(a.OutDir, error);
    if (!a.OutDir.empty() && !fs::is_directory(a.OutDir)) {
        std::cerr << a.OutDir << ": cannot create the output folder"
                  << (error ? " (" + error.message() + ")" : std::string()) << "\n";
        return 1;
    }
    // Declared first so that it outlives the component, whose tasks report to it until freed.
    TConvertReport report(isatty(STDOUT_FILENO), a.Verbose);
    TDUvuviZOD converter;
    converter.SetLogLevel(a.Verbose ? llInfo : llError);
    if (!converter.LoadAVLib(LibraryFolder())) {
        std::cerr << Clean(converter.LastErrMsg()) << "\n";
        return 1;
    }
    std::optional<TJobPrinter> printer;
    if (a.PrintJobs.Print) printer.emplace(command, a.PrintJobs, a.Profile, std::cout);
    AddTasks(converter, report, a, a.Ext.empty() ? DefaultExtension(a.Output.FileFormat) : a.Ext,
             printer ? &*printer : nullptr);
    // Printed lines stand for the tasks; a file left out was reported as a run reports it.
    if (printer) return static_cast<size_t>(printer->Printed()) == a.Files.size() ? 0 : 1;
    // Without tasks no termination would ever come.
    if (converter.TaskCount() == 0) return report.Finish();
    converter.OnLog = [&report](int index, TLogLevel level, const std::string& msg) {
        report.Log(index, level, msg);
    };
    converter.OnProgress = [&report](int index, int, int fps, int currentDuration, float, float, int64_t size,
                                     int totalDuration) {
        report.Progress(index, fps, currentDuration, size, totalDuration);
    };
    converter.OnTerminate = [&report, &converter](int index, bool finished, bool exception,
                                                  const std::string& message) {
        report.Terminate(index, finished, exception, message, index >= 0 && converter.TaskStarted(index));
    };
    InstallStopSignal();
    InstallSuspendSignal();
    report.Start();
    converter.StartConvert(a.Jobs);
    WaitForTheRun(converter, report);
    return report.Finish();
}

// "name=value" (a bare name stands for an empty value); one line of an option record.
std::string CheckOptionLine(const std::string& text) {
    if (text.empty() || text.front() == '=') return "an option needs a name: NAME=VALUE";
    if (text.find_first_of("\r\n") != std::string::npos) return "an option must not hold a line break";
    return {};
}

// More codec threads than this are refused by the codecs or only cost memory.
constexpr int MaxCodecThreads = 64;

// A count option's check on its text, so that a word, a fraction or a huge number all get the
// same message naming the range.
CLI::Validator WholeNumber(int least, int most, const std::string& mostMeans) {
    const std::string message =
        "must be a whole number from " + std::to_string(least) + " to " + std::to_string(most) + mostMeans;
    return CLI::Validator(
        [least, most, message](std::string& text) {
            int value = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            const bool whole = error == std::errc() && end == text.data() + text.size();
            return whole && value >= least && value <= most ? std::string() : message;
        },
        std::to_string(least) + "-" + std::to_string(most));
}

void AddOutputFields(CLI::App* c, TOutputOptions& o) {
    const auto bitRate = CLI::AsNumberWithUnit(std::map<std::string, int>{{"k", 1000}, {"M", 1000000}});
    c->add_option("--file-format", o.FileFormat, "Muxer name (default: chosen by the output's extension)")
        ->group("Output");
    c->add_option("--video-codec", o.VideoCodec, "Video encoder name, or copy")->group("Video");
    c->add_option("--frame-size", o.FrameSize,
                  "Picture size: WIDTHxHEIGHT or an abbreviation (vga, hd720 ...)")
        ->group("Video");
    c->add_option("--frame-rate", o.FrameRate, "Frame rate: 25, 29.97 or 30000/1001")->group("Video");
    c->add_option("--aspect", o.Aspect, "Display aspect ratio: 16:9 or 1.7777")->group("Video");
    c->add_option("--video-bitrate", o.VideoBitrate, "Video bit rate in bit/s (800k, 2M)")
        ->transform(bitRate)
        ->check(CLI::PositiveNumber)
        ->group("Video");
    struct TEdge {
        const char* Name;
        int* Field;
        const char* Help;
    };
    const TEdge edges[] = {{"--crop-top", &o.CropTop, "Rows cut off at the top"},
                           {"--crop-bottom", &o.CropBottom, "Rows cut off at the bottom"},
                           {"--crop-left", &o.CropLeft, "Columns cut off at the left"},
                           {"--crop-right", &o.CropRight, "Columns cut off at the right"},
                           {"--pad-top", &o.PadTop, "Rows added at the top"},
                           {"--pad-bottom", &o.PadBottom, "Rows added at the bottom"},
                           {"--pad-left", &o.PadLeft, "Columns added at the left"},
                           {"--pad-right", &o.PadRight, "Columns added at the right"}};
    for (const TEdge& edge : edges)
        c->add_option(edge.Name, *edge.Field, edge.Help)->check(CLI::NonNegativeNumber)->group("Video");
    c->add_flag("--no-video", o.NoVideo, "Leave video out")->group("Video");
    c->add_option("--audio-codec", o.AudioCodec, "Audio encoder name, or copy")->group("Audio");
    c->add_option("--audio-bitrate", o.AudioBitrate, "Audio bit rate in bit/s (128k)")
        ->transform(bitRate)
        ->check(CLI::PositiveNumber)
        ->group("Audio");
    c->add_option("--audio-sample-rate", o.AudioSampleRate, "Sample rate in Hz")
        ->check(CLI::PositiveNumber)
        ->group("Audio");
    c->add_option("--audio-channels", o.AudioChannels, "Channel count")
        ->check(CLI::PositiveNumber)
        ->group("Audio");
    c->add_option("--volume", o.Volume, "Volume, 256 leaves it unchanged")
        ->check(CLI::NonNegativeNumber)
        ->group("Audio");
    c->add_flag("--no-audio", o.NoAudio, "Leave audio out")->group("Audio");
    c->add_option("--start-time", o.StartTime, "Start this many milliseconds into each file")
        ->check(CLI::NonNegativeNumber)
        ->group("Output");
    c->add_option("--duration", o.Duration, "Convert at most this many milliseconds of each file")
        ->check(CLI::PositiveNumber)
        ->group("Output");
    c->add_option("--target-type", o.TargetType,
                  "Disc preset: vcd, svcd or dvd (codecs, sizes, rates, muxer)")
        ->transform(CLI::CheckedTransformer(std::map<std::string, int>{{"vcd", 1}, {"svcd", 2}, {"dvd", 3}}))
        ->group("Output");
    c->add_option("--target-norm", o.TargetNorm,
                  "Norm of the disc preset: auto (from the source), pal or ntsc")
        ->transform(CLI::CheckedTransformer(std::map<std::string, int>{{"auto", 0}, {"pal", 1}, {"ntsc", 2}}))
        ->group("Output");
}

} // namespace

void AddConvertCommand(CLI::App& app, int* exitCode) {
    auto a = std::make_shared<TConvertArgs>();
    CLI::App* c = app.add_subcommand("convert", "Convert media files with one set of output options");
    c->add_option("FILE", a->Files, "Media files to convert")->required();
    c->add_option("--out-dir", a->OutDir,
                  "Folder of the outputs (created when missing); with --profile the settings' output folder "
                  "when not given");
    c->add_option("--ext", a->Ext,
                  "Output file extension, which also chooses the muxer unless --file-format does "
                  "(default: mkv, or the first extension of the --file-format muxer)")
        ->transform(CLI::Validator(
            [](std::string& ext) {
                if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
                if (ext.empty() || ext.find('/') != std::string::npos)
                    return std::string("not a file extension");
                return std::string();
            },
            "EXT"));
    const int processorThreads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    c->add_option("-j,--jobs", a->Jobs, "Files converted at the same time (default: the processor threads)")
        ->check(WholeNumber(1, processorThreads, " (the processor threads)"))
        ->capture_default_str();
    c->add_option("--threads", a->Threads,
                  "Threads of each decoder and encoder (0: the codec chooses; default: the processor threads "
                  "shared among the files converting at once)")
        ->check(WholeNumber(0, MaxCodecThreads, ""));
    AddOutputFields(c, a->Output);
    AddProfileOptions(c, a->Profile);
    // Two ways to say the same edit would leave one of them unused.
    c->get_option("--trim")->excludes("--start-time")->excludes("--duration");
    for (const char* edge : {"--crop-top", "--crop-bottom", "--crop-left", "--crop-right"})
        c->get_option("--crop")->excludes(edge);
    for (const char* profileOnly : {"--settings", "--catalog", "--zoom"})
        c->get_option(profileOnly)->needs("--profile");
    // A profile builds the whole output record, so a record flag given beside it would be dropped
    // without a word.
    for (CLI::Option* recordFlag : c->get_options([](const CLI::Option* option) {
             const std::string& group = option->get_group();
             return group == "Output" || group == "Video" || group == "Audio";
         }))
        recordFlag->excludes("--profile");
    c->add_option("--ext-option", a->ExtOptions,
                  "Engine option for each output, NAME=VALUE without the dash (repeatable)")
        ->check(CheckOptionLine)
        ->group("Engine options");
    c->add_option("--input-option", a->InputOptions,
                  "Engine option for each input, applied before it opens: re= reads at the native rate "
                  "(repeatable)")
        ->check(CheckOptionLine)
        ->group("Engine options");
    c->add_flag("--overwrite", a->Overwrite, "Replace output files that already exist");
    AddPrintJobsOptions(c, a->PrintJobs);
    c->add_flag("-v,--verbose", a->Verbose, "Show the engine's and the libraries' information lines");
    c->footer("Each FILE becomes OUT-DIR/<its name without extension>.EXT; an output that would overwrite an "
              "input or another file's output is refused, and so is one that exists already unless "
              "--overwrite is given. Each output is written as .NAME.part beside its final name and renamed "
              "when it is complete or stopped.\nCtrl+C, SIGTERM or SIGHUP stop: running files are "
              "finished off and stay playable, waiting files are not started; a second Ctrl+C ends at "
              "once and keeps nothing of the running files. Ctrl+Z pauses the batch until \"fg\".\nExit "
              "status: 0 every file converted, 1 any file failed, 130 stopped.");
    c->callback([a, exitCode, c] { *exitCode = RunConvert(*a, *c); });
}
