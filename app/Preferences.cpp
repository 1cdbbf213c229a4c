/*
 * Builds the preferences dialog and moves values between its controls and the settings file. Each
 * showing reads the stored preferences and fills the controls through ShowPreferences. Ok collects
 * the controls through ShownPreferences and writes them back; if the file cannot be written, the
 * dialog stays open with a warning. The paired check boxes always keep at least one ticked, the
 * quality spin box and slider follow each other, and the quality controls are enabled only with
 * JPG. The snapshot folder differs: Brows writes it to the settings at once.
 */
#include "Preferences.h"

#include "DesktopServices.h"
#include "DirectoryChooser.h"
#include "Icons.h"
#include "ThemeManager.h"
#include "WindowPlacement.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Tooltip text for the quality spin box.
const char* const QualityHint =
    "Use Compression Quality to set the compression quality of the \n"
    "JPEG image when writing out a snapshot jpeg image. Higher compression \n"
    "results in a poorer picture quality, but a smaller file size. \n"
    "\n"
    " The higher the Compression Quality value (up to a maximum of 100), \n"
    "the better the image quality, but the larger the file size. \n"
    "The lower the Compression Quality value (to a minimum of 1),\n"
    " the smaller the resulting file size, but at the expense of picture quality.";

// Each button gets an object name and a minimum width of 80, so the rows line up.
QPushButton* Button(const QString& caption, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setMinimumWidth(80);
    return button;
}

} // namespace

// Only the controls are built here; their values are loaded in showEvent each time the dialog
// appears.
TfrmPreference::TfrmPreference(const TGlobalObject& global, TDirectoryProvider chooser, QWidget* owner)
    : QDialog(owner), FGlobal(global), FChooser(std::move(chooser)) {
    setObjectName(QStringLiteral("frmPreference"));
    setWindowTitle(QStringLiteral("Preference"));
    setFixedSize(480, 390);

    auto* snapshot = new QGroupBox(QStringLiteral("Snapshot"), this);
    snapshot->setObjectName(QStringLiteral("grpbx2"));
    auto* grid = new QGridLayout(snapshot);
    grid->setContentsMargins(10, 12, 10, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    // Grid rows: 0 caption, 1 folder and its buttons, 2 sizes, 3 formats, 4 quality, 5 note; the
    // caption, folder row and note span all three columns.
    grid->addWidget(new QLabel(QStringLiteral("Snapshot folder:"), snapshot), 0, 0, 1, 3);
    auto* folderRow = new QHBoxLayout;
    FFolder = new QLineEdit(snapshot);
    FFolder->setObjectName(QStringLiteral("edtSnapDirectory"));
    FFolder->setReadOnly(true);
    // Chosen with Brows only; the keyboard starts on the buttons.
    FFolder->setFocusPolicy(Qt::ClickFocus);
    FFolder->setStyleSheet(QStringLiteral("QLineEdit { background: #F6F7F8; }"));
    folderRow->addWidget(FFolder, 1);
    // Brows is the only way the folder text changes.
    auto* brows = Button(QStringLiteral("&Brows"), QStringLiteral("btnBrows"), snapshot);
    brows->setIcon(Icons::Icon(QStringLiteral("folder")));
    connect(brows, &QPushButton::clicked, this, &TfrmPreference::btnBrowsClick);
    folderRow->addWidget(brows);
    auto* open = Button(QStringLiteral("O&pen"), QStringLiteral("btnOpen"), snapshot);
    open->setIcon(Icons::Icon(QStringLiteral("folder-open")));
    connect(open, &QPushButton::clicked, this, &TfrmPreference::btnOpenClick);
    folderRow->addWidget(open);
    grid->addLayout(folderRow, 1, 0, 1, 3);

    grid->addWidget(new QLabel(QStringLiteral("Snapshot size:"), snapshot), 2, 0);
    FSmallSize = AddCheckBox(QStringLiteral("Small Size"), QStringLiteral("ckSmallSize"));
    FFullSize = AddCheckBox(QStringLiteral("Full Size"), QStringLiteral("ckFullSize"));
    grid->addWidget(FSmallSize, 2, 1, Qt::AlignLeft);
    grid->addWidget(FFullSize, 2, 2, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("Snapshot format:"), snapshot), 3, 0);
    FBmp = AddCheckBox(QStringLiteral("BMP"), QStringLiteral("ckBmp"));
    FJpg = AddCheckBox(QStringLiteral("JPG"), QStringLiteral("ckJpg"));
    grid->addWidget(FBmp, 3, 1, Qt::AlignLeft);
    grid->addWidget(FJpg, 3, 2, Qt::AlignLeft);
    const QString sizeMessage = QStringLiteral("At least one snapshot size must be chosen.");
    const QString formatMessage = QStringLiteral("At least one snapshot format must be chosen.");
    // clicked fires only on user clicks, not on setChecked, so filling the boxes in
    // ShowPreferences never triggers the check. Example: with both sizes ticked, clicking Full
    // unticks it and Small stays ticked, so nothing happens. Clicking Small next leaves neither
    // ticked, so Small is ticked again and the warning shows.
    connect(FFullSize, &QCheckBox::clicked, this,
            [=, this] { KeepOneTicked(FFullSize, FSmallSize, sizeMessage); });
    connect(FSmallSize, &QCheckBox::clicked, this,
            [=, this] { KeepOneTicked(FSmallSize, FFullSize, sizeMessage); });
    connect(FBmp, &QCheckBox::clicked, this, [=, this] { KeepOneTicked(FBmp, FJpg, formatMessage); });
    connect(FJpg, &QCheckBox::clicked, this, [=, this] { KeepOneTicked(FJpg, FBmp, formatMessage); });

    FQualityLabel = new QLabel(QStringLiteral("Jpg Compression Quality:"), snapshot);
    grid->addWidget(FQualityLabel, 4, 0);
    auto* qualityRow = new QHBoxLayout;
    FQuality = new QSpinBox(snapshot);
    FQuality->setObjectName(QStringLiteral("spedCmp"));
    FQuality->setRange(1, 100);
    FQuality->setMinimumWidth(64);
    FQuality->setToolTip(QString::fromLatin1(QualityHint));
    // The value is chosen with the arrows and the slider only, never typed.
    FQuality->findChild<QLineEdit*>()->setReadOnly(true);
    qualityRow->addWidget(FQuality);
    FQualityBar = new QSlider(Qt::Horizontal, snapshot);
    FQualityBar->setObjectName(QStringLiteral("trcCmp"));
    // The slider has the same range, 1 to 100, as the spin box, so a value from either side is
    // valid for the other. The two connections below do not loop, because setValue emits
    // valueChanged only when the value actually changes.
    FQualityBar->setRange(1, 100);
    FQualityBar->setTickInterval(10);
    FQualityBar->setTickPosition(QSlider::TicksBelow);
    FQualityBar->setPageStep(10);
    qualityRow->addWidget(FQualityBar, 1);
    grid->addLayout(qualityRow, 4, 1, 1, 2);
    FQualityNote =
        new QLabel(QStringLiteral("(The higher the value, the better the image quality.)"), snapshot);
    FQualityNote->setObjectName(QStringLiteral("lbl5"));
    FQualityNote->setStyleSheet(QStringLiteral("QLabel { color: #6A717C; }"));
    grid->addWidget(FQualityNote, 5, 0, 1, 3, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    connect(FQualityBar, &QSlider::valueChanged, FQuality, &QSpinBox::setValue);
    connect(FQuality, &QSpinBox::valueChanged, FQualityBar, &QSlider::setValue);
    // toggled also fires on setChecked, so a JPG change made by ShowPreferences updates the
    // enabling too.
    connect(FJpg, &QCheckBox::toggled, this, &TfrmPreference::EnableQuality);

    auto* priority = new QGroupBox(QStringLiteral("Work priority"), this);
    priority->setObjectName(QStringLiteral("rdGrpPriority"));
    auto* priorityRow = new QHBoxLayout(priority);
    priorityRow->setContentsMargins(10, 10, 10, 6);
    // Each button's id is its index in priorities, and the stored Priority is read and written as
    // that id.
    FPriority = new QButtonGroup(this);
    const char* const priorities[] = {"Idle", "Normal", "Lower", "Lowest"};
    for (int i = 0; i < 4; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(priorities[i]), priority);
        radio->setObjectName(QStringLiteral("rdPriority%1").arg(i));
        FPriority->addButton(radio, i);
        priorityRow->addWidget(radio, 1);
    }

    auto* simultaneousRow = new QHBoxLayout;
    simultaneousRow->setContentsMargins(4, 0, 4, 0);
    auto* simultaneousLabel = new QLabel(QStringLiteral("Simultaneous conversions:"), this);
    simultaneousRow->addWidget(simultaneousLabel);
    FSimultaneous = new QSpinBox(this);
    FSimultaneous->setObjectName(QStringLiteral("spedSimultaneous"));
    // setValue clamps to this range; with 8 processor threads, a stored 12 shows as 8.
    FSimultaneous->setRange(1, ProcessorThreads());
    FSimultaneous->setMinimumWidth(64);
    FSimultaneous->setToolTip(QStringLiteral("How many files are converted at the same time."));
    simultaneousLabel->setBuddy(FSimultaneous);
    simultaneousRow->addWidget(FSimultaneous);
    auto* cores = new QLabel(QStringLiteral("(of %1 processor threads)").arg(ProcessorThreads()), this);
    cores->setStyleSheet(QStringLiteral("QLabel { color: #6A717C; }"));
    simultaneousRow->addWidget(cores);
    simultaneousRow->addStretch(1);

    auto* buttons = new QHBoxLayout;
    auto* defaults = Button(QStringLiteral("&Default"), QStringLiteral("btnDefault"), this);
    connect(defaults, &QPushButton::clicked, this, &TfrmPreference::btnDefaultClick);
    buttons->addWidget(defaults);
    buttons->addStretch(1);
    auto* ok = Button(QStringLiteral("&Ok"), QStringLiteral("btnOk"), this);
    // Enter presses Ok.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &TfrmPreference::btnOkClick);
    buttons->addWidget(ok);
    auto* cancel = Button(QStringLiteral("&Cancel"), QStringLiteral("btnCancel"), this);
    // Cancel writes nothing; the next showing reads the file again.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 12);
    layout->setSpacing(8);
    layout->addWidget(snapshot);
    layout->addWidget(priority);
    layout->addLayout(simultaneousRow);
    layout->addStretch(1);
    layout->addLayout(buttons);
}

// Parented to the dialog; adding the box to the snapshot grid makes it a child of the group box.
QCheckBox* TfrmPreference::AddCheckBox(const QString& caption, const QString& name) {
    auto* box = new QCheckBox(caption, this);
    box->setObjectName(name);
    return box;
}

// Returns at once while either box of the pair is still ticked.
void TfrmPreference::KeepOneTicked(QCheckBox* clicked, QCheckBox* other, const QString& message) {
    if (clicked->isChecked() || other->isChecked()) return;
    clicked->setChecked(true);
    QMessageBox::warning(this, QStringLiteral("Warning"), message);
}

// Called from toggled and from ShowPreferences, so the enabling matches the JPG box after both a
// user click and a reload.
void TfrmPreference::EnableQuality(bool jpg) {
    // The quality matters only for JPEG snapshots.
    for (QWidget* control :
         std::initializer_list<QWidget*>{FQualityLabel, FQuality, FQualityBar, FQualityNote})
        control->setEnabled(jpg);
}

void TfrmPreference::showEvent(QShowEvent* event) {
    // The theme and position are set on each showing, so a theme changed while the dialog was
    // hidden is picked up.
    TThemeManager::Instance().ApplyCurrent(this);
    if (QWidget* owner = parentWidget()) CentreOn(this, owner);
    // Every showing starts from the file, so a cancelled edit never shows up again.
    ShowPreferences(ReadPreferences(FGlobal.Settings(), DefaultFolder(), ProcessorThreads()));
    QDialog::showEvent(event);
}

// The wide default output folder goes through QString into a std::string. It is the fallback when
// the settings hold no folder, and the folder the defaults use.
std::string TfrmPreference::DefaultFolder() const {
    return QString::fromStdWString(FGlobal.DefaultOutputFolder()).toStdString();
}

void TfrmPreference::ShowPreferences(const TPreferences& p) {
    FFolder->setText(QString::fromStdString(p.SnapFolder));
    // The cursor is moved to the start, so a long path shows its beginning rather than its end.
    FFolder->setCursorPosition(0);
    FFullSize->setChecked(p.FullSize);
    FSmallSize->setChecked(p.SmallSize);
    FBmp->setChecked(p.Bmp);
    FJpg->setChecked(p.Jpg);
    EnableQuality(p.Jpg);
    FQuality->setValue(p.JpgQuality);
    // The button with the stored id is ticked; the button group keeps only one checked.
    FPriority->button(p.Priority)->setChecked(true);
    FSimultaneous->setValue(p.Simultaneous);
}

// The inverse of ShowPreferences: each control's current state goes into a fresh TPreferences.
TPreferences TfrmPreference::ShownPreferences() const {
    TPreferences p;
    p.SnapFolder = FFolder->text().toStdString();
    p.FullSize = FFullSize->isChecked();
    p.SmallSize = FSmallSize->isChecked();
    p.Bmp = FBmp->isChecked();
    p.Jpg = FJpg->isChecked();
    p.JpgQuality = FQuality->value();
    p.Priority = FPriority->checkedId();
    p.Simultaneous = FSimultaneous->value();
    return p;
}

void TfrmPreference::btnOpenClick() {
    // Opens the folder stored in the settings, falling back to DefaultFolder, rather than the
    // shown text. A shown text of two characters or fewer opens nothing.
    const std::string folder = FGlobal.Settings().ReadString("settings", "SnapOutPutDir", DefaultFolder());
    if (FFolder->text().size() > 2) OpenDesktopFolder(QString::fromStdString(folder));
}

void TfrmPreference::btnBrowsClick() {
    // The chooser starts at the shown folder, and exec blocks until the user closes it.
    TfmDirectory* chooser = FChooser();
    chooser->SetStartFolder(FFolder->text());
    chooser->exec();
    const QString result = chooser->Result();
    // An empty result or the folder already shown leaves the settings and the text unchanged.
    if (result.isEmpty() || result == FFolder->text()) return;
    // Stored at once: the choice stays even when this window is cancelled.
    FGlobal.Settings().WriteString("settings", "snapOutPutDir", result.toStdString());
    FFolder->setText(result);
    FFolder->setCursorPosition(0);
}

void TfrmPreference::btnDefaultClick() {
    // Only the controls are reset; nothing is written until Ok.
    ShowPreferences(DefaultPreferences(DefaultFolder()));
}

void TfrmPreference::btnOkClick() {
    // The settings are kept in a local so that the warning can name their file.
    TIniFile settings = FGlobal.Settings();
    // On failure the dialog stays open with the values as shown, so the user can try again or
    // cancel.
    if (!WritePreferences(settings, ShownPreferences(), DefaultFolder())) {
        QMessageBox::warning(this, QStringLiteral("Warning"),
                             QStringLiteral("The preferences cannot be saved: %1 cannot be written.")
                                 .arg(QString::fromStdWString(settings.FileName())));
        return;
    }
    // The dialog closes as accepted only after a successful write.
    accept();
}
