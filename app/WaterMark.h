// The watermark editor: the selected job's source file with fields for a text overlay, an image
// overlay and a watermark image. It only collects input: nothing is stored or converted, and only
// Cancel or the close box leave it.
#pragma once

#include <QDialog>

#include <string>

class QLabel;

class TfrmWaterMark : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmWaterMark(QWidget* owner);

    // Shows the window modally for a job's source file; an empty name (no job) leaves the source
    // label empty.
    int ShowFor(const std::wstring& sourceFile);
    // The file the next showing names.
    void SetSourceFile(const std::wstring& sourceFile) { FSourceFile = sourceFile; }
    QString SourceLabelText() const;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    std::wstring FSourceFile;
    QLabel* FSourceName;
};
