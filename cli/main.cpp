// velmora-cli: the converter's media side from a terminal.
#include "CliSupport.h"
#include "ConvertCommand.h"
#include "EngineCommand.h"
#include "FormatsCommand.h"
#include "FrameCommand.h"
#include "GlobalObject.h"
#include "PlayCommand.h"
#include "ProbeCommand.h"

#include <CLI/CLI.hpp>
#include <iostream>

int main(int argc, char** argv) {
    UseUtf8Locale();
    IgnoreBrokenPipe();
    CLI::App app{"Velmora video and audio converter, command-line front end", "velmora-cli"};
    app.require_subcommand(0, 1);
    app.set_version_flag("--version", std::string("velmora-cli ") + ProgramVersion());
    app.footer("Exit status: 0 done, 1 a command failed, 2 the command line is wrong, 130 stopped.");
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
        // --help and --version end here with 0; a wrong command line is a usage error, status 2,
        // apart from a failed conversion (1) and a stop (130)
        return app.exit(e) == 0 ? 0 : 2;
    }
    if (app.get_subcommands().empty()) std::cout << app.help();
    return ExitStatusAfterOutput(exitCode);
}
