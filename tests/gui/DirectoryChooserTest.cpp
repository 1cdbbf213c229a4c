// The output folder chooser and the main window's folder box, Brows and Open.
#include "Application.h"
#include "DirectoryChooser.h"
#include "GuiTestSupport.h"
#include "MainWindow.h"
#include "ThemeManager.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <memory>

namespace {

// Drives the output folder chooser that the main window's Brows button opens, and checks the
// folder box and the OutPutDir value in the settings file. ChooseWhenOpen arms a WhenModal hook
// before btnBrowsClick is called, and that hook then works inside the chooser: it selects a folder
// and presses Ok or Cancel. StoredFolder reads the settings file from disk, giving "(none)" when
// no value is stored. Each case uses a fresh TProgramFolder, so nothing written in one case is
// seen by another.
QString StoredFolder(const TProgramFolder& folder) {
    return QString::fromStdString(
        TIniFile(folder.SettingsFile().toStdWString()).ReadString("settings", "OutPutDir", "(none)"));
}

// Chooses `target` in the chooser that Brows opens, then presses the button.
void ChooseWhenOpen(const QString& target, const char* button, bool* refused = nullptr) {
    // The hook runs only after ChooseWhenOpen has returned, so target and button are captured by
    // value; refused points to a bool the caller keeps until btnBrowsClick returns.
    WhenModal([target, button, refused](QWidget* modal) {
        auto* chooser = qobject_cast<TfmDirectory*>(modal);
        // The hook may also see other modal widgets, and anything that is not the chooser is
        // passed over.
        if (!chooser) return;
        QCOMPARE(chooser->windowTitle(), QStringLiteral("Brows"));
        QCOMPARE(chooser->size(), QSize(322, 351));
        chooser->SelectFolder(target);
        QCOMPARE(chooser->SelectedFolder(), target);
        if (refused) {
            // CloseNextMessageBox is armed before the click, so the refusal message is closed and
            // its text, icon and caption are recorded for the checks below.
            auto* seen = new TSeenBox;
            CloseNextMessageBox(*seen);
            QTest::mouseClick(chooser->findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
            // The message box comes up through the event loop after the click, so this waits for
            // it rather than checking at once.
            QTRY_VERIFY(seen->Seen);
            QCOMPARE(
                seen->Text,
                QStringLiteral("Output folder cannot be located in CD-ROM.Please select another folder."));
            QCOMPARE(seen->Icon, QMessageBox::Information);
            QCOMPARE(seen->Caption, QStringLiteral("Velmora MKV Converter"));
            delete seen;
            *refused = chooser->isVisible() && chooser->Result().isEmpty();
            // Cancelling ends the modal loop so that btnBrowsClick can return to the test.
            chooser->CancelClick();
            return;
        }
        QTest::mouseClick(chooser->findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
    });
}

} // namespace

class DirectoryChooserTest : public QObject {
    Q_OBJECT
  private slots:
    void chosenFolderIsStoredAndShown();
    void cancelLeavesTheFolder();
    void readOnlyFolderIsRefusedAndChooserStays();
    void sameFolderWritesNothing();
    void openShowsTheFolder();
    void opensAtTheCurrentFolderInView();
};

void DirectoryChooserTest::chosenFolderIsStoredAndShown() {
    TProgramFolder folder;
    const QString target = folder.File(QStringLiteral("chosen"));
    QDir().mkpath(target);
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    ChooseWhenOpen(target, "btnOk");
    window->btnBrowsClick();
    QCOMPARE(window->OutputFolderBox()->text(), target);
    QCOMPARE(StoredFolder(folder), target);
    QVERIFY(window->OutputFolderBox()->isReadOnly());
}

void DirectoryChooserTest::cancelLeavesTheFolder() {
    TProgramFolder folder;
    const QString target = folder.File(QStringLiteral("chosen"));
    QDir().mkpath(target);
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    const QString before = window->OutputFolderBox()->text();
    ChooseWhenOpen(target, "btnCancel");
    window->btnBrowsClick();
    QCOMPARE(window->OutputFolderBox()->text(), before);
    QCOMPARE(StoredFolder(folder), before);
    QVERIFY(window->DirectoryChooser()->Result().isEmpty());
}

void DirectoryChooserTest::readOnlyFolderIsRefusedAndChooserStays() {
    TProgramFolder folder;
    const QString disc = folder.File(QStringLiteral("disc"));
    QDir().mkpath(disc);
    // The folder is marked read-only, so Ok on it must bring up the CD-ROM message instead of
    // storing the folder.
    folder.ReadOnlyFolders.insert(disc.toStdWString());
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    const QString before = StoredFolder(folder);
    bool refused = false;
    ChooseWhenOpen(disc, "btnOk", &refused);
    window->btnBrowsClick();
    QVERIFY(refused);
    QCOMPARE(StoredFolder(folder), before);
    QCOMPARE(window->OutputFolderBox()->text(), before);
}

void DirectoryChooserTest::sameFolderWritesNothing() {
    TProgramFolder folder;
    const QString target = folder.File(QStringLiteral("chosen"));
    QDir().mkpath(target);
    // The target is stored before the window opens, so the folder box already shows it when Brows
    // is pressed.
    folder.WriteSettings("[settings]\nOutPutDir=" + target.toStdString() + "\n");
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    // the file is changed behind the window's back; choosing the shown folder must not write
    folder.WriteSettings("[settings]\nOutPutDir=elsewhere\n");
    ChooseWhenOpen(target, "btnOk");
    window->btnBrowsClick();
    // Still reading "elsewhere" proves that choosing the folder already shown wrote nothing to the
    // file.
    QCOMPARE(StoredFolder(folder), QStringLiteral("elsewhere"));
}

void DirectoryChooserTest::openShowsTheFolder() {
    TProgramFolder folder;
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    TOpenedUrls opened;
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("btnOpen")), Qt::LeftButton);
    // No folder is stored, so Open shows the default, videoconverter under the home folder.
    QCOMPARE(opened.Urls,
             QList<QUrl>{QUrl::fromLocalFile(folder.Home() + QStringLiteral("/videoconverter"))});
}

void DirectoryChooserTest::opensAtTheCurrentFolderInView() {
    TProgramFolder folder;
    // deep enough, and among enough siblings, that the tree must scroll to show it
    QString current = folder.Home();
    // Builds a00 to a29, then b00 to b29 inside a29, and so on; current ends as
    // Home/a29/b29/c29/d29, the last of 30 siblings at every level.
    for (const char* part : {"a", "b", "c", "d"}) {
        for (int i = 0; i < 30; ++i)
            QDir(current).mkpath(
                QStringLiteral("%1%2").arg(QString::fromLatin1(part)).arg(i, 2, 10, QLatin1Char('0')));
        current += QStringLiteral("/%1%2").arg(QString::fromLatin1(part)).arg(29);
    }
    folder.WriteSettings("[settings]\nOutPutDir=" + current.toStdString() + "\n");
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    QCOMPARE(window->OutputFolderBox()->text(), current);
    bool checked = false;
    WhenModal([&](QWidget* modal) {
        auto* chooser = qobject_cast<TfmDirectory*>(modal);
        QVERIFY(chooser);
        // The chooser may select the stored folder after it is shown, so this waits for it.
        QTRY_COMPARE(chooser->SelectedFolder(), current);
        QTreeView* tree = chooser->Tree();
        // The current item's rectangle must lie inside the viewport, so the tree has scrolled it
        // into view.
        QTRY_VERIFY(tree->viewport()->rect().contains(tree->visualRect(tree->currentIndex())));
        checked = true;
        chooser->CancelClick();
    });
    window->btnBrowsClick();
    QVERIFY(checked);
}

int main(int argc, char** argv) {
    TVelmoraApplication application(argc, argv);
    InstallBaseStyle(application);
    // Every message box caption comes from this title, which ChooseWhenOpen compares against.
    SetApplicationTitle(QStringLiteral("Velmora MKV Converter"));
    DirectoryChooserTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DirectoryChooserTest.moc"
