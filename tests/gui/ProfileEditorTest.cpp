// The output profile editor: what it shows for a format, the boxes' key filters and leave checks,
// Default, Cancel and Ok (through the profile mapping), the format list inside it, and what the
// next conversion takes from the profile it wrote.
#include "Application.h"
#include "FormatDropDown.h"
#include "GuiTestSupport.h"
#include "MainWindow.h"
#include "OutputOptionsBuilder.h"
#include "ProfileEditor.h"
#include "ThemeManager.h"
#include "WindowShots.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// Members are built in declaration order, so Folder must stay before Global and Global before
// Window: the global object is made from the folder's locations and the settings window from the
// global object.
struct TEditor {
    // Held by reference, so the program folder has to outlive the editor; each test declares the
    // folder first in the same scope.
    TProgramFolder& Folder;
    TGlobalObject Global;
    TfrmSettings Window;
    explicit TEditor(TProgramFolder& folder)
        : Folder(folder), Global(folder.Locations()), Window(Global, nullptr) {}
    // Returns whether the window really became active; the key filters and leave checks below act
    // on focus, which an inactive window would not give.
    bool Show() {
        Window.show();
        QApplication::setActiveWindow(&Window);
        return QTest::qWaitForWindowActive(&Window);
    }
    // The combo box the window shows for one profile list, as its Control method maps it.
    QComboBox* Box(TProfileList list) const { return Window.Control(list); }
    // Read after Ok or Cancel to see what the window wrote to the settings file.
    TIniFile Settings() const { return Global.Settings(); }
    // Finds the push button by object name and clicks it; a wrong name makes findChild return
    // null.
    void Click(const char* button) {
        QTest::mouseClick(Window.findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
    }
    // Leaves a box the way Tab does.
    void Leave(TProfileList list) {
        // Tab-like leaving: focus goes to the video bit rate box when leaving video size, and to
        // video size from any other box, so it always lands on a box other than the one left; that
        // focus change is what runs the leave check.
        QComboBox* next = Box(list == plVideoSize ? plVideoBitRate : plVideoSize);
        next->setFocus(Qt::TabFocusReason);
    }
    // Focus comes first so the typed keys pass through that box's key filter, as a user's would.
    void Type(TProfileList list, const QString& keys) {
        Box(list)->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(Box(list), keys);
    }
};

// Item texts in list order; a box with no items gives an empty list.
QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// Warnings are dropped and every question is answered yes, so building conversion options never
// stops on a dialog.
class TNoPrompts : public TUserPrompts {
  public:
    void Warning(const std::string&) override {}
    bool Question(const std::string&, const std::string&) override { return true; }
};

// Reads one key of the per-format section formatInfo<code>; "(none)" marks a missing key, so a
// test can tell it from a key written empty (paraVideoSize "" against paraVideoEncoder "(none)"
// for code 999).
std::string Stored(const TIniFile& settings, int code, const char* key) {
    return settings.ReadString("formatInfo" + std::to_string(code), key, "(none)");
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows for the slot of the same
// name.
class ProfileEditorTest : public QObject {
    Q_OBJECT
  private slots:
    void freshSettingsShowTheDefaultFormat();
    void frameSizeKeysAndLeaveCheck_data();
    void frameSizeKeysAndLeaveCheck();
    void numberBoxesRefuseOtherKeys();
    void numberBoxesLeaveCheck_data();
    void numberBoxesLeaveCheck();
    void typedValueIsStoredAndShownAgain();
    void audioFormatSwitchesTheVideoGroupOff();
    void defaultAndCancel();
    void modernVideoFormatOffersQualityLevels();
    void flacOffersCompressionLevels();
    void missingCatalogueSectionDisablesEverything();
    void nextConversionUsesWhatOkWrote();
    void okOnAFreshProfileWritesWhatAConversionUses();
    void openedFromTheMainWindowAndRefillsIt();
    void takesTheCurrentTheme();
};

void ProfileEditorTest::freshSettingsShowTheDefaultFormat() {
    TProgramFolder folder;
    TEditor editor(folder);
    QVERIFY(editor.Show());
    QCOMPARE(editor.Window.size(), QSize(475, 416));
    QCOMPARE(editor.Window.windowTitle(), QStringLiteral("Settings"));
    QCOMPARE(editor.Window.FormatList()->Caption(), QStringLiteral("Apple iPod Video MPEG-4 Movie (*.mp4)"));
    QCOMPARE(Items(editor.Box(plVideoSize)), (QStringList{"320x240", "640x480", "as source"}));
    QCOMPARE(Items(editor.Box(plVideoEncoder)), (QStringList{"MPEG-4", "h264"}));
    // nothing stored yet: the catalogue's default position
    const TProfileChoices choices = LoadChoices(editor.Global.Formats(), 1);
    QCOMPARE(editor.Box(plVideoBitRate)->currentText(),
             QString::fromStdString(
                 choices.Items[plVideoBitRate][static_cast<size_t>(choices.Defaults[plVideoBitRate])]));
    QCOMPARE(editor.Window.ZoomList()->currentText(), QStringLiteral("Letterbox"));
    // Ok hides the window and writes the format choice, the profile section and the list state in
    // one go.
    editor.Click("btnOk");
    QVERIFY(!editor.Window.isVisible());
    const TIniFile settings = editor.Settings();
    QCOMPARE(settings.ReadString("settings", "FormatName", ""), std::string("iPod Video MPEG-4"));
    QCOMPARE(settings.ReadString("settings", "FormatCode", ""), std::string("1"));
    QCOMPARE(Stored(settings, 1, "Description"), std::string("iPod Video MPEG-4"));
    QCOMPARE(Stored(settings, 1, "paraVideoEncoder"), std::string("mpeg4"));
    QCOMPARE(Stored(settings, 1, "paraZoom"), std::string("lbox"));
    // Besides the profile, Ok stores the format list's state under the lstformat section.
    QCOMPARE(settings.ReadString("lstformat", "1", ""), std::string("1"));
}

void ProfileEditorTest::frameSizeKeysAndLeaveCheck_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");    // what the key filter let in
    QTest::addColumn<QString>("message"); // empty: none
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("after"); // the box's text after leaving
    const QString notValid = QStringLiteral("Frame Size is not a valid value!");
    const QString title = QStringLiteral("Velmora MKV Converter");
    // Odd sides are rounded down to even: 641x481 becomes 640x480, and the message names that
    // value.
    QTest::newRow("odd size") << "641x481"
                              << "641x481"
                              << "Frame Size must be a multiple of 2.\nThe correct value:640x480"
                              << "Input Error!"
                              << "640x480";
    // A zero side is raised to 2 rather than rounded down: 0x240 becomes 2x240.
    QTest::newRow("zero") << "0x240"
                          << "0x240"
                          << "Frame Size must be a multiple of 2.\nThe correct value:2x240"
                          << "Input Error!"
                          << "2x240";
    QTest::newRow("even") << "720x576"
                          << "720x576"
                          << ""
                          << ""
                          << "720x576";
    // Only the first letter gets past the key filter; "a" then fails the leave check, and the box
    // goes back to 640x480.
    QTest::newRow("letters after the first key") << "abc"
                                                 << "a" << notValid << title << "640x480";
    // The filter drops the second x but keeps the digits after it, so "32x2x4" arrives as "32x24",
    // which is even and passes without a message.
    QTest::newRow("second x refused") << "32x2x4"
                                      << "32x24"
                                      << ""
                                      << ""
                                      << "32x24";
    // A missing height gets past the key filter but not the leave check.
    QTest::newRow("no height") << "640x"
                               << "640x" << notValid << title << "640x480";
}

void ProfileEditorTest::frameSizeKeysAndLeaveCheck() {
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(QString, message);
    QFETCH(QString, caption);
    QFETCH(QString, after);
    // The title set here becomes the caption of the "not a valid value" message in two rows.
    SetApplicationTitle(QStringLiteral("Velmora MKV Converter"));
    TProgramFolder folder;
    TEditor editor(folder);
    QVERIFY(editor.Show());
    QComboBox* box = editor.Box(plVideoSize);
    // Emptied first so the typed keys are not added to the shown default.
    box->setEditText(QString());
    editor.Type(plVideoSize, typed);
    QCOMPARE(box->currentText(), kept);
    TSeenBox seen;
    // The message box is modal, so the closer has to be armed before the leave triggers it.
    CloseNextMessageBox(seen);
    editor.Leave(plVideoSize);
    if (message.isEmpty()) {
        // A short wait lets a message appear, if one were coming, before checking that none did.
        QTest::qWait(50);
        QVERIFY(!seen.Seen);
    } else {
        QTRY_VERIFY(seen.Seen);
        QCOMPARE(seen.Text, message);
        QCOMPARE(seen.Caption, caption);
        // Focus comes back only after the message box closes, hence the retrying check.
        QTRY_VERIFY(box->hasFocus()); // the box keeps the focus
    }
    QCOMPARE(box->currentText(), after);
}

// Here the message comes on the key itself, not on leaving: K is refused and "12" stays, while
// Backspace still passes and leaves "1".
void ProfileEditorTest::numberBoxesRefuseOtherKeys() {
    TProgramFolder folder;
    TEditor editor(folder);
    QVERIFY(editor.Show());
    QComboBox* box = editor.Box(plAudioBitRate);
    box->setEditText(QString());
    editor.Type(plAudioBitRate, QStringLiteral("12"));
    TSeenBox seen;
    CloseNextMessageBox(seen);
    QTest::keyClick(box, Qt::Key_K);
    QTRY_VERIFY(seen.Seen);
    QCOMPARE(seen.Text, QStringLiteral("Please enter numerical."));
    QCOMPARE(box->currentText(), QStringLiteral("12"));
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(box->currentText(), QStringLiteral("1"));
}

void ProfileEditorTest::numberBoxesLeaveCheck_data() {
    QTest::addColumn<int>("list");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // A blank inside the number, as a paste could bring, fails the check.
    QTest::newRow("video pasted blanks") << int(plVideoBitRate) << "1 000"
                                         << "Video BitRate is not a valid value!";
    QTest::newRow("audio empty") << int(plAudioBitRate) << ""
                                 << "Audio BitRate is not a valid value!";
    QTest::newRow("sample rate decimal") << int(plSampleRate) << "44.1"
                                         << "Audio SampleRate is not a valid value!";
    // "as source" is accepted in the video bit rate box although it is not a number.
    QTest::newRow("as source") << int(plVideoBitRate) << "as source"
                               << "";
    QTest::newRow("whole number") << int(plSampleRate) << "22050"
                                  << "";
}

// setEditText bypasses the key filter, so only the leave check judges the text.
void ProfileEditorTest::numberBoxesLeaveCheck() {
    QFETCH(int, list);
    QFETCH(QString, text);
    QFETCH(QString, message);
    TProgramFolder folder;
    TEditor editor(folder);
    QVERIFY(editor.Show());
    QComboBox* box = editor.Box(TProfileList(list));
    box->setFocus(Qt::TabFocusReason);
    box->setEditText(text); // as a paste would
    TSeenBox seen;
    CloseNextMessageBox(seen);
    // Moving focus to the video encoder box is the leave that runs the check.
    editor.Box(plVideoEncoder)->setFocus(Qt::TabFocusReason);
    if (message.isEmpty()) {
        QTest::qWait(50);
        QVERIFY(!seen.Seen);
        QCOMPARE(box->currentText(), text);
        return;
    }
    QTRY_VERIFY(seen.Seen);
    QCOMPARE(seen.Text, message);
    // After refusing the text the box shows item 1.
    QCOMPARE(box->currentIndex(), 1); // the second item stands in for the bad text
    QTRY_VERIFY(box->hasFocus());
}

// A typed text outside the items is stored as index -1 plus the text; a typed text equal to an
// item is stored by that item's index (640x480 gives 1).
void ProfileEditorTest::typedValueIsStoredAndShownAgain() {
    TProgramFolder folder;
    TEditor editor(folder);
    QVERIFY(editor.Show());
    editor.Box(plVideoBitRate)->setEditText(QStringLiteral("1234"));
    editor.Box(plVideoSize)->setEditText(QStringLiteral("640x480")); // typed, but one of the items
    editor.Click("btnOk");
    const TIniFile settings = editor.Settings();
    QCOMPARE(Stored(settings, 1, "iVideoBitRate"), std::string("-1"));
    QCOMPARE(Stored(settings, 1, "paraVideoBitRate"), std::string("1234"));
    QCOMPARE(Stored(settings, 1, "iVideoSize"), std::string("1"));
    // Showing the same window again reloads the stored profile, and both typed values come back.
    QVERIFY(editor.Show());
    QCOMPARE(editor.Box(plVideoBitRate)->currentText(), QStringLiteral("1234"));
    QCOMPARE(editor.Box(plVideoSize)->currentText(), QStringLiteral("640x480"));
}

void ProfileEditorTest::audioFormatSwitchesTheVideoGroupOff() {
    TProgramFolder folder;
    TEditor editor(folder);
    QVERIFY(editor.Show());
    TFormatDropDown* formats = editor.Window.FormatList();
    QTest::mouseClick(formats->Arrow(), Qt::LeftButton);
    QVERIFY(formats->ListShowing());
    TFormatListBox* list = formats->List();
    // Row 2 is the audio header; the press goes 8 pixels inside its left edge, and after it row 3
    // must be the MP3 entry.
    const QRect audioHeader = list->visualItemRect(list->item(2));
    QTest::mousePress(list->viewport(), Qt::LeftButton, {},
                      QPoint(audioHeader.left() + 8, audioHeader.center().y()));
    const QRect mp3 = list->visualItemRect(list->item(3));
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, mp3.center());
    // Picking a format closes the list and switches the window to code 200.
    QVERIFY(!formats->ListShowing());
    QCOMPARE(editor.Window.CurrentCode(), 200);
    QCOMPARE(formats->Caption(), QStringLiteral("MP3 MPEG Layer-3 Audio (*.mp3)"));
    // nothing is written until Ok
    QCOMPARE(editor.Settings().ReadString("settings", "FormatCode", "(none)"), std::string("(none)"));
    for (const TProfileList video : {plVideoSize, plVideoBitRate, plVideoEncoder, plFrameRate})
        QVERIFY(!editor.Box(video)->isEnabled());
    QVERIFY(!editor.Window.ZoomList()->isEnabled());
    for (const TProfileList audio : {plSampleRate, plAudioBitRate, plAudioEncoder, plChannel, plVolume})
        QVERIFY(editor.Box(audio)->isEnabled());
    QCOMPARE(Items(editor.Box(plAudioEncoder)), QStringList{"mp3"});
    // Volume is picked by its text; findText returns -1 if the item is missing, which would clear
    // the box.
    editor.Box(plVolume)->setCurrentIndex(editor.Box(plVolume)->findText(QStringLiteral("200%")));
    editor.Click("btnOk");
    const TIniFile settings = editor.Settings();
    QCOMPARE(Stored(settings, 200, "paraVideoEncoder"), std::string("(none)"));
    QCOMPARE(Stored(settings, 200, "paraAudioEncoder"), std::string("libmp3lame"));
    // 200% is stored as 512; with 100% stored as 256 in the fresh-profile test, that is 256 for
    // each 100%.
    QCOMPARE(Stored(settings, 200, "paraVolume"), std::string("512"));
    QCOMPARE(settings.ReadString("settings", "FormatCode", ""), std::string("200"));
    QCOMPARE(settings.ReadString("settings", "FormatName", ""),
             std::string("MP3 MPEG Layer-3 Audio (*.mp3)"));
    QCOMPARE(settings.ReadString("lstformat", "2", ""), std::string("0"));
}

void ProfileEditorTest::defaultAndCancel() {
    TProgramFolder folder;
    // Stored indexes pick items: iVideoBitRate=4 shows 1500, iAudioEncoder=1 shows mp3, and
    // paraZoom=full shows Full screen.
    folder.WriteSettings("[settings]\nFormatCode=102\nFormatName=MPEG-4 Video (*.mp4)\n"
                         "[formatInfo102]\niVideoBitRate=4\niAudioEncoder=1\niChannel=0\nparaZoom=full\n");
    // The whole settings text is kept so the test can prove Cancel writes nothing, even after
    // Default changed every box.
    const std::string before = folder.SettingsText();
    TEditor editor(folder);
    QVERIFY(editor.Show());
    QCOMPARE(editor.Box(plVideoBitRate)->currentText(), QStringLiteral("1500"));
    QCOMPARE(editor.Box(plAudioEncoder)->currentText(), QStringLiteral("mp3"));
    QCOMPARE(editor.Window.ZoomList()->currentText(), QStringLiteral("Full screen"));
    // Default only resets the boxes to the catalogue defaults; nothing reaches the settings until
    // Ok.
    editor.Click("btnDefault");
    QCOMPARE(editor.Box(plVideoBitRate)->currentText(), QStringLiteral("800"));
    QCOMPARE(editor.Box(plAudioEncoder)->currentText(), QStringLiteral("aac"));
    QCOMPARE(editor.Box(plChannel)->currentText(), QStringLiteral("stereo 2 channels"));
    QCOMPARE(editor.Box(plAudioBitRate)->currentText(), QStringLiteral("128"));
    QCOMPARE(editor.Window.ZoomList()->currentText(), QStringLiteral("Letterbox"));
    editor.Click("btnCancel");
    QVERIFY(!editor.Window.isVisible());
    QCOMPARE(folder.SettingsText(), before);
}

// A modern video format: the quality levels with "Balanced" by default, the bit rate box on only for
// "Bit rate"; Ok stores the level, and the next showing brings it back.
void ProfileEditorTest::modernVideoFormatOffersQualityLevels() {
    // A format with quality levels: its stored profile is checked here and again by a second
    // window below.
    TProgramFolder folder;
    folder.WriteSettings("[settings]\nFormatCode=301\nFormatName=H.265/HEVC Video for devices (*.mp4)\n");
    {
        // The first window lives in this block and is gone before the second one reads the
        // settings.
        TEditor editor(folder);
        QVERIFY(editor.Show());
        QComboBox* quality = editor.Box(plQuality);
        QCOMPARE(Items(quality), (QStringList{"High", "Balanced", "Small", "Bit rate"}));
        QCOMPARE(quality->currentText(), QStringLiteral("Balanced"));
        QVERIFY(quality->isEnabled());
        QVERIFY2(!editor.Box(plVideoBitRate)->isEnabled(), "constant quality: the rate does not apply");
        QVERIFY(!editor.Box(plCompression)->isEnabled());
        QCOMPARE(editor.Box(plCompression)->count(), 0);
        QCOMPARE(editor.Box(plVideoEncoder)->currentText(), QStringLiteral("h265"));
        QCOMPARE(editor.Box(plAudioEncoder)->currentText(), QStringLiteral("aac"));

        // "Bit rate" is the only level that turns the bit rate box on.
        quality->setCurrentIndex(quality->findText(QStringLiteral("Bit rate")));
        QVERIFY(editor.Box(plVideoBitRate)->isEnabled());
        quality->setCurrentIndex(quality->findText(QStringLiteral("High")));
        QVERIFY(!editor.Box(plVideoBitRate)->isEnabled());
        editor.Click("btnDefault");
        QCOMPARE(quality->currentText(), QStringLiteral("Balanced"));
        quality->setCurrentIndex(quality->findText(QStringLiteral("Small")));
        editor.Click("btnOk");
        const TIniFile settings = editor.Settings();
        // "Small" is index 2 in the list, stored both as that index and as its lower-case
        // parameter.
        QCOMPARE(Stored(settings, 301, "iQuality"), std::string("2"));
        QCOMPARE(Stored(settings, 301, "paraQuality"), std::string("small"));
        QCOMPARE(Stored(settings, 301, "paraVideoEncoder"), std::string("libx265"));
        // A format without compression levels writes no iCompression key at all.
        QCOMPARE(Stored(settings, 301, "iCompression"), std::string("(none)"));
    }
    TEditor again(folder);
    QVERIFY(again.Show());
    QCOMPARE(again.Box(plQuality)->currentText(), QStringLiteral("Small"));

    // and the conversion takes that level (with the tag that MP4 players want)
    TlvFilesRecord job;
    job.SourceFile = L"/media/clip.avi";
    TNoPrompts prompts;
    // The job is built for code 301 from the profile the first window stored.
    const TJobOptions options = BuildJob(again.Global, 301, job, {640, 480, 0}, prompts);
    QCOMPARE(options.Output.VideoCodec, std::string("libx265"));
    // With a quality level the bit rate is -1 and the level goes into the extra options instead.
    QVERIFY(options.Output.ExtOptions.find("crf=33") != std::string::npos);
    QCOMPARE(options.Output.VideoBitrate, -1);
    QCOMPARE(options.Output.VideoTag, std::string("hvc1"));

    // an older format has neither list
    TFormatDropDown* formats = again.Window.FormatList();
    formats->ShowList();
    TFormatListBox* list = formats->List();
    // When no MPEG-4 row is found, its category is folded; a press near the left edge of row 1
    // unfolds it.
    if (formats->Rows().FindCaption("MPEG-4 Video (*.mp4)") < 0) // expand the video formats
        QTest::mousePress(list->viewport(), Qt::LeftButton, {},
                          QPoint(list->visualItemRect(list->item(1)).left() + 8,
                                 list->visualItemRect(list->item(1)).center().y()));
    const int mpeg4 = formats->Rows().FindCaption("MPEG-4 Video (*.mp4)");
    QVERIFY(mpeg4 > 0);
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(mpeg4)).center());
    // Choosing MPEG-4 switches to code 102, which has no quality list, so the bit rate box is on
    // again.
    QCOMPARE(again.Window.CurrentCode(), 102);
    QCOMPARE(again.Box(plQuality)->count(), 0);
    QVERIFY(!again.Box(plQuality)->isEnabled());
    QVERIFY(again.Box(plVideoBitRate)->isEnabled());
}

void ProfileEditorTest::flacOffersCompressionLevels() {
    TProgramFolder folder;
    folder.WriteSettings("[settings]\nFormatCode=306\nFormatName=FLAC Lossless Audio (*.flac)\n");
    TEditor editor(folder);
    QVERIFY(editor.Show());
    QComboBox* compression = editor.Box(plCompression);
    // Nine compression levels with 5 chosen by default.
    QCOMPARE(compression->count(), 9);
    QCOMPARE(compression->currentText(), QStringLiteral("5"));
    QVERIFY(compression->isEnabled());
    QVERIFY(!editor.Box(plQuality)->isEnabled());
    QVERIFY(!editor.Box(plVideoEncoder)->isEnabled());
    compression->setCurrentIndex(compression->findText(QStringLiteral("8")));
    editor.Click("btnOk");
    const TIniFile settings = editor.Settings();
    QCOMPARE(Stored(settings, 306, "paraCompression"), std::string("8"));
    // For "8" the stored index and the stored text are the same number.
    QCOMPARE(Stored(settings, 306, "iCompression"), std::string("8"));
    QCOMPARE(Stored(settings, 306, "paraAudioEncoder"), std::string("libflac"));
    QCOMPARE(Stored(settings, 306, "paraQuality"), std::string("(none)"));
}

void ProfileEditorTest::missingCatalogueSectionDisablesEverything() {
    TProgramFolder folder;
    folder.WriteSettings("[settings]\nFormatCode=999\nFormatName=Unknown\n");
    TEditor editor(folder);
    QVERIFY(editor.Show());
    // For a code with no catalogue section, every list is empty and off.
    for (int list = 0; list < ProfileListCount; ++list) {
        QCOMPARE(editor.Box(TProfileList(list))->count(), 0);
        QVERIFY(!editor.Box(TProfileList(list))->isEnabled());
    }
    editor.Click("btnOk");
    const TIniFile settings = editor.Settings();
    // Ok still writes a profile: index -1, an empty text for the lists, and no encoder keys.
    QCOMPARE(Stored(settings, 999, "iVideoSize"), std::string("-1"));
    QCOMPARE(Stored(settings, 999, "paraVideoSize"), std::string(""));
    QCOMPARE(Stored(settings, 999, "paraVideoEncoder"), std::string("(none)"));
    QCOMPARE(Stored(settings, 999, "paraAudioEncoder"), std::string("(none)"));
}

void ProfileEditorTest::nextConversionUsesWhatOkWrote() {
    TProgramFolder folder;
    folder.WriteSettings("[settings]\nFormatCode=102\nFormatName=MPEG-4 Video (*.mp4)\n");
    TEditor editor(folder);
    QVERIFY(editor.Show());
    editor.Box(plVideoSize)->setCurrentIndex(editor.Box(plVideoSize)->findText(QStringLiteral("640x480")));
    editor.Box(plVideoBitRate)->setEditText(QStringLiteral("1234"));
    editor.Box(plAudioEncoder)->setCurrentIndex(editor.Box(plAudioEncoder)->findText(QStringLiteral("mp3")));
    editor.Box(plChannel)->setCurrentIndex(editor.Box(plChannel)->findText(QStringLiteral("mono 1 channel")));
    editor.Box(plSampleRate)->setEditText(QStringLiteral("48000"));
    // Zoom item 0 is the one stored as "full", as the next check shows.
    editor.Window.ZoomList()->setCurrentIndex(0);
    editor.Click("btnOk");

    // the option records Start (and velmora-cli convert --profile) builds from this profile
    TlvFilesRecord job;
    job.SourceFile = L"/media/clip.avi";
    // The key is read in lower case and still finds paraZoom, so the lookup ignores case.
    job.ZoomMode = editor.Settings().ReadString("formatInfo102", "parazoom", "lbox"); // as Add takes it
    QCOMPARE(job.ZoomMode, std::string("full"));
    TOutputOptions out;
    InitOutputOptions(out);
    TInputOptions in;
    InitInputOptions(in);
    TNoPrompts prompts;
    // A 1280x720 source; the 640x480 chosen in the editor must win over it.
    BuildOutputOptions(editor.Settings(), editor.Global.Formats(), 102, job, out, TSourceVideo{1280, 720, 0},
                       in, prompts);
    QCOMPARE(out.VideoCodec, std::string("mpeg4"));
    // The typed 1234 is multiplied by 1000: 1234 becomes 1234000.
    QCOMPARE(out.VideoBitrate, 1234000);
    QCOMPARE(QString::fromStdString(out.FrameSize), QStringLiteral("640x480"));
    QCOMPARE(out.AudioCodec, std::string("libmp3lame"));
    QCOMPARE(out.AudioChannels, 1);
    QCOMPARE(out.AudioSampleRate, 48000);
}

// A format never saved shows its catalogue defaults: Ok without a change writes the profile that
// Start and velmora-cli convert --profile use for it (100% volume, the default rates).
void ProfileEditorTest::okOnAFreshProfileWritesWhatAConversionUses() {
    // Every format entry that is not a category gets its own fresh folder, so no profile leaks
    // into the next one.
    for (const TFormatEntry& entry : FormatEntries()) {
        if (entry.IsCategory) continue;
        const std::string section = "formatInfo" + std::to_string(entry.Code);
        TProgramFolder folder;
        folder.WriteSettings("[settings]\nFormatCode=" + std::to_string(entry.Code) +
                             "\nFormatName=" + entry.Caption + "\n");
        TEditor editor(folder);
        QVERIFY(editor.Show());
        editor.Click("btnOk");
        QVERIFY2(!editor.Window.isVisible(), entry.Caption);
        const TIniFile written = editor.Settings();

        // EnsureProfile fills a second file in the same folder; the two sections must hold the
        // same keys with the same values.
        TIniFile fresh(folder.File(QStringLiteral("fresh.ini")).toStdWString());
        EnsureProfile(fresh, editor.Global.Formats(), entry.Code);
        const std::vector<std::string> keys = fresh.ReadSection(section);
        QVERIFY2(!keys.empty(), entry.Caption);
        QCOMPARE(written.ReadSection(section).size(), keys.size());
        for (const std::string& key : keys) {
            // Description is left out of the comparison.
            if (key == "Description") continue; // the caption the window was given
            const std::string where = std::string(entry.Caption) + " " + key;
            QVERIFY2(written.ReadString(section, key, "(none)") == fresh.ReadString(section, key, ""),
                     where.c_str());
        }
        const std::string volume = written.ReadString(section, "paraVolume", "(none)");
        // Every format's untouched profile ends up at 256, the 100% volume.
        QVERIFY2(volume == "256", (std::string(entry.Caption) + ": volume " + volume).c_str());
    }
}

void ProfileEditorTest::openedFromTheMainWindowAndRefillsIt() {
    TProgramFolder folder;
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    // the button beside the format box saves the list's state first
    window->FormatList()->Rows().Toggle(1);
    // Registered before the click, because the click opens the editor modally and only returns
    // once it closes.
    WhenModal([](QWidget* modal) {
        auto* editor = qobject_cast<TfrmSettings*>(modal);
        if (!editor) return;
        TFormatDropDown* formats = editor->FormatList();
        QCOMPARE(formats->Rows().Count(), 4 + 10);
        formats->ShowList();
        TFormatListBox* list = formats->List();
        // In that layout row 5 is the H.264 format.
        const QRect h264 = list->visualItemRect(list->item(5));
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, h264.center());
        QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("btnOk")), Qt::LeftButton);
    });
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("btnFormatSettings")), Qt::LeftButton);
    // After Ok the main window's format box shows the chosen format and the settings hold code
    // 103.
    QCOMPARE(window->FormatList()->Caption(), QStringLiteral("H.264/MPEG-4 AVC Video (*.mp4)"));
    QCOMPARE(window->Global().Settings().ReadString("settings", "FormatCode", ""), std::string("103"));
    QCOMPARE(Stored(window->Global().Settings(), 103, "paraVideoEncoder"), std::string("libx264"));

    // the tool button opens the same editor; Cancel changes nothing
    WhenModal([](QWidget* modal) {
        if (auto* editor = qobject_cast<TfrmSettings*>(modal))
            QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("btnCancel")), Qt::LeftButton);
    });
    QTest::mouseClick(window->findChild<QToolButton*>(QStringLiteral("btnSettings")), Qt::LeftButton);
    QCOMPARE(window->FormatList()->Caption(), QStringLiteral("H.264/MPEG-4 AVC Video (*.mp4)"));
    // Both buttons open the same editor object, which is the settings window the main window
    // holds.
    QCOMPARE(window->ProfileEditor(), window->findChild<TfrmSettings*>());
}

void ProfileEditorTest::takesTheCurrentTheme() {
    TProgramFolder folder;
    // a modern format: the pictures show every row in use
    folder.WriteSettings("[settings]\nFormatCode=301\nFormatName=H.265/HEVC Video for devices (*.mp4)\n");
    TEditor editor(folder);
    // A format that uses every row, so the themed pictures show them all.
    CheckThemedShowings(&editor.Window, QStringLiteral("profile-editor"));
}

// The application and its base style come before the test object, so every window the tests build
// has them.
int main(int argc, char** argv) {
    TVelmoraApplication application(argc, argv);
    InstallBaseStyle(application);
    ProfileEditorTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ProfileEditorTest.moc"
