// The output folder chooser: a tree of the file system's folders with Ok and Cancel. A folder the
// program cannot write to (read-only or optical media) is refused and the chooser stays open.
#pragma once

#include "GlobalObject.h"

#include <QDialog>

class QFileSystemModel;
class QPushButton;
class QTreeView;

class TfmDirectory : public QDialog {
    Q_OBJECT
  public:
    TfmDirectory(const TGlobalObject& global, QWidget* owner);

    // The chosen folder; empty when the chooser was cancelled.
    QString Result() const { return FResult; }
    // Selects a folder in the tree (shown expanded and scrolled to, also once the folders above it
    // have loaded).
    void SelectFolder(const QString& folder);
    // The folder selected when the chooser shows (the current output folder); the home folder when
    // it is empty or gone.
    void SetStartFolder(const QString& folder) { FStartFolder = folder; }
    QString SelectedFolder() const;

    QTreeView* Tree() const { return FTree; }
    QPushButton* OkButton() const { return FOk; }

  public slots:
    void OkClick();
    void CancelClick();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void UpdateOkButton();

    const TGlobalObject& FGlobal;
    QFileSystemModel* FModel;
    QTreeView* FTree;
    QPushButton* FOk;
    QString FStartFolder;
    QString FResult;
};
