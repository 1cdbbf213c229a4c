/*
 * Builds each file's conversion task from a catalogue format's profile for the terminal.
 * AddProfileOptions fills a TProfileArgs from the command line. CheckProfileArgs and
 * PlanProfileBatch each make their own TGlobalObject and point it at the settings and catalogue
 * through UseProfileFiles before anything else. PlanProfileBatch then gives one record per file
 * the same --trim and --crop edits and passes them, with the request, to PlanBatch. PlanBatch gets
 * terminal prompts that never wait for input.
 */
#include "ProfileJobs.h"

#include "CliSupport.h"
#include "FormatProfile.h"
#include "JobEdits.h"
#include "Platform.h"
#include "SettingsSize.h"

#include <filesystem>
#include <iostream>

namespace {

// A terminal run has nobody to ask: warnings are printed, questions answered Yes and shown.
class TTerminalPrompts : public TUserPrompts {
  public:
    void Warning(const std::string& text) override { std::cerr << "Warning: " << text << "\n"; }
    // The first argument is not shown. Returning true lets the planning go on as if the user had
    // confirmed.
    bool Question(const std::string&, const std::string& text) override {
        std::cerr << text << " Yes\n";
        return true;
    }
};

// The path made absolute: the global object ignores paths of three characters or fewer.
std::wstring AbsoluteFileName(const std::string& argument) {
    std::error_code ignored;
    // The error_code overload does not throw; when it fails the path comes back empty, and the
    // argument is then used as typed.
    const std::filesystem::path absolute = std::filesystem::absolute(argument, ignored);
    return ArgumentToFileName(absolute.empty() ? argument : absolute.string());
}

} // namespace

std::string UseProfileFiles(TGlobalObject& global, const std::string& settingsFile,
                            const std::string& catalogFile) {
    namespace fs = std::filesystem;
    // An empty argument keeps the global object's default path, so the checks below also cover the
    // defaults.
    if (!settingsFile.empty()) global.SetSettingsFile(AbsoluteFileName(settingsFile));
    if (!catalogFile.empty()) global.SetFormatFile(AbsoluteFileName(catalogFile));
    // Without its catalogue every format reads as an empty section, and a conversion with it
    // writes a file with the wrong streams, so a missing one stops the command.
    const fs::path catalogue = Platform::NativePath(global.FormatFile());
    if (!fs::is_regular_file(catalogue)) return "catalogue not found: " + catalogue.string();
    // A settings file that does not exist yet passes; only a folder in its place or a missing
    // parent folder is refused.
    const fs::path settings = Platform::NativePath(global.SettingsFile());
    if (fs::is_directory(settings))
        return "settings file is a folder: " + settings.string() + " (name the file, such as " +
               (settings / TGlobalObject::SettingsFileName).string() + ")";
    if (!fs::is_directory(settings.parent_path()))
        return "settings folder not found: " + settings.parent_path().string();
    // Trouble with an oversized settings file is only printed as a warning; the command still goes
    // on.
    if (const std::string setAside = SetAsideOversizedSettings(global.SettingsFile()); !setAside.empty())
        std::cerr << "Warning: " << setAside << "\n";
    return {};
}

// a.Code must hold a value here, because it is dereferenced below.
std::string CheckProfileArgs(const TProfileArgs& a) {
    // This object only serves the check and is dropped when the function returns.
    TGlobalObject global;
    if (std::string error = UseProfileFiles(global, a.SettingsFile, a.CatalogFile); !error.empty())
        return error;
    // Headers of the format list (2 is "General Audio formates") have codes but no format.
    if (FormatCaption(*a.Code).empty() || !global.Formats().SectionExists(FormatSection(*a.Code)))
        return "--profile " + std::to_string(*a.Code) + ": no format with code " + std::to_string(*a.Code) +
               " in the catalogue (velmora-cli formats lists them)";
    return {};
}

void AddProfileOptions(CLI::App* c, TProfileArgs& a) {
    c->add_option("--profile", a.Code,
                  "Format code of the catalogue (see velmora-cli formats): build each task from that "
                  "format's profile as the main window does; the record flags cannot be given with it")
        ->group("Profile");
    c->add_option("--settings", a.SettingsFile, "Settings file holding the profiles (default: the program's)")
        ->group("Profile");
    c->add_option("--catalog", a.CatalogFile, "Format catalogue (default: the shipped one)")
        ->group("Profile");
    c->add_option("--zoom", a.Zoom, "Picture fitting: full, lbox (letterbox), ylbox, orig, cent")
        ->check(CLI::IsMember({"full", "lbox", "ylbox", "orig", "cent"}))
        ->group("Profile");
    c->add_option("--trim", a.Trim, "Part of each file to convert: START-END in seconds or HH:MM:SS")
        ->check(CLI::Validator(
            [](std::string& text) {
                // The parsed start and length are thrown away; only the error text counts.
                // Following CLI11's rule, an empty string means the value is valid.
                int start = 0, length = 0;
                std::string error;
                return ParseTrimRange(text, start, length, error) ? std::string() : error;
            },
            "START-END"))
        ->group("Profile");
    c->add_option("--crop", a.Crop, "Pixels cut from each picture: TOP,BOTTOM,LEFT,RIGHT")
        ->check(CLI::Validator(
            [](std::string& text) {
                // This record exists only so the shared parser can be reused; the margins it
                // receives are discarded.
                TlvFilesRecord job;
                return ParseCropMargins(text, job) ? std::string()
                                                   : "TOP,BOTTOM,LEFT,RIGHT, each a whole number from 0 to " +
                                                         std::to_string(MaxCropMargin);
            },
            "T,B,L,R"))
        ->group("Profile");
}

std::vector<TPlannedJob> PlanProfileBatch(const TProfileArgs& a, const std::vector<std::string>& files,
                                          const std::string& outDir, bool overwrite) {
    TGlobalObject global;
    if (std::string problem = UseProfileFiles(global, a.SettingsFile, a.CatalogFile); !problem.empty()) {
        // Every file gets the same failure text, so the result still has exactly one outcome per
        // file, in the same order as files.
        std::vector<TPlannedJob> refused(files.size());
        for (TPlannedJob& job : refused)
            job.Failure = problem;
        return refused;
    }
    std::vector<TlvFilesRecord> records(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        records[i].SourceFile = ArgumentToFileName(files[i]);
        std::string ignored; // the options' validators have checked both
        // Every record gets the same trim and crop, because the options are given once for the
        // whole batch.
        if (!a.Trim.empty()) ParseTrimRange(a.Trim, records[i].TrimStart, records[i].TrimLength, ignored);
        if (!a.Crop.empty()) ParseCropMargins(a.Crop, records[i]);
    }
    TBatchRequest request;
    request.Code = *a.Code;
    request.OutputFolder = ArgumentToFileName(outDir);
    request.ZoomMode = a.Zoom;
    request.ReplaceExisting = overwrite;
    TAVProbe probe;
    TTerminalPrompts prompts;
    // The probe and the prompts are locals passed to PlanBatch; they live only until it returns.
    return PlanBatch(global, records, request, probe, prompts);
}
