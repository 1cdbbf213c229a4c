// The job list's journal, the window's side: the list and the run's state are written to the
// journal file soon after each change (never for a progress tick), the file goes at a normal close,
// and a journal found at start (the last session did not close) brings its rows back, the row
// that was converting marked "interrupted" and the run's unfinished outputs removed.
#include "MainWindow.h"

#include "Application.h"
#include "JobJournal.h"
#include "JobListView.h"
#include "JournalFile.h"
#include "JournalRestore.h"
#include "FileNames/WideText.h"

#include <QDateTime>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>

namespace {

// An edit waits this long for the ones that follow it (ticking rows one by one, a run of adds);
// a run's step (a task that starts or ends) is written at the next turn of the event loop.
constexpr int EditDelayMs = 300;
// How often a run's tasks are looked at for one that has started (the conversion reports its
// first progress only after half a second).
constexpr int TaskWatchMs = 100;

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

void TfrmMain::OpenJournal() {
    FJournalTimer = new QTimer(this);
    FJournalTimer->setSingleShot(true);
    connect(FJournalTimer, &QTimer::timeout, this, &TfrmMain::WriteJournal);
    FJournalTaskWatch = new QTimer(this);
    FJournalTaskWatch->setInterval(TaskWatchMs);
    connect(FJournalTaskWatch, &QTimer::timeout, this, &TfrmMain::JournalWatchTasks);
    auto journal = std::make_unique<TJournalFile>(FGlobal->JournalFile());
    if (!journal->Acquire()) {
        // another window of this user keeps its own list there: this one keeps none
        FLog->appendPlainText(QStringLiteral("The job list is not kept: another window keeps %1")
                                  .arg(QString::fromStdWString(journal->FileName())));
        return;
    }
    FJournal = std::move(journal);
    std::string error;
    const std::optional<std::string> text = FJournal->Read(error);
    if (!text && error.empty()) return; // the last session closed normally
    std::optional<TJobJournal> read;
    if (text) read = ParseJournal(*text, error);
    if (!read) {
        const std::wstring aside = FJournal->SetAside();
        FJournalMessage = QStringLiteral("The job list kept from the last session could not be read (%1). ")
                              .arg(Text(error)) +
                          (aside.empty() ? QStringLiteral("It was removed.")
                                         : QStringLiteral("It was set aside as %1.")
                                               .arg(Text(WideText::ForDisplay(WideText::ToUtf8(aside)))));
        return;
    }
    RestoreJournal(*read);
}

void TfrmMain::RestoreJournal(const TJobJournal& journal) {
    const TRestorePlan plan = PlanRestore(journal);
    // the unfinished outputs first: no row may point at a half file
    const std::vector<std::wstring> removed = RemoveTemporaryFiles(plan.TemporaryFiles);
    FJobList->setUpdatesEnabled(false);
    for (const TJournalRow& row : plan.Rows) {
        TJobItem* job = FJobList->AddJob(row.Record);
        job->Checked = row.Checked;
        if (!row.TrimmedLength.empty()) job->setText(2, Text(row.TrimmedLength));
        MarkRow(FJobList->JobCount() - 1, Text(row.Progress), Text(row.ProgressTip));
    }
    FJobList->setUpdatesEnabled(true);
    if (FJobList->JobCount() > 0) FJobList->SelectRow(0);
    SetIdle(true);
    FLog->appendPlainText(QStringLiteral("Restored %1 rows of the last session (%2 interrupted); removed %3 "
                                         "unfinished outputs")
                              .arg(plan.Rows.size())
                              .arg(plan.Interrupted)
                              .arg(removed.size()));
    // the journal on disk still names the old run: it gives way to the list as it is now
    JournalChanged(true);
}

void TfrmMain::ShowJournalMessage() {
    if (FJournalMessage.isEmpty()) return;
    const QString message = FJournalMessage;
    FJournalMessage.clear();
    QTimer::singleShot(0, this, [this, message] { QMessageBox::warning(this, ApplicationTitle(), message); });
}

void TfrmMain::JournalChanged(bool soon) {
    if (!FJournal) return;
    const int delay = soon ? 0 : EditDelayMs;
    // a write already due sooner stays as it is
    if (FJournalTimer->isActive() && FJournalTimer->remainingTime() <= delay) return;
    FJournalTimer->start(delay);
}

void TfrmMain::JournalRunStarted() {
    FTaskStartedAt.clear();
    FTasksEnded.clear();
    JournalChanged(true);
    if (FJournal) FJournalTaskWatch->start();
}

void TfrmMain::JournalWatchTasks() {
    if (!FRunning) {
        FJournalTaskWatch->stop();
        return;
    }
    for (int task = 0; task < static_cast<int>(FTaskItems.size()); ++task) {
        if (FTaskStartedAt.contains(task) || FTasksEnded.contains(task) || !FConverter.TaskStarted(task))
            continue;
        FTaskStartedAt[task] = QDateTime::currentSecsSinceEpoch();
        JournalChanged(true);
    }
}

void TfrmMain::JournalTaskEnded(int index) {
    FTasksEnded.insert(index);
    JournalChanged(true);
}

TJobJournal TfrmMain::JournalOfList() const {
    TJobJournal journal;
    journal.Rows.reserve(static_cast<size_t>(FJobList->JobCount()));
    for (int row = 0; row < FJobList->JobCount(); ++row) {
        const TJobItem* job = FJobList->Job(row);
        TJournalRow entry;
        entry.Record = job->Record;
        entry.Checked = job->Checked;
        // the column shows the whole duration when nothing is trimmed: only a trim's text is kept
        if (job->text(2) != QString::number(job->Record.DurationSec))
            entry.TrimmedLength = job->text(2).toStdString();
        entry.Progress = job->text(4).toStdString();
        entry.ProgressTip = job->toolTip(4).toStdString();
        journal.Rows.push_back(std::move(entry));
    }
    if (!FRunning) return journal;
    // the run's rows: the ones whose task has not ended are queued or converting, with the
    // temporary file the task writes (a percentage is not kept: it changes all the time)
    for (size_t index = 0; index < FTaskItems.size(); ++index) {
        const int task = static_cast<int>(index);
        const size_t row = static_cast<size_t>(FTaskItems[index]);
        if (FTasksEnded.contains(task) || row >= journal.Rows.size()) continue;
        TJournalRow& entry = journal.Rows[row];
        entry.Progress.clear();
        entry.ProgressTip.clear();
        entry.TemporaryFile = TemporaryOutputFile(entry.Record.OutputFile);
        const auto started = FTaskStartedAt.find(task);
        if (started != FTaskStartedAt.end()) {
            entry.Run = TJournalRun::Converting;
            entry.StartedAt = started->second;
        } else {
            entry.Run = TJournalRun::Queued;
        }
    }
    return journal;
}

void TfrmMain::WriteJournal() {
    if (!FJournal) return;
    FJournalTimer->stop();
    // an empty list outside a run needs no journal: a crash then loses nothing
    if (FJobList->JobCount() == 0 && !FRunning) {
        if (!FJournalText.empty()) FJournal->Remove();
        FJournalText.clear();
        return;
    }
    std::string text = FormatJournal(JournalOfList());
    if (text == FJournalText) return;
    std::string error;
    if (!FJournal->Write(text, error)) {
        FLog->appendPlainText(QStringLiteral("The job list could not be kept in %1: %2")
                                  .arg(QString::fromStdWString(FJournal->FileName()), Text(error)));
        return;
    }
    FJournalText = std::move(text);
    ++FJournalWrites;
}

void TfrmMain::CloseJournal() {
    if (!FJournal) return;
    FJournalTimer->stop();
    FJournalTaskWatch->stop();
    FJournal->Remove();
    FJournal.reset();
    FJournalText.clear();
}
