/*
 * Runs conversions in the media tests the way the program does: a temporary folder serves as both
 * home and executable folder, settings point output into it, and a catalogue file is set as the
 * format file. ConvertJob probes the source for its picture size and bit rate, builds the task's
 * options with BuildJob, and hands them to RunTask, which queues one task on the conversion
 * component and reports whether its end callback said it finished. TNoPrompts fails the test on
 * any warning or question, so a run that needs the user shows up as a failure.
 */
#include "CatalogueRun.h"

#include "Component/DUvuviZOD.h"
#include "FileNames/WideText.h"

#include <gtest/gtest.h>

namespace {

TAppLocations LocationsIn(const TTempFolder& folder) {
    TAppLocations locations;
    // Both locations are the temporary folder, so nothing outside it is read or written.
    locations.ExecutableFolder = WideText::FromUtf8(folder.Path());
    locations.Home = WideText::FromUtf8(folder.Path());
    return locations;
}

} // namespace

void TNoPrompts::Warning(const std::string& text) {
    ADD_FAILURE() << "warning: " << text;
}

bool TNoPrompts::Question(const std::string&, const std::string& text) {
    ADD_FAILURE() << "question: " << text;
    // Answers yes so the run continues and any later failures are still reported.
    return true;
}

// Global is built from Folder, which the header declares first, so the folder exists when the
// locations are taken.
TCatalogueFolder::TCatalogueFolder() : Global(LocationsIn(Folder)) {
    Global.SetFormatFile(WideText::FromUtf8(VELMORA_CATALOGUE));
    Global.Settings().WriteString("settings", "OutPutDir", Folder.Path());
}

bool RunTask(const std::wstring& source, TJobOptions& options, std::string& failure) {
    TDUvuviZOD converter;
    bool finished = false;
    // Callbacks with a negative index are ignored; the task's call records whether it finished and
    // its message.
    converter.OnTerminate = [&](int index, bool done, bool, const std::string& message) {
        if (index < 0) return;
        finished = done;
        failure = message;
    };
    const int index = converter.AddTask(source, &options.Input);
    // The single task must be the first, index 0, and must accept its output file before the run
    // starts.
    if (index != 0 || !converter.SetOutputFile(index, options.OutputFile, &options.Output)) {
        failure = converter.LastErrMsg();
        return false;
    }
    converter.StartConvert(0);
    // finished stays false unless the end callback reported the task done.
    return finished;
}

bool ConvertJob(const TGlobalObject& global, int code, TlvFilesRecord& job, TJobOptions& options,
                std::string& failure) {
    TAVProbe probe;
    if (!probe.LoadFile(job.SourceFile)) {
        failure = "the source does not open: " + probe.LastErrMsg();
        return false;
    }
    TSourceVideo source;
    TVideoStreamInfo video;
    // Index 0 is asked for; if it is not a video stream, source keeps its default values.
    if (probe.GetVideoStreamInfo(0, video)) source = {video.Width, video.Height, video.BitRate};
    TNoPrompts prompts;
    options = BuildJob(global, code, job, source, prompts);
    return RunTask(job.SourceFile, options, failure);
}
