#include "FuzzVerdict.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

extern char** environ;

namespace {

struct TSanitizerVariable {
    const char* Name;
    const char* Added; // later settings win, so these override the environment's
};

// abort_on_error=0: a report ends with the exit status, not SIGABRT, so the two stay apart.
// LeakSanitizer keeps its own copy of the exit status, so it is told too.
const TSanitizerVariable SanitizerVariables[] = {
    {"ASAN_OPTIONS", "abort_on_error=0:exitcode=86"},
    {"UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1:exitcode=86"},
    {"LSAN_OPTIONS", "exitcode=86"},
};

// What only a sanitizer or a failed assertion writes; the libraries' own complaints about the
// damage are expected and do not count.
const char* const FailureMarkers[] = {"AddressSanitizer", "LeakSanitizer",  "UndefinedBehaviorSanitizer",
                                      "ThreadSanitizer",  "runtime error:", "Assertion"};

std::vector<std::string> Settings(const std::string& text) {
    std::vector<std::string> settings;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find(':', start), text.size());
        if (end > start) settings.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return settings;
}

std::string Key(const std::string& setting) {
    return setting.substr(0, setting.find('='));
}

// The current settings with the added ones in place of any of the same name, so that the
// command printed for a failure reads as what actually applies.
std::string Merged(const char* current, const char* added) {
    std::vector<std::string> settings = Settings(current ? current : "");
    for (const std::string& setting : Settings(added)) {
        std::erase_if(settings, [&](const std::string& s) { return Key(s) == Key(setting); });
        settings.push_back(setting);
    }
    std::string value;
    for (const std::string& setting : settings)
        value += (value.empty() ? "" : ":") + setting;
    return value;
}

} // namespace

std::vector<std::string> SanitizerSettings() {
    std::vector<std::string> settings;
    for (const TSanitizerVariable& variable : SanitizerVariables) {
        const std::string value = Merged(std::getenv(variable.Name), variable.Added);
        if (!value.empty()) settings.push_back(std::string(variable.Name) + "=" + value);
    }
    return settings;
}

std::vector<std::string> ChildEnvironment() {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        bool replaced = false;
        for (const TSanitizerVariable& variable : SanitizerVariables) {
            const size_t length = std::strlen(variable.Name);
            replaced =
                replaced || (std::strncmp(*entry, variable.Name, length) == 0 && (*entry)[length] == '=');
        }
        if (!replaced) environment.emplace_back(*entry);
    }
    for (const std::string& setting : SanitizerSettings())
        environment.push_back(setting);
    return environment;
}

std::string FailureReason(const TChildOutcome& outcome, const std::string& log) {
    if (!outcome.Started) return "not started: " + outcome.StartError;
    std::string reason;
    if (outcome.TimedOut) {
        reason = "hang: still running after the time limit";
    } else if (outcome.Signal) {
        const char* name = strsignal(outcome.Signal);
        reason = "killed by signal " + std::to_string(outcome.Signal) + " (" + (name ? name : "?") + ")";
    } else if (outcome.ExitCode == SanitizerExit) {
        reason = "sanitizer report (exit status " + std::to_string(SanitizerExit) + ")";
    } else if (outcome.ExitCode != 0 && outcome.ExitCode != 1) {
        // 130 is a stop on request, and nothing here asks for one.
        reason = "exit status " + std::to_string(outcome.ExitCode) + ", which the command never uses";
    }
    for (const char* marker : FailureMarkers)
        if (log.find(marker) != std::string::npos) {
            reason += (reason.empty() ? "" : "; ") + std::string("log holds \"") + marker + "\"";
            break;
        }
    return reason;
}
