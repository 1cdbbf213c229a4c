#include "SuspendSignal.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<bool> Requested = false;

void OnSuspend(int) {
    Requested = true;
}

} // namespace

void InstallSuspendSignal() {
    std::signal(SIGTSTP, OnSuspend);
}

bool TakeSuspendRequest() {
    return Requested.exchange(false);
}

void SuspendProcess() {
    // SIGSTOP cannot be caught or ignored, so the stop happens even when SIGTSTP would be
    // discarded (a process group without a job-control parent).
    std::raise(SIGSTOP);
}
