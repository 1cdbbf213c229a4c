// The windows the main window opens: the profile editor, the preferences, the watermark editor,
// the file information and the crop and trim editors, each made on first use and kept.
#include "MainWindow.h"

#include "CropEditor.h"
#include "FileInfo.h"
#include "FormatDropDown.h"
#include "JobListView.h"
#include "Preferences.h"
#include "ProfileEditor.h"
#include "TrimEditor.h"
#include "WaterMark.h"

// Creates the profile editor on the first call, with this window as its Qt parent, and returns
// that same instance on every later call, so the editor keeps its state between openings.
TfrmSettings* TfrmMain::ProfileEditor() {
    if (!FSettings) FSettings = new TfrmSettings(*FGlobal, this);
    return FSettings;
}

// The format drop-down's list is hidden before the modal editor opens. Only an accepted editor
// refills the format list; a cancelled one leaves the list as it was.
void TfrmMain::btnSettingsClick() {
    FFormat->HideList();
    if (ProfileEditor()->exec() == QDialog::Accepted) FillFormatList();
}

// Saves which rows of the format list are collapsed into the settings, then opens the editor
// exactly as the Settings button does.
void TfrmMain::btnFormatSettingsClick() {
    TIniFile settings = FGlobal->Settings();
    FFormat->Rows().SaveCollapsed(settings);
    btnSettingsClick();
}

TfrmPreference* TfrmMain::Preferences() {
    // The lambda gives the preferences window the directory chooser that this window also uses.
    // The chooser is made only when it is first asked for.
    if (!FPreference)
        FPreference = new TfrmPreference(
            *FGlobal, [this] { return DirectoryChooser(); }, this);
    return FPreference;
}

TfrmWaterMark* TfrmMain::WaterMarkEditor() {
    if (!FWaterMark) FWaterMark = new TfrmWaterMark(this);
    return FWaterMark;
}

TfrmFileInfo* TfrmMain::FileInformation() {
    if (!FFileInfo) FFileInfo = new TfrmFileInfo(*FGlobal, this);
    return FFileInfo;
}

void TfrmMain::PreferenceClick() {
    Preferences()->exec();
}

void TfrmMain::WaterMarkClick() {
    // With no selected row, SelectedRow gives a negative value and the editor is shown for an
    // empty file name.
    const int row = FJobList->SelectedRow();
    WaterMarkEditor()->ShowFor(row >= 0 ? FJobList->Job(row)->Record.SourceFile : std::wstring());
}

void TfrmMain::VideoInformationClick() {
    const int row = FJobList->SelectedRow();
    FileInformation()->ShowFor(row >= 0 ? FJobList->Job(row)->Record.SourceFile : std::wstring());
}

TfrmCrop* TfrmMain::CropEditor() {
    if (!FCrop) FCrop = new TfrmCrop(*FGlobal, this);
    return FCrop;
}

void TfrmMain::CropClick() {
    const int row = FJobList->SelectedRow();
    // Without a selected row no editor opens, but the journal write is still scheduled. It is a
    // delayed write and merges with the writes that follow it.
    if (row >= 0) CropEditor()->ShowFor(FJobList->Job(row));
    JournalChanged();
}

TfrmTrim* TfrmMain::TrimEditor() {
    if (!FTrim) FTrim = new TfrmTrim(*FGlobal, *FBinding, this);
    return FTrim;
}

void TfrmMain::TrimClick() {
    const int row = FJobList->SelectedRow();
    if (row >= 0) TrimEditor()->ShowFor(FJobList->Job(row));
    JournalChanged();
}
