/*
 * Turns conversion-run numbers into what the window shows, and makes its decisions, without
 * touching any window. The helpers are the progress texts with their shortened output name, a
 * frame's rectangle fitted into the preview, a task's final state and its row text, and the
 * end-of-run actions.
 */
#include "ConvertRun.h"

#include <cmath>

TProgressTexts ProgressTexts(int index, int taskCount, int currentMs, int totalMs, int64_t sizeBytes,
                             const std::string& outputName) {
    TProgressTexts texts;
    // The product is taken in 64 bits so that currentMs × 100 cannot overflow. For example, 30000
    // of 60000 ms gives 50. A total of 0 or below leaves Percent at 0.
    if (totalMs > 0) texts.Percent = static_cast<int>(static_cast<int64_t>(currentMs) * 100 / totalMs);
    texts.Time = std::to_string(currentMs / 1000) + " Second";
    texts.Length = std::to_string(totalMs / 1000) + " Second";
    texts.Size = std::to_string(sizeBytes / 1000) + " kb";
    texts.Counter = "[" + std::to_string(index + 1) + "/" + std::to_string(taskCount) + "]";
    texts.Output = ShortOutputName(outputName);
    return texts;
}

std::string ShortOutputName(const std::string& name) {
    if (name.size() <= 50) return name;
    const size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    // For example, a 60-character name ending in ".mp4" becomes its first 44 characters, "..", and
    // ".mp4", which is 50 characters.
    return name.substr(0, 44) + ".." + extension;
}

TFitRect FitFrame(int fw, int fh, int iw, int ih) {
    if (fw <= 0 || fh <= 0 || iw <= 0 || ih <= 0) return {};
    const double a = static_cast<double>(fw) / iw;
    const double b = static_cast<double>(fh) / ih;
    // rounding to the nearest even on a tie, as the picture arithmetic elsewhere does
    if (a >= b) {
        const int d = static_cast<int>(std::nearbyint((ih - fh / a) / 2));
        return {0, d, iw, ih - d};
    }
    const int d = static_cast<int>(std::nearbyint((iw - fw / b) / 2));
    return {d, 0, iw - d, ih};
}

TTaskEnd TaskEndOf(bool finished, bool exception, bool started) {
    // The exception is checked first, so a task that threw reads as failed even if it also
    // finished.
    if (exception) return TTaskEnd::Failed;
    if (finished) return TTaskEnd::Converted;
    return started ? TTaskEnd::Stopped : TTaskEnd::NotStarted;
}

std::string RowProgressText(TTaskEnd end) {
    switch (end) {
    case TTaskEnd::Converted:
        return "100%";
    case TTaskEnd::Failed:
        return "failed";
    case TTaskEnd::Stopped:
        return "stopped";
    case TTaskEnd::NotStarted:
        break;
    }
    return {};
}

TEndActions EndOfRunActions(bool openTicked, bool shutDownTicked, bool cancelled, int convertedCount) {
    if (cancelled) return {};
    return {openTicked && convertedCount > 0, shutDownTicked};
}
