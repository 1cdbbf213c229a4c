// engine_fuzz: converts damaged copies of the media fixtures with 'velmora-cli engine' for a time
// budget and fails when a run crashes, hangs, exits oddly or makes the sanitizers report.
// Damaged input is the engine's everyday work (cut downloads, bad sectors), so refusing a file
// with status 1 is fine; only the conditions in FailureReason() count.
#include "ChildProcess.h"
#include "FuzzArguments.h"
#include "FuzzVerdict.h"
#include "MediaDamage.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// An output choice: the options between the input and the output file, and its extension.
struct TOutputChoice {
    // Placed after the input file and before the output path by EngineCommand.
    std::vector<std::string> Options;
    std::string Extension;
};

// Rotated over the cases: re-encoding to the common targets, audio only, scaling, stream copy
// (damaged packets reach the muxer untouched), a trim (seeking in a damaged file), decoding
// alone into the null muxer, frame rate and sample rate changes with audio sync (damaged
// timestamps drive duplication and resampling) and crop with padding.
const TOutputChoice OutputChoices[] = {
    {{"-vcodec", "mpeg4", "-acodec", "mp2"}, ".avi"},
    {{"-vcodec", "libx264", "-acodec", "aac"}, ".mp4"},
    {{"-vn", "-acodec", "libmp3lame"}, ".mp3"},
    {{"-s", "160x120", "-vcodec", "mpeg2video", "-acodec", "mp2"}, ".mpg"},
    {{"-vcodec", "copy", "-acodec", "copy"}, ".mkv"},
    {{"-ss", "0.5", "-t", "1", "-vcodec", "mpeg4", "-acodec", "libvorbis"}, ".mkv"},
    {{"-f", "null"}, ".null"},
    {{"-r", "10", "-ar", "22050", "-ac", "1", "-async", "1", "-vcodec", "mpeg4", "-acodec", "mp2"}, ".avi"},
    {{"-croptop", "8", "-cropbottom", "8", "-padleft", "16", "-padright", "16", "-vcodec", "mpeg4", "-an"},
     ".mkv"},
};
// Cases pick a choice by index modulo this count, so consecutive cases cycle through all nine
// output choices.
constexpr size_t OutputChoiceCount = std::size(OutputChoices);

// Shorter files are left out of the fixtures, which also keeps every damaged input at the 2 bytes
// or more that DamageBytes needs.
constexpr uintmax_t SmallestFixture = 1024;
// Far above any output of the short fixtures; a run that gets there is writing without end.
constexpr long long FileSizeLimit = 512ll * 1024 * 1024;
// How often the case loop prints a progress line.
constexpr auto StatusInterval = std::chrono::seconds(60);

// Set only by the signal handler and read between cases, so a stop request lets the running case
// finish before the summary is printed.
volatile std::sig_atomic_t StopRequested = 0;

extern "C" void OnStopSignal(int) {
    StopRequested = 1;
}

// A file counts as text when its extension is in the list, in any letter case, or when its first
// 512 bytes hold only tabs, line breaks, form feeds, printable or high bytes; an empty or
// unreadable file counts as not text.
bool LooksLikeText(const fs::path& path) {
    static const char* const textExtensions[] = {".txt", ".ini", ".json", ".srt", ".ass", ".vtt",
                                                 ".md",  ".log", ".xml",  ".csv", ".sub"};
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* text : textExtensions)
        if (extension == text) return true;
    std::ifstream in(path, std::ios::binary);
    char head[512];
    in.read(head, sizeof head);
    const std::streamsize got = in.gcount();
    for (std::streamsize i = 0; i < got; ++i) {
        const unsigned char c = static_cast<unsigned char>(head[i]);
        if (c < 0x09 || (c > 0x0D && c < 0x20) || c == 0x7F) return false;
    }
    return got > 0;
}

// Keeps regular, non-hidden files of at least SmallestFixture bytes that do not look like text;
// subfolders are not entered.
std::vector<fs::path> MediaFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || name.empty() || name[0] == '.') continue;
        if (entry.file_size() < SmallestFixture || LooksLikeText(entry.path())) continue;
        files.push_back(entry.path());
    }
    // Sorting makes the fixture that a case draws by index the same for a given seed, whatever
    // order the folder lists its entries in.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<char> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns false when the write or the flush fails, since the stream keeps the write's error state
// through flush.
bool WriteBytes(const fs::path& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A name the demuxer probes the same way as the fixture's: its extension kept, and nothing in
// the stem (a "%" for instance) that the libraries would read as a pattern.
std::string CaseFileName(uint64_t caseIndex, const fs::path& fixture) {
    // Every character other than letters, digits, '-' and '_' becomes '_', so "seq%03d.png" at
    // case 7 gives "case-7-seq_03d.png".
    std::string stem = fixture.stem().string();
    for (char& c : stem)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') c = '_';
    return "case-" + std::to_string(caseIndex) + "-" + stem + fixture.extension().string();
}

// Leaves a word bare when it is non-empty and made only of the listed characters; otherwise it
// wraps the word in single quotes and writes each inner quote as quote, backslash, quote, quote,
// so a POSIX shell reads it back unchanged.
std::string ShellQuoted(const std::string& text) {
    if (!text.empty() &&
        text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                               "_-./=:,+") == std::string::npos)
        return text;
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Puts the sanitizer settings in front as VAR=value words, so a pasted line runs the child with
// the same sanitizer exit status.
std::string CommandLine(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& setting : SanitizerSettings())
        line += ShellQuoted(setting) + " ";
    for (size_t i = 0; i < argv.size(); ++i)
        line += (i ? " " : "") + ShellQuoted(argv[i]);
    return line;
}

std::vector<std::string> EngineCommand(const fs::path& cli, const fs::path& input,
                                       const TOutputChoice& choice, const fs::path& output) {
    std::vector<std::string> argv = {cli.string(), "engine", "-y", "-i", input.string()};
    argv.insert(argv.end(), choice.Options.begin(), choice.Options.end());
    argv.push_back(output.string());
    return argv;
}

// State shared by all cases: the arguments, the folders, the child environment, the fixture bytes
// read once, and the counts and failure lines for the summary.
struct TFuzzRun {
    TFuzzArguments Args;
    fs::path Work;
    fs::path Keep;
    std::vector<std::string> Environment;
    // Filled in main before any case runs; cases damage a copy, so every case starts from the
    // undamaged bytes.
    std::map<fs::path, std::vector<char>> Originals;
    uint64_t Cases = 0;
    uint64_t Converted = 0;
    uint64_t Refused = 0;
    std::vector<std::string> Failures;
};

// Copies the case's input and log into the keep folder and writes down how to repeat it.
void KeepFailure(TFuzzRun& run, uint64_t caseIndex, const fs::path& input, const fs::path& log,
                 const TOutputChoice& choice, const std::string& description) {
    // Errors from creating the folder and copying go into error and are not checked, so the note
    // and the console lines are written either way.
    std::error_code error;
    fs::create_directories(run.Keep, error);
    // The seed in every name: runs with other seeds share the folder and number their cases alike.
    const std::string name = "seed" + std::to_string(run.Args.Seed) + "-case-" + std::to_string(caseIndex);
    // The kept input has the case file's own name, which already carries the case index, with the
    // seed in front.
    const fs::path keptInput =
        run.Keep / ("seed" + std::to_string(run.Args.Seed) + "-" + input.filename().string());
    const fs::path keptLog = run.Keep / (name + ".log");
    fs::copy_file(input, keptInput, fs::copy_options::overwrite_existing, error);
    fs::copy_file(log, keptLog, fs::copy_options::overwrite_existing, error);
    const fs::path output = run.Keep / (name + "-out" + choice.Extension);
    // The repeat command reads the kept input and writes its output into the keep folder, so it
    // still works after the case folder is removed.
    const std::string command = CommandLine(EngineCommand(run.Args.Cli, keptInput, choice, output));
    std::ofstream note(run.Keep / (name + ".txt"), std::ios::trunc);
    note << description << "\nkept input: " << keptInput.string() << "\nlog: " << keptLog.string()
         << "\nrepeat with:\n  " << command << "\n";
    std::cout << description << "\n  kept: " << keptInput.string() << "\n  log: " << keptLog.string()
              << "\n  repeat: " << command << "\n"
              << std::flush;
}

// One damaged copy through one output choice; false when the run failed.
bool RunCase(TFuzzRun& run, uint64_t caseIndex, const std::vector<fs::path>& fixtures) {
    // Everything a case draws comes from this generator in a fixed order, first the fixture and
    // then the damage, so the seed and index alone reproduce it.
    TFuzzRandom random = CaseRandom(run.Args.Seed, caseIndex);
    const fs::path& fixture = fixtures[random.Below(fixtures.size())];
    // A copy of the fixture's bytes; operator[] finds an existing entry because main reads every
    // fixture into Originals.
    std::vector<char> bytes = run.Originals[fixture];
    const std::string damage = DamageBytes(bytes, random);
    // The output choice comes from the index, not the generator, so the case number alone fixes
    // it.
    const TOutputChoice& choice = OutputChoices[caseIndex % OutputChoiceCount];

    const fs::path folder = run.Work / ("case-" + std::to_string(caseIndex));
    fs::create_directories(folder);
    const fs::path input = folder / CaseFileName(caseIndex, fixture);
    const fs::path output = folder / ("out" + choice.Extension);
    const fs::path log = folder / "log.txt";
    // Failing to write the damaged copy ends the whole program with status 1, rather than counting
    // as a failed case.
    if (!WriteBytes(input, bytes)) {
        std::cerr << input.string() << ": cannot write the damaged copy\n";
        std::exit(1);
    }
    const TChildOutcome outcome = RunChild(EngineCommand(run.Args.Cli, input, choice, output),
                                           run.Environment, log, run.Args.TimeoutSeconds, FileSizeLimit);
    const std::string reason = FailureReason(outcome, ReadText(log));
    ++run.Cases;
    if (reason.empty()) {
        // A handled run counts as converted on exit code 0 and as refused on any other code, such
        // as the status 1 of a clean refusal.
        ++(outcome.ExitCode == 0 ? run.Converted : run.Refused);
    } else {
        const std::string description = "FAILED case " + std::to_string(caseIndex) + ": " + reason +
                                        "\n  fixture: " + fixture.filename().string() + ", " + damage +
                                        "\n  run took " + std::to_string(outcome.Seconds) + " s";
        // A one-line entry for the final summary; the longer description goes to KeepFailure.
        run.Failures.push_back("case " + std::to_string(caseIndex) + " (" + fixture.filename().string() +
                               "): " + reason);
        KeepFailure(run, caseIndex, input, log, choice, description);
    }
    std::error_code error;
    // The case folder is removed whether the case passed or failed; a failure's files survive only
    // as the copies KeepFailure made.
    fs::remove_all(folder, error);
    return reason.empty();
}

// A run on an undamaged file must convert; otherwise every damaged case would "fail cleanly"
// for a reason that has nothing to do with the damage.
bool EngineConvertsUndamaged(TFuzzRun& run, const std::vector<fs::path>& fixtures) {
    const fs::path folder = run.Work / "undamaged";
    fs::create_directories(folder);
    // Prefers mpeg4_mp3.avi and falls back to the first fixture in sorted order when it is absent.
    const auto named = std::find_if(fixtures.begin(), fixtures.end(),
                                    [](const fs::path& p) { return p.filename() == "mpeg4_mp3.avi"; });
    const fs::path& fixture = named != fixtures.end() ? *named : fixtures.front();
    const fs::path input = folder / CaseFileName(0, fixture);
    // copy_file without an error code throws when the copy fails.
    fs::copy_file(fixture, input);
    const fs::path log = folder / "log.txt";
    const std::vector<std::string> argv =
        EngineCommand(run.Args.Cli, input, OutputChoices[0], folder / "out.avi");
    const TChildOutcome outcome =
        RunChild(argv, run.Environment, log, run.Args.TimeoutSeconds, FileSizeLimit);
    const std::string text = ReadText(log);
    // Stricter than a case: the run must start, finish in time, not end by a signal, exit 0 and
    // pass FailureReason.
    const bool converted = outcome.Started && !outcome.TimedOut && outcome.Signal == 0 &&
                           outcome.ExitCode == 0 && FailureReason(outcome, text).empty();
    if (!converted)
        std::cerr << "The engine does not convert the undamaged " << fixture.string()
                  << "; nothing to learn from damaged files.\n  " << CommandLine(argv) << "\n"
                  << FailureReason(outcome, text) << "\n"
                  << text << "\n";
    std::error_code error;
    fs::remove_all(folder, error);
    return converted;
}

// A folder given in the arguments is created if needed and marked as not ours, so it stays at
// exit. Without one, a fresh unique folder is made under TMPDIR, or /tmp when TMPDIR is unset or
// empty, and marked for removal.
fs::path MakeWorkFolder(const TFuzzArguments& args, bool& ownFolder) {
    ownFolder = args.Work.empty();
    if (!ownFolder) {
        fs::create_directories(args.Work);
        return fs::absolute(args.Work);
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = (fs::path(tmp && *tmp ? tmp : "/tmp") / "engine-fuzz-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer itself, so afterwards pattern holds the created
    // folder's path.
    if (!mkdtemp(pattern.data())) {
        std::cerr << pattern << ": " << std::strerror(errno) << "\n";
        std::exit(1);
    }
    return pattern;
}

} // namespace

int main(int argc, char** argv) {
    const TFuzzArguments args = ParseFuzzArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (args.Help) {
        std::cout << FuzzUsage;
        return 0;
    }
    if (!args.Error.empty()) {
        std::cerr << args.Error << "\n" << FuzzUsage;
        return 1;
    }
    if (access(args.Cli.c_str(), X_OK) != 0) {
        std::cerr << args.Cli.string() << ": not an executable program\n";
        return 1;
    }
    std::error_code error;
    if (!fs::is_directory(args.Fixtures, error)) {
        std::cerr << args.Fixtures.string() << ": not a folder\n";
        return 1;
    }
    const std::vector<fs::path> fixtures = MediaFiles(args.Fixtures);
    if (fixtures.empty()) {
        std::cerr << args.Fixtures.string() << ": no media files of " << SmallestFixture
                  << " bytes or more\n";
        return 1;
    }

    TFuzzRun run;
    run.Args = args;
    // Made absolute so the repeat commands printed by KeepFailure work from any directory.
    run.Args.Cli = fs::absolute(args.Cli);
    bool ownWork = false;
    run.Work = MakeWorkFolder(args, ownWork);
    // Without a keep folder, failures go to fuzz-failures beside the work folder, so they outlast
    // a removed temporary work folder.
    run.Keep = args.Keep.empty() ? run.Work.parent_path() / "fuzz-failures" : fs::absolute(args.Keep);
    run.Environment = ChildEnvironment();
    for (const fs::path& fixture : fixtures)
        run.Originals[fixture] = ReadBytes(fixture);

    // From here on SIGINT and SIGTERM only raise the stop flag, so the summary is still printed
    // and our own work folder removed.
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    std::cout << "engine_fuzz: seed " << args.Seed << ", " << fixtures.size() << " media files, "
              << args.Seconds << " s budget, " << args.TimeoutSeconds << " s per run, work folder "
              << run.Work.string() << ", failures kept in " << run.Keep.string() << "\n"
              << std::flush;

    int status = 0;
    // When the undamaged check fails, no case runs and the program exits with 1.
    if (!EngineConvertsUndamaged(run, fixtures)) {
        status = 1;
    } else {
        const auto started = std::chrono::steady_clock::now();
        auto nextStatus = started + StatusInterval;
        const auto budget = std::chrono::duration<double>(args.Seconds);
        // The budget is checked before each case, so the last case can run past it by up to one
        // run's length.
        for (uint64_t caseIndex = 0; !StopRequested && std::chrono::steady_clock::now() - started < budget;
             ++caseIndex) {
            RunCase(run, caseIndex, fixtures);
            if (std::chrono::steady_clock::now() >= nextStatus) {
                // Advancing by the interval rather than from now keeps the progress lines on a
                // fixed schedule counted from the start.
                nextStatus += StatusInterval;
                std::cout << "  " << run.Cases << " cases, " << run.Failures.size() << " failures\n"
                          << std::flush;
            }
        }
        std::cout << "engine_fuzz: seed " << args.Seed << ", " << run.Cases << " cases run (" << run.Converted
                  << " converted, " << run.Refused << " refused the damage), " << run.Failures.size()
                  << " failures" << (StopRequested ? " (stopped early)" : "") << "\n";
        for (const std::string& failure : run.Failures)
            std::cout << "  " << failure << "\n";
        // Exits with 1 when any case failed, whether or not the run was stopped early.
        status = run.Failures.empty() ? 0 : 1;
    }
    // Only a folder made by MakeWorkFolder is removed; a folder given in the arguments stays.
    if (ownWork) fs::remove_all(run.Work, error);
    return status;
}
