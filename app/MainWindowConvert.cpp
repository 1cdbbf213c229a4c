// Start: the ticked jobs become conversion tasks built from the current format's profile, run by
// the conversion component while the progress window shows; the component's events (arriving as
// queued signals on the GUI thread) drive the rows, the progress window and the end of the run.
#include "MainWindow.h"

#include "Application.h"
#include "BatchPlan.h"
#include "ConvertRun.h"
#include "DesktopServices.h"
#include "JobListView.h"
#include "MediaBinding.h"
#include "PreferenceSettings.h"
#include "PreviewPane.h"
#include "PreviewTime.h"
#include "ProgressWindow.h"
#include "ShutdownCountdown.h"
#include "SnapshotWriter.h"
#include "SourceProbe.h"
#include "FileNames/WideText.h"

#include <exception>
#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

namespace {

// How long the user has to change their mind before the computer shuts down.
constexpr int ShutDownCountdownSeconds = 30;

TConvertPriority PriorityOf(int index) {
    // Maps the stored priority index 0 to 3 onto these priorities; any other index, such as -1 or
    // 7, picks priorities[1], tpNormal.
    static const TConvertPriority priorities[] = {tpIdle, tpNormal, tpLower, tpLowest};
    return priorities[index >= 0 && index < 4 ? index : 1];
}

} // namespace

TfrmProgress* TfrmMain::ProgressWindow() {
    // Made once and kept as a child of this window; if it is deleted, the QPointer turns null and
    // the next call builds and connects a new one.
    if (!FProgressWindow) {
        FProgressWindow = new TfrmProgress(FConverter, FConvertFrame, *FGlobal, this);
        // the progress window's snapshot follows the preview's settings but opens no folder
        connect(FProgressWindow, &TfrmProgress::SnapshotWanted, this,
                [this](const QImage& full, const QImage& small) {
                    TBitmap fullBitmap;
                    TBitmap smallBitmap;
                    // SaveSnapshots takes TBitmap, so both images are copied into bitmaps first.
                    CopyToBitmap(full, fullBitmap);
                    CopyToBitmap(small, smallBitmap);
                    SaveSnapshots(*FGlobal, FPrompts, fullBitmap, smallBitmap);
                });
        // The hidden buttons mirror the progress window's pause. The batch clock pauses too, so
        // the elapsed and remaining times leave the pause out; without a batch only the buttons
        // change.
        connect(FProgressWindow, &TfrmProgress::Paused, this, [this](bool paused) {
            FBtnPause->setEnabled(!paused);
            FBtnResume->setEnabled(paused);
            if (!FBatch) return;
            const double now = FRunClock.elapsed() / 1000.0;
            if (paused)
                FBatch->Pause(now);
            else
                FBatch->Resume(now);
        });
    }
    return FProgressWindow;
}

void TfrmMain::MarkRow(int row, const QString& text, const QString& reason) {
    // Column 4 shows the row's state, and the reason goes in its tooltip. An empty reason clears
    // the tooltip.
    if (TJobItem* job = FJobList->Job(row)) {
        job->setText(4, text);
        job->setToolTip(4, reason);
    }
}

void TfrmMain::SetIdle(bool idle) {
    // Add depends only on being idle; the other buttons also need rows.
    FBtnAdd->setEnabled(idle);
    const bool rows = FJobList->JobCount() > 0;
    for (QWidget* button : {static_cast<QWidget*>(FBtnRemove), static_cast<QWidget*>(FBtnClear),
                            static_cast<QWidget*>(FBtnStart), static_cast<QWidget*>(FBtnStartLarge)})
        button->setEnabled(idle && rows);
    FBtnStop->setEnabled(!idle);
    FBtnPause->setEnabled(!idle);
    // Resume is off in both states: a run starts unpaused.
    FBtnResume->setEnabled(false);
}

void TfrmMain::btnStartClick() {
    // Nothing happens while a run goes on or when the converter's libraries do not load.
    if (FRunning || !LoadConverterLibraries()) return;
    FConverter.SetLogLevel(llInfo);
    const TIniFile settings = FGlobal->Settings();
    FConverter.SetThreadPriority(PriorityOf(StoredPriority(settings)));
    std::vector<int> ticked;
    for (int row = 0; row < FJobList->JobCount(); ++row)
        if (FJobList->Job(row)->Checked) ticked.push_back(row);
    if (ticked.empty()) {
        QMessageBox::warning(this, QStringLiteral("Warning"),
                             QStringLiteral("Please select a file by clicking the check box!"),
                             QMessageBox::Ok);
        return;
    }
    FTaskItems.clear();
    FPreview->StopPreview();
    FConverter.ClearTasks();
    TBatchRequest request;
    request.Code = settings.ReadInteger("settings", "FormatCode", 1);
    std::vector<TlvFilesRecord> jobs;
    for (const int row : ticked)
        jobs.push_back(FJobList->Job(row)->Record);
    const std::vector<TPlannedJob> plan = PlanBatch(*FGlobal, jobs, request, FConverter.AVProbe(), FPrompts);
    std::vector<int64_t> totals;
    // Position i is the same job in ticked, jobs and plan. Only jobs that get a task and an output
    // file are added to FTaskItems and totals. With ticked rows 0, 2 and 5 and row 2 failing,
    // FTaskItems becomes {0, 5}.
    for (size_t i = 0; i < ticked.size(); ++i) {
        const int row = ticked[i];
        TJobItem* job = FJobList->Job(row);
        job->Record.ZoomMode = jobs[i].ZoomMode;
        MarkRow(row, QString());
        // a job that cannot run is passed over; the others still convert
        if (!plan[i].Ready()) {
            MarkRow(row, QStringLiteral("failed"), QString::fromStdString(plan[i].Failure));
            continue;
        }
        TJobOptions options = plan[i].Options;
        options.Output.CustomHook = true;
        const int index = FConverter.AddTask(job->Record.SourceFile, &options.Input);
        if (index < 0) {
            MarkRow(row, QStringLiteral("failed"), QString::fromStdString(FConverter.LastErrMsg()));
            continue;
        }
        if (!FConverter.SetOutputFile(index, options.OutputFile, &options.Output)) {
            MarkRow(row, QStringLiteral("failed"), QString::fromStdString(FConverter.LastErrMsg()));
            // The task is removed so that only tasks with an output file stay. ConvertProgress and
            // ConvertTerminated look up FTaskItems by task index, so the n-th kept task must have
            // index n.
            FConverter.RemoveTask(index);
            continue;
        }
        job->ShowOutputFile(options.OutputFile);
        FTaskItems.push_back(row);
        totals.push_back(plan[i].LengthMs);
    }
    // rows that could not start read "failed" now: the journal keeps that too
    JournalChanged(true);
    // With nothing to run, the window stays idle and no progress window opens.
    if (FTaskItems.empty()) return;

    FRunning = true;
    FConvertedCount = 0;
    FRunningPercent.clear();
    FConvertFrame.Clear();
    FRunClock.start();
    // Each task's planned length in milliseconds sets its weight in the batch's percent and time
    // left.
    FBatch = std::make_unique<TBatchProgress>(totals, 0.0);
    JournalRunStarted();
    SetIdle(false);
    TfrmProgress* progress = ProgressWindow();
    // Conversion starts before the modal exec. The queued progress and end events are handled in
    // exec's event loop, and exec returns only when the progress window closes.
    FConverter.StartConvert(StoredSimultaneous(settings, ProcessorThreads()));
    progress->exec();
}

void TfrmMain::ConvertProgress(const TProgressInfo& info) {
    // Events that arrive after EndOfRun, or for an index outside the current run, are dropped.
    if (!FRunning || info.Index < 0 || info.Index >= static_cast<int>(FTaskItems.size())) return;
    TOutputOptions output;
    FConverter.GetOutputOptions(info.Index, output);
    const std::string name = QFileInfo(QString::fromStdWString(output.FileName)).fileName().toStdString();
    const TProgressTexts texts = ProgressTexts(info.Index, FConverter.TaskCount(), info.CurrentDuration,
                                               info.TotalOutputDuration, info.CurrentSize, name);
    MarkRow(FTaskItems[static_cast<size_t>(info.Index)], QString::number(texts.Percent) + QLatin1Char('%'));
    FRunningPercent[info.Index] = texts.Percent;
    FBatch->Update(info.Index, info.CurrentDuration, info.TotalOutputDuration);
    if (FProgressWindow) {
        FProgressWindow->ShowProgress(texts);
        QList<QPair<QString, int>> running;
        // The running list is filled only while more than one task runs; otherwise the window gets
        // an empty list.
        if (FRunningPercent.size() > 1)
            for (const auto& [index, percent] : FRunningPercent)
                running.append({FJobList->Job(FTaskItems[static_cast<size_t>(index)])->text(3), percent});
        FProgressWindow->ShowRunning(running);
    }
    ShowBatchLine();
}

void TfrmMain::ShowBatchLine() {
    if (!FProgressWindow || !FBatch) return;
    const double now = FRunClock.elapsed() / 1000.0;
    // paused spans are left out of both times, so that neither jumps on Resume
    const QString elapsed =
        QStringLiteral("Elapsed %1")
            .arg(QString::fromStdString(PreviewTimeText(static_cast<int64_t>(FBatch->ActiveSeconds(now)))));
    const double left = FBatch->RemainingSeconds(now);
    // A negative remaining time means no estimate yet, and the text is left blank.
    const QString leftText =
        left >= 0
            ? QStringLiteral("about %1 left").arg(QString::fromStdString(PreviewTimeText(std::llround(left))))
            : QString();
    FProgressWindow->ShowBatch(elapsed, leftText, FBatch->Percent());
}

void TfrmMain::ConvertTerminated(int index, bool finished, bool exception, const QString& message) {
    if (!FRunning) return;
    // A negative index marks the end of the whole run rather than of one task.
    if (index < 0) {
        EndOfRun();
        return;
    }
    if (index >= static_cast<int>(FTaskItems.size())) return;
    // Whether the task ever started, together with the two flags, decides how the row reads; only
    // a failed task keeps the message as its tooltip.
    const TTaskEnd end = TaskEndOf(finished, exception, FConverter.TaskStarted(index));
    MarkRow(FTaskItems[static_cast<size_t>(index)], QString::fromStdString(RowProgressText(end)),
            end == TTaskEnd::Failed ? message : QString());
    // The task leaves the running list, so the progress window stops showing it.
    FRunningPercent.erase(index);
    JournalTaskEnded(index);
    FBatch->End(index, end == TTaskEnd::Converted);
    if (end == TTaskEnd::Converted) {
        ++FConvertedCount;
        // A converted task shows a full file bar even if its last progress event came before 100%.
        if (FProgressWindow) FProgressWindow->SetFileBar(100);
    }
    ShowBatchLine();
    if (exception) {
        // not modal: the other tasks go on while the message is read
        auto* box = new QMessageBox(QMessageBox::Warning, ApplicationTitle(), message, QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("msgTaskFailed"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box->show();
    }
}

void TfrmMain::EndOfRun() {
    // Cleared first, so that any late progress or end event is dropped.
    FRunning = false;
    JournalChanged(true);
    const bool cancelled = FProgressWindow && FProgressWindow->Cancelled();
    // The end actions are read from the progress window's boxes, the cancel and the converted
    // count before anything is reset.
    const TEndActions actions =
        EndOfRunActions(FProgressWindow && FProgressWindow->OpenFolderTicked(),
                        FProgressWindow && FProgressWindow->ShutDownTicked(), cancelled, FConvertedCount);
    SetIdle(true);
    FConverter.ClearTasks();
    if (FProgressWindow && FProgressWindow->isVisible()) FProgressWindow->Finish();
    FBatch.reset();
    // An inactive window asks the system for the user's attention when the run ends.
    if (!isActiveWindow()) QApplication::alert(this);
    if (actions.OpenFolder) btnOpenClick();
    if (actions.ShutDown) {
        // The computer shuts down only if the countdown dialog is accepted.
        TShutdownCountdown countdown(ShutDownCountdownSeconds, this);
        if (countdown.exec() == QDialog::Accepted) ShutDownComputer();
    }
}

void TfrmMain::btnStopClick() {
    // Every run button, Stop included, is disabled until the run ends; EndOfRun's SetIdle enables
    // them again.
    for (QWidget* button : {static_cast<QWidget*>(FBtnStop), static_cast<QWidget*>(FBtnRemove),
                            static_cast<QWidget*>(FBtnClear), static_cast<QWidget*>(FBtnStart),
                            static_cast<QWidget*>(FBtnStartLarge), static_cast<QWidget*>(FBtnPause),
                            static_cast<QWidget*>(FBtnResume)})
        button->setEnabled(false);
    FBtnAdd->setEnabled(true);
    FConverter.StopConvert();
}

void TfrmMain::btnPauseClick() {
    // The buttons change before the converter is told, the same order as Resume below.
    FBtnPause->setEnabled(false);
    FBtnResume->setEnabled(true);
    FConverter.PauseConvert();
}

void TfrmMain::btnResumeClick() {
    FBtnPause->setEnabled(true);
    FBtnResume->setEnabled(false);
    FConverter.ResumeConvert();
}
