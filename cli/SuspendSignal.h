// Ctrl+Z (SIGTSTP) as a request: the command first pauses its work and notes the time, then stops
// the process itself; after "fg" it resumes the work, so the time spent stopped is known.
#pragma once

void InstallSuspendSignal();
// True once per Ctrl+Z.
bool TakeSuspendRequest();
// Stops the process until it is continued (SIGCONT).
void SuspendProcess();
