/*
 * Sets up the process-wide state the command-line front end needs: the locale, SIGPIPE handling,
 * media library loading and log level, and the final exit status. Library loading points the
 * loader at the "LibAV" folder beside the program when that folder is known. ExitStatusAfterOutput
 * belongs after all output, since it flushes standard output and reports a failed write.
 */
#include "CliSupport.h"

#include <cstdlib>

#include "Libraries/FFmpegLoader.h"
#include "Libraries/LibraryFacts.h"
#include "Common/MediaTexts.h"
#include "FileNames/WideText.h"

#include <cerrno>
#include <csignal>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <langinfo.h>

void UseUtf8Locale() {
    std::setlocale(LC_ALL, "");
    // An environment locale whose codeset is not UTF-8 (the plain "C" locale, say) is replaced by
    // C.UTF-8.
    if (std::string(nl_langinfo(CODESET)) != "UTF-8") std::setlocale(LC_ALL, "C.UTF-8");
}

std::wstring ArgumentToFileName(const std::string& argument) {
    return WideText::FromNarrow(argument);
}

std::wstring LibraryFolder() {
    const std::string folder = ProgramFolder();
    // An empty program folder gives an empty name, so LoadLibraries leaves the loader's path
    // unset.
    return folder.empty() ? std::wstring() : ArgumentToFileName(folder + "/LibAV");
}

namespace {

bool LoadLibraries(TLibrarySet libraries) {
    if (const std::wstring folder = LibraryFolder(); !folder.empty()) FFLoader.SetLibraryPath(folder);
    if (FFLoader.LoadLibs(libraries)) return true;
    std::cerr << FFLoader.LastErrMsg() << "\n";
    return false;
}

} // namespace

bool LoadConverterLibraries() {
    return LoadLibraries(ConverterLibraries);
}

bool LoadProbeLibraries() {
    return LoadLibraries(ProbeLibraries);
}

void SetLibraryLogLevel(int level) {
    // VELMORA_LIBRARY_LOG=<level> shows the libraries' own messages when a file misbehaves.
    if (const char* wanted = std::getenv("VELMORA_LIBRARY_LOG")) level = std::atoi(wanted);
    SetMediaLogLevel(level);
}

void IgnoreBrokenPipe() {
    std::signal(SIGPIPE, SIG_IGN);
}

int ExitStatusAfterOutput(int exitCode) {
    // Cleared so that any errno read after the flush comes from the flush itself.
    errno = 0;
    std::cout.flush();
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    if (flushed && std::cout && !std::ferror(stdout)) return exitCode;
    std::cerr << "velmora-cli: could not write to standard output"
              << (error ? std::string(" (") + std::strerror(error) + ")" : std::string()) << "\n";
    // A failed write never exits with 0: success becomes 1, and an existing failure code is kept.
    return exitCode == 0 ? 1 : exitCode;
}
