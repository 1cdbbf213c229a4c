/*
 * Splits the "engine" arguments into ordered steps of options, inputs and outputs, then refuses
 * shapes that cannot be applied: a missing value, no output at all, or a step after the last
 * output other than a stream-adding one.
 */
#include "EngineArguments.h"

namespace {

// The only options accepted after the last output.
bool AddsStream(const std::string& name) {
    return name == "newvideo" || name == "newaudio" || name == "newsubtitle";
}

} // namespace

TEngineArguments SplitEngineArguments(const std::vector<std::string>& args,
                                      const std::function<bool(const std::string&)>& takesNoValue) {
    TEngineArguments result;
    // On failure the steps are cleared, so a failed result carries only its message.
    auto fail = [&result](const std::string& message) {
        result.Steps.clear();
        result.Error = message;
        return result;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A word that does not start with '-', and a lone "-", is taken as an output file name.
        if (arg.size() < 2 || arg[0] != '-') {
            result.Steps.push_back({TEngineStep::Output, arg, {}});
            continue;
        }
        const std::string name = arg.substr(1);
        if (name == "i") {
            // "-i" as the very last argument has no file to open.
            if (i + 1 == args.size()) return fail("-i needs a file name");
            result.Steps.push_back({TEngineStep::Input, args[++i], {}});
        } else if (takesNoValue(name)) {
            result.Steps.push_back({TEngineStep::Option, name, {}});
        } else {
            // The value is taken verbatim, so "-ss -5" gives the option ss the value "-5".
            if (i + 1 == args.size()) return fail("Option -" + name + " needs a value");
            result.Steps.push_back({TEngineStep::Option, name, args[++i]});
        }
    }
    // The size of the list serves as the "no output found" marker for the check below.
    size_t lastOutput = result.Steps.size();
    for (size_t i = 0; i < result.Steps.size(); ++i)
        if (result.Steps[i].Kind == TEngineStep::Output) lastOutput = i;
    if (lastOutput == result.Steps.size()) return fail("At least one output file must be specified");
    // Only stream-adding options act on a file already opened; anything else after the last
    // output would silently change nothing.
    for (size_t i = lastOutput + 1; i < result.Steps.size(); ++i) {
        const TEngineStep& step = result.Steps[i];
        if (step.Kind == TEngineStep::Input)
            return fail("The input '" + step.Name + "' comes after the last output file");
        if (!AddsStream(step.Name)) return fail("Option -" + step.Name + " comes after the last output file");
    }
    return result;
}
