// The argument shape of the "engine" subcommand, in the conversion engine's own vocabulary:
// [-name [value]]... -i INPUT [-name [value]]... OUTPUT [-newvideo|-newaudio|-newsubtitle]...
#pragma once

#include <functional>
#include <string>
#include <vector>

struct TEngineStep {
    enum TKind { Option, Input, Output };
    TKind Kind = Option;
    std::string Name; // option name without its dash, or the file name
    std::string Value;
    bool operator==(const TEngineStep&) const = default;
};

struct TEngineArguments {
    std::vector<TEngineStep> Steps; // in the order they are applied
    std::string Error;              // empty when the arguments are usable
};

// Splits the arguments into steps. TakesNoValue says which option names stand alone; every other
// option takes the next argument as its value, whatever it looks like.
TEngineArguments SplitEngineArguments(const std::vector<std::string>& args,
                                      const std::function<bool(const std::string&)>& takesNoValue);
