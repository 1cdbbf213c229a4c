// What "convert" shows while the conversion component works through the batch: per task its
// progress and how it ended, for the batch the files ended, the speed and the time left, and at
// the end a summary and the exit status. On a terminal the running tasks and the batch line form
// one block redrawn in place; otherwise every event is one plain line.
#pragma once

#include "BatchProgress.h"
#include "Component/DUvuviZOD.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class TConvertReport {
  public:
    TConvertReport(bool terminal, bool verbose);

    // Before the run, one call per task in index order. Number is the file's place on the command
    // line (from 1); a non-empty output error (the reason SetOutputFile refused the output)
    // replaces the message the task fails with once started.
    void AddTask(int number, const std::string& name, int64_t estimatedMs, const std::string& outputError);
    // A file that never became a task; its reason was already shown.
    void AddRejected() { ++FRejected; }
    void Start();

    // The component's events, on any thread.
    void Log(int index, TLogLevel level, const std::string& msg);
    void Progress(int index, int fps, int doneMs, int64_t size, int totalMs);
    void Terminate(int index, bool finished, bool exception, const std::string& message, bool started);
    // Waits until the run has ended (true) or the time has passed (false).
    bool WaitForRunEnd(std::chrono::milliseconds most);

    // Main thread: before StopConvert, around a suspension of the process.
    void StopRequested();
    void Paused();
    void Resumed();
    // After the run: prints the summary and returns the exit status (0 every file converted,
    // 1 any failed, 130 stopped).
    int Finish();

  private:
    enum class TStatus { Waiting, Running, Converted, Failed, Stopped, NotStarted };
    struct TTask {
        int Number = 0;
        std::string Name;
        std::string OutputError;
        TStatus Status = TStatus::Waiting;
        int Fps = -1;
        int64_t DoneMs = 0;
        int64_t TotalMs = -1;
        int64_t Size = 0;
    };

    std::string Prefix(int index) const;
    void MarkStarted(int index);
    std::string TaskLine(const TTask& task) const;
    std::string PlainProgressLine(const TTask& task) const;
    std::string BatchLine() const;
    // Writes a line above the block (the block is drawn again below it).
    void Say(std::ostream& stream, const std::string& line);
    void EraseBlock();
    void DrawBlock();
    int Count(TStatus status) const;

    const bool FTerminal;
    const bool FVerbose;
    std::mutex FLock; // the events come on the workers; everything below is guarded
    std::vector<TTask> FTasks;
    std::optional<TBatchProgress> FBatch;
    int FRejected = 0;
    bool FStopAsked = false;
    int FDrawnLines = 0;
    std::mutex FEndLock; // apart from FLock: the end may come while a worker reports
    std::condition_variable FEnded;
    bool FRunEnded = false;
};
