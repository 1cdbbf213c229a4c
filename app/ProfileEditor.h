// The output profile editor: the current output format and, for it, the nine video and audio
// choices and the zoom, stored in the format's section of the settings file by "Ok".
#pragma once

#include "FormatProfile.h"
#include "GlobalObject.h"

#include <QDialog>

#include <array>
#include <optional>

class QComboBox;
class QLabel;
class TFormatDropDown;

class TfrmSettings : public QDialog {
    Q_OBJECT
  public:
    TfrmSettings(const TGlobalObject& global, QWidget* owner);

    // Null for a list index that the constructor gave no box; the constructor fills all eleven
    // used here.
    QComboBox* Control(TProfileList list) const { return FControls[static_cast<size_t>(list)]; }
    QComboBox* ZoomList() const { return FZoom; }
    TFormatDropDown* FormatList() const { return FFormat; }
    int CurrentCode() const { return FCode; }
    QString CurrentCaption() const { return FCaption; }

  public slots:
    void btnDefaultClick();
    void btnOkClick();

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QComboBox* AddRow(QWidget* group, int row, const QString& label, bool editable, QLabel*& caption);
    void LoadChoices();
    void ShowSelection(const TProfileSelection& selection, bool typedText);
    void SetZoom(std::optional<bool> fullScreen);
    void SwitchGroups();
    TProfileSelection CurrentSelection() const;
    bool KeyRefused(QComboBox* box, const QString& typed);
    void CheckLeftBox(QComboBox* box);
    void KeepFocus(QComboBox* box, bool selectSecond);

    const TGlobalObject& FGlobal;
    TFormatDropDown* FFormat;
    // Indexed by TProfileList value; null until the constructor creates each box.
    std::array<QComboBox*, ProfileListCount> FControls{};
    // Captions in the same slots as FControls; AddRow sets each slot through its reference
    // parameter.
    std::array<QLabel*, ProfileListCount> FLabels{};
    QComboBox* FZoom = nullptr;
    QLabel* FZoomLabel = nullptr;
    TProfileChoices FChoices;
    // The format whose choices are shown; -1 when the stored code is not a number.
    int FCode = 1;
    // The format caption that Ok writes as FormatName.
    QString FCaption;
    // Set while CheckLeftBox runs, so that a check started by its own message box returns at once.
    bool FChecking = false;
};
