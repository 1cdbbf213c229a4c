// Splitting the "engine" subcommand's arguments into options, inputs and outputs.
#include "EngineArguments.h"

#include <gtest/gtest.h>

namespace {

using K = TEngineStep::TKind;

// Predicate handed to SplitEngineArguments that names the options taking no value; any other
// option takes the next argument, so "-itsoffset -0.5" keeps "-0.5" as its value, while "-b" at
// the very end has none and fails.
bool Switch(const std::string& name) {
    return name == "vn" || name == "y" || name == "newaudio" || name == "newvideo";
}

// One argument list with either the steps it should split into and an empty Error, or the expected
// message and no steps.
struct TSplitCase {
    std::vector<std::string> Args;
    std::vector<TEngineStep> Steps;
    std::string Error;
};

// Names a parameter by its expected error, or "valid", so a failing instance says which case it
// is.
void PrintTo(const TSplitCase& c, std::ostream* os) {
    *os << (c.Error.empty() ? std::string("valid") : c.Error);
}

class EngineArguments : public ::testing::TestWithParam<TSplitCase> {};

TEST_P(EngineArguments, Split) {
    // Error and Steps are both compared, so a failing case must also return no steps.
    const TEngineArguments result = SplitEngineArguments(GetParam().Args, Switch);
    EXPECT_EQ(result.Error, GetParam().Error);
    EXPECT_EQ(result.Steps, GetParam().Steps);
}

// Options apply to the next input or output, so one trailing after the last output is refused,
// except switches such as -newaudio, which extend the output before them.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineArguments,
    ::testing::Values(
        // options before an input, switches without values, values that look like options
        TSplitCase{{"-ss", "1", "-vn", "-i", "in.avi", "-itsoffset", "-0.5", "out.mkv"},
                   {{K::Option, "ss", "1"},
                    {K::Option, "vn", ""},
                    {K::Input, "in.avi", ""},
                    {K::Option, "itsoffset", "-0.5"},
                    {K::Output, "out.mkv", ""}},
                   ""},
        // stream-adding options after the output they extend
        TSplitCase{{"-i", "a.mkv", "-y", "one.mkv", "-acodec", "mp2", "two.mkv", "-newaudio", "-newvideo"},
                   {{K::Input, "a.mkv", ""},
                    {K::Option, "y", ""},
                    {K::Output, "one.mkv", ""},
                    {K::Option, "acodec", "mp2"},
                    {K::Output, "two.mkv", ""},
                    {K::Option, "newaudio", ""},
                    {K::Option, "newvideo", ""}},
                   ""},
        // a lone dash is a file name
        TSplitCase{{"-i", "in.avi", "-"}, {{K::Input, "in.avi", ""}, {K::Output, "-", ""}}, ""},
        TSplitCase{{"-i", "in.avi", "out.mkv", "-b"}, {}, "Option -b needs a value"},
        TSplitCase{{"out.mkv", "-i"}, {}, "-i needs a file name"},
        TSplitCase{{"-i", "in.avi"}, {}, "At least one output file must be specified"},
        TSplitCase{
            {"-i", "in.avi", "out.mkv", "-b", "800000"}, {}, "Option -b comes after the last output file"},
        TSplitCase{
            {"out.mkv", "-i", "late.avi"}, {}, "The input 'late.avi' comes after the last output file"}));

} // namespace
