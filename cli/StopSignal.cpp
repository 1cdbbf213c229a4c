#include "StopSignal.h"

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace {

std::atomic<bool> Signalled = false;

void OnSignal(int signal) {
    if (Signalled.exchange(true)) {
        // The user insists: leave now, as the default action would have.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}

} // namespace

void InstallStopSignal() {
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
}

bool StopSignalled() {
    return Signalled;
}
