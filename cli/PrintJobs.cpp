#include "PrintJobs.h"

#include "GlobalObject.h"
#include "Platform.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <set>

namespace fs = std::filesystem;

namespace {

// Options that concern the whole batch, or that the printer writes itself.
const std::set<std::string> NotRepeated = {"--out-dir", "--jobs",     "--print-jobs", "--jobs-program",
                                           "--output",  "--settings", "--catalog",    "--help"};

fs::path Absolute(const fs::path& path) {
    std::error_code ignored;
    const fs::path absolute = fs::absolute(path, ignored);
    return absolute.empty() ? path : absolute;
}

// The running program's own file; a runner's machines that share the folders find it there too.
std::string ThisProgram() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string("velmora-cli") : self.string();
}

// The options given to the command, as "--name=value" words (one per value, a flag alone), in the
// order the command defines them. Values are taken as CLI11 kept them (after their transforms), which the
// same options accept again.
std::string SharedOptions(const CLI::App& convert) {
    std::string words;
    for (const CLI::Option* option : convert.get_options()) {
        const std::string name = option->get_name();
        if (!option->nonpositional() || option->count() == 0 || NotRepeated.contains(name)) continue;
        if (option->get_items_expected() == 0) { // a flag, which CLI11 keeps as "true"
            words += " " + ShellWord(name);
            continue;
        }
        for (const std::string& value : option->results())
            words += " " + ShellWord(name + "=" + value);
    }
    return words;
}

// The settings file and the catalogue the profile is read from, absolute.
std::string ProfileFiles(const TProfileArgs& profile) {
    if (!profile.Code) return {};
    TGlobalObject global;
    UseProfileFiles(global, profile.SettingsFile, profile.CatalogFile); // checked before planning
    return " " + ShellWord("--settings=" + Absolute(Platform::NativePath(global.SettingsFile())).string()) +
           " " + ShellWord("--catalog=" + Absolute(Platform::NativePath(global.FormatFile())).string());
}

} // namespace

void AddPrintJobsOptions(CLI::App* c, TPrintJobsArgs& a) {
    CLI::Option* print =
        c->add_flag("--print-jobs", a.Print,
                    "Plan the batch as a run would and print, instead of converting, one shell command line "
                    "per file (a convert of that file into the output the plan named) for a job runner")
            ->group("Job runners");
    c->add_option("--jobs-program", a.Program,
                  "Program the printed lines run (default: the absolute path of this program; name one that "
                  "works on every machine that runs them)")
        ->needs(print)
        ->group("Job runners");
    c->add_option("--output", a.OutputFile,
                  "Output file of the one FILE, in place of the name the batch rule gives (the printed "
                  "lines use it); refused when it exists unless --overwrite")
        ->excludes(print)
        ->excludes("--out-dir")
        ->group("Job runners");
}

std::string ShellWord(const std::string& text) {
    const auto plain = [](unsigned char c) {
        return std::isalnum(c) ||
               std::string_view("_./=:,+-@%").find(static_cast<char>(c)) != std::string_view::npos;
    };
    // A word starting with "=" or "-" stays plain for the shell; the command decides what it means.
    if (!text.empty() &&
        std::all_of(text.begin(), text.end(), [&](char c) { return plain(static_cast<unsigned char>(c)); }))
        return text;
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string JobLineProblem(const std::string& file) {
    if (file.find_first_of("\r\n") != std::string::npos)
        return "a name with a line break cannot be one line of a job list";
    return {};
}

TJobPrinter::TJobPrinter(const CLI::App& convert, const TPrintJobsArgs& args, const TProfileArgs& profile,
                         std::ostream& out)
    : FOut(out) {
    FCommon = ShellWord(args.Program.empty() ? ThisProgram() : args.Program) + " convert" +
              SharedOptions(convert) + ProfileFiles(profile);
}

void TJobPrinter::Print(const std::string& file, const fs::path& target) {
    // Absolute names: the runner may start the line in any folder, on any machine. The file comes
    // after "--", so that no name is read as an option.
    FOut << FCommon << " " << ShellWord("--output=" + Absolute(target).string()) << " -- "
         << ShellWord(Absolute(file).string()) << "\n";
    FOut.flush();
    ++FPrinted;
}
