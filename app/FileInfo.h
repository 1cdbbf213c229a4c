// The file information window: duration, container format and the main video and audio
// properties of a job's source file, read through a conversion component of its own.
#pragma once

#include "Component/DUvuviZOD.h"
#include "GlobalObject.h"

#include <QDialog>

#include <string>
#include <vector>

class QGridLayout;
class QLabel;
class QLineEdit;

class TfrmFileInfo : public QDialog {
    Q_OBJECT
  public:
    TfrmFileInfo(const TGlobalObject& global, QWidget* owner);

    // Shows the window modally for a job's source file; an empty name (no job) shows nothing.
    int ShowFor(const std::wstring& sourceFile);
    // The file the next showing reads.
    void SetSourceFile(const std::wstring& sourceFile) { FSourceFile = sourceFile; }
    TDUvuviZOD& Converter() { return FConverter; }

    // Every way out (Ok, Escape, the close box) lets the file go.
    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QLineEdit* AddField(QGridLayout* grid, const QString& caption, const char* name);
    void ClearFields();
    void ShowFile();
    void ShowVideo(TAVProbe& probe);
    void ShowAudio(TAVProbe& probe);

    const TGlobalObject& FGlobal;
    TDUvuviZOD FConverter;
    std::wstring FSourceFile;
    QLabel* FSourceName;
    QLabel* FFileLength;
    QLineEdit* FFormat;
    QLineEdit* FResolution;
    QLineEdit* FBitRate;
    QLineEdit* FFrameRate;
    QLineEdit* FTotalFrame;
    QLineEdit* FAudioFormat;
    QLineEdit* FAudioBitRate;
    QLineEdit* FSampleRate;
    QLineEdit* FChannel;
    std::vector<QLineEdit*> FFields;
};
