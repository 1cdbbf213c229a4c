// The main window's start-up, settings, menus, themes, Help entries, About box and the
// application's error handler, driven through real events on the offscreen platform.
#include "Application.h"
#include "Cover.h"
#include "FFmpeg/Engine.h"
#include "GuiTestSupport.h"
#include "JobListView.h"
#include "MainWindow.h"
#include "PreviewPane.h"
#include "VideoPanel.h"
#include "Startup.h"
#include "ThemeManager.h"
#include "Themes.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

// The captions of a menu's entries in order, "-" for a separator.
QStringList Captions(const QMenu* menu) {
    QStringList captions;
    for (const QAction* action : menu->actions())
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return captions;
}

QMenu* TopMenu(const TfrmMain& window, const QString& caption) {
    // The caption must match exactly, ampersand included, so callers pass "&File" and not "File";
    // a caption that matches no title gives nullptr.
    for (QAction* action : window.findChild<QMenuBar*>()->actions())
        if (action->text() == caption) return action->menu();
    return nullptr;
}

// Opens the menu as a click would (its aboutToShow runs) and closes it again.
void OpenAndClose(QMenu* menu) {
    // Without the short wait the menu would be hidden before the event loop shows it, and its
    // aboutToShow would not run; the tests open the skin menu this way before reading its check
    // marks.
    menu->popup(QPoint(0, 0));
    QTest::qWait(1);
    menu->hide();
}

// Returns the positions of the checked skin entries. An empty list means no entry is marked, as
// the out-of-range rows expect, and more than one index would mean the marks are not exclusive.
QList<int> CheckedSkins(const TfrmMain& window) {
    QList<int> checked;
    const QList<QAction*> actions = window.SkinMenu()->actions();
    for (int i = 0; i < actions.size(); ++i)
        if (actions[i]->isChecked()) checked << i;
    return checked;
}

} // namespace

// Most slots build their own TProgramFolder and start a fresh main window from it, so settings
// written by one test do not reach the next.
class MainWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void freshStartShowsTheDefaults();
    void growsWithItsWindowAndOpensWhereItClosed();
    void storedValuesOutOfRange_data();
    void storedValuesOutOfRange();
    void skinMenuSwitchesThemeAndRemembersIt();
    void menusListTheirEntriesInOrder();
    void exitClosesAndSavesTheFormatList();
    void helpEntriesOpenTheirAddresses();
    void aboutBoxShowsNameAndSite();
    void anOutputFolderThatIsAFileIsNeverOpened();
    void errorsReachingTheEventLoopAreShown_data();
    void errorsReachingTheEventLoopAreShown();
    void theSplashGoesWhenTheWindowClosesFirst();
};

void MainWindowTest::freshStartShowsTheDefaults() {
    TProgramFolder folder;
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    QCOMPARE(window->size(), QSize(754, 517));
    QCOMPARE(window->windowTitle(), QStringLiteral("Velmora MKV Converter ver 1.20 "));
    QCOMPARE(ApplicationTitle(), QStringLiteral("Velmora MKV Converter"));
    QCOMPARE(TThemeManager::Instance().CurrentIndex(), 0);
    OpenAndClose(window->SkinMenu());
    QCOMPARE(CheckedSkins(*window), QList<int>{0});
    // With no settings file, the output folder defaults to the home folder plus "/videoconverter".
    const QString defaultFolder = folder.Home() + QStringLiteral("/videoconverter");
    QCOMPARE(window->OutputFolderBox()->text(), defaultFolder);
    // the first fill already stores the default
    QVERIFY(folder.SettingsText().find("OutPutDir=" + defaultFolder.toStdString()) != std::string::npos);
    QCOMPARE(window->VolumeSlider()->value(), 0);
    QVERIFY(!window->MuteBox()->isChecked());
    QVERIFY(!window->findChild<QToolButton*>(QStringLiteral("btnRemove"))->isEnabled());
    QVERIFY(!window->findChild<QPushButton*>(QStringLiteral("btnStart"))->isEnabled());
    QVERIFY(window->findChild<QToolButton*>(QStringLiteral("imgbtnPlay"))->isEnabled());
    QVERIFY(!window->findChild<QToolButton*>(QStringLiteral("imgbtnPause"))->isEnabled());
    QVERIFY(!window->findChild<QSlider*>(QStringLiteral("trcPreview"))->isEnabled());
    // the control places of the layout
    QCOMPARE(window->JobList()->geometry(), QRect(10, 119, 495, 309));
    QCOMPARE(window->findChild<QWidget*>(QStringLiteral("grpPreview"))->geometry(),
             QRect(511, 113, 232, 315));
    QCOMPARE(window->findChild<QWidget*>(QStringLiteral("grpOutput"))->geometry(), QRect(11, 428, 495, 79));
    QCOMPARE(window->findChild<QPushButton*>(QStringLiteral("btnStart"))->geometry(),
             QRect(569, 437, 121, 70));
    const char* const tools[] = {"btnAdd", "btnRemove", "btnClear", "btnSettings", "btnStartTool", "btnExit"};
    // The six tool buttons sit side by side, each 81 wide, starting at x 10: button i starts at 10
    // + 81 * i, so btnExit (i = 5) spans x 415 to 495.
    for (int i = 0; i < 6; ++i)
        QCOMPARE(window->findChild<QToolButton*>(QString::fromLatin1(tools[i]))->geometry(),
                 QRect(10 + 81 * i, 49, 81, 66));
    // The log box starts hidden.
    QVERIFY(window->LogMemo()->isHidden());
}

void MainWindowTest::growsWithItsWindowAndOpensWhereItClosed() {
    TProgramFolder folder;
    auto window = ShowMainWindow(folder);
    QVERIFY(window);
    const auto place = [&window](const char* name) {
        return window->findChild<QWidget*>(QString::fromLatin1(name))->geometry();
    };
    // These are recorded before any resize, so the later checks measure only what the output group
    // gained.
    const int openRight = place("btnOpen").right();
    const int folderWidth = place("edtOutput").width();
    // the designed size is the smallest
    window->resize(500, 300);
    // QTRY_COMPARE lets the event loop process the resize before comparing. Asking for 500x300
    // must end at 754x517, so nothing smaller is allowed.
    QTRY_COMPARE(window->size(), QSize(754, 517));

    window->resize(1200, 800);
    QTRY_COMPARE(window->size(), QSize(1200, 800));
    // 446 more pixels across (two thirds to the list), 283 more down (all to the list and preview)
    QCOMPARE(place("lvFiles"), QRect(10, 119, 495 + 297, 309 + 283));
    // The preview takes the rest of the width: 446 - 297 = 149. Its left edge moves right by the
    // list's 297.
    QCOMPARE(place("grpPreview"), QRect(511 + 297, 113, 232 + 149, 315 + 283));
    QCOMPARE(place("grpOutput"), QRect(11, 428 + 283, 495 + 297, 79));
    // The Start button keeps its bottom 11 pixels above the window's foot (789), and the preview
    // keeps its right edge 12 pixels from the window's right edge (1188).
    QCOMPARE(place("btnStart").bottom(), 800 - 11);
    QCOMPARE(place("grpPreview").right(), 1200 - 12);
    QCOMPARE(place("btnExit"), QRect(10 + 81 * 5, 49, 81, 66));
    // the picture area takes the pane's extra room; the controls stay at the pane's foot
    QCOMPARE(window->Preview()->VideoPanel()->size(), QSize(220 + 149, 186 + 283));
    QCOMPARE(place("pnlVolume").bottom(), 307 + 283);
    // the boxes take the output group's extra width, the buttons keep to its right edge
    QCOMPARE(place("btnOpen").right(), openRight + 297);
    QCOMPARE(place("edtOutput").width(), folderWidth + 297);

    // (the offscreen screen is 800x600)
    window->setGeometry(5, 20, 790, 560);
    QTRY_COMPARE(window->geometry(), QRect(5, 20, 790, 560));
    // The place is read only after QTRY_COMPARE has seen it take effect, so closedAt holds what
    // the window actually used.
    const QRect closedAt = window->geometry();
    window->close();
    // The new window comes from the same folder, so it starts from the settings the closed one
    // left behind.
    window = ShowMainWindow(folder);
    QVERIFY(window);
    QCOMPARE(window->geometry(), closedAt);

    // a place on a screen that is gone comes back to the middle of the primary one
    TIniFile settings(folder.SettingsFile().toStdWString());
    window->close();
    // The window is closed before the write, so no later save by this window can replace the Left
    // of -4000 that the next start reads.
    settings.WriteInteger(TfrmMain::GeometrySection, "Left", -4000);
    window = ShowMainWindow(folder);
    QVERIFY(window);
    const QRect screen = window->screen()->availableGeometry();
    // On failure, the message gives the window's position and size.
    QVERIFY2(screen.contains(window->geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                 .arg(window->x())
                                                                 .arg(window->y())
                                                                 .arg(window->width())
                                                                 .arg(window->height())));
    window->close();
    // Left is still -4000 here. The stored Maximized flag must still bring the window up
    // maximized.
    settings.WriteBool(TfrmMain::GeometrySection, "Maximized", true);
    window = ShowMainWindow(folder);
    QVERIFY(window);
    QVERIFY(window->windowState() & Qt::WindowMaximized);
}

void MainWindowTest::storedValuesOutOfRange_data() {
    // Each row gives settings text to store and what the window must show: theme index, checked
    // skin entries, slider value and mute box. It also gives a line the settings file must still
    // hold, which shows that a bad value is not written over at start.
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("theme");
    QTest::addColumn<QList<int>>("marked");
    QTest::addColumn<int>("volume");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<QString>("kept");
    // Skins 9 and -1 lie outside the seven entries, 0 to 6, so the theme falls back to 0 but no
    // entry is checked. Skin 3 is taken as it stands.
    QTest::newRow("skin 9") << "[settings]\nskinIndex=9\n"
                            << 0 << QList<int>{} << 0 << false << "skinIndex=9";
    QTest::newRow("skin -1") << "[settings]\nskinIndex=-1\n"
                             << 0 << QList<int>{} << 0 << false << "skinIndex=-1";
    QTest::newRow("skin 3") << "[settings]\nskinIndex=3\n"
                            << 3 << QList<int>{3} << 0 << false << "skinIndex=3";
    // A volume of 200 shows 64 on the slider, and a volume that is not a number shows 0.
    QTest::newRow("volume 200") << "[settings]\nvolume=200\n"
                                << 0 << QList<int>{0} << 64 << false << "volume=200";
    QTest::newRow("volume garbage") << "[settings]\nvolume=loud\n"
                                    << 0 << QList<int>{0} << 0 << false << "volume=loud";
    // The section and key names here use other letter cases and are still read: the slider shows
    // 128 and the box is checked.
    QTest::newRow("volume 128 mute 1") << "[Settings]\nVolume=128\nMUTE=1\n"
                                       << 0 << QList<int>{0} << 128 << true << "MUTE=1";
    // A mute value of 5 leaves the box unchecked, while 1 checks it.
    QTest::newRow("mute 5 leaves the box") << "[settings]\nmute=5\n"
                                           << 0 << QList<int>{0} << 0 << false << "mute=5";
}

void MainWindowTest::storedValuesOutOfRange() {
    QFETCH(QString, settings);
    QFETCH(int, theme);
    QFETCH(QList<int>, marked);
    QFETCH(int, volume);
    QFETCH(bool, muted);
    QFETCH(QString, kept);
    TProgramFolder folder;
    // The settings are written before the window starts, so its first read sees them.
    folder.WriteSettings(settings.toStdString());
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    QCOMPARE(TThemeManager::Instance().CurrentIndex(), theme);
    OpenAndClose(window->SkinMenu());
    QCOMPARE(CheckedSkins(*window), marked);
    QCOMPARE(window->VolumeSlider()->value(), volume);
    QCOMPARE(window->MuteBox()->isChecked(), muted);
    QVERIFY(folder.SettingsText().find(kept.toStdString()) != std::string::npos);
}

void MainWindowTest::skinMenuSwitchesThemeAndRemembersIt() {
    TProgramFolder folder;
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    OpenAndClose(window->SkinMenu());
    // Green is the sixth skin entry, index 5, in the order checked by
    // menusListTheirEntriesInOrder.
    QAction* green = window->SkinMenu()->actions().at(5);
    QCOMPARE(green->text(), QStringLiteral("Green"));
    green->trigger();
    QCOMPARE(TThemeManager::Instance().CurrentIndex(), 5);
    QCOMPARE(CheckedSkins(*window), QList<int>{5});
    QVERIFY(window->isVisible());
    // The choice is written to the settings at once, not only when the window closes.
    QVERIFY(folder.SettingsText().find("skinIndex=5") != std::string::npos);
    // the job list's odd rows follow the theme
    QCOMPARE(Themes::OddRowColor(5), QColor(0xE2, 0xF7, 0xE1));

    // choosing the marked entry again changes nothing, and keeps its mark
    OpenAndClose(window->SkinMenu());
    // This marker line survives only if choosing Green again writes nothing back to the file.
    folder.WriteSettings(folder.SettingsText() + "\n; untouched\n");
    green->trigger();
    QCOMPARE(CheckedSkins(*window), QList<int>{5});
    QVERIFY(folder.SettingsText().find("; untouched") != std::string::npos);

    // a theme copied by a window shown later
    QWidget other;
    // A plain widget given the current theme must get exactly the main window's style sheet.
    TThemeManager::Instance().ApplyCurrent(&other);
    QCOMPARE(other.styleSheet(), window->styleSheet());
}

void MainWindowTest::menusListTheirEntriesInOrder() {
    TProgramFolder folder;
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    QStringList top;
    for (const QAction* action : window->findChild<QMenuBar*>()->actions())
        top << action->text();
    // The menu bar titles take F, E, T and H.
    QCOMPARE(top, (QStringList{"&File", "&Edit", "&Tools", "&Help"}));
    QCOMPARE(Captions(TopMenu(*window, "&File")),
             (QStringList{"&Add", "&Remove", "&Clear", "&Start", "-", "Se&ttings", "&Exit"}));
    QCOMPARE(Captions(TopMenu(*window, "&Edit")),
             (QStringList{"&Crop", "&Trim", "&Water Mark", "-", "Check &All", "&Uncheck All",
                          "&Reverse Check", "-", "C&heck", "U&ncheck"}));
    QCOMPARE(Captions(TopMenu(*window, "&Tools")), (QStringList{"&Preference", "&Skin"}));
    QCOMPARE(Captions(window->SkinMenu()),
             (QStringList{"Default", "Gray", "Orange", "Purple", "Red", "Green", "Light blue"}));
    QCOMPARE(Captions(TopMenu(*window, "&Help")),
             (QStringList{"&Help", "-", "&Web Site", "&Support and Contact", "&About"}));
    QCOMPARE(Captions(window->ContextMenu()),
             (QStringList{"&Crop", "&Trim", "&Water Mark", "Video Infomation", "-", "Add", "Remove", "Clear",
                          "Start"}));
    QStringList tools;
    for (const char* name : {"btnAdd", "btnRemove", "btnClear", "btnSettings", "btnStartTool", "btnExit"})
        tools << window->findChild<QToolButton*>(QString::fromLatin1(name))->text();
    // The buttons share one set of letters with the menu bar titles, so Exit is underlined at x
    // and Settings at i. With "&Exit", Alt+E would clash with "&Edit".
    QCOMPARE(tools, (QStringList{"&Add", "&Remove", "&Clear", "Sett&ings", "Start", "E&xit"}));
}

void MainWindowTest::exitClosesAndSavesTheFormatList() {
    TProgramFolder folder;
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    // A real click on the tool button, not a direct call, closes and hides the window.
    QTest::mouseClick(window->findChild<QToolButton*>(QStringLiteral("btnExit")), Qt::LeftButton);
    QVERIFY(!window->isVisible());
    const TIniFile settings(folder.SettingsFile().toStdWString());
    // After closing, the lstformat section holds "1" under keys 0, 1 and 2.
    for (const char* key : {"0", "1", "2"})
        QCOMPARE(settings.ReadString("lstformat", key, ""), std::string("1"));

    const auto again = ShowMainWindow(folder);
    QVERIFY(again);
    // Exit is the last entry of the File menu. Triggering it must close the window just as the
    // button did.
    QAction* exit = TopMenu(*again, "&File")->actions().last();
    QCOMPARE(exit->text(), QStringLiteral("&Exit"));
    exit->trigger();
    QVERIFY(!again->isVisible());
}

void MainWindowTest::helpEntriesOpenTheirAddresses() {
    TProgramFolder folder;
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    // opened gathers the addresses that the Help entries ask to open while it lives.
    TOpenedUrls opened;
    QMenu* help = TopMenu(*window, "&Help");
    for (QAction* action : help->actions())
        if (!action->isSeparator() && action->text() != QStringLiteral("&About")) action->trigger();
    QCOMPARE(opened.Urls.size(), 3);
    QCOMPARE(opened.Urls[0], QUrl(QString::fromStdString(window->Global().HelpURL())));
    QCOMPARE(opened.Urls[1], QUrl(QString::fromStdString(window->Global().WebSiteURL())));
    // The support address must be valid and differ from the web site's.
    QVERIFY(opened.Urls[2].isValid());
    QVERIFY(opened.Urls[2] != opened.Urls[1]);
}

// A file stored as the output folder would be handed to whatever program the desktop has for it.
void MainWindowTest::anOutputFolderThatIsAFileIsNeverOpened() {
    TProgramFolder folder;
    const QString file = folder.File(QStringLiteral("notes.txt"));
    // Opening for writing creates the file empty, so a real file now stands where a folder is
    // expected.
    QFile(file).open(QIODevice::WriteOnly);
    folder.WriteSettings("[settings]\nOutPutDir=" + file.toStdString() + "\n");
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    TOpenedUrls opened;
    TSeenBox box;
    // box records the message box that the click raises, and closes it so the click returns.
    CloseNextMessageBox(box);
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("btnOpen")), Qt::LeftButton);
    QVERIFY(opened.Urls.isEmpty());
    QVERIFY(box.Seen);
    QVERIFY2(box.Text.contains(file), qPrintable(box.Text));
}

void MainWindowTest::aboutBoxShowsNameAndSite() {
    TProgramFolder folder;
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    TOpenedUrls opened;
    QString name;
    QSize size;
    // The handler is set up before the About entry is triggered, since the dialog has to be read
    // and closed while it is open.
    WhenModal([&](QWidget* about) {
        size = about->size();
        name = about->findChild<QLabel*>(QStringLiteral("lblName"))->text();
        QLabel* link = about->findChild<QLabel*>(QStringLiteral("lblWebSite"));
        // Emitting linkActivated follows the same path as clicking the link, without needing to
        // know where the link sits.
        emit link->linkActivated(QString::fromStdString(window->Global().WebSiteURL()));
        QTest::mouseClick(about->findChild<QPushButton*>(QStringLiteral("btnOk")), Qt::LeftButton);
    });
    TopMenu(*window, "&Help")->actions().last()->trigger();
    QCOMPARE(size, QSize(330, 168));
    QCOMPARE(name, QStringLiteral("Velmora MKV Converter ver 1.20 "));
    // Only the link opens an address. Pressing Ok opens none.
    QCOMPARE(opened.Urls.size(), 1);
}

void MainWindowTest::errorsReachingTheEventLoopAreShown_data() {
    QTest::addColumn<bool>("engineError");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("icon");
    // The table's rule is that a period is added unless the text already ends in "!", "." or a
    // blank; "Is it there?" still gets one. Engine errors show a warning icon and other errors a
    // critical one.
    QTest::newRow("engine, letter") << true << "Unknown encoder xyz"
                                    << "Unknown encoder xyz." << int(QMessageBox::Warning);
    QTest::newRow("engine, digit") << true << "Error code 22"
                                   << "Error code 22." << int(QMessageBox::Warning);
    QTest::newRow("other, question") << false << "Is it there?"
                                     << "Is it there?." << int(QMessageBox::Critical);
    QTest::newRow("other, bang") << false << "Failed!"
                                 << "Failed!" << int(QMessageBox::Critical);
    QTest::newRow("other, period") << false << "Failed."
                                   << "Failed." << int(QMessageBox::Critical);
    QTest::newRow("other, blank") << false << "Failed "
                                  << "Failed " << int(QMessageBox::Critical);
}

void MainWindowTest::errorsReachingTheEventLoopAreShown() {
    QFETCH(bool, engineError);
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QFETCH(int, icon);
    SetApplicationTitle(QStringLiteral("Velmora MKV Converter"));
    TSeenBox seen;
    CloseNextMessageBox(seen);
    QObject target;
    // The exception is thrown from a timer callback, so it leaves through the event loop and not
    // through this test's own code.
    QTimer::singleShot(0, &target, [engineError, message] {
        if (engineError) throw FFmpegException(message.toStdString());
        throw std::runtime_error(message.toStdString());
    });
    // QTRY_VERIFY keeps the event loop running until the timer fires and the handler has shown its
    // box.
    QTRY_VERIFY(seen.Seen);
    QCOMPARE(seen.Text, shown);
    QCOMPARE(int(seen.Icon), icon);
    QCOMPARE(seen.Caption, QStringLiteral("Velmora MKV Converter"));
}

// A window closed at once (a second copy that quits, a test) leaves a splash that looks at it: the
// splash must see that it is gone and go too.
void MainWindowTest::theSplashGoesWhenTheWindowClosesFirst() {
    TProgramFolder folder;
    const auto splash = [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<TfrmCover*>(widget)) return true;
        return false;
    };
    // The started main window is deleted at once. The splash is still up right after, and must
    // notice and close within five seconds.
    delete StartVelmora({}, folder.Locations());
    QVERIFY(splash());
    QTRY_VERIFY_WITH_TIMEOUT(!splash(), 5000);
}

int main(int argc, char** argv) {
    // A custom main, in place of QTEST_MAIN, builds the program's own application object and base
    // style. errorsReachingTheEventLoopAreShown relies on that object to show exceptions thrown
    // from the event loop.
    TVelmoraApplication application(argc, argv);
    InstallBaseStyle(application);
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainWindowTest.moc"
