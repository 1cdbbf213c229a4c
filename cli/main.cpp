// velmora-cli: the converter's media side from a terminal.
#include "CliSupport.h"
#include "ConvertCommand.h"
#include "EngineCommand.h"
#include "FormatsCommand.h"
#include "FrameCommand.h"
#include "PlayCommand.h"
#include "ProbeCommand.h"

#include <CLI/CLI.hpp>
#include <iostream>

int main(int argc, char** argv) {
    UseUtf8Locale();
    IgnoreBrokenPipe();
    CLI::App app{"Velmora video and audio converter, command-line front end", "velmora-cli"};
    app.require_subcommand(0, 1);
    int exitCode = 0;
    AddProbeCommand(app, &exitCode);
    AddFrameCommand(app, &exitCode);
    AddEngineCommand(app, &exitCode);
    AddConvertCommand(app, &exitCode);
    AddFormatsCommand(app, &exitCode);
    AddPlayCommand(app, &exitCode);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // A command line that cannot be carried out is a failure like any other: status 1.
        return app.exit(e) == 0 ? 0 : 1;
    }
    if (app.get_subcommands().empty()) std::cout << app.help();
    return ExitStatusAfterOutput(exitCode);
}
