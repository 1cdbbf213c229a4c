/*
 * Builds and wires the main window. The constructor creates the parts in order: menus, tool row,
 * job list, preview, output group, brand, large Start button, then the hidden log and run buttons.
 * It places each part with the design layout, applies the stored theme, loads the preview's
 * libraries and attaches the media binding to the converter. It restores the geometry and opens
 * the journal last. BuildPreviewGroup needs the job list and the crop and trim actions to exist
 * already. The output folder and the format are written to the "settings" section on every change;
 * the geometry and the format list's collapsed rows are written at close.
 */
#include "MainWindow.h"

#include "Application.h"
#include "DesignLayout.h"
#include "FormatDropDown.h"
#include "FormatProfile.h"
#include "Icons.h"
#include "JobListView.h"
#include "MainSettings.h"
#include "MediaBinding.h"
#include "Platform.h"
#include "PreviewPane.h"
#include "ThemeManager.h"
#include "Themes.h"
#include "FileNames/WideText.h"
#include "WindowGeometry.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QToolButton>

namespace {

// Settings and the global object hold std::string texts, which fromStdString reads as UTF-8.
QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// FGlobal is made first in the body because every later step reads settings, names or folders from
// it.
TfrmMain::TfrmMain(TAppLocations locations, QWidget* parent)
    : QWidget(parent), FPrompts(this), FBinding(new TMediaBinding(this)) {
    setObjectName(QStringLiteral("frmMain"));
    FGlobal = std::make_unique<TGlobalObject>(std::move(locations));
    SetApplicationTitle(Text(FGlobal->AppName()));
    setWindowIcon(Icons::Icon(QStringLiteral("app")));
    // The designed size is the default and the smallest; the list takes the extra room, the preview
    // a third of the extra width, and the bottom row moves down with the list's foot.
    FLayout = new TDesignLayout(this, QSize(ClientWidth, ClientHeight));
    // Only a starting size: RestoreGeometry replaces it once every part is placed.
    resize(ClientWidth, ClientHeight);

    BuildMenus();
    BuildToolRow();
    FJobList = new TJobListView(this);
    FJobList->setObjectName(QStringLiteral("lvFiles"));
    // The rectangle is the designed place; the shares say how much of the room beyond the designed
    // size moves or widens it. The list widens by two thirds of the extra width and grows by all
    // the extra height.
    FLayout->Place(FJobList, QRect(10, 119, 495, 309), {0, 0, ListShare, 1});
    // A missing or unreadable picture gives a null pixmap, and the list then keeps its built-in
    // hint.
    const QPixmap background(ExecutableFile(QStringLiteral("skin/lvBack.bmp")));
    if (!background.isNull()) FJobList->SetBackgroundPicture(background);
    // ContextMenuPopup runs first so the menu's actions match the current rows before it pops up
    // at the global position.
    connect(FJobList, &TJobListView::ContextMenuAt, this, [this](const QPoint& at) {
        ContextMenuPopup();
        FContextMenu->popup(at);
    });
    connect(FJobList, &TJobListView::PathsDropped, this, &TfrmMain::AddPaths);
    // Which rows are ticked decides every row's output name, so a tick change recomputes them all.
    connect(FJobList, &TJobListView::CheckChanged, this, &TfrmMain::RefreshDestinations);
    // Delete follows Remove's enabled state, so while SetIdle has Remove disabled (during a run,
    // or with no rows) the key does nothing.
    connect(FJobList, &TJobListView::DeleteRequested, this, [this] {
        if (FBtnRemove->isEnabled()) btnRemoveClick();
    });
    BuildPreviewGroup();
    BuildOutputGroup();
    BuildBrand();

    FBtnStartLarge = new QPushButton(QStringLiteral("&Start"), this);
    FBtnStartLarge->setObjectName(QStringLiteral("btnStart"));
    FBtnStartLarge->setProperty("primary", true);
    // Moving right by ListShare + PreviewShare / 2 keeps the button centred under the preview. The
    // preview starts at 2/3 of the extra width and widens by 1/3, so its centre moves by 2/3 + 1/6
    // = 5/6: a window 120 px wider moves the button 100 px right.
    FLayout->Place(FBtnStartLarge, QRect(569, 437, 121, 70), {ListShare + PreviewShare / 2, 1, 0, 0});
    // SetIdle enables it once the window is idle and has rows.
    FBtnStartLarge->setEnabled(false);
    connect(FBtnStartLarge, &QPushButton::clicked, this, &TfrmMain::btnStartClick);

    // Library-load errors go here; the program shows no log.
    FLog = new QPlainTextEdit(this);
    FLog->setObjectName(QStringLiteral("memLog"));
    FLog->hide();
    // Stop, Pause and Resume are not shown: they follow the run's state for the progress window.
    const auto hiddenButton = [this](const char* caption) {
        auto* button = new QPushButton(QString::fromLatin1(caption), this);
        button->setObjectName(QStringLiteral("btn") + QString::fromLatin1(caption));
        button->setEnabled(false);
        button->hide();
        return button;
    };
    FBtnStop = hiddenButton("Stop");
    FBtnPause = hiddenButton("Pause");
    FBtnResume = hiddenButton("Resume");
    connect(FBtnStop, &QPushButton::clicked, this, &TfrmMain::btnStopClick);
    connect(FBtnPause, &QPushButton::clicked, this, &TfrmMain::btnPauseClick);
    connect(FBtnResume, &QPushButton::clicked, this, &TfrmMain::btnResumeClick);

    // The theme needs the job list, because ApplyTheme also sets its odd-row colour.
    ApplyTheme(StoredThemeIndex(FGlobal->Settings()));

    // a library that does not load is logged by the preview's session
    FPreview->Session().LoadLibraries();
    // The converter's Progress and Terminated events reach ConvertProgress and ConvertTerminated
    // through the binding.
    FBinding->Attach(FConverter, &FConvertFrame);
    connect(FBinding, &TMediaBinding::Progress, this, &TfrmMain::ConvertProgress);
    connect(FBinding, &TMediaBinding::Terminated, this, &TfrmMain::ConvertTerminated);

    // Geometry comes after every part is placed. The journal comes last, since restoring it fills
    // the job list.
    RestoreGeometry();
    OpenJournal();
}

// Each screen contributes its available area, not its full size. Without a stored geometry the
// designed size is centred on the primary screen: for an available 1920 x 1040 area at 0,0 that
// gives Left (1920 - 754) / 2 = 583 and Top (1040 - 517) / 2 = 261. The maximised state is set
// after setGeometry, so the normal geometry stays the stored one.
void TfrmMain::RestoreGeometry() {
    std::vector<TArea> screens;
    // the primary screen first: a window that shows on no screen opens there
    QList<QScreen*> all = QGuiApplication::screens();
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        // Removing it before prepending keeps the primary screen from being listed twice.
        all.removeAll(primary);
        all.prepend(primary);
    }
    for (const QScreen* screen : all) {
        const QRect free = screen->availableGeometry();
        screens.push_back({free.x(), free.y(), free.width(), free.height()});
    }
    const std::optional<TWindowGeometry> stored = ReadWindowGeometry(FGlobal->Settings(), GeometrySection);
    // With no screens and nothing stored, the window starts at 0,0 at the designed size.
    TArea wanted{0, 0, ClientWidth, ClientHeight};
    if (stored) {
        wanted = stored->Normal;
    } else if (!screens.empty()) {
        wanted.Left = screens.front().Left + (screens.front().Width - ClientWidth) / 2;
        wanted.Top = screens.front().Top + (screens.front().Height - ClientHeight) / 2;
    }
    // Passing the designed size as the smallest lets PlaceOnScreens keep the window at least that
    // large when it brings it onto a screen.
    const TArea area = PlaceOnScreens(wanted, ClientWidth, ClientHeight, screens);
    setGeometry(area.Left, area.Top, area.Width, area.Height);
    if (stored && stored->Maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

void TfrmMain::SaveGeometry() {
    // A maximised window stores its restored rectangle, so the next start un-maximises to that
    // size; geometry() is the fallback when no valid normal geometry is known.
    const QRect normal = isMaximized() && normalGeometry().isValid() ? normalGeometry() : geometry();
    TIniFile settings = FGlobal->Settings();
    WriteWindowGeometry(settings, GeometrySection,
                        {{normal.x(), normal.y(), normal.width(), normal.height()}, isMaximized()});
}

TfrmMain::~TfrmMain() {
    // Detached first, as closeEvent also does, before the members the binding uses are destroyed.
    FBinding->Detach();
    // an orderly end, like a close: only a crash leaves the journal behind
    CloseJournal();
}

ZIRAvezed& TfrmMain::Player() {
    // Valid only once BuildPreviewGroup has created FPreview.
    return FPreview->Session().Player();
}

QString TfrmMain::ExecutableFile(const QString& relative) const {
    // The executable folder is joined with a forward slash, which Qt accepts as a separator on
    // every platform.
    return QString::fromStdWString(FGlobal->ExecutableFolder()) + QLatin1Char('/') + relative;
}

void TfrmMain::BuildPreviewGroup() {
    // FLog is created later in the constructor, so this callback must not be called while the pane
    // is being built.
    FPreview = new TPreviewPane(
        *FBinding, *FGlobal, FPrompts, FJobList, [this](const QString& text) { FLog->appendPlainText(text); },
        this);
    FLayout->Place(FPreview, QRect(511, 113, 232, 315), {ListShare, 0, PreviewShare, 1});
    FVolume = FPreview->VolumeSlider();
    FMute = FPreview->MuteBox();
    connect(FPreview, &TPreviewPane::AddFilesWanted, this, &TfrmMain::btnAddClick);
    // A double-clicked row plays in the preview pane.
    connect(FJobList, &TJobListView::RowDoubleClicked, FPreview, &TPreviewPane::PlayRow);
    // the editors have a player of their own, and only one plays at a time
    for (QAction* action : {FActCrop, FActTrim, FCtxCrop, FCtxTrim})
        connect(action, &QAction::triggered, FPreview, &TPreviewPane::StopPreview);
    for (QAction* action : {FActCrop, FCtxCrop})
        connect(action, &QAction::triggered, this, &TfrmMain::CropClick);
    for (QAction* action : {FActTrim, FCtxTrim})
        connect(action, &QAction::triggered, this, &TfrmMain::TrimClick);
}

void TfrmMain::BuildOutputGroup() {
    auto* group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("grpOutput"));
    // The group's left edge is one pixel right of the list's and its top meets the list's foot
    // (119 + 309 = 428). It moves down with all the extra height and widens like the list.
    FLayout->Place(group, QRect(11, 428, 495, 79), {0, 1, ListShare, 0});
    // Captions, then the boxes that take the room the group gains, then buttons as wide as their
    // captions need (they change with the theme's padding, hence a grid rather than places).
    auto* layout = new QGridLayout(group);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setHorizontalSpacing(6);
    layout->setVerticalSpacing(6);
    // Only column 1 stretches. The format box spans columns 1 and 2, so it ends where the Brows
    // button ends in the row below.
    layout->setColumnStretch(1, 1);
    auto* formatLabel = new QLabel(QStringLiteral("Output Format:"), group);
    layout->addWidget(formatLabel, 0, 0);
    FFormat = new TFormatDropDown(this, TFormatDropDown::OpensUpward, group);
    FFormat->setObjectName(QStringLiteral("cbFormat"));

    // Start reads FormatCode, with 1 as its default. A new format changes the output names, hence
    // the refresh.
    connect(FFormat, &TFormatDropDown::FormatChosen, this, [this](int code, const QString& caption) {
        TIniFile settings = FGlobal->Settings();
        settings.WriteString("settings", "FormatName", caption.toStdString());
        settings.WriteString("settings", "FormatCode", std::to_string(code));
        RefreshDestinations();
    });
    // The stored caption, or format 1's caption, matching the default code that Start uses.
    connect(FFormat, &TFormatDropDown::CaptionWanted, this, [this] {
        FFormat->SetCaption(Text(FGlobal->Settings().ReadString("settings", "FormatName", FormatCaption(1))));
    });
    auto* settingsButton = new QPushButton(QStringLiteral("Settings"), group);
    settingsButton->setObjectName(QStringLiteral("btnFormatSettings"));
    layout->addWidget(FFormat, 0, 1, 1, 2);
    layout->addWidget(settingsButton, 0, 3);
    connect(settingsButton, &QPushButton::clicked, this, &TfrmMain::btnFormatSettingsClick);

    auto* folderLabel = new QLabel(QStringLiteral("Output Directory:"), group);
    layout->addWidget(folderLabel, 1, 0);
    FOutputFolder = new QLineEdit(group);
    FOutputFolder->setObjectName(QStringLiteral("edtOutput"));
    // The user cannot type here. The Brows button or SetOutputFolderText sets the folder, and each
    // text change is stored and refreshes the destinations.
    FOutputFolder->setReadOnly(true);
    FOutputFolder->setStyleSheet(QStringLiteral("QLineEdit { background: #F6F7F8; }"));
    connect(FOutputFolder, &QLineEdit::textChanged, this, [this](const QString& text) {
        FGlobal->Settings().WriteString("settings", "OutPutDir", text.toStdString());
        RefreshDestinations();
    });
    auto* brows = new QPushButton(QStringLiteral("Brows"), group);
    brows->setObjectName(QStringLiteral("btnBrows"));
    brows->setIcon(Icons::Icon(QStringLiteral("folder")));
    connect(brows, &QPushButton::clicked, this, &TfrmMain::btnBrowsClick);
    auto* open = new QPushButton(QStringLiteral("Open"), group);
    open->setObjectName(QStringLiteral("btnOpen"));
    open->setIcon(Icons::Icon(QStringLiteral("folder-open")));
    connect(open, &QPushButton::clicked, this, &TfrmMain::btnOpenClick);
    layout->addWidget(FOutputFolder, 1, 1);
    layout->addWidget(brows, 1, 2);
    layout->addWidget(open, 1, 3);
    for (QWidget* box : {static_cast<QWidget*>(FFormat), static_cast<QWidget*>(FOutputFolder)})
        box->setMinimumHeight(24);
}

void TfrmMain::BuildBrand() {
    // The space beside the tool row, above the preview, carries the program's name.
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("imgBrand"));
    // The brand is drawn at 44 by 44 pixels to fill its 44-pixel place.
    icon->setPixmap(Icons::Pixmap(QStringLiteral("app"), QSize(44, 44)));
    FLayout->Place(icon, QRect(560, 58, 44, 44), {ListShare + PreviewShare / 2, 0, 0, 0});
    auto* name = new QLabel(this);
    name->setObjectName(QStringLiteral("lblBrand"));
    name->setText(QStringLiteral("<div style=\"font-size:17px; font-weight:600;\">Velmora</div>"
                                 "<div style=\"font-size:11px; color:#6A717C;\">MKV Converter%1</div>")
                      .arg(Text(FGlobal->AppVersion()).trimmed().prepend(QLatin1Char(' ')).toHtmlEscaped()));
    // The 131 px minimum ends the label at 612 + 131 = 743, the preview's right edge (511 + 232).
    // A longer text widens the label past it.
    FLayout->Place(name, QRect(612, 58, std::max(131, name->minimumSizeHint().width()), 44),
                   {ListShare + PreviewShare / 2, 0, 0, 0});
}

void TfrmMain::FillFormatList() {
    const TIniFile settings = FGlobal->Settings();
    // Opens the list on the stored caption, falling back to format 1 as CaptionWanted does.
    FFormat->Fill(settings, Text(settings.ReadString("settings", "FormatName", FormatCaption(1))));
}

void TfrmMain::SetOutputFolderText(const QString& folder) {
    // Setting the same text again still stores it, as the first fill stores the default.
    if (FOutputFolder->text() == folder)
        FGlobal->Settings().WriteString("settings", "OutPutDir", folder.toStdString());
    else
        FOutputFolder->setText(folder);
    // Keeps the start of a long folder path in view.
    FOutputFolder->setCursorPosition(0);
}

void TfrmMain::showEvent(QShowEvent* event) {
    // Runs once, at the first show; later shows only reach the base handler.
    if (!FShownOnce) {
        FShownOnce = true;
        FPreview->PrepareForShow();
        const TIniFile settings = FGlobal->Settings();
        SetOutputFolderText(
            Text(StoredOutputFolder(settings, WideText::ToUtf8(FGlobal->DefaultOutputFolder()))));
        setWindowTitle(Text(FGlobal->AppName() + FGlobal->AppVersion()));
        // Set before the list is filled, so the fill can ask which formats the loaded libraries
        // cannot produce.
        FFormat->SetAvailability([this](int code) { return FormatUnavailableReason(code); });
        FillFormatList();
        ShowJournalMessage();
    }
    QWidget::showEvent(event);
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
    // the menu bar is not one of the layout's places: its height is its own, set by the theme
    FMenuBar->setGeometry(0, 0, width(), FMenuBar->sizeHint().height());
    QWidget::resizeEvent(event);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    TIniFile settings = FGlobal->Settings();
    // The format list's collapsed state and the geometry are saved first, while the widgets still
    // hold them.
    FFormat->Rows().SaveCollapsed(settings);
    SaveGeometry();
    FFormat->HideList();
    // The binding is detached, the converter stopped and the preview stopped before the journal is
    // closed. At a normal close the journal is removed.
    FBinding->Detach();
    FConverter.StopConvert();
    FPreview->Session().Stop(true);
    CloseJournal();
    event->accept();
}

void TfrmMain::ApplyTheme(int index) {
    TThemeManager::Instance().Apply(this, index);
    // A negative index reaches the theme manager as it is, but the odd-row colour falls back to
    // theme 0.
    FJobList->SetOddRowColor(Themes::OddRowColor(index < 0 ? 0 : index));
}
