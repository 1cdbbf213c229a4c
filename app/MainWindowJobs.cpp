// The main window's job list commands: Add (dialog, drop, command line), Remove, Clear, the check
// commands, and the output folder's Brows and Open.
#include "MainWindow.h"

#include "BatchPlan.h"
#include "DesktopServices.h"
#include "DirectoryChooser.h"
#include "FormatAvailability.h"
#include "JobFiles.h"
#include "JobListView.h"
#include "Libraries/FFmpegLoader.h"
#include "PreviewPane.h"
#include "Platform.h"
#include "FileNames/WideText.h"

#include <filesystem>

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QToolButton>

namespace {

// Probing takes a moment per file: from this many files on, a progress window shows the work and
// lets the user stop it.
constexpr int FilesWithoutProgress = 5;

// Builds one "Description (patterns)" entry for each filter from OpenDialogFilters, keeping their
// order.
QStringList DialogFilters() {
    QStringList filters;
    // The description stays as the list shows it; the patterns after it match both letter cases.
    for (const TFileFilter& filter : OpenDialogFilters())
        filters << QString::fromLatin1(filter.Description) + QStringLiteral(" (") +
                       QString::fromStdString(CaseBlindPatterns(filter.Patterns)) + QLatin1Char(')');
    return filters;
}

} // namespace

// Loads the conversion libraries from the configured folder. On failure the converter's message
// goes to the log, and each add command stops there.
bool TfrmMain::LoadConverterLibraries() {
    if (FConverter.LoadAVLib(FGlobal->LibraryFolder())) return true;
    FLog->appendPlainText(QString::fromStdString(FConverter.LastErrMsg()));
    return false;
}

// Returns an empty string when the format is installed, and also while the codec library is not
// loaded, so no reason appears before the libraries exist. Otherwise it returns the reason that
// FormatInstalled filled in.
std::string TfrmMain::FormatUnavailableReason(int code) const {
    if (!FFLoader.IsLoaded(LibAVCodec)) return {};
    std::string reason;
    return FormatInstalled(FGlobal->Formats(), code, &reason) ? std::string() : reason;
}

// The libraries are loaded before the dialog opens, so a loading failure shows in the log before
// any files are chosen.
void TfrmMain::btnAddClick() {
    if (!LoadConverterLibraries()) return;
    QFileDialog dialog(this, QStringLiteral("Open"));
    dialog.setObjectName(QStringLiteral("dlgOpen"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(DialogFilters());
    dialog.setSizeGripEnabled(true);
    // wide enough for the name, size, type and date columns, in the folder files came from last
    dialog.resize(dialog.size().expandedTo(QSize(760, 480)));
    const QString lastFolder =
        QString::fromStdString(FGlobal->Settings().ReadString("settings", LastAddFolderKey, ""));
    // A stored folder that no longer exists is ignored, and the dialog keeps its own starting
    // folder.
    if (!lastFolder.isEmpty() && QFileInfo(lastFolder).isDir()) dialog.setDirectory(lastFolder);
    if (dialog.exec() != QDialog::Accepted) return;
    // The folder is remembered only when the dialog is accepted, never when it is cancelled.
    FGlobal->Settings().WriteString("settings", LastAddFolderKey,
                                    dialog.directory().absolutePath().toStdString());
    AddPaths(dialog.selectedFiles());
}

// Each path is passed through QFile::encodeName and then WideText::FromUtf8 to become a wide name.
// Returns the number of jobs added.
int TfrmMain::AddPaths(const QStringList& paths) {
    std::vector<std::wstring> names;
    for (const QString& path : paths)
        names.push_back(WideText::FromUtf8(QFile::encodeName(path).toStdString()));
    return AddPathNames(names);
}

// Replaces each folder with the files CollectMediaFiles finds in it and passes other paths on
// unchanged. Returns the number of jobs added, or 0 if the libraries fail to load.
int TfrmMain::AddPathNames(const std::vector<std::wstring>& paths) {
    if (!LoadConverterLibraries()) return 0;
    std::vector<std::wstring> files;
    for (const std::wstring& path : paths) {
        // The error_code overloads keep a bad path from throwing. A path that cannot be made
        // absolute or tested is treated as a file.
        std::error_code error;
        const std::filesystem::path native = std::filesystem::absolute(Platform::NativePath(path), error);
        if (!std::filesystem::is_directory(native, error)) {
            // When absolute() failed, native is empty and the path is used as given, so the entry
            // still reaches the adder.
            files.push_back(Platform::WideName(native.empty() ? Platform::NativePath(path) : native));
            continue;
        }
        for (std::wstring& file : CollectMediaFiles(Platform::WideName(native)))
            files.push_back(std::move(file));
    }
    return AddFiles(files);
}

// Adds the files one at a time through TJobAdder, passing each file's index and a check against
// the sources already listed. A result can carry a record, a failure text or both; the failures
// are gathered for one message at the end.
int TfrmMain::AddFiles(const std::vector<std::wstring>& files) {
    TJobAdder adder(FConverter, *FGlobal, FPrompts);
    const int count = static_cast<int>(files.size());
    std::unique_ptr<QProgressDialog> progress;
    // Five files or fewer get no progress window. With six or more, a window-modal one is made,
    // and it appears only if the work lasts longer than 300 ms.
    if (count > FilesWithoutProgress) {
        progress = std::make_unique<QProgressDialog>(QStringLiteral("Adding files…"),
                                                     QStringLiteral("Cancel"), 0, count, this);
        progress->setWindowTitle(QStringLiteral("Add"));
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(300);
    }
    const auto listed = [this](const std::wstring& source) { return FJobList->HasSource(source); };
    int added = 0;
    QStringList failures;
    // The value is set before file k is added, so with 10 files the bar stands at 9 of 10 while
    // the last file is probed. Cancel is checked before each add, so the files already added stay
    // in the list.
    for (int k = 0; k < count; ++k) {
        const std::wstring& file = files[static_cast<size_t>(k)];
        if (progress) {
            progress->setValue(k);
            progress->setLabelText(
                QStringLiteral("Adding %1").arg(QFileInfo(QString::fromStdWString(file)).fileName()));
            if (progress->wasCanceled()) break;
        }
        const TJobAdder::TAdded result = adder.Add(file, k, listed);
        if (!result.Failure.empty()) failures << QString::fromStdString(WideText::ForDisplay(result.Failure));
        // A result without a record adds no row; its failure text, if it had one, has already been
        // collected.
        if (!result.Record) continue;
        // Start, Remove and Clear become enabled as soon as one file is added, and row 0 is
        // selected after each add.
        FBtnStart->setEnabled(true);
        FBtnStartLarge->setEnabled(true);
        FJobList->AddJob(*result.Record);
        FBtnRemove->setEnabled(true);
        FBtnClear->setEnabled(true);
        FJobList->SelectRow(0);
        FJobList->viewport()->update();
        ++added;
    }
    // The progress window is closed before the output folder text is updated and before the
    // failure box opens.
    progress.reset();
    // The output naming may have fallen back to the default folder and stored it.
    SetOutputFolderText(QString::fromStdString(FGlobal->Settings().ReadString(
        "settings", "OutPutDir", WideText::ToUtf8(FGlobal->DefaultOutputFolder()))));
    FPreview->FilesAdded();
    RefreshDestinations();
    ShowNotAdded(failures);
    return added;
}

void TfrmMain::ShowNotAdded(const QStringList& failures) {
    if (failures.isEmpty()) return;
    const QString head = failures.size() == 1
                             ? QStringLiteral("1 file was not added:")
                             : QStringLiteral("%1 files were not added:").arg(failures.size());
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Add"), head, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("msgNotAdded"));
    // the list goes in the details when it is long, so the box stays on screen
    constexpr int ShownInline = 10;
    // Up to 10 names are shown in the box itself. From 11 names on, the list goes only into the
    // expandable details.
    if (failures.size() <= ShownInline)
        box.setInformativeText(failures.join(QLatin1Char('\n')));
    else
        box.setDetailedText(failures.join(QLatin1Char('\n')));
    box.exec();
}

// Recomputes each row's planned output name from every row's source and tick, using the stored
// format code (1 when none is set). During a run it only schedules the journal and leaves the
// names as they are.
void TfrmMain::RefreshDestinations() {
    // every change of the rows or their ticks passes here
    JournalChanged();
    if (FRunning) return;
    std::vector<std::wstring> sources;
    std::vector<bool> ticked;
    for (int row = 0; row < FJobList->JobCount(); ++row) {
        sources.push_back(FJobList->Job(row)->Record.SourceFile);
        ticked.push_back(FJobList->Job(row)->Checked);
    }
    const int code = FGlobal->Settings().ReadInteger("settings", "FormatCode", 1);
    const std::vector<std::wstring> names = PlannedOutputNames(*FGlobal, code, sources, ticked);
    // names is read by row index, so PlannedOutputNames is expected to return exactly one name per
    // row.
    for (int row = 0; row < FJobList->JobCount(); ++row)
        FJobList->Job(row)->ShowOutputFile(names[static_cast<size_t>(row)]);
}

// Nothing happens when RemoveSelected reports no removal. Once the list becomes empty, the preview
// stops and Remove, Clear and both Start buttons are disabled.
void TfrmMain::btnRemoveClick() {
    if (!FJobList->RemoveSelected()) return;
    RefreshDestinations();
    if (FJobList->JobCount() == 0) {
        FPreview->StopPreview();
        FBtnRemove->setEnabled(false);
        FBtnClear->setEnabled(false);
        FBtnStart->setEnabled(false);
        FBtnStartLarge->setEnabled(false);
    }
}

void TfrmMain::btnClearClick() {
    // An empty list returns at once. Otherwise the converter's tasks are cleared with the rows,
    // and the scheduled journal write then finds an empty list.
    if (FJobList->JobCount() == 0) return;
    FConverter.ClearTasks();
    FJobList->RemoveAll();
    JournalChanged();
    FPreview->StopPreview();
    FBtnRemove->setEnabled(false);
    FBtnClear->setEnabled(false);
    FBtnStart->setEnabled(false);
    FBtnStartLarge->setEnabled(false);
}

// Every check command ends in RefreshDestinations, which replans the output names from the new
// ticks and also schedules the journal.
void TfrmMain::CheckAllClick() {
    for (int i = 0; i < FJobList->JobCount(); ++i)
        FJobList->Job(i)->Checked = true;
    FJobList->viewport()->update();
    RefreshDestinations();
}

void TfrmMain::UncheckAllClick() {
    for (int i = 0; i < FJobList->JobCount(); ++i)
        FJobList->Job(i)->Checked = false;
    FJobList->viewport()->update();
    RefreshDestinations();
}

void TfrmMain::ReverseCheckClick() {
    for (int i = 0; i < FJobList->JobCount(); ++i)
        FJobList->Job(i)->Checked = !FJobList->Job(i)->Checked;
    FJobList->viewport()->update();
    RefreshDestinations();
}

void TfrmMain::CheckClick() {
    // With no selected row no tick changes, but the view is still repainted and the names are
    // recomputed.
    if (const int row = FJobList->SelectedRow(); row >= 0) FJobList->Job(row)->Checked = true;
    FJobList->viewport()->update();
    RefreshDestinations();
}

void TfrmMain::UncheckClick() {
    if (const int row = FJobList->SelectedRow(); row >= 0) FJobList->Job(row)->Checked = false;
    FJobList->viewport()->update();
    RefreshDestinations();
}

// Made once and kept. The preferences window reaches this same chooser through the lambda it is
// given.
TfmDirectory* TfrmMain::DirectoryChooser() {
    if (!FDirectory) FDirectory = new TfmDirectory(*FGlobal, this);
    return FDirectory;
}

// The chooser starts in the folder the field shows. An empty result, or the same folder again,
// changes neither the setting nor the field.
void TfrmMain::btnBrowsClick() {
    TfmDirectory* chooser = DirectoryChooser();
    chooser->SetStartFolder(FOutputFolder->text());
    chooser->exec();
    const QString result = chooser->Result();
    if (result.isEmpty() || result == FOutputFolder->text()) return;
    FGlobal->Settings().WriteString("settings", "OutPutDir", result.toStdString());
    FOutputFolder->setText(result);
    // Moves the cursor to position 0 so the field shows the beginning of a long path.
    FOutputFolder->setCursorPosition(0);
}

// Opens the stored output folder, or the default folder when none is stored, through
// OpenDesktopFolder. Nothing happens while the field holds two characters or fewer. A path that
// exists as a file gets a warning instead.
void TfrmMain::btnOpenClick() {
    const std::string folder = FGlobal->Settings().ReadString(
        "settings", "OutPutDir", WideText::ToUtf8(FGlobal->DefaultOutputFolder()));
    if (FOutputFolder->text().size() <= 2) return;
    const QString path = QString::fromStdString(folder);
    if (const QFileInfo info(path); info.exists() && !info.isDir()) {
        QMessageBox::warning(
            this, QStringLiteral("Warning"),
            QStringLiteral("The output folder %1 is a file, not a folder. Choose a folder with Brows.")
                .arg(path));
        return;
    }
    OpenDesktopFolder(path);
}
