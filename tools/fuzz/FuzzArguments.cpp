/*
 * Turns the fuzz driver's arguments into a TFuzzArguments, reporting the first problem found in
 * its Error field. Every option except --help and -h takes the next argument as its value. Numbers
 * must parse in full and, for the time limits, be positive. A later repeat of an option overrides
 * an earlier one.
 */
#include "FuzzArguments.h"

#include <charconv>

// The defaults this text states (60, 1 and 20) repeat those in TFuzzArguments and must change with
// them.
const char FuzzUsage[] =
    "Usage: engine_fuzz --cli PATH --fixtures DIR [--seconds N] [--seed N] [--work DIR] [--keep DIR]\n"
    "                   [--timeout N]\n"
    "Converts damaged copies of the media files in DIR with 'velmora-cli engine' until the time\n"
    "budget is spent (--seconds, 60 by default). A run that dies by a signal, hangs past --timeout\n"
    "seconds (20 by default), exits with a status the command never uses, or whose output holds a\n"
    "sanitizer report or a failed assertion is a failure: its damaged file and log are kept in\n"
    "--keep (by default fuzz-failures/ beside the work folder) with the command that repeats it.\n"
    "--seed (1 by default) fixes the damage, so the same seed gives the same cases.\n"
    "Exit status: 0 no failure, 1 a failure or an unusable command line.\n";

namespace {

template <typename T> bool ParseNumber(const std::string& text, T& value) {
    const char* end = text.data() + text.size();
    // Parsing must use the whole string: "12x" and "" fail. A leading "-" is rejected for the
    // unsigned seed.
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

} // namespace

TFuzzArguments ParseFuzzArguments(const std::vector<std::string>& args) {
    TFuzzArguments parsed;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        // Help wins over any error in arguments after it, but not over one before it, since that
        // one has already returned.
        if (name == "--help" || name == "-h") {
            parsed.Help = true;
            return parsed;
        }
        // The last word has no value after it. If it looks like an option, it is reported as
        // needing a value; otherwise it is unknown.
        if (i + 1 >= args.size()) {
            parsed.Error =
                name.rfind("--", 0) == 0 ? "Option " + name + " needs a value" : "Unknown argument " + name;
            return parsed;
        }
        // The value is consumed before the name is checked. So for "foo bar", bar is skipped and
        // the error names foo.
        const std::string& value = args[++i];
        bool valid = true;
        if (name == "--cli") {
            parsed.Cli = value;
        } else if (name == "--fixtures") {
            parsed.Fixtures = value;
        } else if (name == "--work") {
            parsed.Work = value;
        } else if (name == "--keep") {
            parsed.Keep = value;
        } else if (name == "--seconds") {
            valid = ParseNumber(value, parsed.Seconds) && parsed.Seconds > 0;
        } else if (name == "--seed") {
            valid = ParseNumber(value, parsed.Seed);
        } else if (name == "--timeout") {
            valid = ParseNumber(value, parsed.TimeoutSeconds) && parsed.TimeoutSeconds > 0;
        } else {
            parsed.Error = "Unknown argument " + name;
            return parsed;
        }
        if (!valid) {
            parsed.Error = "Invalid value for " + name + ": " + value;
            return parsed;
        }
    }
    // The required options are checked only after every argument has parsed, so a bad value is
    // reported ahead of a missing option.
    if (parsed.Cli.empty() || parsed.Fixtures.empty()) parsed.Error = "--cli and --fixtures are required";
    return parsed;
}
