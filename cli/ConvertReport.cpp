/*
 * Turns the conversion component's events into what "convert" prints, for a batch of tasks that
 * are added with AddTask before Start. Start builds the batch tracker from the tasks' estimated
 * lengths and draws the block. Log, Progress and Terminate come in on worker threads and all work
 * under FLock. On a terminal every printed line goes through Say, which erases the block of
 * running-task rows plus the batch line and draws it again below the new line; without a terminal,
 * progress becomes one plain line per report. A Terminate with a negative index marks the end of
 * the whole run through the separate FEndLock and condition variable that WaitForRunEnd waits on.
 * Finish erases the block, counts the tasks by status and turns the counts into the exit status.
 */
#include "ConvertReport.h"

#include "Common/MediaTexts.h"
#include "ProgressText.h"

#include <chrono>
#include <iostream>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Steady-clock seconds as a double; the epoch is unspecified, so only differences between two
// calls mean anything (the tracker's pause, resume and speed).
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Loops so that a "\r\n" ending goes as well as a lone '\n' or '\r', e.g. "x\r\n" becomes "x"; the
// messages are printed with their own "\n" afterwards.
std::string WithoutLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Leaves the last column unused. It falls back to 79 when stdout is not a terminal, the ioctl
// fails, or it reports 0 or 1 columns.
int TerminalWidth() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) return size.ws_col - 1;
    return 79;
}

// A line that wraps would take two rows and the block could no longer be stepped back over, so
// lines are cut to the width; characters are counted, not the bytes of their UTF-8 sequences.
std::string FitWidth(const std::string& line, int width) {
    int count = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        // UTF-8 continuation bytes (10xxxxxx) are skipped, so a multibyte character counts once
        // and the cut always falls before a lead byte. With width 3, "aéb c" counts a, é and b,
        // then the space makes 4 and the result is "aéb".
        if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) continue;
        if (++count > width) return line.substr(0, i);
    }
    return line;
}

// Only the done and total times are set; the percentage text is built from these two alone.
TProgressValues Values(int64_t doneMs, int64_t totalMs) {
    TProgressValues v;
    v.DoneMs = doneMs;
    v.TotalMs = totalMs;
    return v;
}

} // namespace

TConvertReport::TConvertReport(bool terminal, bool verbose) : FTerminal(terminal), FVerbose(verbose) {}

// The task's place in FTasks is the index the component's events use. This is not locked, so every
// call must come before Start and the events; Start also takes the estimates only of tasks added
// by then.
void TConvertReport::AddTask(int number, const std::string& name, int64_t estimatedMs,
                             const std::string& outputError) {
    TTask task;
    task.Number = number;
    task.Name = name;
    task.TotalMs = estimatedMs;
    task.OutputError = outputError;
    FTasks.push_back(task);
}

// The totals are collected before the lock is taken. On a terminal, DrawBlock then shows just the
// batch line, because no task is running yet.
void TConvertReport::Start() {
    std::vector<int64_t> totals;
    for (const TTask& task : FTasks)
        totals.push_back(task.TotalMs);
    std::lock_guard<std::mutex> lock(FLock);
    FBatch.emplace(totals, Now());
    DrawBlock();
}

// An index outside the tasks (such as a negative, run-wide one) gets no prefix, so its line prints
// bare.
std::string TConvertReport::Prefix(int index) const {
    if (index < 0 || index >= static_cast<int>(FTasks.size())) return {};
    const TTask& task = FTasks[static_cast<size_t>(index)];
    return "[" + std::to_string(task.Number) + "] " + task.Name + ": ";
}

// The component starts tasks in index order, so a task that speaks has every task before it
// started too; the rows show them running. How a stopped task ended is the component's word.
void TConvertReport::MarkStarted(int index) {
    // The caller holds FLock. For index 2, tasks 0, 1 and 2 are marked as running if they are
    // still waiting; tasks that have already ended keep their status. A negative index marks
    // nothing.
    for (int i = 0; i <= index && i < static_cast<int>(FTasks.size()); ++i)
        if (FTasks[static_cast<size_t>(i)].Status == TStatus::Waiting)
            FTasks[static_cast<size_t>(i)].Status = TStatus::Running;
}

void TConvertReport::Log(int index, TLogLevel level, const std::string& msg) {
    // A failure that ends a task arrives again with its end.
    if (level == llQuiet) return;
    // The text is stripped before the lock so the lock is held for less time.
    const std::string text = WithoutLineEnd(msg);
    std::lock_guard<std::mutex> lock(FLock);
    // This runs before the empty check, so even an empty message counts as a sign that the task
    // has started.
    MarkStarted(index);
    if (text.empty()) return;
    // Errors are shown always, on stderr; every other level is shown only in verbose mode, on
    // stdout.
    if (level == llError)
        Say(std::cerr, Prefix(index) + text);
    else if (FVerbose)
        Say(std::cout, Prefix(index) + text);
}

void TConvertReport::Progress(int index, int fps, int doneMs, int64_t size, int totalMs) {
    std::lock_guard<std::mutex> lock(FLock);
    if (index < 0 || index >= static_cast<int>(FTasks.size())) return;
    MarkStarted(index);
    TTask& task = FTasks[static_cast<size_t>(index)];
    task.Fps = fps;
    task.DoneMs = doneMs;
    // A report without a positive total keeps the estimate or the last known total.
    if (totalMs > 0) task.TotalMs = totalMs;
    task.Size = size;
    // FBatch exists only after Start; a report before it updates only the task's own fields.
    if (FBatch) FBatch->Update(index, doneMs, totalMs);
    if (FTerminal) {
        EraseBlock();
        DrawBlock();
    } else {
        std::cout << PlainProgressLine(task) << "\n" << std::flush;
    }
}

// Waits on FEndLock, not FLock. On a timeout wait_for still evaluates the predicate, so an end
// that comes exactly then returns true.
bool TConvertReport::WaitForRunEnd(std::chrono::milliseconds most) {
    std::unique_lock<std::mutex> lock(FEndLock);
    return FEnded.wait_for(lock, most, [this] { return FRunEnded; });
}

void TConvertReport::Terminate(int index, bool finished, bool exception, const std::string& message,
                               bool started) {
    // A negative index ends the whole run. Only FEndLock is taken, so this cannot wait behind a
    // worker that holds FLock. The notify comes after the lock is released.
    if (index < 0) {
        {
            std::lock_guard<std::mutex> lock(FEndLock);
            FRunEnded = true;
        }
        FEnded.notify_all();
        return;
    }
    std::lock_guard<std::mutex> lock(FLock);
    if (index >= static_cast<int>(FTasks.size())) return;
    TTask& task = FTasks[static_cast<size_t>(index)];
    std::string text;
    // The checks are ordered: a finish wins, then an exception, then a stop request; a task that
    // simply ended without any of these counts as failed.
    if (finished) {
        task.Status = TStatus::Converted;
        text = "done";
    } else if (exception) {
        task.Status = TStatus::Failed;
        // The output error from AddTask takes the place of the component's message; when both are
        // empty the line reads "failed: unknown error".
        const std::string reason = task.OutputError.empty() ? WithoutLineEnd(message) : task.OutputError;
        text = "failed: " + (reason.empty() ? std::string("unknown error") : reason);
    } else if (FStopAsked) {
        // The component's started flag tells a task that was cut short from one that never ran.
        task.Status = started ? TStatus::Stopped : TStatus::NotStarted;
        text = task.Status == TStatus::Stopped ? "stopped" : "not started";
    } else {
        task.Status = TStatus::Failed;
        text = "failed: ended before the end of its input";
    }
    // The task is no longer Running, so Say's redraw drops its row; its end line goes to stdout in
    // both cases.
    if (FBatch) FBatch->End(index, finished);
    Say(std::cout, Prefix(index) + text);
}

// Sets the flag that Terminate uses to classify tasks and that Finish turns into status 130.
void TConvertReport::StopRequested() {
    std::lock_guard<std::mutex> lock(FLock);
    FStopAsked = true;
    Say(std::cerr,
        "Stopping: running files are finished off and stay playable, waiting files are not started.");
}

// The tracker's clock is paused and the block is left erased; FDrawnLines is 0 until Resumed draws
// the block again.
void TConvertReport::Paused() {
    std::lock_guard<std::mutex> lock(FLock);
    if (FBatch) FBatch->Pause(Now());
    EraseBlock();
    // The shell writes its job line below; the block is drawn afresh after the resume.
    std::cout << "Paused (\"fg\" resumes the batch)" << std::endl;
}

void TConvertReport::Resumed() {
    std::lock_guard<std::mutex> lock(FLock);
    if (FBatch) FBatch->Resume(Now());
    std::cout << "Resumed" << std::endl;
    DrawBlock();
}

// The caller holds FLock.
int TConvertReport::Count(TStatus status) const {
    int count = 0;
    for (const TTask& task : FTasks)
        count += task.Status == status ? 1 : 0;
    return count;
}

int TConvertReport::Finish() {
    std::lock_guard<std::mutex> lock(FLock);
    EraseBlock();
    // Rejected files count both as failed and in the total. With 3 tasks and 1 rejection, 2
    // converted and 1 failed, the summary reads "Converted 2 of 4 files, 2 failed".
    const int failed = Count(TStatus::Failed) + FRejected;
    std::string summary = Format("Converted %d of %d files", Count(TStatus::Converted),
                                 static_cast<int>(FTasks.size()) + FRejected);
    if (failed > 0) summary += Format(", %d failed", failed);
    if (const int stopped = Count(TStatus::Stopped)) summary += Format(", %d stopped", stopped);
    if (const int waiting = Count(TStatus::NotStarted)) summary += Format(", %d not started", waiting);
    std::cout << summary << "\n" << std::flush;
    // A stop request decides the status even when some tasks failed.
    if (FStopAsked) return 130;
    return failed > 0 ? 1 : 0;
}

// The fps appears only once the component has reported one (it starts at -1), and the total only
// once it is positive. ClockText takes seconds.
std::string TConvertReport::TaskLine(const TTask& task) const {
    std::string line = "[" + std::to_string(task.Number) + "] " + task.Name;
    const std::string percent = PercentText(Values(task.DoneMs, task.TotalMs));
    if (!percent.empty()) line += "  " + percent;
    if (task.Fps >= 0) line += Format("  %d fps", task.Fps);
    line += "  " + ClockText(static_cast<double>(task.DoneMs) / 1000);
    if (task.TotalMs > 0) line += " / " + ClockText(static_cast<double>(task.TotalMs) / 1000);
    line += "  " + FormatFileSize(task.Size);
    return line;
}

std::string TConvertReport::PlainProgressLine(const TTask& task) const {
    std::string line = "[" + std::to_string(task.Number) + "] " + task.Name + ":";
    const std::string percent = PercentText(Values(task.DoneMs, task.TotalMs));
    if (!percent.empty()) line += " " + percent;
    if (task.Fps >= 0) line += Format(" fps=%d", task.Fps);
    // Unlike ClockText, TimeToText takes microseconds, hence the factor of 1000 on the millisecond
    // values.
    line += " time=" + TimeToText(task.DoneMs * 1000);
    if (task.TotalMs > 0) line += " / " + TimeToText(task.TotalMs * 1000);
    line += " size=" + FormatFileSize(task.Size);
    return line;
}

// Called only from DrawBlock, which has already checked that FBatch is set. A negative remaining
// time is shown as dashes.
std::string TConvertReport::BatchLine() const {
    const double now = Now();
    std::string line = Format("files %d/%d", FBatch->EndedCount(), FBatch->TaskCount());
    const double speed = FBatch->Speed(now);
    if (speed > 0) line += Format("  speed %.2fx", speed);
    const double left = FBatch->RemainingSeconds(now);
    line += "  ETA " + (left >= 0 ? ClockText(left) : std::string("--:--:--"));
    return line;
}

// The flush of cout comes before writing, so that a line sent to stderr does not jump ahead of
// stdout output still in the buffer.
void TConvertReport::Say(std::ostream& stream, const std::string& line) {
    EraseBlock();
    std::cout << std::flush;
    stream << line << "\n" << std::flush;
    DrawBlock();
}

// ESC[nF moves the cursor up n lines to column 1 and ESC[J clears to the end of the screen. This
// only works while nothing has been written below the block since it was drawn, which is why the
// other output goes through Say.
void TConvertReport::EraseBlock() {
    if (FDrawnLines == 0) return;
    // to the start of the block's first line, then clear everything below
    std::cout << "\033[" << FDrawnLines << "F\033[J";
    FDrawnLines = 0;
}

// Does nothing without a terminal or before Start. Every line ends in "\n", so the cursor rests
// below the block, and FDrawnLines records how many lines the next erase must step back over.
void TConvertReport::DrawBlock() {
    if (!FTerminal || !FBatch) return;
    const int width = TerminalWidth();
    std::vector<std::string> lines;
    for (const TTask& task : FTasks)
        if (task.Status == TStatus::Running) lines.push_back(TaskLine(task));
    lines.push_back(BatchLine());
    for (const std::string& line : lines)
        std::cout << FitWidth(line, width) << "\n";
    std::cout << std::flush;
    FDrawnLines = static_cast<int>(lines.size());
}
