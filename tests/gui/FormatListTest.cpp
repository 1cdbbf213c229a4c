// The drop-down format list of the main window: the rows it shows, expanding and collapsing the
// categories, hover, choosing a format, hiding and placement, the stored collapsed state, and
// formats the installed libraries cannot write.
#include "Application.h"
#include "FormatDropDown.h"
#include "GuiTestSupport.h"
#include "JobListView.h"
#include "MainWindow.h"
#include "ThemeManager.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// Returns a point inside the row's rectangle, x pixels from its left edge and centred vertically.
// The tests pass x = 8 to hit a header's glyph zone and 60 or 80 to land beside it.
QPoint RowPoint(TFormatListBox* list, int row, int x) {
    const QRect rect = list->visualItemRect(list->item(row));
    return QPoint(rect.left() + x, rect.center().y());
}

// Returns the captions of the rows the drop-down's model currently holds, in order, so collapsed
// formats do not appear.
QStringList RowTexts(const TFormatDropDown& dropDown) {
    QStringList texts;
    for (const TFormatRow& row : dropDown.Rows().Rows())
        texts << QString::fromStdString(row.Caption);
    return texts;
}

// Returns the row index of that caption, or -1 when it is not shown, for example inside a
// collapsed category.
int RowOf(const TFormatDropDown& dropDown, const QString& caption) {
    return RowTexts(dropDown).indexOf(caption);
}

} // namespace

class FormatListTest : public QObject {
    Q_OBJECT
  private slots:
    void freshSettingsShowFourCollapsedHeaders();
    void glyphZoneAndDoubleClickToggleACategory();
    void choosingAFormatStoresItAndHides();
    void hoverFollowsTheMouse();
    void clickElsewhereHidesTheList();
    void listOpensUpwardByTheHeightRule();
    void storedStateIsReadAndWritten();
    void unavailableFormatCannotBeChosen();
};

// With no stored settings, only the four category headers show, all collapsed, and the caption is
// the default format's. Opening the list selects no row.
void FormatListTest::freshSettingsShowFourCollapsedHeaders() {
    TProgramFolder folder;
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    TFormatDropDown* dropDown = window->FormatList();
    QCOMPARE(RowTexts(*dropDown), (QStringList{"Matroska Video - MKV", "General Video formates",
                                               "General Audio formates", "Modern formats"}));
    QCOMPARE(dropDown->Caption(), QStringLiteral("Apple iPod Video MPEG-4 Movie (*.mp4)"));
    QVERIFY(!dropDown->ListShowing());
    QTest::mouseClick(dropDown->Arrow(), Qt::LeftButton);
    QVERIFY(dropDown->ListShowing());
    QCOMPARE(dropDown->List()->currentRow(), -1);
    QVERIFY(dropDown->List()->selectedItems().isEmpty());
}

void FormatListTest::glyphZoneAndDoubleClickToggleACategory() {
    TProgramFolder folder;
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    TFormatDropDown* dropDown = window->FormatList();
    QTest::mouseClick(dropDown->Arrow(), Qt::LeftButton);
    TFormatListBox* list = dropDown->List();

    // a press beside the glyph zone does nothing to a header
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, RowPoint(list, 1, 60));
    QCOMPARE(dropDown->Rows().Count(), 4);

    // x = 8 falls in the glyph zone of the header at row 1, so this press expands it: 4 headers
    // plus 10 formats make 14 rows. Codes 100 to 109 follow right after that header.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, RowPoint(list, 1, 8));
    QCOMPARE(dropDown->Rows().Count(), 14);
    QCOMPARE(list->count(), 14);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(dropDown->Rows().Rows()[static_cast<size_t>(2 + i)].Info.Code, 100 + i);
    QCOMPARE(RowTexts(*dropDown).at(12), QStringLiteral("General Audio formates"));
    QVERIFY(dropDown->ListShowing());

    // collapsing removes exactly those ten rows, not the header after them
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, RowPoint(list, 1, 8));
    QCOMPARE(RowTexts(*dropDown), (QStringList{"Matroska Video - MKV", "General Video formates",
                                               "General Audio formates", "Modern formats"}));

    // A double click anywhere on a header toggles it too. Audio adds 7 rows (4 + 7 = 11), and its
    // first format, code 200, lands at row 3.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, RowPoint(list, 2, 60));
    QCOMPARE(dropDown->Rows().Count(), 11);
    QCOMPARE(dropDown->Rows().Rows()[3].Info.Code, 200);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, RowPoint(list, 2, 60));
    QCOMPARE(dropDown->Rows().Count(), 4);

    // the modern formats follow the three categories, after their own header
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, RowPoint(list, 3, 60));
    QCOMPARE(dropDown->Rows().Count(), 11);
    for (int i = 0; i < 7; ++i)
        QCOMPARE(dropDown->Rows().Rows()[static_cast<size_t>(4 + i)].Info.Code, 300 + i);
    QCOMPARE(RowTexts(*dropDown).at(5), QStringLiteral("H.265/HEVC Video for devices (*.mp4)"));
}

void FormatListTest::choosingAFormatStoresItAndHides() {
    TProgramFolder folder;
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    TFormatDropDown* dropDown = window->FormatList();
    QTest::mouseClick(dropDown->Box(), Qt::LeftButton);
    QVERIFY(dropDown->ListShowing());
    TFormatListBox* list = dropDown->List();
    // Expands the video category so that the H.264 row exists before it is looked up.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, RowPoint(list, 1, 8));
    const int h264 = RowOf(*dropDown, QStringLiteral("H.264/MPEG-4 AVC Video (*.mp4)"));
    QVERIFY(h264 > 0);
    // A press on a format row beside the glyph chooses it at once, hides the list and writes both
    // the name and the code into the settings file.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, RowPoint(list, h264, 60));
    QVERIFY(!dropDown->ListShowing());
    QCOMPARE(dropDown->Caption(), QStringLiteral("H.264/MPEG-4 AVC Video (*.mp4)"));
    const std::string settings = folder.SettingsText();
    QVERIFY(settings.find("FormatName=H.264/MPEG-4 AVC Video (*.mp4)") != std::string::npos);
    QVERIFY(settings.find("FormatCode=103") != std::string::npos);

    // opening again selects the chosen format's row
    QTest::mouseClick(dropDown->Arrow(), Qt::LeftButton);
    // Reopening makes the stored choice current; h264 still points to it because the video
    // category stayed expanded.
    QCOMPARE(list->currentRow(), h264);
    // a header is no format: pressing it (outside the glyph) leaves the list open and the choice
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, RowPoint(list, 0, 60));
    QVERIFY(dropDown->ListShowing());
    QVERIFY(folder.SettingsText().find("FormatCode=103") != std::string::npos);
}

void FormatListTest::hoverFollowsTheMouse() {
    TProgramFolder folder;
    // A stored 0 marks a category as expanded, so category 2 (audio) opens with 4 + 7 = 11 rows,
    // enough for rows 4, 2 and 7 to exist.
    folder.WriteSettings("[lstformat]\n2=0\n");
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    TFormatDropDown* dropDown = window->FormatList();
    QTest::mouseClick(dropDown->Arrow(), Qt::LeftButton);
    TFormatListBox* list = dropDown->List();
    for (const int row : {4, 2, 7}) {
        QTest::mouseMove(list->viewport(), RowPoint(list, row, 80));
        // The current row follows mouse-move events delivered through the event loop, so the
        // comparison retries until it holds.
        QTRY_COMPARE(list->currentRow(), row);
    }
}

void FormatListTest::clickElsewhereHidesTheList() {
    TProgramFolder folder;
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    TFormatDropDown* dropDown = window->FormatList();
    QTest::mouseClick(dropDown->Arrow(), Qt::LeftButton);
    QVERIFY(dropDown->ListShowing());
    // A second click on the arrow closes the list again.
    QTest::mouseClick(dropDown->Arrow(), Qt::LeftButton);
    QVERIFY(!dropDown->ListShowing());
    QTest::mouseClick(dropDown->Arrow(), Qt::LeftButton);
    // A press on another widget of the same window also hides the list.
    QTest::mousePress(window->JobList()->viewport(), Qt::LeftButton, {}, QPoint(40, 40));
    QVERIFY(!dropDown->ListShowing());
    QTest::mouseClick(dropDown->Arrow(), Qt::LeftButton);
    QVERIFY(dropDown->ListShowing());
    // Deactivating the application also hides the list; the event is sent directly to the
    // application object.
    QEvent deactivate(QEvent::ApplicationDeactivate);
    QCoreApplication::sendEvent(qApp, &deactivate);
    QVERIFY(!dropDown->ListShowing());
}

void FormatListTest::listOpensUpwardByTheHeightRule() {
    TProgramFolder folder;
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    TFormatDropDown* dropDown = window->FormatList();
    QTest::mouseClick(dropDown->Arrow(), Qt::LeftButton);
    TFormatListBox* list = dropDown->List();
    const int boxTop = dropDown->mapTo(window.get(), QPoint(0, 0)).y();
    // The list opens upward, with its bottom edge on the box's top edge in window coordinates.
    QCOMPARE(list->geometry().bottom() + 1, boxTop);
    // The height is one more row than the list holds, at 20 pixels each: 4 rows give 5 * 20 = 100
    // and 14 give 15 * 20 = 300. With 21 rows the expected height is 397, not 22 * 20 = 440.
    QCOMPARE(list->height(), 5 * 20);
    QCOMPARE(list->width(), dropDown->width());
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, RowPoint(list, 1, 8)); // video: 14 rows
    QCOMPARE(list->height(), 15 * 20);
    QCOMPARE(list->geometry().bottom() + 1, boxTop);
    const int audio = RowOf(*dropDown, QStringLiteral("General Audio formates"));
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, RowPoint(list, audio, 8)); // 21 rows
    QCOMPARE(dropDown->Rows().Count(), 21);
    QCOMPARE(list->height(), 397);
    QCOMPARE(list->geometry().bottom() + 1, boxTop);
}

void FormatListTest::storedStateIsReadAndWritten() {
    TProgramFolder folder;
    // The stored choice differs in case and has a trailing space. The section name is written in
    // upper case with both video and audio expanded, and the row count of 4 + 10 + 7 shows that it
    // was still read.
    folder.WriteSettings("[settings]\nFormatCode=201\nFormatName=aac advenced audio codec (*.aac) \n"
                         "[LSTFORMAT]\n1=0\n2=0\n");
    auto window = ShowMainWindow(folder);
    QVERIFY(window);
    TFormatDropDown* dropDown = window->FormatList();
    QCOMPARE(dropDown->Rows().Count(), 4 + 10 + 7);
    QTest::mouseClick(dropDown->Arrow(), Qt::LeftButton);
    // the stored caption is matched trimmed and without case
    QCOMPARE(dropDown->List()->currentRow(),
             RowOf(*dropDown, QStringLiteral("AAC Advenced Audio Codec (*.aac)")));
    TFormatListBox* list = dropDown->List();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, RowPoint(list, 1, 8)); // collapse video
    window->close();
    // Closing the window writes the collapsed state: 1 for a collapsed category and 0 for an
    // expanded one. Category 0 was never expanded and video was just collapsed, so only audio
    // keeps 0.
    const TIniFile settings(folder.SettingsFile().toStdWString());
    QCOMPARE(settings.ReadString("lstformat", "0", ""), std::string("1"));
    QCOMPARE(settings.ReadString("lstformat", "1", ""), std::string("1"));
    QCOMPARE(settings.ReadString("lstformat", "2", ""), std::string("0"));
}

void FormatListTest::unavailableFormatCannotBeChosen() {
    TProgramFolder folder;
    folder.WriteSettings("[lstformat]\n1=0\n");
    QWidget window;
    window.resize(500, 500);
    // A bare drop-down, created with OpensUpward on a plain 500-pixel window and placed near its
    // bottom.
    TFormatDropDown dropDown(&window, TFormatDropDown::OpensUpward, &window);
    dropDown.setGeometry(10, 450, 300, 24);
    // The availability callback returns a reason for a code that cannot be written and an empty
    // string for any other code. Here only 107 is refused.
    dropDown.SetAvailability([](int code) {
        return code == 107 ? std::string("The installed FFmpeg libraries have no encoder \"libxvid\".")
                           : std::string();
    });
    // The stored state expands category 1, so the Xvid row (code 107) is present, right after the
    // row for code 106.
    dropDown.Fill(TIniFile(folder.SettingsFile().toStdWString()), QStringLiteral("MPEG-1 Video (*.mpg)"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    int chosen = -1;
    connect(&dropDown, &TFormatDropDown::FormatChosen, this, [&chosen](int code) { chosen = code; });
    dropDown.ShowList();
    TFormatListBox* list = dropDown.List();
    const int xvid = RowOf(dropDown, QStringLiteral("Xvid Video (*.avi)"));
    // The refusal reason becomes the row's tool tip.
    QCOMPARE(list->item(xvid)->toolTip(),
             QStringLiteral("The installed FFmpeg libraries have no encoder \"libxvid\"."));
    // Pressing the refused row emits nothing and leaves the list open. The row above it, code 106,
    // is then chosen normally and the list hides.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, RowPoint(list, xvid, 60));
    QCOMPARE(chosen, -1);
    QVERIFY(dropDown.ListShowing());
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, RowPoint(list, xvid - 1, 60));
    QCOMPARE(chosen, 106);
    QVERIFY(!dropDown.ListShowing());
}

int main(int argc, char** argv) {
    TVelmoraApplication application(argc, argv);
    InstallBaseStyle(application);
    FormatListTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "FormatListTest.moc"
