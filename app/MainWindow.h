// The main window: the tool row, the job list, the preview pane, the output format and folder, the
// large Start button and the menus. It owns the conversion component and the preview player.
#pragma once

#include "BatchProgress.h"
#include "ConvertFrame.h"
#include "Component/DUvuviZOD.h"
#include "FFPlay/Player.h"
#include "GlobalObject.h"
#include "JournalFile.h"
#include "MessagePrompts.h"

#include <QPointer>
#include <QWidget>

#include <QElapsedTimer>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QTimer;
class QToolButton;

struct TJobJournal;
class TFormatDropDown;
class TJobListView;
class TDesignLayout;
class TMediaBinding;
class TfmDirectory;
class TfrmAbout;
class TfrmSettings;
class TfrmPreference;
class TfrmWaterMark;
class TfrmFileInfo;
class TfrmCrop;
class TfrmTrim;
class TPreviewPane;
class TfrmProgress;
struct TProgressInfo;

class TfrmMain : public QWidget {
    Q_OBJECT
  public:
    static constexpr int ClientWidth = 754;
    static constexpr int ClientHeight = 517;
    // Of the width beyond the designed one: the job list's share and the preview's.
    static constexpr double ListShare = 2.0 / 3.0;
    static constexpr double PreviewShare = 1.0 / 3.0;
    // The settings section of the window's size, position and maximised state.
    static constexpr const char* GeometrySection = "MainWindow";
    // The settings key of the folder the Add dialog showed last.
    static constexpr const char* LastAddFolderKey = "LastAddFolder";

    explicit TfrmMain(TAppLocations locations = CurrentAppLocations(), QWidget* parent = nullptr);
    ~TfrmMain() override;

    const TGlobalObject& Global() const { return *FGlobal; }
    TDUvuviZOD& Converter() { return FConverter; }
    TJobListView* JobList() const { return FJobList; }
    TFormatDropDown* FormatList() const { return FFormat; }
    QLineEdit* OutputFolderBox() const { return FOutputFolder; }
    QSlider* VolumeSlider() const { return FVolume; }
    QCheckBox* MuteBox() const { return FMute; }
    TPreviewPane* Preview() const { return FPreview; }
    // the preview pane's player
    ZIRAvezed& Player();
    QPlainTextEdit* LogMemo() const { return FLog; }
    QMenu* SkinMenu() const { return FSkinMenu; }
    QMenu* EditMenu() const { return FEditMenu; }
    QMenu* ContextMenu() const { return FContextMenu; }
    TfmDirectory* DirectoryChooser();
    TfrmSettings* ProfileEditor();
    TfrmPreference* Preferences();
    TfrmWaterMark* WaterMarkEditor();
    TfrmFileInfo* FileInformation();
    TfrmCrop* CropEditor();
    TfrmTrim* TrimEditor();
    TfrmProgress* ProgressWindow();
    // Task index to job-list row of the current run.
    const std::vector<int>& TaskItems() const { return FTaskItems; }
    bool Converting() const { return FRunning; }
    // The job list's journal file; null while this window keeps none (another window keeps it, or
    // the window has closed).
    const TJournalFile* Journal() const { return FJournal.get(); }
    // How often the journal file was written.
    int JournalWrites() const { return FJournalWrites; }

    // The files of the command line (or a drop) added as Add adds them; folders add the media files
    // inside them. Returns how many rows were added.
    int AddPaths(const QStringList& paths);
    // The same for names as the system gives them (any bytes, kept as wide names): the command line.
    int AddPathNames(const std::vector<std::wstring>& paths);

  public slots:
    void btnAddClick();
    void btnRemoveClick();
    void btnClearClick();
    void btnBrowsClick();
    // The profile editor; the button beside the format box saves the format list's state first.
    void btnSettingsClick();
    void btnFormatSettingsClick();
    void PreferenceClick();
    // Converts every ticked row with the current format's profile while the progress window shows.
    void btnStartClick();
    // The hidden Stop, Pause and Resume buttons: they follow the run's state.
    void btnStopClick();
    void btnPauseClick();
    void btnResumeClick();
    // The selected row's watermark editor and file information.
    void WaterMarkClick();
    void VideoInformationClick();
    // The selected row's crop and trim editors.
    void CropClick();
    void TrimClick();
    void btnOpenClick();
    void CheckAllClick();
    void UncheckAllClick();
    void ReverseCheckClick();
    void CheckClick();
    void UncheckClick();
    void SkinClick(int index);
    void EditMenuPopup();
    void ContextMenuPopup();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void BuildMenus();
    void BuildToolRow();
    void BuildPreviewGroup();
    void BuildOutputGroup();
    void BuildBrand();
    // Opens at the size and place of the last close, brought onto a screen; saved at close.
    void RestoreGeometry();
    void SaveGeometry();
    void ApplyTheme(int index);
    void SkinMenuPopup();
    void SetOutputFolderText(const QString& folder);
    void FillFormatList();
    // Adds each file as Add does; the files that could not be added are listed in one message.
    int AddFiles(const std::vector<std::wstring>& files);
    void ShowNotAdded(const QStringList& failures);
    bool LoadConverterLibraries();
    // Why a format cannot be chosen with the installed libraries; empty when it can (or while the
    // libraries are not loaded and nobody can tell).
    std::string FormatUnavailableReason(int code) const;
    QString ExecutableFile(const QString& relative) const;
    void ConvertProgress(const TProgressInfo& info);
    void ConvertTerminated(int index, bool finished, bool exception, const QString& message);
    void EndOfRun();
    void SetIdle(bool idle);
    void MarkRow(int row, const QString& text, const QString& reason = {});
    // Every row's Destination File: the name a run started now would write (the ticked rows in
    // order, then each other row as if it joined them). Left as it is while a run goes on.
    void RefreshDestinations();
    void ShowBatchLine();
    // The job list's journal (MainWindowJournal.cpp): taken and, after a crash, restored at
    // construction; written soon after a change (an edit waits a moment for the next, a run's step
    // does not); removed at a normal close.
    void OpenJournal();
    void RestoreJournal(const TJobJournal& journal);
    void ShowJournalMessage();
    void JournalChanged(bool soon = false);
    void JournalRunStarted();
    void JournalWatchTasks();
    void JournalTaskEnded(int index);
    TJobJournal JournalOfList() const;
    void WriteJournal();
    void CloseJournal();

    std::unique_ptr<TGlobalObject> FGlobal;
    TDUvuviZOD FConverter;
    TMessagePrompts FPrompts;
    TMediaBinding* FBinding;

    QMenuBar* FMenuBar = nullptr;
    QMenu* FEditMenu = nullptr;
    QMenu* FSkinMenu = nullptr;
    QMenu* FContextMenu = nullptr;
    std::array<QAction*, 7> FSkinActions{};
    QAction* FActCrop = nullptr;
    QAction* FActTrim = nullptr;
    QAction* FActWaterMark = nullptr;
    QAction* FActCheckAll = nullptr;
    QAction* FActUncheckAll = nullptr;
    QAction* FActReverseCheck = nullptr;
    QAction* FActCheck = nullptr;
    QAction* FActUncheck = nullptr;
    QAction* FCtxCrop = nullptr;
    QAction* FCtxTrim = nullptr;
    QAction* FCtxWaterMark = nullptr;
    QAction* FCtxInfo = nullptr;
    QAction* FCtxRemove = nullptr;
    QAction* FCtxClear = nullptr;
    QAction* FCtxStart = nullptr;

    QToolButton* FBtnAdd = nullptr;
    QToolButton* FBtnRemove = nullptr;
    QToolButton* FBtnClear = nullptr;
    QToolButton* FBtnStart = nullptr;
    QPushButton* FBtnStartLarge = nullptr;
    TDesignLayout* FLayout = nullptr;
    TJobListView* FJobList = nullptr;
    TPreviewPane* FPreview = nullptr;
    QCheckBox* FMute = nullptr;
    QSlider* FVolume = nullptr;
    TFormatDropDown* FFormat = nullptr;
    QLineEdit* FOutputFolder = nullptr;
    QPlainTextEdit* FLog = nullptr;
    QPushButton* FBtnStop = nullptr;
    QPushButton* FBtnPause = nullptr;
    QPushButton* FBtnResume = nullptr;
    QPointer<TfrmProgress> FProgressWindow;

    // the current run
    TConvertFrame FConvertFrame;
    std::vector<int> FTaskItems;
    std::unique_ptr<TBatchProgress> FBatch;
    QElapsedTimer FRunClock;
    std::map<int, int> FRunningPercent; // task index -> percent, of the tasks running now
    int FConvertedCount = 0;
    bool FRunning = false;
    QPointer<TfmDirectory> FDirectory;
    QPointer<TfrmAbout> FAbout;
    QPointer<TfrmSettings> FSettings;
    QPointer<TfrmPreference> FPreference;
    QPointer<TfrmWaterMark> FWaterMark;
    QPointer<TfrmFileInfo> FFileInfo;
    QPointer<TfrmCrop> FCrop;
    QPointer<TfrmTrim> FTrim;
    bool FShownOnce = false;

    // the job list's journal
    std::unique_ptr<TJournalFile> FJournal;
    QTimer* FJournalTimer = nullptr;
    QTimer* FJournalTaskWatch = nullptr;   // while a run goes on: which tasks have started
    std::string FJournalText;              // what the journal file holds
    std::map<int, int64_t> FTaskStartedAt; // task index -> when it started, of the current run
    std::set<int> FTasksEnded;             // task indexes of the current run that have ended
    QString FJournalMessage;               // why a journal found at start was set aside
    int FJournalWrites = 0;
};
