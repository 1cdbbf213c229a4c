/*
 * Builds the watermark window and fills its source label each time it is shown. The constructor
 * lays out the window from top to bottom: the source row, three sections made by AddSection, then
 * the Default, Ok and Cancel row, of which only Cancel is connected. Each section is a picture
 * button and a tick box above a group box whose grid is filled afterwards. SetSourceFile or
 * ShowFor stores the file name in FSourceFile, and only showEvent reads it. So the label shows the
 * name set before the window appears, not one set while it is open.
 */
#include "WaterMark.h"

#include "FileInfoText.h"
#include "Icons.h"
#include "ThemeManager.h"
#include "WindowPlacement.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The edits of this window share one light background.
const QString EditSheet = QStringLiteral("QLineEdit, QSpinBox { background: #F6F7F8; }");

// Sets the object name so the widget can be found by name, and returns it, so that creating,
// naming and adding a widget fit in one expression.
template <class Widget> Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLineEdit* Edit(const char* name, QWidget* parent) {
    auto* edit = Named(new QLineEdit(parent), name);
    edit->setStyleSheet(EditSheet);
    return edit;
}

// The X and Y edits accept 1 to 9999 and start at 10. The bound is fixed here and is not taken
// from any video's size.
QSpinBox* PositionEdit(const char* name, QWidget* parent) {
    auto* edit = Named(new QSpinBox(parent), name);
    edit->setRange(1, 9999);
    edit->setValue(10);
    edit->setMinimumWidth(70);
    edit->setStyleSheet(EditSheet);
    return edit;
}

QLabel* Note(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("QLabel { color: #6A717C; }"));
    return label;
}

// Constructing the layout with the group installs it on that group. AddImageRow relies on this to
// reach the group through parentWidget().
QGridLayout* GroupGrid(QGroupBox* group) {
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(8, 6, 8, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    return grid;
}

// "Image:", the picture's path and a Brows button that has no action.
void AddImageRow(QGridLayout* grid, const char* editName, const QString& browsCaption,
                 const char* browsName) {
    // Valid only for a grid made by GroupGrid, whose parent widget is its group box; the row's
    // widgets are parented to that group.
    QWidget* group = grid->parentWidget();
    grid->addWidget(new QLabel(QStringLiteral("Image:"), group), 0, 0);
    grid->addWidget(Edit(editName, group), 0, 1);
    auto* brows = Named(new QPushButton(browsCaption, group), browsName);
    brows->setIcon(Icons::Icon(QStringLiteral("folder")));
    grid->addWidget(brows, 0, 2);
}

QToolButton* PictureButton(const char* name, const char* icon, QWidget* parent) {
    auto* button = Named(new QToolButton(parent), name);
    button->setIcon(Icons::Icon(QString::fromLatin1(icon)));
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    button->setFixedSize(26, 26);
    return button;
}

// One section's object names and captions: the picture button's name and icon, the tick box's
// caption and name, and the group's title and name.
struct TSection {
    const char* Picture;
    const char* Icon;
    const char* Tick;
    const char* TickName;
    const char* Title;
    const char* GroupName;
};

// One section: its picture button and tick box in a row above the group that holds its fields. The
// group is filled after, so that Tab meets the row before the fields.
QGroupBox* AddSection(QVBoxLayout* layout, QWidget* form, const TSection& section) {
    auto* head = new QHBoxLayout;
    head->setSpacing(4);
    head->addWidget(PictureButton(section.Picture, section.Icon, form));
    head->addWidget(Named(new QCheckBox(QString::fromLatin1(section.Tick), form), section.TickName));
    head->addStretch(1);
    layout->addLayout(head);
    auto* group = Named(new QGroupBox(QString::fromLatin1(section.Title), form), section.GroupName);
    layout->addWidget(group);
    return group;
}

} // namespace

TfrmWaterMark::TfrmWaterMark(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmWaterMark"));
    setWindowTitle(QStringLiteral("Water Mark"));
    setFixedSize(480, 420);

    auto* sourceRow = new QHBoxLayout;
    auto* sourceCaption = new QLabel(QStringLiteral("Source File:"), this);
    QFont bold = sourceCaption->font();
    bold.setBold(true);
    sourceCaption->setFont(bold);
    sourceRow->addWidget(sourceCaption);
    FSourceName = Named(new QLabel(this), "lblSourceName");
    FSourceName->setMinimumWidth(330);
    sourceRow->addWidget(FSourceName, 1);

    auto* sections = new QVBoxLayout;
    sections->setSpacing(2);
    auto* text = AddSection(sections, this,
                            {"imgbtn1", "text-overlay", "Add Text:", "ckTextScrol2", "Add text", "grpbx1"});
    auto* textGrid = GroupGrid(text);
    // The caption spans columns 0 and 1, so the text edit starts in column 2 like the X and Y
    // edits below it. Each note spans columns 3 and 4, and column 3 alone takes spare width.
    textGrid->addWidget(new QLabel(QStringLiteral("Text:"), text), 0, 0, 1, 2);
    textGrid->addWidget(Edit("edtAddText", text), 0, 2, 1, 2);
    textGrid->addWidget(Named(new QCheckBox(QStringLiteral("Text Scrolling"), text), "ckTextScrol1"), 0, 4);
    textGrid->addWidget(new QLabel(QStringLiteral("Position"), text), 1, 0);
    textGrid->addWidget(new QLabel(QStringLiteral("X:"), text), 1, 1);
    textGrid->addWidget(PositionEdit("edtPosX", text), 1, 2);
    textGrid->addWidget(Note(QStringLiteral("X must > 0 ,and < video width"), text), 1, 3, 1, 2);
    textGrid->addWidget(new QLabel(QStringLiteral("Position"), text), 2, 0);
    textGrid->addWidget(new QLabel(QStringLiteral("Y:"), text), 2, 1);
    textGrid->addWidget(PositionEdit("edtPosY", text), 2, 2);
    textGrid->addWidget(Note(QStringLiteral("Y must > 0 ,and < video height"), text), 2, 3, 1, 2);
    textGrid->setColumnStretch(3, 1);

    auto* image = AddSection(
        sections, this, {"imgbtn2", "image-overlay", "Add Image:", "ckTextScrol3", "Add image", "grpbx2"});
    auto* imageGrid = GroupGrid(image);
    AddImageRow(imageGrid, "edtAddImage", QStringLiteral("&Brows"), "btnBrows");
    // The tick box sits under the path edit across columns 1 and 2, aligned left instead of
    // stretched.
    imageGrid->addWidget(Named(new QCheckBox(QStringLiteral("Image dancing"), image), "ckTextScrol5"), 1, 1,
                         1, 2, Qt::AlignLeft);

    auto* mark = AddSection(
        sections, this,
        {"imgbtn3", "watermark", "Add Water Mark Image:", "ckTextScrol4", "Add water mark image", "grpbx3"});
    // This section holds only the image row, so its grid is not kept.
    AddImageRow(GroupGrid(mark), "edtAddWatermark", QStringLiteral("B&rows"), "btnBrows1");

    auto* buttons = new QHBoxLayout;
    auto* defaults = Named(new QPushButton(QStringLiteral("&Default"), this), "btnDefault");
    buttons->addWidget(defaults);
    buttons->addStretch(1);
    auto* ok = Named(new QPushButton(QStringLiteral("&Ok"), this), "btnOk");
    ok->setDefault(true); // Enter in a field presses Ok
    buttons->addWidget(ok);
    auto* cancel = Named(new QPushButton(QStringLiteral("&Cancel"), this), "btnCancel");
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    for (QPushButton* button : {defaults, ok, cancel})
        button->setMinimumWidth(80);
    // No default button: Enter in a field must not close a window whose Ok keeps it open.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);

    // The layout is installed on the dialog last. The stretch keeps the button row at the bottom
    // of the fixed-height window.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 10);
    layout->setSpacing(6);
    layout->addLayout(sourceRow);
    layout->addLayout(sections);
    layout->addStretch(1);
    layout->addLayout(buttons);
}

// The name is stored before exec, so showEvent, which runs as exec shows the window, labels it
// with this file. The result is exec's.
int TfrmWaterMark::ShowFor(const std::wstring& sourceFile) {
    SetSourceFile(sourceFile);
    return exec();
}

// Returns the label as showEvent last set it.
QString TfrmWaterMark::SourceLabelText() const {
    return FSourceName->text();
}

// Each showing applies the current theme again and centres the window again over the owner's
// top-level window. The tooltip holds the full path only when the shown name differs from it, and
// is cleared otherwise so that an earlier file's path does not remain.
void TfrmWaterMark::showEvent(QShowEvent* event) {
    TThemeManager::Instance().ApplyCurrent(this);
    if (QWidget* owner = parentWidget()) CentreOn(this, owner);
    const QString whole = QString::fromStdWString(FSourceFile);
    const QString shown = QString::fromStdWString(WaterMarkSourceName(FSourceFile));
    FSourceName->setText(shown);
    FSourceName->setToolTip(shown == whole ? QString() : whole);
    QDialog::showEvent(event);
}
