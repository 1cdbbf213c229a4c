#include "StopSignal.h"

#include "FFmpeg/OutputTarget.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<bool> Signalled = false;

void OnSignal(int signal) {
    if (!Signalled.exchange(true)) return;
    // A closing terminal may hang up more than once, and the shell passes its own hang-up on:
    // only a second Ctrl+C or SIGTERM means "now".
    if (signal == SIGHUP) return;
    // The user insists: the running outputs are abandoned. Their temporary files go (the final
    // names never held them), then the program ends as the default action would have.
    RemoveTemporaryOutputs();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

void InstallStopSignal() {
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGHUP, OnSignal);
}

bool StopSignalled() {
    return Signalled;
}
