// `velmora-cli convert --print-jobs`: the batch planned as a run plans it, printed as one shell
// command line per file for a job runner (GNU parallel, a Slurm array) instead of converted.
//
// Each line is a `velmora-cli convert` of that one file with `--output` naming the output the whole
// batch's plan gave it. A `convert` line rather than an `engine` line: the one-file run builds its
// records with the same code as the batch (profile, trim, crop, record flags), keeps the outputs'
// safety rules (never an input, `.NAME.part` until complete, an existing output refused unless the
// batch said --overwrite) and exits non-zero with its own message. Fixing the name with --output is
// what keeps the lines independent: re-planned alone, a file would not see the other files' names,
// and in a running batch it would see whichever outputs happened to exist already.
#pragma once

#include "ProfileJobs.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <iosfwd>
#include <string>

struct TPrintJobsArgs {
    bool Print = false;     // --print-jobs
    std::string Program;    // --jobs-program; empty: this program's absolute path
    std::string OutputFile; // --output: the one file's output, as a printed line names it
};

// Adds --print-jobs, --jobs-program and --output to the convert command.
void AddPrintJobsOptions(CLI::App* convert, TPrintJobsArgs& args);

// The text as one shell word: as it is when it holds only characters no shell treats specially,
// otherwise in single quotes (a quote inside as '\''). Any bytes survive, UTF-8 or not.
std::string ShellWord(const std::string& text);

// Why a file cannot be one line of a job list (a name with a line break); empty when it can.
std::string JobLineProblem(const std::string& file);

// Prints the lines. The options the convert command was given are repeated on every line, except
// those that concern the whole batch (the files, --out-dir, --jobs, --print-jobs itself); paths of
// the settings and the catalogue are made absolute, and with --profile they are always named, so
// that every machine reads the files this one planned with.
class TJobPrinter {
  public:
    TJobPrinter(const CLI::App& convert, const TPrintJobsArgs& args, const TProfileArgs& profile,
                std::ostream& out);
    // The line converting `file` (as given on the command line) into `target`.
    void Print(const std::string& file, const std::filesystem::path& target);
    int Printed() const { return FPrinted; }

  private:
    std::string FCommon; // the program, "convert" and the shared options, quoted
    std::ostream& FOut;
    int FPrinted = 0;
};
