// The main window's menus, tool row, Skin and Help menus and the About box.
#include "MainWindow.h"

#include "About.h"
#include "DesignLayout.h"
#include "DesktopServices.h"
#include "Icons.h"
#include "JobListView.h"
#include "MainSettings.h"
#include "Themes.h"

#include <QMenuBar>
#include <QToolButton>

namespace {

constexpr const char* SupportURL = "https://velmora.example.org/support/";

} // namespace

// setNativeMenuBar(false) keeps the bar inside the window. At the end the bar is placed at the
// top, ClientWidth wide and at its preferred height.
void TfrmMain::BuildMenus() {
    FMenuBar = new QMenuBar(this);
    FMenuBar->setObjectName(QStringLiteral("mnuMain"));
    FMenuBar->setNativeMenuBar(false);

    QMenu* file = FMenuBar->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&Add"), this, &TfrmMain::btnAddClick);
    file->addAction(QStringLiteral("&Remove"), this, &TfrmMain::btnRemoveClick);
    file->addAction(QStringLiteral("&Clear"), this, &TfrmMain::btnClearClick);
    file->addAction(QStringLiteral("&Start"), this, &TfrmMain::btnStartClick);
    file->addSeparator();
    file->addAction(QStringLiteral("Se&ttings"), this, &TfrmMain::btnSettingsClick);
    file->addAction(QStringLiteral("&Exit"), this, &QWidget::close);

    // The Edit menu's actions are kept in fields so that EditMenuPopup can enable them each time
    // the menu opens.
    FEditMenu = FMenuBar->addMenu(QStringLiteral("&Edit"));
    FActCrop = FEditMenu->addAction(QStringLiteral("&Crop"));
    FActTrim = FEditMenu->addAction(QStringLiteral("&Trim"));
    FActWaterMark = FEditMenu->addAction(QStringLiteral("&Water Mark"));
    FEditMenu->addSeparator();
    FActCheckAll = FEditMenu->addAction(QStringLiteral("Check &All"), this, &TfrmMain::CheckAllClick);
    FActUncheckAll = FEditMenu->addAction(QStringLiteral("&Uncheck All"), this, &TfrmMain::UncheckAllClick);
    FActReverseCheck =
        FEditMenu->addAction(QStringLiteral("&Reverse Check"), this, &TfrmMain::ReverseCheckClick);
    FEditMenu->addSeparator();
    FActCheck = FEditMenu->addAction(QStringLiteral("C&heck"), this, &TfrmMain::CheckClick);
    FActUncheck = FEditMenu->addAction(QStringLiteral("U&ncheck"), this, &TfrmMain::UncheckClick);
    connect(FEditMenu, &QMenu::aboutToShow, this, &TfrmMain::EditMenuPopup);

    QMenu* tools = FMenuBar->addMenu(QStringLiteral("&Tools"));
    tools->addAction(QStringLiteral("&Preference"), this, &TfrmMain::PreferenceClick);
    FSkinMenu = tools->addMenu(QStringLiteral("&Skin"));
    // Adds one checkable entry per theme. The captured i is both the theme index passed to
    // SkinClick and the entry's slot in FSkinActions.
    for (int i = 0; i < Themes::ThemeCount; ++i) {
        QAction* action = FSkinMenu->addAction(QString::fromLatin1(Themes::ThemeCaption(i)));
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, i] { SkinClick(i); });
        FSkinActions[static_cast<size_t>(i)] = action;
    }
    // The marks are reset from the stored setting each time the Skin menu opens.
    connect(FSkinMenu, &QMenu::aboutToShow, this, &TfrmMain::SkinMenuPopup);

    QMenu* help = FMenuBar->addMenu(QStringLiteral("&Help"));
    // The help and web site addresses are read from FGlobal at the moment of the click; the
    // support entry uses the constant above.
    help->addAction(QStringLiteral("&Help"), this,
                    [this] { OpenDesktopUrl(QUrl(QString::fromStdString(FGlobal->HelpURL()))); });
    help->addSeparator();
    help->addAction(QStringLiteral("&Web Site"), this,
                    [this] { OpenDesktopUrl(QUrl(QString::fromStdString(FGlobal->WebSiteURL()))); });
    help->addAction(QStringLiteral("&Support and Contact"), this,
                    [] { OpenDesktopUrl(QUrl(QString::fromLatin1(SupportURL))); });
    // The About box is created on its first use, kept, and shown modally.
    help->addAction(QStringLiteral("&About"), this, [this] {
        if (!FAbout) FAbout = new TfrmAbout(*FGlobal, this);
        FAbout->exec();
    });

    // The job list's context menu. ContextMenuPopup enables or disables its entries.
    FContextMenu = new QMenu(this);
    FContextMenu->setObjectName(QStringLiteral("pmFiles"));
    FCtxCrop = FContextMenu->addAction(QStringLiteral("&Crop"));
    FCtxTrim = FContextMenu->addAction(QStringLiteral("&Trim"));
    FCtxWaterMark = FContextMenu->addAction(QStringLiteral("&Water Mark"), this, &TfrmMain::WaterMarkClick);
    FCtxInfo =
        FContextMenu->addAction(QStringLiteral("Video Infomation"), this, &TfrmMain::VideoInformationClick);
    FContextMenu->addSeparator();
    FContextMenu->addAction(QStringLiteral("Add"), this, &TfrmMain::btnAddClick);
    FCtxRemove = FContextMenu->addAction(QStringLiteral("Remove"), this, &TfrmMain::btnRemoveClick);
    FCtxClear = FContextMenu->addAction(QStringLiteral("Clear"), this, &TfrmMain::btnClearClick);
    FCtxStart = FContextMenu->addAction(QStringLiteral("Start"), this, &TfrmMain::btnStartClick);

    FMenuBar->setGeometry(0, 0, ClientWidth, FMenuBar->sizeHint().height());
}

// Lays six tool buttons out in one row. Each is 81 by 66 at y = 49, starting at x = 10 and
// stepping 81, so the fourth button, Settings, sits at x = 253.
void TfrmMain::BuildToolRow() {
    struct TToolButton {
        const char* Name;
        const char* Caption;
        const char* Icon;
    };
    // Each underlined letter is one command's: Exit leaves E to the Edit menu, Settings leaves S and
    // T to Start and the Tools menu, and the row's Start has none since the large Start has it.
    const TToolButton buttons[] = {
        {"btnAdd", "&Add", "add"},          {"btnRemove", "&Remove", "remove"},
        {"btnClear", "&Clear", "clear"},    {"btnSettings", "Sett&ings", "settings"},
        {"btnStartTool", "Start", "start"}, {"btnExit", "E&xit", "exit"},
    };
    int x = 10;
    for (const TToolButton& b : buttons) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(b.Name));
        button->setText(QString::fromLatin1(b.Caption));
        button->setIcon(Icons::Icon(QString::fromLatin1(b.Icon)));
        button->setIconSize(QSize(32, 32));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setProperty("toolRow", true);
        FLayout->Place(button, QRect(x, 49, 81, 66));
        x += 81;
        // Buttons are matched to their handlers by object name. Settings and Exit are connected
        // but kept in no field.
        if (qstrcmp(b.Name, "btnAdd") == 0) {
            FBtnAdd = button;
            connect(button, &QToolButton::clicked, this, &TfrmMain::btnAddClick);
        } else if (qstrcmp(b.Name, "btnRemove") == 0) {
            FBtnRemove = button;
            connect(button, &QToolButton::clicked, this, &TfrmMain::btnRemoveClick);
        } else if (qstrcmp(b.Name, "btnClear") == 0) {
            FBtnClear = button;
            connect(button, &QToolButton::clicked, this, &TfrmMain::btnClearClick);
        } else if (qstrcmp(b.Name, "btnSettings") == 0) {
            connect(button, &QToolButton::clicked, this, &TfrmMain::btnSettingsClick);
        } else if (qstrcmp(b.Name, "btnStartTool") == 0) {
            FBtnStart = button;
            connect(button, &QToolButton::clicked, this, &TfrmMain::btnStartClick);
        } else if (qstrcmp(b.Name, "btnExit") == 0) {
            connect(button, &QToolButton::clicked, this, &QWidget::close);
        }
    }
    // These fields are set in the loop above. Remove, Clear and the row's Start stay disabled
    // until a file is added.
    FBtnRemove->setEnabled(false);
    FBtnClear->setEnabled(false);
    FBtnStart->setEnabled(false);
}

// Checks the entry whose index equals the stored skinIndex (0 when none is stored) and unchecks
// all the others.
void TfrmMain::SkinMenuPopup() {
    const int index = FGlobal->Settings().ReadInteger("settings", "skinIndex", 0);
    for (int i = 0; i < Themes::ThemeCount; ++i)
        FSkinActions[static_cast<size_t>(i)]->setChecked(i == index);
}

// A click toggles a checkable entry. For example, with theme 2 stored, clicking entry 2 clears its
// mark; the code checks it again and returns without reapplying the theme.
void TfrmMain::SkinClick(int index) {
    // The entry that bears the mark is the stored theme's (the menu marks it when it opens);
    // choosing it again changes nothing, only the mark the click took away comes back.
    if (FGlobal->Settings().ReadInteger("settings", "skinIndex", 0) == index) {
        FSkinActions.at(static_cast<size_t>(index))->setChecked(true);
        return;
    }
    // The window is hidden while the theme is applied, every mark is set to the new index, and the
    // window is shown again. The setting is written last.
    hide();
    ApplyTheme(index);
    for (int i = 0; i < Themes::ThemeCount; ++i)
        FSkinActions[static_cast<size_t>(i)]->setChecked(i == index);
    show();
    FGlobal->Settings().WriteInteger("settings", "skinIndex", index);
}

// The Water Mark entry is hidden each time the menu opens. The other listed actions are enabled
// only while the list has rows, whether or not a row is selected.
void TfrmMain::EditMenuPopup() {
    FActWaterMark->setVisible(false);
    const bool rows = FJobList->JobCount() > 0;
    for (QAction* action :
         {FActCrop, FActTrim, FActCheckAll, FActUncheckAll, FActReverseCheck, FActCheck, FActUncheck})
        action->setEnabled(rows);
}

// Unlike the Edit menu, every listed entry here, Clear and Start included, needs both rows and a
// selected row. The Water Mark entry is hidden each time.
void TfrmMain::ContextMenuPopup() {
    FCtxWaterMark->setVisible(false);
    const bool enabled = FJobList->JobCount() > 0 && FJobList->SelectedRow() >= 0;
    for (QAction* action : {FCtxCrop, FCtxTrim, FCtxWaterMark, FCtxInfo, FCtxRemove, FCtxClear, FCtxStart})
        action->setEnabled(enabled);
}
