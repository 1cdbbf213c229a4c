// The main window's job list commands: Add (dialog, drop, command line), Remove, Clear, the check
// commands, and the output folder's Brows and Open.
#include "MainWindow.h"

#include "BatchPlan.h"
#include "DesktopServices.h"
#include "DirectoryChooser.h"
#include "FormatAvailability.h"
#include "JobFiles.h"
#include "JobListView.h"
#include "FFmpegLoader.h"
#include "PreviewPane.h"
#include "WideText.h"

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

QStringList DialogFilters() {
    QStringList filters;
    // The description stays as the list shows it; the patterns after it match both letter cases.
    for (const TFileFilter& filter : OpenDialogFilters())
        filters << QString::fromLatin1(filter.Description) + QStringLiteral(" (") +
                       QString::fromStdString(CaseBlindPatterns(filter.Patterns)) + QLatin1Char(')');
    return filters;
}

} // namespace

bool TfrmMain::LoadConverterLibraries() {
    if (FConverter.LoadAVLib(FGlobal->LibraryFolder())) return true;
    FLog->appendPlainText(QString::fromStdString(FConverter.LastErrMsg()));
    return false;
}

std::string TfrmMain::FormatUnavailableReason(int code) const {
    if (!FFLoader.IsLoaded(LibAVCodec)) return {};
    std::string reason;
    return FormatInstalled(FGlobal->Formats(), code, &reason) ? std::string() : reason;
}

void TfrmMain::btnAddClick() {
    if (!LoadConverterLibraries()) return;
    QFileDialog dialog(this, QStringLiteral("Open"));
    dialog.setObjectName(QStringLiteral("dlgOpen"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(DialogFilters());
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted) return;
    AddFiles(dialog.selectedFiles());
}

int TfrmMain::AddPaths(const QStringList& paths) {
    if (!LoadConverterLibraries()) return 0;
    QStringList files;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.isDir()) {
            files << info.absoluteFilePath();
            continue;
        }
        for (const std::wstring& file : CollectMediaFiles(info.absoluteFilePath().toStdWString()))
            files << QString::fromStdWString(file);
    }
    return AddFiles(files);
}

int TfrmMain::AddFiles(const QStringList& files) {
    TJobAdder adder(FConverter, *FGlobal, FPrompts);
    std::unique_ptr<QProgressDialog> progress;
    if (files.size() > FilesWithoutProgress) {
        progress = std::make_unique<QProgressDialog>(QStringLiteral("Adding files…"),
                                                     QStringLiteral("Cancel"), 0, files.size(), this);
        progress->setWindowTitle(QStringLiteral("Add"));
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(300);
    }
    const auto captionExists = [this](const std::wstring& caption) {
        return FJobList->HasCaption(QString::fromStdWString(caption));
    };
    int added = 0;
    for (int k = 0; k < files.size(); ++k) {
        if (progress) {
            progress->setValue(k);
            progress->setLabelText(QStringLiteral("Adding %1").arg(QFileInfo(files[k]).fileName()));
            if (progress->wasCanceled()) break;
        }
        const std::optional<TlvFilesRecord> record = adder.Add(files[k].toStdWString(), k, captionExists);
        if (!record) continue;
        FBtnStart->setEnabled(true);
        FBtnStartLarge->setEnabled(true);
        FJobList->AddJob(*record);
        FBtnRemove->setEnabled(true);
        FBtnClear->setEnabled(true);
        FJobList->SelectRow(0);
        FJobList->viewport()->update();
        ++added;
    }
    // The output naming may have fallen back to the default folder and stored it.
    SetOutputFolderText(QString::fromStdString(FGlobal->Settings().ReadString(
        "settings", "OutPutDir", WideText::ToUtf8(FGlobal->DefaultOutputFolder()))));
    FPreview->FilesAdded();
    RefreshDestinations();
    return added;
}

void TfrmMain::RefreshDestinations() {
    if (FRunning) return;
    std::vector<std::wstring> sources;
    std::vector<bool> ticked;
    for (int row = 0; row < FJobList->JobCount(); ++row) {
        sources.push_back(FJobList->Job(row)->Record.SourceFile);
        ticked.push_back(FJobList->Job(row)->Checked);
    }
    const int code = FGlobal->Settings().ReadInteger("settings", "FormatCode", 1);
    const std::vector<std::wstring> names = PlannedOutputNames(*FGlobal, code, sources, ticked);
    for (int row = 0; row < FJobList->JobCount(); ++row)
        FJobList->Job(row)->ShowOutputFile(names[static_cast<size_t>(row)]);
}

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
    if (FJobList->JobCount() == 0) return;
    FConverter.ClearTasks();
    FJobList->RemoveAll();
    FPreview->StopPreview();
    FBtnRemove->setEnabled(false);
    FBtnClear->setEnabled(false);
    FBtnStart->setEnabled(false);
    FBtnStartLarge->setEnabled(false);
}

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
    if (const int row = FJobList->SelectedRow(); row >= 0) FJobList->Job(row)->Checked = true;
    FJobList->viewport()->update();
    RefreshDestinations();
}

void TfrmMain::UncheckClick() {
    if (const int row = FJobList->SelectedRow(); row >= 0) FJobList->Job(row)->Checked = false;
    FJobList->viewport()->update();
    RefreshDestinations();
}

TfmDirectory* TfrmMain::DirectoryChooser() {
    if (!FDirectory) FDirectory = new TfmDirectory(*FGlobal, this);
    return FDirectory;
}

void TfrmMain::btnBrowsClick() {
    TfmDirectory* chooser = DirectoryChooser();
    chooser->exec();
    const QString result = chooser->Result();
    if (result.isEmpty() || result == FOutputFolder->text()) return;
    FGlobal->Settings().WriteString("settings", "OutPutDir", result.toStdString());
    FOutputFolder->setText(result);
    FOutputFolder->setCursorPosition(0);
}

void TfrmMain::btnOpenClick() {
    const std::string folder = FGlobal->Settings().ReadString(
        "settings", "OutPutDir", WideText::ToUtf8(FGlobal->DefaultOutputFolder()));
    if (FOutputFolder->text().size() <= 2) return;
    if (!OpenDesktopFolder(QString::fromStdString(folder)))
        QMessageBox::warning(
            this, QStringLiteral("Warning"),
            QStringLiteral("The output folder %1 is a file, not a folder. Choose a folder with Brows.")
                .arg(QString::fromStdString(folder)));
}
