// What a conversion run shows and decides, without windows: the texts of a progress report, a
// frame fitted into the preview, how each job's row reads when its task has ended, and which
// end-of-run actions are due.
#pragma once

#include <cstdint>
#include <string>

struct TProgressTexts {
    int Percent = 0;     // of the current task, 0..100
    std::string Time;    // "12 Second"
    std::string Length;  // "60 Second"
    std::string Size;    // "1234 kb"
    std::string Counter; // "[2/5]"
    std::string Output;  // the output's file name, shortened past 50 characters
};

// index: the task (from 0); the durations in milliseconds; the size in bytes.
TProgressTexts ProgressTexts(int index, int taskCount, int currentMs, int totalMs, int64_t sizeBytes,
                             const std::string& outputName);

// A name longer than 50 characters: its first 44, "..", and its extension with the dot.
std::string ShortOutputName(const std::string& name);

// The rectangle (left, top, right, bottom) a frame of fw x fh is stretched into inside an image of
// iw x ih: the largest of the frame's shape, centred; half the spare room on each side, rounded.
struct TFitRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
};
TFitRect FitFrame(int fw, int fh, int iw, int ih);

// How a job's row reads once its task has ended.
enum class TTaskEnd { Converted, Failed, Stopped, NotStarted };
TTaskEnd TaskEndOf(bool finished, bool exception, bool started);
std::string RowProgressText(TTaskEnd end); // "100%", "failed", "stopped", ""

// The actions the progress window's boxes ask for, run once when every task has ended: none after
// a cancelled run; the folder only when something was converted.
struct TEndActions {
    bool OpenFolder = false;
    bool ShutDown = false;
};
TEndActions EndOfRunActions(bool openTicked, bool shutDownTicked, bool cancelled, int convertedCount);
