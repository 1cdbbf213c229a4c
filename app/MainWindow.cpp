#include "MainWindow.h"

#include "Application.h"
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

#include <QCheckBox>
#include <QCloseEvent>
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

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

TfrmMain::TfrmMain(TAppLocations locations, QWidget* parent)
    : QWidget(parent), FPrompts(this), FBinding(new TMediaBinding(this)) {
    setObjectName(QStringLiteral("frmMain"));
    FGlobal = std::make_unique<TGlobalObject>(std::move(locations));
    SetApplicationTitle(Text(FGlobal->AppName()));
    setWindowIcon(Icons::Icon(QStringLiteral("app")));
    setFixedSize(ClientWidth, ClientHeight);

    BuildMenus();
    BuildToolRow();
    FJobList = new TJobListView(this);
    FJobList->setObjectName(QStringLiteral("lvFiles"));
    FJobList->setGeometry(10, 119, 495, 309);
    const QPixmap background(ExecutableFile(QStringLiteral("skin/lvBack.bmp")));
    if (!background.isNull()) FJobList->SetBackgroundPicture(background);
    connect(FJobList, &TJobListView::ContextMenuAt, this, [this](const QPoint& at) {
        ContextMenuPopup();
        FContextMenu->popup(at);
    });
    connect(FJobList, &TJobListView::PathsDropped, this, &TfrmMain::AddPaths);
    connect(FJobList, &TJobListView::CheckChanged, this, &TfrmMain::RefreshDestinations);
    connect(FJobList, &TJobListView::DeleteRequested, this, [this] {
        if (FBtnRemove->isEnabled()) btnRemoveClick();
    });
    BuildPreviewGroup();
    BuildOutputGroup();
    BuildBrand();

    FBtnStartLarge = new QPushButton(QStringLiteral("&Start"), this);
    FBtnStartLarge->setObjectName(QStringLiteral("btnStart"));
    FBtnStartLarge->setProperty("primary", true);
    FBtnStartLarge->setGeometry(569, 437, 121, 70);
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

    ApplyTheme(StoredThemeIndex(FGlobal->Settings()));

    const std::wstring libraryFolder = FGlobal->LibraryFolder();
    if (!FPlayer.AVLibLoaded() && !FPlayer.LoadAVLib(libraryFolder))
        FLog->appendPlainText(Text(FPlayer.LastErrMsg()));
    FBinding->Attach(FConverter, &FConvertFrame);
    connect(FBinding, &TMediaBinding::Progress, this, &TfrmMain::ConvertProgress);
    connect(FBinding, &TMediaBinding::Terminated, this, &TfrmMain::ConvertTerminated);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(ClientWidth / 2, ClientHeight / 2));
}

TfrmMain::~TfrmMain() {
    FBinding->Detach();
}

QString TfrmMain::ExecutableFile(const QString& relative) const {
    return QString::fromStdWString(FGlobal->ExecutableFolder()) + QLatin1Char('/') + relative;
}

void TfrmMain::BuildPreviewGroup() {
    FPreview = new TPreviewPane(
        FPlayer, *FGlobal, FPrompts, FJobList, [this](const QString& text) { FLog->appendPlainText(text); },
        this);
    FPreview->setGeometry(511, 113, 232, 315);
    FVolume = FPreview->VolumeSlider();
    FMute = FPreview->MuteBox();
    connect(FPreview, &TPreviewPane::AddFilesWanted, this, &TfrmMain::btnAddClick);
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
    group->setGeometry(11, 428, 495, 79);
    auto* formatLabel = new QLabel(QStringLiteral("Output Format:"), group);
    formatLabel->setGeometry(10, 12, 112, 24);
    FFormat = new TFormatDropDown(this, TFormatDropDown::OpensUpward, group);
    FFormat->setObjectName(QStringLiteral("cbFormat"));
    FFormat->setGeometry(124, 12, 276, 24);
    connect(FFormat, &TFormatDropDown::FormatChosen, this, [this](int code, const QString& caption) {
        TIniFile settings = FGlobal->Settings();
        settings.WriteString("settings", "FormatName", caption.toStdString());
        settings.WriteString("settings", "FormatCode", std::to_string(code));
        RefreshDestinations();
    });
    connect(FFormat, &TFormatDropDown::CaptionWanted, this, [this] {
        FFormat->SetCaption(Text(FGlobal->Settings().ReadString("settings", "FormatName", FormatCaption(1))));
    });
    auto* settingsButton = new QPushButton(QStringLiteral("Settings"), group);
    settingsButton->setObjectName(QStringLiteral("btnFormatSettings"));
    settingsButton->setGeometry(406, 11, 79, 26);
    connect(settingsButton, &QPushButton::clicked, this, &TfrmMain::btnFormatSettingsClick);

    auto* folderLabel = new QLabel(QStringLiteral("Output Directory:"), group);
    folderLabel->setGeometry(10, 44, 112, 24);
    FOutputFolder = new QLineEdit(group);
    FOutputFolder->setObjectName(QStringLiteral("edtOutput"));
    FOutputFolder->setReadOnly(true);
    FOutputFolder->setGeometry(124, 44, 196, 24);
    FOutputFolder->setStyleSheet(QStringLiteral("QLineEdit { background: #F6F7F8; }"));
    connect(FOutputFolder, &QLineEdit::textChanged, this, [this](const QString& text) {
        FGlobal->Settings().WriteString("settings", "OutPutDir", text.toStdString());
        RefreshDestinations();
    });
    auto* brows = new QPushButton(QStringLiteral("Brows"), group);
    brows->setObjectName(QStringLiteral("btnBrows"));
    brows->setIcon(Icons::Icon(QStringLiteral("folder")));
    brows->setGeometry(326, 43, 77, 26);
    connect(brows, &QPushButton::clicked, this, &TfrmMain::btnBrowsClick);
    auto* open = new QPushButton(QStringLiteral("Open"), group);
    open->setObjectName(QStringLiteral("btnOpen"));
    open->setIcon(Icons::Icon(QStringLiteral("folder-open")));
    open->setGeometry(408, 43, 77, 26);
    connect(open, &QPushButton::clicked, this, &TfrmMain::btnOpenClick);
}

void TfrmMain::BuildBrand() {
    // The space beside the tool row, above the preview, carries the program's name.
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("imgBrand"));
    icon->setPixmap(Icons::Pixmap(QStringLiteral("app"), QSize(44, 44)));
    icon->setGeometry(560, 58, 44, 44);
    auto* name = new QLabel(this);
    name->setObjectName(QStringLiteral("lblBrand"));
    name->setText(QStringLiteral("<div style=\"font-size:17px; font-weight:600;\">Velmora</div>"
                                 "<div style=\"font-size:11px; color:#6A717C;\">MKV Converter%1</div>")
                      .arg(Text(FGlobal->AppVersion()).trimmed().prepend(QLatin1Char(' ')).toHtmlEscaped()));
    name->setGeometry(612, 58, 131, 44);
}

void TfrmMain::FillFormatList() {
    const TIniFile settings = FGlobal->Settings();
    FFormat->Fill(settings, Text(settings.ReadString("settings", "FormatName", FormatCaption(1))));
}

void TfrmMain::SetOutputFolderText(const QString& folder) {
    // Setting the same text again still stores it, as the first fill stores the default.
    if (FOutputFolder->text() == folder)
        FGlobal->Settings().WriteString("settings", "OutPutDir", folder.toStdString());
    else
        FOutputFolder->setText(folder);
    FOutputFolder->setCursorPosition(0);
}

void TfrmMain::showEvent(QShowEvent* event) {
    if (!FShownOnce) {
        FShownOnce = true;
        FPreview->PrepareForShow();
        const TIniFile settings = FGlobal->Settings();
        SetOutputFolderText(
            Text(StoredOutputFolder(settings, WideText::ToUtf8(FGlobal->DefaultOutputFolder()))));
        setWindowTitle(Text(FGlobal->AppName() + FGlobal->AppVersion()));
        FFormat->SetAvailability([this](int code) { return FormatUnavailableReason(code); });
        FillFormatList();
    }
    QWidget::showEvent(event);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    TIniFile settings = FGlobal->Settings();
    FFormat->Rows().SaveCollapsed(settings);
    FFormat->HideList();
    FBinding->Detach();
    FConverter.StopConvert();
    FPlayer.Stop(true);
    event->accept();
}

void TfrmMain::ApplyTheme(int index) {
    TThemeManager::Instance().Apply(this, index);
    FJobList->SetOddRowColor(Themes::OddRowColor(index < 0 ? 0 : index));
}
