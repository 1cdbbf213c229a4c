// The preferences window: what it shows from the settings file, the rules of its boxes and quality
// controls, Brows and Open, and what Default, Ok and Cancel leave in the file.
#include "Application.h"
#include "DirectoryChooser.h"
#include "GuiTestSupport.h"
#include "Preferences.h"
#include "WindowShots.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

// The window over a scratch program folder, owned by a main window stand-in that also owns the
// folder chooser.
struct TPreferenceWindow {
    TPreferenceWindow() : Global(Folder.Locations()) {
        Owner.setGeometry(200, 150, 754, 517);
        Chooser = new TfmDirectory(Global, &Owner);
        Window = new TfrmPreference(
            Global, [this] { return Chooser; }, &Owner);
    }

    // Shows it as the menu would, after the settings file got `settings`.
    bool Open(const std::string& settings = {}) {
        // An empty `settings` leaves the settings file as it is, so a later `Open()` after Cancel
        // or Ok shows whatever the previous showing left in the file.
        if (!settings.empty()) Folder.WriteSettings(settings);
        Window->show();
        // Returns whether the window was exposed; every test wraps this in QVERIFY, so a window
        // that never appears fails the test here rather than in a later lookup.
        return QTest::qWaitForWindowExposed(Window);
    }

    // Looks a control up by its object name; the tests name each control by the name the window
    // gives it, and `findChild` gives null for a name it does not find.
    template <class Widget> Widget* Child(const char* name) const {
        return Window->findChild<Widget*>(QString::fromLatin1(name));
    }
    QCheckBox* Box(const char* name) const { return Child<QCheckBox>(name); }
    void Click(const char* name) const { QTest::mouseClick(Child<QAbstractButton>(name), Qt::LeftButton); }
    // Reads one key of the `settings` section straight from the file on disk; a key that was never
    // written reads as "(none)", which differs from a stored empty value.
    QString Stored(const char* key) const {
        return QString::fromStdString(
            TIniFile(Folder.SettingsFile().toStdWString()).ReadString("settings", key, "(none)"));
    }
    // The folder the window falls back to: the scratch home plus "/videoconverter". It is shown
    // when there is no settings file or after Default, and it is stored when the folder is left
    // empty.
    QString DefaultFolder() const { return Folder.Home() + QStringLiteral("/videoconverter"); }
    // The priority radio buttons share the window's button group, and their ids are compared with
    // the stored priority number (0 to 3, matching rdPriority0 to rdPriority3).
    int CheckedPriority() const { return Window->findChild<QButtonGroup*>()->checkedId(); }

    // Folder must stay declared before Global, because Global is built from `Folder.Locations()`.
    // Owner comes after Global, so Owner and the widgets it parents are destroyed before the
    // settings object they were given.
    TProgramFolder Folder;
    TGlobalObject Global;
    QWidget Owner;
    TfmDirectory* Chooser;
    TfrmPreference* Window;
};

// What the window shows: folder, the four boxes (small, full, bmp, jpg), quality, priority.
struct TShown {
    QString Folder;
    bool Small, Full, Bmp, Jpg;
    int Quality;
    int Priority;
};

// Checks the spin box and the slider separately, so the check also proves they show one and the
// same quality.
void CompareShown(const TPreferenceWindow& w, const TShown& expected) {
    QCOMPARE(w.Child<QLineEdit>("edtSnapDirectory")->text(), expected.Folder);
    QCOMPARE(w.Box("ckSmallSize")->isChecked(), expected.Small);
    QCOMPARE(w.Box("ckFullSize")->isChecked(), expected.Full);
    QCOMPARE(w.Box("ckBmp")->isChecked(), expected.Bmp);
    QCOMPARE(w.Box("ckJpg")->isChecked(), expected.Jpg);
    QCOMPARE(w.Child<QSpinBox>("spedCmp")->value(), expected.Quality);
    QCOMPARE(w.Child<QSlider>("trcCmp")->value(), expected.Quality);
    // the quality controls work exactly while JPG is ticked
    QCOMPARE(w.Child<QSpinBox>("spedCmp")->isEnabled(), expected.Jpg);
    QCOMPARE(w.Child<QSlider>("trcCmp")->isEnabled(), expected.Jpg);
    QCOMPARE(w.CheckedPriority(), expected.Priority);
}

// Chooses `target` in the folder chooser that Brows opens, with its Ok or Cancel.
void ChooseWhenOpen(const QString& target, const char* button) {
    // The handler is armed before Brows is clicked, because the test reads the folder as soon as
    // the click returns.
    WhenModal([target, button](QWidget* modal) {
        auto* chooser = qobject_cast<TfmDirectory*>(modal);
        // Any modal window that is not the folder chooser is left untouched.
        if (!chooser) return;
        chooser->SelectFolder(target);
        QTest::mouseClick(chooser->findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
    });
}

} // namespace

class PreferencesTest : public QObject {
    Q_OBJECT
  private slots:
    void showsTheStoredSettings_data();
    void showsTheStoredSettings();
    void windowHoldsItsControls();
    void lastSizeOrFormatCannotBeUnticked_data();
    void lastSizeOrFormatCannotBeUnticked();
    void qualityControlsMoveTogether();
    void defaultThenCancelWritesNothing();
    void defaultThenOkWritesTheDefaults();
    void okWritesWhatTheWindowShows();
    void browsStoresTheFolderEvenWhenCancelled();
    void emptyFolderIsStoredAsTheDefaultFolder();
    void openShowsTheStoredFolder();
    void simultaneousConversionsStayWithinTheProcessor();
    void takesTheThemeOnEveryShowing();
};

// Each row is settings text, then the expected small, full, bmp and jpg boxes, quality and
// priority. With no file the window shows every box ticked, quality 30 and priority 1. These are
// not the values Default gives.
void PreferencesTest::showsTheStoredSettings_data() {
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("small");
    QTest::addColumn<bool>("full");
    QTest::addColumn<bool>("bmp");
    QTest::addColumn<bool>("jpg");
    QTest::addColumn<int>("quality");
    QTest::addColumn<int>("priority");
    QTest::newRow("no file") << QString() << true << true << true << true << 30 << 1;
    // Keys spelt with different capitals ("Priority", "priority") are expected to be read alike.
    // Keys left out keep their defaults, so full and jpg stay ticked here.
    QTest::newRow("stored") << QStringLiteral("snapSmallSize=0\nsnapBmp=0\njpgCmp=85\nPriority=3\n") << false
                            << true << false << true << 85 << 3;
    QTest::newRow("jpg off") << QStringLiteral("snapFullSize=0\nsnapJpg=0\njpgCmp=5\npriority=0\n") << true
                             << false << true << false << 5 << 0;
    // Out-of-range values are not shown as stored: quality 400 shows as 100, the maximum, and
    // priority 7 falls back to 1.
    QTest::newRow("out of range") << QStringLiteral("jpgCmp=400\npriority=7\n") << true << true << true
                                  << true << 100 << 1;
}

void PreferencesTest::showsTheStoredSettings() {
    QFETCH(QString, settings);
    QFETCH(bool, small);
    QFETCH(bool, full);
    QFETCH(bool, bmp);
    QFETCH(bool, jpg);
    QFETCH(int, quality);
    QFETCH(int, priority);
    TPreferenceWindow w;
    const QString folder = w.Folder.File(QStringLiteral("snaps"));
    // With settings, the folder key points at a "snaps" path inside the scratch folder. Without
    // settings no file is written at all, and the default folder is expected.
    const std::string text = settings.isEmpty() ? std::string()
                                                : "[settings]\nsnapOutPutDir=" + folder.toStdString() + "\n" +
                                                      settings.toStdString();
    QVERIFY(w.Open(text));
    CompareShown(w,
                 {settings.isEmpty() ? w.DefaultFolder() : folder, small, full, bmp, jpg, quality, priority});
    // The folder text cannot be typed in; only Brows changes it.
    QVERIFY(w.Child<QLineEdit>("edtSnapDirectory")->isReadOnly());
}

void PreferencesTest::windowHoldsItsControls() {
    TPreferenceWindow w;
    QVERIFY(w.Open());
    QCOMPARE(w.Window->windowTitle(), QStringLiteral("Preference"));
    // A fixed 480 x 390 window centred on the owner. The owner at 200,150 with size 754 x 517 has
    // its centre at (576, 408), and the window's centre must be the same.
    QCOMPARE(w.Window->size(), QSize(480, 390));
    QCOMPARE(w.Window->geometry().center(), w.Owner.geometry().center());
    const struct {
        const char* Name;
        const char* Text;
    } captions[] = {{"btnBrows", "&Brows"},      {"btnOpen", "O&pen"},      {"ckSmallSize", "Small Size"},
                    {"ckFullSize", "Full Size"}, {"ckBmp", "BMP"},          {"ckJpg", "JPG"},
                    {"btnDefault", "&Default"},  {"btnOk", "&Ok"},          {"btnCancel", "&Cancel"},
                    {"rdPriority0", "Idle"},     {"rdPriority1", "Normal"}, {"rdPriority2", "Lower"},
                    {"rdPriority3", "Lowest"}};
    for (const auto& c : captions)
        QCOMPARE(w.Child<QAbstractButton>(c.Name)->text(), QString::fromLatin1(c.Text));
    QStringList labels;
    for (const QLabel* label : w.Window->findChildren<QLabel*>())
        labels << label->text();
    for (const char* text :
         {"Snapshot folder:", "Snapshot size:", "Snapshot format:", "Jpg Compression Quality:",
          "(The higher the value, the better the image quality.)"})
        QVERIFY2(labels.contains(QString::fromLatin1(text)), text);
    const QString hint = w.Child<QSpinBox>("spedCmp")->toolTip();
    QVERIFY(hint.startsWith(
        QStringLiteral("Use Compression Quality to set the compression quality of the \nJPEG")));
    QVERIFY(hint.endsWith(
        QStringLiteral(",\n the smaller the resulting file size, but at the expense of picture quality.")));
    // The tooltip's text is spread over eight lines, joined by seven line breaks.
    QCOMPARE(hint.count(QLatin1Char('\n')), 7);
}

// Each row gives the settings, the box to click, whether it must still be ticked afterwards, and
// the warning expected (empty for none). A box that is the last ticked size or format refuses to
// be unticked.
void PreferencesTest::lastSizeOrFormatCannotBeUnticked_data() {
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("message");
    const QString format = QStringLiteral("At least one snapshot format must be chosen.");
    const QString size = QStringLiteral("At least one snapshot size must be chosen.");
    QTest::newRow("jpg only") << QStringLiteral("snapBmp=0\nsnapJpg=1") << "ckJpg" << true << format;
    QTest::newRow("bmp only") << QStringLiteral("snapBmp=1\nsnapJpg=0") << "ckBmp" << true << format;
    // Only small is turned off, and a missing full key means ticked, so full is the only size left
    // and clicking it is refused.
    QTest::newRow("full only") << QStringLiteral("snapSmallSize=0") << "ckFullSize" << true << size;
    QTest::newRow("small only") << QStringLiteral("snapFullSize=0") << "ckSmallSize" << true << size;
    QTest::newRow("jpg with bmp") << QStringLiteral("snapBmp=1\nsnapJpg=1") << "ckJpg" << false << QString();
    QTest::newRow("small with full") << QStringLiteral("snapFullSize=1") << "ckSmallSize" << false
                                     << QString();
    // Ticking a box that is off never warns, even though jpg was not the last format.
    QTest::newRow("jpg ticked again")
        << QStringLiteral("snapBmp=1\nsnapJpg=0") << "ckJpg" << true << QString();
}

void PreferencesTest::lastSizeOrFormatCannotBeUnticked() {
    QFETCH(QString, settings);
    QFETCH(QString, clicked);
    QFETCH(bool, ticked);
    QFETCH(QString, message);
    TPreferenceWindow w;
    QVERIFY(w.Open("[settings]\n" + settings.toStdString() + "\n"));
    TSeenBox seen;
    // The closer is armed before the click, because the warning box would otherwise wait for
    // someone to close it.
    if (!message.isEmpty()) CloseNextMessageBox(seen);
    QCheckBox* box = w.Box(clicked.toLatin1().constData());
    QTest::mouseClick(box, Qt::LeftButton);
    if (!message.isEmpty()) {
        QTRY_VERIFY(seen.Seen);
        QCOMPARE(seen.Text, message);
        QCOMPARE(seen.Caption, QStringLiteral("Warning"));
        QCOMPARE(seen.Icon, QMessageBox::Warning);
    }
    QCOMPARE(box->isChecked(), ticked);
    // Whatever the click did, the quality controls follow the jpg box.
    QCOMPARE(w.Child<QSpinBox>("spedCmp")->isEnabled(), w.Box("ckJpg")->isChecked());
    QCOMPARE(w.Child<QSlider>("trcCmp")->isEnabled(), w.Box("ckJpg")->isChecked());
    // the settings change only with Ok
    QCOMPARE(w.Folder.SettingsText(), "[settings]\n" + settings.toStdString() + "\n");
}

void PreferencesTest::qualityControlsMoveTogether() {
    TPreferenceWindow w;
    QVERIFY(w.Open("[settings]\njpgCmp=50\n"));
    auto* spin = w.Child<QSpinBox>("spedCmp");
    auto* bar = w.Child<QSlider>("trcCmp");
    QCOMPARE(bar->tickInterval(), 10);
    bar->setFocus();
    // PageUp moves the slider by its step of 10 (50 to 60), and the spin box follows.
    QTest::keyClick(bar, Qt::Key_PageUp);
    QCOMPARE(bar->value(), 60);
    QCOMPARE(spin->value(), 60);
    QTest::keyClick(bar, Qt::Key_End);
    QCOMPARE(spin->value(), 100);
    spin->setFocus();
    QTest::keyClick(spin, Qt::Key_Up);
    // 100 is the maximum, so Up at 100 leaves the value at 100.
    QCOMPARE(spin->value(), 100);
    QTest::keyClick(spin, Qt::Key_Down);
    QCOMPARE(bar->value(), 99);
    // typing is refused: only the arrows and the slider choose the value
    QTest::keyClicks(spin, QStringLiteral("5"));
    QCOMPARE(spin->value(), 99);
    // Home takes the slider to its minimum of 1, and both controls share that minimum.
    QTest::keyClick(bar, Qt::Key_Home);
    QCOMPARE(spin->value(), 1);
    QCOMPARE(spin->minimum(), 1);
    QCOMPARE(bar->minimum(), 1);
}

void PreferencesTest::defaultThenCancelWritesNothing() {
    TPreferenceWindow w;
    const std::string stored =
        "[settings]\nsnapOutPutDir=/media/snaps\nsnapSmallSize=1\nsnapJpg=1\njpgCmp=70\n"
        "priority=3\nsimultaneous=2\n";
    QVERIFY(w.Open(stored));
    w.Click("btnDefault");
    // After Default the window shows the default folder, full and bmp ticked, small and jpg off,
    // quality 20, priority Normal (1), and one simultaneous conversion.
    CompareShown(w, {w.DefaultFolder(), false, true, true, false, 20, 1});
    QCOMPARE(w.Child<QSpinBox>("spedSimultaneous")->value(), 1);
    w.Click("btnCancel");
    QVERIFY(!w.Window->isVisible());
    QCOMPARE(w.Folder.SettingsText(), stored);
    // the next showing starts from the file again
    QVERIFY(w.Open());
    // The file leaves snapFullSize and snapBmp out, so they show ticked when the window opens
    // again.
    CompareShown(w, {QStringLiteral("/media/snaps"), true, true, true, true, 70, 3});
}

void PreferencesTest::defaultThenOkWritesTheDefaults() {
    TPreferenceWindow w;
    QVERIFY(w.Open("[settings]\nsnapOutPutDir=/media/snaps\njpgCmp=70\npriority=3\nsimultaneous=2\n"));
    w.Click("btnDefault");
    w.Click("btnOk");
    QVERIFY(!w.Window->isVisible());
    QCOMPARE(w.Window->result(), int(QDialog::Accepted));
    const struct {
        const char* Key;
        QString Value;
    } expected[] = {{"SnapOutPutDir", w.DefaultFolder()},   {"snapFullSize", QStringLiteral("1")},
                    {"snapSmallSize", QStringLiteral("0")}, {"snapBmp", QStringLiteral("1")},
                    {"snapJpg", QStringLiteral("0")},       {"jpgCmp", QStringLiteral("20")},
                    {"Priority", QStringLiteral("1")},      {"simultaneous", QStringLiteral("1")}};
    // Each key is read back from the file, so a key that Ok did not write would read as "(none)"
    // and fail.
    for (const auto& e : expected)
        QCOMPARE(w.Stored(e.Key), e.Value);
}

void PreferencesTest::okWritesWhatTheWindowShows() {
    TPreferenceWindow w;
    QVERIFY(w.Open());
    // With no file every box starts ticked, so unticking small and bmp is allowed: full and jpg
    // remain. PageDown takes the quality from its starting 30 to 20.
    w.Click("ckSmallSize");
    w.Click("ckBmp");
    w.Click("rdPriority3");
    auto* bar = w.Child<QSlider>("trcCmp");
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_PageDown);
    w.Click("btnOk");
    // keys that were missing are written with the program's own spelling
    const std::string text = w.Folder.SettingsText();
    for (const char* line : {"snapOutPutDir=", "snapSmallSize=0\n", "snapFullSize=1\n", "snapBmp=0\n",
                             "snapJpg=1\n", "jpgCmp=20\n", "priority=3\n", "simultaneous=1\n"})
        QVERIFY2(text.find(line) != std::string::npos, line);
}

// The chooser's Ok stores the folder at once. The window's own Cancel does not undo it, and the
// next showing shows the chosen folder.
void PreferencesTest::browsStoresTheFolderEvenWhenCancelled() {
    TPreferenceWindow w;
    const QString chosen = w.Folder.File(QStringLiteral("shots"));
    QDir().mkpath(chosen);
    QVERIFY(w.Open("[settings]\nsnapOutPutDir=/media/snaps\n"));
    // a cancelled chooser changes nothing
    ChooseWhenOpen(chosen, "btnCancel");
    w.Click("btnBrows");
    QCOMPARE(w.Child<QLineEdit>("edtSnapDirectory")->text(), QStringLiteral("/media/snaps"));
    QCOMPARE(w.Stored("SnapOutPutDir"), QStringLiteral("/media/snaps"));

    ChooseWhenOpen(chosen, "btnOk");
    w.Click("btnBrows");
    QCOMPARE(w.Child<QLineEdit>("edtSnapDirectory")->text(), chosen);
    QCOMPARE(w.Stored("SnapOutPutDir"), chosen);
    w.Click("btnCancel");
    QCOMPARE(w.Stored("SnapOutPutDir"), chosen);
    QVERIFY(w.Open());
    QCOMPARE(w.Child<QLineEdit>("edtSnapDirectory")->text(), chosen);
}

// An empty stored folder is shown empty, but Ok writes the default folder in its place.
void PreferencesTest::emptyFolderIsStoredAsTheDefaultFolder() {
    TPreferenceWindow w;
    QVERIFY(w.Open("[settings]\nSnapOutPutDir=\n"));
    QCOMPARE(w.Child<QLineEdit>("edtSnapDirectory")->text(), QString());
    w.Click("btnOk");
    QCOMPARE(w.Stored("SnapOutPutDir"), w.DefaultFolder());
}

void PreferencesTest::openShowsTheStoredFolder() {
    TPreferenceWindow w;
    TOpenedUrls opened;
    QVERIFY(w.Open("[settings]\nsnapOutPutDir=/media/snaps\n"));
    w.Click("btnOpen");
    // Open hands the stored folder to the desktop as a local file URL, which `TOpenedUrls`
    // records.
    QCOMPARE(opened.Urls, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/media/snaps"))});
    // a folder text of two characters or fewer opens nothing
    const struct {
        const char* Folder;
        qsizetype Opened;
    } cases[] = {{"/m", 1}, {"/mn", 2}};
    for (const auto& c : cases) {
        // The window is hidden first, so that `Open` shows it again and it reads the newly written
        // file.
        w.Window->hide();
        QVERIFY(w.Open(std::string("[settings]\nsnapOutPutDir=") + c.Folder + "\n"));
        w.Click("btnOpen");
        QCOMPARE(opened.Urls.size(), c.Opened);
    }
    QCOMPARE(opened.Urls.last(), QUrl::fromLocalFile(QStringLiteral("/mn")));
}

void PreferencesTest::simultaneousConversionsStayWithinTheProcessor() {
    TPreferenceWindow w;
    // The spin box's maximum is the core count reported by Qt, taken as at least 1.
    const int cores = std::max(QThread::idealThreadCount(), 1);
    QVERIFY(w.Open("[settings]\nsimultaneous=500\n"));
    auto* spin = w.Child<QSpinBox>("spedSimultaneous");
    QCOMPARE(spin->maximum(), cores);
    QCOMPARE(spin->value(), cores);
    spin->setFocus();
    QTest::keyClick(spin, Qt::Key_Home);
    // Whatever the core count, these keys leave the value at 1, and Ok stores "1".
    QTest::keyClick(spin, Qt::Key_Down);
    QCOMPARE(spin->value(), 1);
    w.Click("btnOk");
    QCOMPARE(w.Stored("simultaneous"), QStringLiteral("1"));
}

void PreferencesTest::takesTheThemeOnEveryShowing() {
    TPreferenceWindow w;
    CheckThemedShowings(w.Window, QStringLiteral("preferences"));
}

int main(int argc, char** argv) {
    TVelmoraApplication application(argc, argv);
    // The base style and the application title are set once, before any test window is made.
    InstallBaseStyle(application);
    SetApplicationTitle(QStringLiteral("Velmora MKV Converter"));
    PreferencesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PreferencesTest.moc"
