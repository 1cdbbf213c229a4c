#include "ProfileJobs.h"

#include "CliSupport.h"
#include "FormatProfile.h"
#include "JobEdits.h"
#include "SourceProbe.h"

#include <iostream>

namespace {

// A terminal run has nobody to ask: warnings are printed, questions answered Yes and shown.
class TTerminalPrompts : public TUserPrompts {
  public:
    void Warning(const std::string& text) override { std::cerr << "Warning: " << text << "\n"; }
    bool Question(const std::string&, const std::string& text) override {
        std::cerr << text << " Yes\n";
        return true;
    }
};

} // namespace

void AddProfileOptions(CLI::App* c, TProfileArgs& a) {
    c->add_option("--profile", a.Code,
                  "Format code of the catalogue (see velmora-cli formats): build each task from that "
                  "format's profile as the main window does; the record flags are then not used")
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
                int start = 0, length = 0;
                std::string error;
                return ParseTrimRange(text, start, length, error) ? std::string() : error;
            },
            "START-END"))
        ->group("Profile");
    c->add_option("--crop", a.Crop, "Pixels cut from each picture: TOP,BOTTOM,LEFT,RIGHT")
        ->check(CLI::Validator(
            [](std::string& text) {
                TlvFilesRecord job;
                return ParseCropMargins(text, job) ? std::string() : std::string("TOP,BOTTOM,LEFT,RIGHT");
            },
            "T,B,L,R"))
        ->group("Profile");
}

bool BuildProfileJob(const TProfileArgs& a, const std::string& file, const std::string& outDir,
                     TJobOptions& job, std::string& error) {
    TGlobalObject global;
    if (!a.SettingsFile.empty()) global.SetSettingsFile(ArgumentToFileName(a.SettingsFile));
    if (!a.CatalogFile.empty()) global.SetFormatFile(ArgumentToFileName(a.CatalogFile));
    TlvFilesRecord record;
    record.SourceFile = ArgumentToFileName(file);
    std::string ignored; // the options' validators have checked both
    if (!a.Trim.empty()) ParseTrimRange(a.Trim, record.TrimStart, record.TrimLength, ignored);
    if (!a.Crop.empty()) ParseCropMargins(a.Crop, record);
    TAVProbe probe;
    TSourceVideo source;
    if (!ProbeSourceVideo(probe, record.SourceFile, source, error)) return false;
    TTerminalPrompts prompts;
    try {
        job = BuildJob(global, *a.Code, record, source, prompts, ArgumentToFileName(outDir), a.Zoom);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}
