#include "ProfileJobs.h"

#include "AVProbe.h"
#include "CliSupport.h"
#include "FormatProfile.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>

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

// Seconds ("12.5") or HH:MM:SS(.fff) to milliseconds; -1 when the text is neither.
int64_t TimeMs(const std::string& text) {
    double seconds = 0;
    std::stringstream parts(text);
    std::string part;
    int count = 0;
    while (std::getline(parts, part, ':')) {
        char* end = nullptr;
        const double value = std::strtod(part.c_str(), &end);
        if (part.empty() || *end != 0 || value < 0) return -1;
        seconds = seconds * 60 + value;
        ++count;
    }
    return count == 0 || count > 3 ? -1 : std::llround(seconds * 1000);
}

std::string CheckTrim(const std::string& text) {
    const size_t dash = text.find('-');
    if (dash == std::string::npos) return "START-END in seconds or HH:MM:SS";
    const int64_t start = TimeMs(text.substr(0, dash));
    const int64_t end = TimeMs(text.substr(dash + 1));
    if (start < 0 || end < 0 || end <= start) return "START-END in seconds or HH:MM:SS, END after START";
    return {};
}

bool ParseCrop(const std::string& text, TlvFilesRecord& job) {
    int* fields[] = {&job.CropTop, &job.CropBottom, &job.CropLeft, &job.CropRight};
    std::stringstream parts(text);
    std::string part;
    for (int*& field : fields) {
        if (!std::getline(parts, part, ',')) return false;
        char* end = nullptr;
        const long value = std::strtol(part.c_str(), &end, 10);
        if (part.empty() || *end != 0 || value < 0) return false;
        *field = static_cast<int>(value);
    }
    return !std::getline(parts, part, ',');
}

} // namespace

void AddProfileOptions(CLI::App* c, TProfileArgs& a) {
    c->add_option("--profile", a.Code,
                  "Format code of the catalogue (see velmora-cli formats): build each task from that "
                  "format's profile as the main window does; the record flags are then not used")
        ->group("Profile");
    c->add_option("--settings", a.SettingsFile, "Settings file holding the profiles (default: the program's)")
        ->group("Profile");
    c->add_option("--catalog", a.CatalogFile, "Format catalogue (default: the shipped one)")->group("Profile");
    c->add_option("--zoom", a.Zoom, "Picture fitting: full, lbox (letterbox), ylbox, orig, cent")
        ->check(CLI::IsMember({"full", "lbox", "ylbox", "orig", "cent"}))
        ->group("Profile");
    c->add_option("--trim", a.Trim, "Part of each file to convert: START-END in seconds or HH:MM:SS")
        ->check(CLI::Validator(CheckTrim, "START-END"))
        ->group("Profile");
    c->add_option("--crop", a.Crop, "Pixels cut from each picture: TOP,BOTTOM,LEFT,RIGHT")
        ->check(CLI::Validator(
            [](std::string& text) {
                TlvFilesRecord job;
                return ParseCrop(text, job) ? std::string() : std::string("TOP,BOTTOM,LEFT,RIGHT");
            },
            "T,B,L,R"))
        ->group("Profile");
}

bool BuildProfileJob(const TProfileArgs& a, const std::string& file, const std::string& outDir, TJobOptions& job,
                     std::string& error) {
    TGlobalObject global;
    if (!a.SettingsFile.empty()) global.SetSettingsFile(ArgumentToFileName(a.SettingsFile));
    if (!a.CatalogFile.empty()) global.SetFormatFile(ArgumentToFileName(a.CatalogFile));
    TlvFilesRecord record;
    record.SourceFile = ArgumentToFileName(file);
    if (!a.Trim.empty()) {
        const size_t dash = a.Trim.find('-');
        record.TrimStart = static_cast<int>(TimeMs(a.Trim.substr(0, dash)));
        record.TrimLength = static_cast<int>(TimeMs(a.Trim.substr(dash + 1))) - record.TrimStart;
    }
    if (!a.Crop.empty()) ParseCrop(a.Crop, record);
    TAVProbe probe;
    if (!probe.LoadFile(record.SourceFile)) {
        error = probe.LastErrMsg();
        return false;
    }
    TSourceVideo source;
    TVideoStreamInfo video;
    for (int i = 0; i < probe.StreamCount(); ++i)
        if (probe.IsVideoStream(i) && probe.GetVideoStreamInfo(i, video)) {
            source = {video.Width, video.Height, std::max(video.BitRate, 0)};
            break;
        }
    TTerminalPrompts prompts;
    try {
        job = BuildJob(global, *a.Code, record, source, prompts, ArgumentToFileName(outDir), a.Zoom);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}
