/*
 * Starts a program in its own process group with its output sent to a log file, then polls it
 * until it ends or overruns its time, and reports how it ended. The argument and environment
 * arrays are built before fork, so the child does no allocation before exec. The child sets its
 * own group, asks to be killed if the parent dies, and caps core dumps and file sizes. The parent
 * sets the group too and, on timeout, kills the whole group before reaping.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The pointers point into the strings' own buffers, so they stay valid only while texts lives. The
// trailing null ends the array, as execve requires.
std::vector<char*> Pointers(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (const std::string& text : texts)
        pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// Between fork and exec only async-signal-safe calls; a failure exits with 127 and a message.
[[noreturn]] void ExecChild(const char* program, char* const* argv, char* const* envp, int logFd,
                            pid_t parent, long long fileSizeLimit) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before PR_SET_PDEATHSIG was set, the child has already been reparented
    // and no death signal will come, so it quits at once.
    if (getppid() != parent) _exit(127); // the parent died before the line above
    const int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) dup2(devNull, STDIN_FILENO);
    // The log was opened with O_CLOEXEC, but dup2 copies do not keep that flag. So stdout and
    // stderr survive the exec, while the original descriptor closes.
    dup2(logFd, STDOUT_FILENO);
    dup2(logFd, STDERR_FILENO);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    const rlimit fileSize{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
    setrlimit(RLIMIT_FSIZE, &fileSize);
    execve(program, argv, envp);
    const char message[] = "engine_fuzz: cannot start the program\n";
    ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
    (void)ignored;
    _exit(127);
}

} // namespace

TChildOutcome RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                       const std::filesystem::path& log, int timeoutSeconds, long long fileSizeLimit) {
    TChildOutcome outcome;
    // The file is truncated, so each run's log holds only that run.
    const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (logFd < 0) {
        outcome.StartError = log.string() + ": " + std::strerror(errno);
        return outcome;
    }
    std::vector<char*> argvPointers = Pointers(argv);
    std::vector<char*> envPointers = Pointers(environment);
    const pid_t parent = getpid();
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0)
        ExecChild(argv[0].c_str(), argvPointers.data(), envPointers.data(), logFd, parent, fileSizeLimit);
    // The parent drops its copy of the log at once, so only the child keeps the file open.
    close(logFd);
    if (pid < 0) {
        outcome.StartError = std::string("fork: ") + std::strerror(errno);
        return outcome;
    }
    outcome.Started = true;
    // Also from here, so that the kill below reaches the group whichever side runs first.
    setpgid(pid, pid);
    const auto deadline = started + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        // EINTR just retries the loop. Any other waitpid error returns with Started still true and
        // no exit status.
        if (done < 0 && errno != EINTR) {
            outcome.StartError = std::string("waitpid: ") + std::strerror(errno);
            return outcome;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            outcome.TimedOut = true;
            // The group kill reaches any processes the child started. The direct kill covers a
            // child that is not yet in its own group. The blocking waitpid then reaps it, so
            // status holds the kill signal.
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    outcome.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // A killed or signalled child leaves ExitCode at -1, and one that exited leaves Signal at 0.
    if (WIFSIGNALED(status)) outcome.Signal = WTERMSIG(status);
    if (WIFEXITED(status)) outcome.ExitCode = WEXITSTATUS(status);
    return outcome;
}
