// The preferences window: the snapshot folder, sizes, formats and JPEG quality, the work priority
// and how many conversions run at once, all kept in the settings file.
#pragma once

#include "GlobalObject.h"
#include "PreferenceSettings.h"

#include <QDialog>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QSlider;
class QSpinBox;
class TfmDirectory;

// Hands out the folder chooser that "Brows" shows (the main window's own, created on first use).
using TDirectoryProvider = std::function<TfmDirectory*()>;

class TfrmPreference : public QDialog {
    Q_OBJECT
  public:
    TfrmPreference(const TGlobalObject& global, TDirectoryProvider chooser, QWidget* owner);

  public slots:
    void btnOpenClick();
    void btnBrowsClick();
    void btnDefaultClick();
    void btnOkClick();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QCheckBox* AddCheckBox(const QString& caption, const QString& name);
    // Clicking away the last ticked box of a pair ticks it again and says why.
    void KeepOneTicked(QCheckBox* clicked, QCheckBox* other, const QString& message);
    void EnableQuality(bool jpg);
    void ShowPreferences(const TPreferences& preferences);
    TPreferences ShownPreferences() const;
    std::string DefaultFolder() const;

    const TGlobalObject& FGlobal;
    TDirectoryProvider FChooser;
    QLineEdit* FFolder;
    QCheckBox* FSmallSize;
    QCheckBox* FFullSize;
    QCheckBox* FBmp;
    QCheckBox* FJpg;
    QLabel* FQualityLabel;
    QSpinBox* FQuality;
    QSlider* FQualityBar;
    QLabel* FQualityNote;
    QButtonGroup* FPriority;
    QSpinBox* FSimultaneous;
};
