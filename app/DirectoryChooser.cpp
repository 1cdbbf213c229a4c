/*
 * A modal folder chooser built on a file system model that lists only directories and drives,
 * rooted at "/", with just the name column shown. Showing it applies the theme, centres it on its
 * owner, then selects the start folder or the home folder. Every change of the current item
 * re-evaluates whether Ok is enabled. Ok runs the global object's writability test on the selected
 * path; on refusal it shows a message and the chooser stays open. Cancel empties the result before
 * rejecting.
 */
#include "DirectoryChooser.h"

#include "Application.h"
#include "Platform.h"
#include "ThemeManager.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>

TfmDirectory::TfmDirectory(const TGlobalObject& global, QWidget* owner) : QDialog(owner), FGlobal(global) {
    setObjectName(QStringLiteral("fmDirectory"));
    setWindowTitle(QStringLiteral("Brows"));
    setFixedSize(322, 351);
    auto* label = new QLabel(QStringLiteral("Please select an output directory:"), this);
    label->setGeometry(12, 10, 298, 20);
    FModel = new QFileSystemModel(this);
    FModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    FModel->setRootPath(QStringLiteral("/"));
    FTree = new QTreeView(this);
    FTree->setObjectName(QStringLiteral("tvFolders"));
    FTree->setGeometry(12, 34, 298, 266);
    FTree->setModel(FModel);
    FTree->setRootIndex(FModel->index(QStringLiteral("/")));
    FTree->setHeaderHidden(true);
    // Only column 0, the name, stays visible; the model's other columns are hidden.
    for (int column = 1; column < FModel->columnCount(); ++column)
        FTree->hideColumn(column);
    connect(FTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { UpdateOkButton(); });
    FOk = new QPushButton(QStringLiteral("Ok"), this);
    FOk->setObjectName(QStringLiteral("btnOk"));
    FOk->setGeometry(146, 310, 78, 28);
    FOk->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setGeometry(232, 310, 78, 28);
    connect(FOk, &QPushButton::clicked, this, &TfmDirectory::OkClick);
    // the tree fills in as the model reads the folders: the selected one is brought into view again
    connect(FModel, &QFileSystemModel::directoryLoaded, this, [this] {
        if (FTree->currentIndex().isValid())
            FTree->scrollTo(FTree->currentIndex(), QAbstractItemView::PositionAtCenter);
    });
    connect(cancel, &QPushButton::clicked, this, &TfmDirectory::CancelClick);
}

void TfmDirectory::showEvent(QShowEvent* event) {
    TThemeManager::Instance().ApplyCurrent(this);
    // Moving by the owner's centre minus this window's own centre lays the two centres on top of
    // each other.
    if (QWidget* owner = parentWidget()) move(owner->geometry().center() - rect().center());
    // The current folder, else the home folder, where a desktop system would select its system drive.
    const bool startExists = !FStartFolder.isEmpty() && QFileInfo(FStartFolder).isDir();
    SelectFolder(startExists ? FStartFolder : QString::fromStdWString(Platform::HomeFolder()));
    QDialog::showEvent(event);
}

void TfmDirectory::SelectFolder(const QString& folder) {
    const QModelIndex index = FModel->index(folder);
    // A path the model cannot index, such as one that does not exist, selects nothing and leaves
    // Ok as it was.
    if (!index.isValid()) return;
    FTree->setCurrentIndex(index);
    FTree->expand(index);
    FTree->scrollTo(index, QAbstractItemView::PositionAtCenter);
    UpdateOkButton();
}

QString TfmDirectory::SelectedFolder() const {
    const QModelIndex index = FTree->currentIndex();
    return index.isValid() ? FModel->filePath(index) : QString();
}

void TfmDirectory::UpdateOkButton() {
    // Every entry of this tree is a real folder; Ok only needs one to be selected.
    FOk->setEnabled(FTree->currentIndex().isValid());
}

void TfmDirectory::OkClick() {
    FResult = SelectedFolder();
    // An empty path means nothing is current, so the chooser stays open without a message.
    if (FResult.isEmpty()) return;
    if (!FGlobal.FolderWritable(FResult.toStdWString())) {
        // The refused path is cleared first, so Result stays empty if the chooser is then closed
        // without another Ok.
        FResult.clear();
        QMessageBox::information(
            this, ApplicationTitle(),
            QStringLiteral("Output folder cannot be located in CD-ROM.Please select another folder."));
        return;
    }
    accept();
}

void TfmDirectory::CancelClick() {
    // Clears any path left from an earlier Ok attempt, so a cancelled chooser always reports an
    // empty result.
    FResult.clear();
    reject();
}
