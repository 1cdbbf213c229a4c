// Ctrl+C, SIGTERM and SIGHUP (the terminal closing) as a request: the first one sets a flag the
// command polls, so a running conversion is stopped cleanly and its outputs are finalised; a
// second Ctrl+C or SIGTERM removes the temporary files of the outputs still being written and
// ends the program.
#pragma once

void InstallStopSignal();
bool StopSignalled();
