// The file information window over generated media files: the fields of files with video and
// audio, audio only and video only, a name that must be shortened, a file that is gone, and that
// closing lets the file go.
#include "Application.h"
#include "FileInfo.h"
#include "FileInfoText.h"
#include "GuiTestSupport.h"
#include "WindowShots.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <optional>

namespace {

// Object names of the nine read-only fields, spelled as the window names them. VerifyEmpty and
// windowHoldsItsControls both walk this list.
const char* const FieldNames[] = {"edtFormat",       "edtResloution", "edtBitRate",
                                  "edtFrameRate",    "edtTotalFrame", "edtAudioForamt",
                                  "edtAudioBitRate", "edtSampleRate", "edtChannel"};

// Gives one test a fresh scratch folder, global object, owner widget and file window. The
// declaration order matters: Global is built from Folder in the initializer, so Folder must be
// declared first.
struct TFileInfoWindow {
    TFileInfoWindow() : Global(Folder.Locations()) {
        // The fixed owner geometry lets windowHoldsItsControls compare the dialog's centre with
        // the owner's centre.
        Owner.setGeometry(120, 80, 754, 517);
        // The owner parents the window, so the window is deleted along with the owner and is never
        // deleted by hand.
        Window = new TfrmFileInfo(Global, &Owner);
    }
    // Sets the source file and then shows the window, returning false if it is never exposed.
    // Several tests call this again on the same window after Close, to check that each showing
    // replaces what the last one showed.
    bool Open(const QString& file) {
        Window->SetSourceFile(file.toStdWString());
        Window->show();
        return QTest::qWaitForWindowExposed(Window);
    }
    QString Field(const char* name) const {
        // The name must belong to an existing line edit, because the result of findChild is used
        // without a check; the same holds for Label.
        return Window->findChild<QLineEdit*>(QString::fromLatin1(name))->text();
    }
    QString Label(const char* name) const {
        return Window->findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    void Close() const {
        // Closes the window by clicking the button named btn1, as a user would, instead of calling
        // close().
        QTest::mouseClick(Window->findChild<QPushButton*>(QStringLiteral("btn1")), Qt::LeftButton);
    }

    TProgramFolder Folder;
    TGlobalObject Global;
    QWidget Owner;
    TfrmFileInfo* Window;
};

// Checks the state of a window that has no file to describe: both labels and every field in
// FieldNames must be empty.
void VerifyEmpty(const TFileInfoWindow& w) {
    QCOMPARE(w.Label("lblSourceName"), QString());
    QCOMPARE(w.Label("lblFileLength"), QString());
    for (const char* name : FieldNames)
        QVERIFY2(w.Field(name).isEmpty(), name);
}

} // namespace

class FileInfoTest : public QObject {
    Q_OBJECT
  private slots:
    void showsTheFieldsOfARealFile_data();
    void showsTheFieldsOfARealFile();
    void windowHoldsItsControls();
    void longNameIsShortenedPast45Characters();
    void missingFileLeavesEveryFieldEmpty();
    void noJobShowsNothing();
    void nextShowingLeavesNothingOfTheLastFile();
    void okClosesAndLetsTheFileGo();
    void takesTheThemeOnEveryShowing();
};

// Each row lists what the window must show for one generated fixture. An empty string means the
// field must stay blank, and an audio bit rate of 0 means the same for that field.
void FileInfoTest::showsTheFieldsOfARealFile_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("resolution");
    QTest::addColumn<QString>("frameRate");
    QTest::addColumn<QString>("totalFrame");
    QTest::addColumn<QString>("audioFormat");
    QTest::addColumn<int>("audioBitRate");
    QTest::addColumn<QString>("sampleRate");
    QTest::addColumn<QString>("channel");
    // two seconds of 320x240 pictures; the audio tracks are 64 kbit/s per channel
    const struct {
        const char *Row, *File, *Format, *Resolution, *FrameRate, *TotalFrame, *AudioFormat;
        int AudioBitRate;
        const char *SampleRate, *Channel;
    } rows[] = {
        {"mpeg4 and mp3 in avi", "mpeg4_mp3.avi", "avi (AVI (Audio Video Interleaved))", "320x240", "25",
         "50", "mp3", 128000, "44100", "2"},
        {"29.97 pictures a second", "ntsc.mp4", "mov,mp4,m4a,3gp,3g2,mj2 (QuickTime / MOV)", "320x240", "30",
         "60", "aac", 128000, "48000", "2"},
        {"audio only", "audio.mp3", "mp3 (MP2/3 (MPEG audio layer 2/3))", "", "", "", "mp3", 128000, "44100",
         "2"},
        {"video only", "video_only.mkv", "matroska,webm (Matroska / WebM)", "320x240", "25", "50", "", 0, "",
         ""},
    };
    for (const auto& r : rows)
        QTest::newRow(r.Row) << r.File << r.Format << r.Resolution << r.FrameRate << r.TotalFrame
                             << r.AudioFormat << r.AudioBitRate << r.SampleRate << r.Channel;
}

void FileInfoTest::showsTheFieldsOfARealFile() {
    QFETCH(QString, file);
    QFETCH(QString, format);
    QFETCH(QString, resolution);
    QFETCH(QString, frameRate);
    QFETCH(QString, totalFrame);
    QFETCH(QString, audioFormat);
    QFETCH(int, audioBitRate);
    QFETCH(QString, sampleRate);
    QFETCH(QString, channel);
    TFileInfoWindow w;
    // Fixture takes a Latin-1 char name, so the data column is converted back to bytes.
    const QString path = Fixture(file.toLatin1().constData());
    QVERIFY(QFile::exists(path));
    QVERIFY(w.Open(path));
    // the fixtures' folder makes the name long: shortened, with the whole name as its tip
    QCOMPARE(w.Label("lblSourceName"), QString::fromStdWString(FileInfoSourceName(path.toStdWString())));
    // When the label shows the whole path, no tool tip is expected. When the label is shortened,
    // the tip must hold the full path.
    QCOMPARE(w.Window->findChild<QLabel*>(QStringLiteral("lblSourceName"))->toolTip(),
             w.Label("lblSourceName") == path ? QString() : path);
    // Both clips last two seconds, so the duration must read 2.0, then two more digits, then "
    // Second"; for example "2.040 Second" passes.
    QVERIFY2(
        QRegularExpression(QStringLiteral("^2\\.0\\d\\d Second$")).match(w.Label("lblFileLength")).hasMatch(),
        qPrintable(w.Label("lblFileLength")));
    QCOMPARE(w.Field("edtFormat"), format);
    QCOMPARE(w.Field("edtResloution"), resolution);
    QCOMPARE(w.Field("edtFrameRate"), frameRate);
    QCOMPARE(w.Field("edtTotalFrame"), totalFrame);
    QCOMPARE(w.Field("edtAudioForamt"), audioFormat);
    // the encoders come close to the asked-for rate; the window shows what the file says
    if (audioBitRate == 0)
        QCOMPARE(w.Field("edtAudioBitRate"), QString());
    else
        QVERIFY2(qAbs(w.Field("edtAudioBitRate").toInt() - audioBitRate) < 1000,
                 qPrintable(w.Field("edtAudioBitRate")));
    QCOMPARE(w.Field("edtSampleRate"), sampleRate);
    QCOMPARE(w.Field("edtChannel"), channel);
    // a video bit rate is a plain number when the file knows it, nothing when it does not
    QVERIFY(QRegularExpression(QStringLiteral("^(\\d+)?$")).match(w.Field("edtBitRate")).hasMatch());
}

void FileInfoTest::windowHoldsItsControls() {
    TFileInfoWindow w;
    QVERIFY(w.Open(Fixture("mpeg4_mp3.avi")));
    // The title and label texts are compared exactly as the window spells them.
    QCOMPARE(w.Window->windowTitle(), QStringLiteral("File infomation"));
    QCOMPARE(w.Window->size(), QSize(420, 460));
    // The window must be centred on its owner, using the geometry set in the helper's constructor.
    QCOMPARE(w.Window->geometry().center(), w.Owner.geometry().center());
    QStringList labels;
    for (const QLabel* label : w.Window->findChildren<QLabel*>())
        labels << label->text();
    for (const char* text : {"File Name:", "Duration:", "Format:", "Resloution:", "Bit Rate:", "Frame Rate:",
                             "Total Frame:", "Sample Rate:", "Channel:"})
        QVERIFY2(labels.contains(QString::fromLatin1(text)), text);
    QStringList groups;
    for (const QGroupBox* group : w.Window->findChildren<QGroupBox*>())
        groups << group->title();
    // Group titles are compared in the order findChildren returns them, including the space after
    // "Video".
    QCOMPARE(groups, (QStringList{QStringLiteral("Video "), QStringLiteral("Audio")}));
    QCOMPARE(w.Window->findChild<QPushButton*>(QStringLiteral("btn1"))->text(), QStringLiteral("&Ok"));
    for (const char* name : FieldNames) {
        const auto* field = w.Window->findChild<QLineEdit*>(QString::fromLatin1(name));
        QVERIFY2(field->isReadOnly(), name);
        // Each field must be read-only and paint its base in the window's tool-tip colour.
        QCOMPARE(field->palette().color(QPalette::Base), w.Window->palette().color(QPalette::ToolTipBase));
    }
}

void FileInfoTest::longNameIsShortenedPast45Characters() {
    TFileInfoWindow w;
    // names of exactly 45 and 46 characters in the scratch folder
    const QString folder = w.Folder.File(QStringLiteral("m"));
    // Room left for the base name: 45, minus the folder path, minus one for the slash, minus four
    // for ".avi". For example, a 30-character folder leaves 10, which gives a 45-character path of
    // 'a's and a 46-character path of 'b's.
    const int room = 45 - int(folder.size()) - 1 - 4;
    QVERIFY(room > 0);
    const QString whole =
        CopyFixture("mpeg4_mp3.avi", folder, QString(room, QLatin1Char('a')) + QStringLiteral(".avi"));
    const QString cut =
        CopyFixture("mpeg4_mp3.avi", folder, QString(room + 1, QLatin1Char('b')) + QStringLiteral(".avi"));
    QCOMPARE(whole.size(), 45);
    QCOMPARE(cut.size(), 46);
    QVERIFY(w.Open(whole));
    QCOMPARE(w.Label("lblSourceName"), whole);
    w.Close();
    QVERIFY(w.Open(cut));
    // Past 45 characters the label keeps the first 40, then "...", the extension and two spaces.
    // The whole path moves to the tool tip.
    QCOMPARE(w.Label("lblSourceName"), cut.left(40) + QStringLiteral("...avi  "));
    QCOMPARE(w.Window->findChild<QLabel*>(QStringLiteral("lblSourceName"))->toolTip(), cut);
    QCOMPARE(w.Field("edtResloution"), QStringLiteral("320x240"));
}

void FileInfoTest::missingFileLeavesEveryFieldEmpty() {
    TFileInfoWindow w;
    // The file is copied and then removed, so the path is well formed but names nothing.
    const QString gone =
        CopyFixture("mpeg4_mp3.avi", w.Folder.File(QStringLiteral("m")), QStringLiteral("gone.avi"));
    QVERIFY(QFile::remove(gone));
    QVERIFY(w.Open(gone));
    VerifyEmpty(w);
    w.Close();
    // The garbage.mkv fixture must also leave every field empty.
    QVERIFY(w.Open(Fixture("garbage.mkv")));
    VerifyEmpty(w);
}

void FileInfoTest::noJobShowsNothing() {
    TFileInfoWindow w;
    // An empty path stands for no job; the window must still show and stay blank.
    QVERIFY(w.Open(QString()));
    VerifyEmpty(w);
}

// Each file in turn lacks a kind of stream the previous one had, so any video or audio text left
// over from the last showing would be caught.
void FileInfoTest::nextShowingLeavesNothingOfTheLastFile() {
    TFileInfoWindow w;
    QVERIFY(w.Open(Fixture("mpeg4_mp3.avi")));
    QCOMPARE(w.Field("edtResloution"), QStringLiteral("320x240"));
    w.Close();
    QVERIFY(w.Open(Fixture("audio.mp3")));
    for (const char* name : {"edtResloution", "edtBitRate", "edtFrameRate", "edtTotalFrame"})
        QVERIFY2(w.Field(name).isEmpty(), name);
    QCOMPARE(w.Field("edtSampleRate"), QStringLiteral("44100"));
    w.Close();
    QVERIFY(w.Open(Fixture("video_only.mkv")));
    for (const char* name : {"edtAudioForamt", "edtAudioBitRate", "edtSampleRate", "edtChannel"})
        QVERIFY2(w.Field(name).isEmpty(), name);
}

void FileInfoTest::okClosesAndLetsTheFileGo() {
    TFileInfoWindow w;
    // Holds ShowFor's result so it is read only after the modal loop has returned.
    std::optional<int> result;
    // ShowFor runs the window modally. While it shows, this watch checks that the probe holds an
    // open format context and the frame rate is filled, then clicks Ok. If the first modal it
    // finds is another window, it returns without acting.
    WhenModal([&w](QWidget* modal) {
        if (modal != w.Window) return;
        QVERIFY(w.Window->Converter().AVProbe().FormatContext());
        QCOMPARE(w.Field("edtFrameRate"), QStringLiteral("25"));
        w.Close();
    });
    result = w.Window->ShowFor(Fixture("mpeg4_mp3.avi").toStdWString());
    QCOMPARE(*result, int(QDialog::Accepted));
    // After Ok the probe's format context must be gone, which shows the file was released.
    QVERIFY(!w.Window->Converter().AVProbe().FormatContext());
    // Escape and the close box let it go as well
    QVERIFY(w.Open(Fixture("audio.mp3")));
    QTest::keyClick(w.Window, Qt::Key_Escape);
    QVERIFY(!w.Window->isVisible());
    // Escape must hide the window and release the probe the same way Ok does; close() is checked
    // next.
    QVERIFY(!w.Window->Converter().AVProbe().FormatContext());
    QVERIFY(w.Open(Fixture("audio.mp3")));
    QVERIFY(w.Window->close());
    QVERIFY(!w.Window->Converter().AVProbe().FormatContext());
}

void FileInfoTest::takesTheThemeOnEveryShowing() {
    TFileInfoWindow w;
    w.Window->SetSourceFile(Fixture("mpeg4_mp3.avi").toStdWString());
    CheckThemedShowings(w.Window, QStringLiteral("file-info"));
}

// The base style and the application title are installed before any window is built.
int main(int argc, char** argv) {
    TVelmoraApplication application(argc, argv);
    InstallBaseStyle(application);
    SetApplicationTitle(QStringLiteral("Velmora MKV Converter"));
    FileInfoTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "FileInfoTest.moc"
