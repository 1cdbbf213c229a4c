// Ctrl+C (and SIGTERM) as a request: the first one sets a flag the command polls, so a running
// conversion is stopped cleanly and its outputs are finalised; a second one ends the program.
#pragma once

void InstallStopSignal();
bool StopSignalled();
