// The watermark editor: the source label's shortening, its controls, and that it only collects
// input: Ok, Default and the Brows buttons keep it open and change nothing, Cancel and the close
// box leave it.
#include "Application.h"
#include "GuiTestSupport.h"
#include "WaterMark.h"
#include "WindowShots.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

namespace {

// A path of exactly `length` characters.
std::wstring PathOfLength(int length) {
    // Fills the gap between the 18-character head and the 4-character ".mpg" with 'v's, so a
    // length of 55 gives 33 of them and a length of 56 gives 34.
    const std::wstring head = L"/home/user/videos/";
    return head + std::wstring(length - head.size() - 4, L'v') + L".mpg";
}

// Gives each test a fresh editor whose parent is a fixed-size owner, so the centring check has
// known geometry and Qt deletes the window along with Owner.
struct TWaterMarkWindow {
    TWaterMarkWindow() {
        Owner.setGeometry(100, 100, 754, 517);
        Window = new TfrmWaterMark(&Owner);
    }
    // The source is set before showing, so the label already holds it when the window is exposed;
    // the result is meant for QVERIFY.
    bool Open(const std::wstring& source) {
        Window->SetSourceFile(source);
        Window->show();
        return QTest::qWaitForWindowExposed(Window);
    }
    // Finds a control by its object name; findChild gives a null pointer when no child has that
    // name or type.
    template <class Widget = QWidget> Widget* Child(const char* name) const {
        return Window->findChild<Widget*>(QString::fromLatin1(name));
    }
    QWidget Owner;
    TfrmWaterMark* Window;
};

} // namespace

class WaterMarkTest : public QObject {
    Q_OBJECT
  private slots:
    void sourceNameIsShortenedPast55Characters_data();
    void sourceNameIsShortenedPast55Characters();
    void windowHoldsEveryControl();
    void onlyCancelAndTheCloseBoxLeave();
    void fieldsStayBetweenShowings();
    void showForRunsModallyForTheJob();
    void takesTheThemeOnEveryShowing();
};

// Rows on both sides of the limit: 55 characters stay whole, while 56 and longer are shortened.
void WaterMarkTest::sourceNameIsShortenedPast55Characters_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("whole");
    QTest::newRow("55") << 55 << true;
    QTest::newRow("56") << 56 << false;
    QTest::newRow("120") << 120 << false;
}

void WaterMarkTest::sourceNameIsShortenedPast55Characters() {
    QFETCH(int, length);
    QFETCH(bool, whole);
    TWaterMarkWindow w;
    const std::wstring source = PathOfLength(length);
    QVERIFY(w.Open(source));
    const QString full = QString::fromStdWString(source);
    // A shortened name keeps its first 50 characters and then "...mpg  ", so the 56-character row
    // expects 58 characters and drops the middle of the path.
    const QString expected = whole ? full : full.left(50) + QStringLiteral("...mpg  ");
    QCOMPARE(w.Window->SourceLabelText(), expected);
    // The label must stay wide enough for the 58-character shortened form.
    QVERIFY(w.Child<QLabel>("lblSourceName")->width() >= 330);
    // a shortened name is still there in full for whoever points at it
    QCOMPARE(w.Child<QLabel>("lblSourceName")->toolTip(), whole ? QString() : full);
}

void WaterMarkTest::windowHoldsEveryControl() {
    TWaterMarkWindow w;
    QVERIFY(w.Open(L"/tmp/clip.avi"));
    QCOMPARE(w.Window->windowTitle(), QStringLiteral("Water Mark"));
    QCOMPARE(w.Window->size(), QSize(480, 420));
    // The owner is at 100,100 and 754x517, so the 480x420 editor must sit centred over that area.
    QCOMPARE(w.Window->geometry().center(), w.Owner.geometry().center());
    const struct {
        const char* Name;
        const char* Text;
    } buttons[] = {{"ckTextScrol2", "Add Text:"},
                   {"ckTextScrol1", "Text Scrolling"},
                   {"ckTextScrol3", "Add Image:"},
                   {"ckTextScrol5", "Image dancing"},
                   {"ckTextScrol4", "Add Water Mark Image:"},
                   {"btnBrows", "&Brows"},
                   {"btnBrows1", "B&rows"},
                   {"btnDefault", "&Default"},
                   {"btnOk", "&Ok"},
                   {"btnCancel", "&Cancel"}};
    // The expected texts include the '&' mnemonic markers, so each button's text is compared as
    // set.
    for (const auto& b : buttons)
        QCOMPARE(w.Child<QAbstractButton>(b.Name)->text(), QString::fromLatin1(b.Text));
    const struct {
        const char* Name;
        const char* Title;
    } groups[] = {{"grpbx1", "Add text"}, {"grpbx2", "Add image"}, {"grpbx3", "Add water mark image"}};
    for (const auto& g : groups)
        QCOMPARE(w.Child<QGroupBox>(g.Name)->title(), QString::fromLatin1(g.Title));
    // Labels are matched by text rather than by object name, so unnamed labels are checked too.
    QStringList labels;
    for (const QLabel* label : w.Window->findChildren<QLabel*>())
        labels << label->text();
    for (const char* text : {"Source File:", "Text:", "Position", "X:", "Y:", "X must > 0 ,and < video width",
                             "Y must > 0 ,and < video height", "Image:"})
        QVERIFY2(labels.contains(QString::fromLatin1(text)), text);
    // Both position boxes start at 10.
    QCOMPARE(w.Child<QSpinBox>("edtPosX")->value(), 10);
    QCOMPARE(w.Child<QSpinBox>("edtPosY")->value(), 10);
    for (const char* name : {"imgbtn1", "imgbtn2", "imgbtn3"})
        QVERIFY2(!w.Child<QToolButton>(name)->icon().isNull(), name);
}

void WaterMarkTest::onlyCancelAndTheCloseBoxLeave() {
    TWaterMarkWindow w;
    QVERIFY(w.Open(L"/tmp/clip.avi"));
    auto* text = w.Child<QLineEdit>("edtAddText");
    QTest::keyClicks(text, QStringLiteral("Velmora"));
    // Return in the text field must not trigger a default button that would close the editor.
    QTest::keyClick(text, Qt::Key_Return);
    QVERIFY(w.Window->isVisible());
    auto* x = w.Child<QSpinBox>("edtPosX");
    x->setFocus();
    // Up raises X from 10 to 11, which is checked after the button clicks.
    QTest::keyClick(x, Qt::Key_Up);
    QTest::mouseClick(w.Child<QCheckBox>("ckTextScrol2"), Qt::LeftButton);
    for (const char* name :
         {"btnOk", "btnDefault", "btnBrows", "btnBrows1", "imgbtn1", "imgbtn2", "imgbtn3"}) {
        QTest::mouseClick(w.Child<QAbstractButton>(name), Qt::LeftButton);
        QVERIFY2(w.Window->isVisible(), name);
        // None of these buttons may open a modal window, such as a file chooser.
        QVERIFY2(!QApplication::activeModalWidget(), name);
    }
    // The buttons left the typed text, the position, the check box and the source label as they
    // were.
    QCOMPARE(text->text(), QStringLiteral("Velmora"));
    QCOMPARE(x->value(), 11);
    QVERIFY(w.Child<QCheckBox>("ckTextScrol2")->isChecked());
    QCOMPARE(w.Window->SourceLabelText(), QStringLiteral("/tmp/clip.avi"));

    QTest::mouseClick(w.Child<QPushButton>("btnCancel"), Qt::LeftButton);
    QVERIFY(!w.Window->isVisible());
    // Cancel closes the dialog with the Rejected result.
    QCOMPARE(w.Window->result(), int(QDialog::Rejected));
    QVERIFY(w.Open(L"/tmp/clip.avi"));
    // The close box route: close() must accept and hide the window.
    QVERIFY(w.Window->close());
    QVERIFY(!w.Window->isVisible());
}

void WaterMarkTest::fieldsStayBetweenShowings() {
    TWaterMarkWindow w;
    QVERIFY(w.Open(L"/tmp/first.avi"));
    // The image path is typed before Cancel, to show that Cancel does not clear the fields.
    QTest::keyClicks(w.Child<QLineEdit>("edtAddImage"), QStringLiteral("/tmp/logo.png"));
    QTest::mouseClick(w.Child<QPushButton>("btnCancel"), Qt::LeftButton);
    // the next job's name replaces the last one; with no job the label is empty
    QVERIFY(w.Open(L"/tmp/second.mkv"));
    QCOMPARE(w.Window->SourceLabelText(), QStringLiteral("/tmp/second.mkv"));
    QCOMPARE(w.Child<QLineEdit>("edtAddImage")->text(), QStringLiteral("/tmp/logo.png"));
    // Hidden first so that Open shows it again with an empty source.
    w.Window->hide();
    QVERIFY(w.Open(L""));
    QCOMPARE(w.Window->SourceLabelText(), QString());
}

void WaterMarkTest::showForRunsModallyForTheJob() {
    TWaterMarkWindow w;
    QString shown;
    // The callback runs once a modal window appears: it records the label and presses Ok, which
    // leaves the dialog open, and then Cancel, which ends it.
    WhenModal([&shown](QWidget* modal) {
        auto* window = qobject_cast<TfrmWaterMark*>(modal);
        // Other modal widgets are ignored.
        if (!window) return;
        shown = window->SourceLabelText();
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("btnOk")), Qt::LeftButton);
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("btnCancel")), Qt::LeftButton);
    });
    // ShowFor sets the job's source and runs the dialog modally, returning its result once Cancel
    // has ended it.
    QCOMPARE(w.Window->ShowFor(L"/tmp/job.avi"), int(QDialog::Rejected));
    QCOMPARE(shown, QStringLiteral("/tmp/job.avi"));
}

void WaterMarkTest::takesTheThemeOnEveryShowing() {
    TWaterMarkWindow w;
    // A long name, so the saved screenshots show the label in its shortened form.
    w.Window->SetSourceFile(L"/home/user/videos/holiday at the lake with the whole family, part 2.avi");
    CheckThemedShowings(w.Window, QStringLiteral("watermark"));
}

int main(int argc, char** argv) {
    // The application, base style and title are set up before QTest runs the private slots in
    // their declared order.
    TVelmoraApplication application(argc, argv);
    InstallBaseStyle(application);
    SetApplicationTitle(QStringLiteral("Velmora MKV Converter"));
    WaterMarkTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WaterMarkTest.moc"
