/*
 * Runs the "engine" subcommand: the arguments are split into steps, the converter libraries are
 * loaded and each step is applied in order to a TCustomFFmpeg, after which the opened inputs and
 * outputs are listed. Convert then runs the pass on a worker while the main thread waits for its
 * end, turning a stop signal into one Stop call and, when a preview display is open, running the
 * window's events. The log and progress callbacks share one mutex because they come from the
 * worker; the end is signalled through a separate mutex and condition variable. The exit status is
 * 1 for failure, 130 for a stop and 0 for a finished run.
 */
#include "EngineCommand.h"

#include "CliSupport.h"
#include "EngineArguments.h"
#include "FFmpeg/Engine.h"
#include "FFmpeg/FileFacts.h"
#include "FileNames/WideText.h"

#include "GuiModule.h"
#include "ProgressText.h"
#include "StopSignal.h"

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace {

// A copied stream shows only its kind; video adds its size and audio its rate and channels, e.g.
// "audio aac 48000 Hz 2 ch".
std::string StreamText(const TStreamFacts& stream) {
    if (stream.Copy) return stream.Kind + " copy";
    std::string text = stream.Kind + " " + stream.Codec;
    if (stream.Kind == "video")
        text += " " + std::to_string(stream.Width) + "x" + std::to_string(stream.Height);
    else if (stream.Kind == "audio")
        text += " " + std::to_string(stream.SampleRate) + " Hz " + std::to_string(stream.Channels) + " ch";
    return text;
}

// Files and their streams are numbered from 0.
void ReportFiles(const char* side, const std::vector<TFileFacts>& files) {
    for (size_t f = 0; f < files.size(); ++f) {
        std::cout << side << " #" << f << ": " << files[f].Url << " (" << files[f].Format << ")\n";
        for (size_t s = 0; s < files[f].Streams.size(); ++s)
            std::cout << "  stream " << s << ": " << StreamText(files[f].Streams[s]) << "\n";
    }
}

// Applies one step; false with the reason on stderr.
bool ApplyStep(TCustomFFmpeg& engine, const TEngineStep& step) {
    // An option step itself reports nothing here; an exception thrown while applying a step is
    // caught in RunEngine.
    switch (step.Kind) {
    case TEngineStep::Option:
        engine.ParseOption(step.Name, step.Value);
        return true;
    case TEngineStep::Input:
        if (engine.OpenInput(ArgumentToFileName(step.Name))) return true;
        break;
    case TEngineStep::Output:
        // OpenOutput signals failure with a negative result.
        if (engine.OpenOutput(ArgumentToFileName(step.Name)) >= 0) return true;
        break;
    }
    std::cerr << engine.LastError() << "\n";
    return false;
}

// Runs the pass on a worker while this thread watches for Ctrl+C (and shows the preview window
// when there is a display); 0 finished, 130 stopped, 1 failed.
int Convert(TCustomFFmpeg& engine, TPreviewDisplay* display) {
    const bool terminal = isatty(STDOUT_FILENO);
    const auto started = std::chrono::steady_clock::now();
    std::mutex outputLock; // progress and log lines come from the worker
    // True while a progress line without its line end is on screen; a log line ends it first so
    // the two do not share a row.
    bool lineOpen = false;
    // Replaces the OnLog set in RunEngine. Negative levels go to stderr without the level prefix.
    engine.OnLog = [&](TCustomFFmpeg*, int level, const std::string& msg) {
        std::lock_guard<std::mutex> lock(outputLock);
        if (lineOpen) std::cout << "\n";
        lineOpen = false;
        std::string text = msg;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        (level < 0 ? std::cerr : std::cout)
            << (level < 0 ? "" : "[" + std::to_string(level) + "] ") << text << "\n";
    };
    engine.OnProgress = [&](TCustomFFmpeg*, int frame, int fps, int doneMs, float, float bitRate,
                            int64_t size, int totalMs) {
        TProgressValues v;
        v.Frame = frame;
        v.Fps = fps;
        v.DoneMs = doneMs;
        v.TotalMs = totalMs;
        v.Size = size;
        v.BitRate = bitRate;
        // Seconds since Convert began, not since the pass itself started.
        v.ElapsedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::lock_guard<std::mutex> lock(outputLock);
        // A terminal shows one line that updates in place; a pipe gets one line per report.
        if (terminal) {
            // "\r" returns to column 1 and ESC[K clears the rest of the line, so a shorter report
            // leaves no trace of a longer one.
            std::cout << "\r\033[K" << ProgressLine(v) << std::flush;
            lineOpen = true;
        } else {
            std::cout << ProgressLine(v) << "\n";
        }
    };
    std::mutex endLock;
    std::condition_variable ended;
    bool terminated = false;
    // The flag is set under endLock so that both waiting paths see it through their predicates.
    engine.OnTerminate = [&](TCustomFFmpeg*) {
        std::lock_guard<std::mutex> lock(endLock);
        terminated = true;
        ended.notify_all();
    };
    // The callbacks are set and the signal handler installed before the pass starts, so no early
    // event or early Ctrl+C is missed.
    InstallStopSignal();
    engine.Start(true);
    engine.Resume();
    bool stopAsked = false;
    // Stop is called once, however long the signal keeps being reported.
    const auto watchStop = [&] {
        if (StopSignalled() && !stopAsked) {
            stopAsked = true;
            engine.Stop();
        }
    };
    if (display) {
        // The worker hands the preview window's drawing to this thread, so it runs the window
        // system's events while it waits.
        display->RunUntil(
            [&] {
                std::lock_guard<std::mutex> lock(endLock);
                return terminated;
            },
            watchStop);
    } else {
        // Woken by the end at once; the timeout only keeps Ctrl+C noticed.
        std::unique_lock<std::mutex> lock(endLock);
        // Each 50 ms timeout runs watchStop, then waits again until terminated is set.
        while (!ended.wait_for(lock, std::chrono::milliseconds(50), [&] { return terminated; }))
            watchStop();
    }
    {
        std::lock_guard<std::mutex> lock(outputLock);
        // Ends a progress line that is still open, so the messages that follow start on a fresh
        // line.
        if (lineOpen) std::cout << "\n";
    }
    std::cout << std::flush;
    // An error decides the status before the finished check; a run that neither failed nor
    // finished was stopped.
    if (engine.ErrorOccurred()) return 1;
    if (!engine.Finished()) {
        std::cerr << "Stopped: the outputs hold what was converted until then.\n";
        return 130;
    }
    return 0;
}

int RunEngine(const std::vector<std::string>& args, bool preview) {
    const TEngineArguments parsed = SplitEngineArguments(args, TCustomFFmpeg::OptionTakesNoValue);
    if (!parsed.Error.empty()) {
        std::cerr << parsed.Error << "\n";
        return 1;
    }
    if (!LoadConverterLibraries()) return 1;
    // The libraries' own log is silenced; the engine's messages reach the user through OnLog.
    SetLibraryLogLevel(AV_LOG_QUIET);
    auto engine = std::make_unique<TCustomFFmpeg>();
    engine->Reinitialize();
    // The vocabulary's rule: an existing file is replaced only when -y says so.
    engine->ExistingOutputs = eoRefuse;
    std::unique_ptr<TPreviewDisplay> display;
    if (preview) {
        std::string whyNot;
        // On failure whyNot holds the reason, and the conversion runs without a preview.
        display = OpenPreviewDisplay(whyNot);
        if (display)
            engine->SetPreviewFlags(PreviewFlagWindow);
        else
            std::cerr << "No preview window: " << whyNot << "\n";
    }
    // This handler covers only the steps and the listing; Convert installs its own.
    engine->OnLog = [](TCustomFFmpeg*, int level, const std::string& msg) {
        (level < 0 ? std::cerr : std::cout) << "[" << level << "] " << msg << "\n";
    };
    try {
        // Stops at the first step that fails, leaving the later steps unapplied.
        for (const TEngineStep& step : parsed.Steps)
            if (!ApplyStep(*engine, step)) return 1;
    } catch (const std::exception& e) {
        // FFmpegException and the value conversion errors carry the user's message.
        std::cerr << e.what() << "\n";
        return 1;
    }
    ReportFiles("Input", InputFileFacts(*engine));
    ReportFiles("Output", OutputFileFacts(*engine));
    const int status = Convert(*engine, display.get());
    engine.reset(); // its preview window goes before the window system
    return status;
}

} // namespace

void AddEngineCommand(CLI::App& app, int* exitCode) {
    CLI::App* engine = app.add_subcommand(
        "engine", "Open inputs and outputs with options in the conversion engine's vocabulary");
    // Parsing stops at the first argument that is not recognised, and everything from there on
    // reaches remaining() untouched, so --preview must come before the engine arguments.
    engine->prefix_command();
    engine->set_help_flag("--help", "Print this help message and exit");
    engine->footer(
        "Usage: velmora-cli engine [--preview] [-name [value]]... -i INPUT [-name [value]]... OUTPUT "
        "[-newvideo|-newaudio|-newsubtitle]...\nOptions apply in order: those before an input "
        "belong to it, those before an output to it.\nAn output that exists already is refused "
        "unless -y comes before it (-n refuses it as well); an output that is an input, by "
        "any name or link, is always refused. Each output is written as .NAME.part beside "
        "its final name and renamed when it is complete or stopped.\nCtrl+C, SIGTERM or "
        "SIGHUP stop the run and keep what was converted; a second Ctrl+C ends at once and "
        "keeps nothing. Exit status: 0 converted, 1 failed, 130 stopped.");
    auto preview = std::make_shared<bool>(false); // lives as long as the callback
    engine->add_flag("--preview", *preview,
                     "Show the pictures being written in a small window on top (needs a display); closing "
                     "the window ends the preview, not the conversion");
    // The pointer to the subcommand stays valid inside the callback because the application owns
    // the subcommand.
    engine->callback([engine, exitCode, preview] { *exitCode = RunEngine(engine->remaining(), *preview); });
}
