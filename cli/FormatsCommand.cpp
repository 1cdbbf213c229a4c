/*
 * Lists every format of the catalogue: the converter libraries and the catalogue are loaded, then
 * one column-aligned row is printed per format code with its caption, extension, muxer and default
 * video and audio encoders. The status is 1 when the catalogue cannot be used or when any format's
 * encoder is missing from the installed libraries, 0 otherwise.
 */
#include "FormatsCommand.h"

#include "CliSupport.h"
#include "FormatAvailability.h"
#include "FormatProfile.h"
#include "GlobalObject.h"
#include "Libraries/LibraryFacts.h"
#include "ProfileJobs.h"

#include <iomanip>
#include <iostream>
#include <memory>

namespace {

// A catalogue's encoder name as the conversion runs it: "aac (libfaac)" where the libraries have
// the encoder under another name, "-" for none.
std::string EncoderColumn(const std::string& name) {
    // A format without that kind of stream has an empty name and shows "-".
    if (name.empty()) return "-";
    const std::string runs = EncoderThatRuns(name);
    // When no other encoder is found, or it has the same name, the catalogue name is shown alone.
    return runs.empty() || runs == name ? name : runs + " (" + name + ")";
}

int ListFormats(const std::string& catalogFile) {
    if (!LoadConverterLibraries()) return 1;
    TGlobalObject global;
    // A non-empty problem means the catalogue could not be used, and nothing is listed.
    if (const std::string problem = UseProfileFiles(global, "", catalogFile); !problem.empty()) {
        std::cerr << problem << "\n";
        return 1;
    }
    const TIniFile catalogue = global.Formats();
    // Code 1 is listed first, ahead of the entries; category entries are headings, not formats,
    // and are skipped.
    std::vector<int> codes = {1};
    for (const TFormatEntry& entry : FormatEntries())
        if (!entry.IsCategory) codes.push_back(entry.Code);
    bool allInstalled = true;
    std::cout << std::left << std::setw(5) << "code" << std::setw(42) << "format" << std::setw(5) << "ext"
              << std::setw(8) << "muxer" << std::setw(16) << "video"
              << "audio\n";
    for (const int code : codes) {
        const std::string section = FormatSection(code);
        const TDefaultCodecs codecs = DefaultCodecs(catalogue, code);
        const bool installed = FormatInstalled(catalogue, code);
        allInstalled = allInstalled && installed;
        std::cout << std::setw(5) << code << std::setw(42) << FormatCaption(code) << std::setw(5)
                  << catalogue.ReadString(section, "FileExt", "mp4") << std::setw(8)
                  << catalogue.ReadString(section, "Format", "null") << std::setw(16)
                  << EncoderColumn(codecs.Video) + " " << EncoderColumn(codecs.Audio)
                  << (installed ? "" : "  (encoder missing in the installed libraries)") << "\n";
    }
    // Every row is still printed when an encoder is missing; only the status reports it.
    return allInstalled ? 0 : 1;
}

} // namespace

void AddFormatsCommand(CLI::App& app, int* exitCode) {
    // The shared string outlives this function for the callback; left empty when --catalog is not
    // given.
    auto catalog = std::make_shared<std::string>();
    CLI::App* c =
        app.add_subcommand("formats", "List the output formats of the catalogue with their defaults");
    c->add_option("--catalog", *catalog, "Format catalogue (default: the shipped one)");
    c->callback([catalog, exitCode] { *exitCode = ListFormats(*catalog); });
}
