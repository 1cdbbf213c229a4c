// The job list of the main window: adding files (probed through the conversion component, output
// names, duplicates, files that do not open, dropped folders), removing and clearing, the check
// commands, the menus' enabling rules and the drawing of the rows.
#include "Application.h"
#include "FormatDropDown.h"
#include "GuiTestSupport.h"
#include "JobListView.h"
#include "MainWindow.h"
#include "ThemeManager.h"
#include "Themes.h"
#include "FileNames/WideText.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace {

// Gathers one column's text from every row, top to bottom, so a whole column can be checked with
// one QCOMPARE. An empty list gives an empty list.
QStringList Column(const TJobListView& list, int column) {
    QStringList texts;
    for (int i = 0; i < list.JobCount(); ++i)
        texts << list.Job(i)->text(column);
    return texts;
}

// Reads each row's Checked field rather than the drawn box, so the check commands are compared by
// the state they leave.
QList<bool> Ticks(const TJobListView& list) {
    QList<bool> ticks;
    for (int i = 0; i < list.JobCount(); ++i)
        ticks << list.Job(i)->Checked;
    return ticks;
}

// Settings whose output folder is "out" in the program folder and whose format writes `code`.
void UseOutputFolder(TProgramFolder& folder, int code) {
    // The folder is created before the settings are written, so it exists when the window reads
    // OutPutDir. The text replaces the whole settings file; callers that need more keys append
    // them afterwards through SettingsText, as rowsAreDrawnInTheirColours does.
    QDir().mkpath(folder.File(QStringLiteral("out")));
    folder.WriteSettings("[settings]\nOutPutDir=" + folder.File(QStringLiteral("out")).toStdString() +
                         "\nFormatCode=" + std::to_string(code) + "\n");
}

// Matches the caption exactly, including the ampersand of its accelerator, and returns null when
// nothing matches. Callers use the result directly, so every caption passed in must be one the
// menu really has.
QAction* ActionNamed(QMenu* menu, const QString& caption) {
    for (QAction* action : menu->actions())
        if (action->text() == caption) return action;
    return nullptr;
}

} // namespace

// QTest::qExec runs each private slot as a test of its own. Each test builds its own
// TProgramFolder, so settings, output files and journals never carry from one test into the next.
class JobListTest : public QObject {
    Q_OBJECT
  private slots:
    void addedFilesGetTheirRowsAndRecords();
    void namesKeepTheirEndsAndTheNameColumnsTakeTheRoom();
    void addDialogOpensWideInTheFolderOfTheLastAdd();
    void sameFileTwiceGivesOneRowOtherCaseTwo();
    void outputNamesAreNumberedPastExistingFiles();
    void destinationsFollowTicksFormatAndFolder();
    void filesThatDoNotOpenAreSkipped();
    void namesOfAnyBytesAreAddedAndConverted();
    void droppedFolderAddsItsMediaSorted();
    void removeMovesTheSelection();
    void clearEmptiesTheList();
    void checkCommands();
    void menusFollowTheList();
    void rowsAreDrawnInTheirColours();
};

// First checks ElidedPath by itself at three widths, then checks in a real window how extra width
// is shared among the five columns.
void JobListTest::namesKeepTheirEndsAndTheNameColumnsTakeTheRoom() {
    const QFontMetrics metrics(QApplication::font());
    const QString name = QStringLiteral("Harbour at dusk.mkv");
    const QString path = QStringLiteral("/home/someone/Videos/holidays/2026 summer/") + name;
    const QString ellipsis(QChar(0x2026));
    // The width of the name includes its leading slash, so "the name shown whole" means "/Harbour
    // at dusk.mkv" fits into the room.
    const int nameWidth = metrics.horizontalAdvance(QLatin1Char('/') + name);
    struct TCase {
        const char* Room;
        int Width;
        std::function<bool(const QString&)> Shown;
    } cases[] = {
        {"all of it", metrics.horizontalAdvance(path), [&](const QString& s) { return s == path; }},
        {"the name and part of the folder", nameWidth + metrics.horizontalAdvance(QStringLiteral("/home…er")),
         [&](const QString& s) { return s.endsWith(QLatin1Char('/') + name) && s.contains(ellipsis); }},
        {"less than the name", nameWidth / 2,
         [&](const QString& s) {
             // With less room than the name, the folder part is dropped entirely and the name
             // itself is shortened while keeping its end, so the extension stays readable.
             return !s.contains(QLatin1Char('/')) && s.contains(ellipsis) && s.endsWith("mkv");
         }},
    };
    // Besides showing the expected part, every result must also fit within the width it was given.
    for (const TCase& c : cases) {
        const QString shown = ElidedPath(metrics, path, c.Width);
        QVERIFY2(c.Shown(shown), qPrintable(QStringLiteral("%1: %2").arg(c.Room, shown)));
        QVERIFY2(metrics.horizontalAdvance(shown) <= c.Width, c.Room);
    }

    TProgramFolder folder;
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    QCOMPARE(window->AddPaths({Fixture("audio.mp3")}), 1);
    TJobListView* list = window->JobList();
    // Records all five widths before the resize so that each column's gain can be checked by
    // itself.
    QList<int> before;
    for (int c = 0; c < 5; ++c)
        before << list->columnWidth(c);
    window->resize(window->width() + 150, window->height());
    // the list gains two thirds of it: 100 pixels, half to Source and half to Destination File
    QTRY_COMPARE(list->width(), TJobListView::DesignedWidth + 100);
    QCOMPARE(list->columnWidth(0), before[0] + 50);
    QCOMPARE(list->columnWidth(3), before[3] + 50);
    // Length, Trimmed Length and Progress keep their widths, so the whole 100-pixel gain goes to
    // the two name columns.
    for (int c : {1, 2, 4})
        QCOMPARE(list->columnWidth(c), before[c]);
    // the full path stays in the tooltip
    QCOMPARE(list->Job(0)->toolTip(0), Fixture("audio.mp3"));
}

// Each add sets the watch before btnAddClick, because the file dialog runs a modal loop and
// btnAddClick returns only after the dialog has closed. The watch answers from inside that loop.
void JobListTest::addDialogOpensWideInTheFolderOfTheLastAdd() {
    TProgramFolder folder;
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    const QFileInfo file(Fixture("audio.mp3"));
    QStringList shownIn;
    const auto add = [&](bool pick) {
        // `pick` is captured by value, while shownIn and file are captured by reference; they stay
        // alive because each call to add waits for its dialog to close.
        WhenModal([&, pick](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            QVERIFY2(dialog->width() >= 760 && dialog->height() >= 480,
                     qPrintable(QStringLiteral("%1x%2").arg(dialog->width()).arg(dialog->height())));
            shownIn << dialog->directory().absolutePath();
            if (!pick) {
                dialog->reject();
                return;
            }
            dialog->setDirectory(file.absolutePath());
            dialog->selectFile(file.fileName());
            QMetaObject::invokeMethod(dialog, "accept");
        });
        window->btnAddClick();
    };
    // The first add picks a file, which makes its folder the last-add folder. The second add
    // cancels, but it records where the dialog opened, and that must be the same folder.
    add(true);
    QCOMPARE(window->JobList()->JobCount(), 1);
    add(false);
    QCOMPARE(shownIn.size(), 2);
    QCOMPARE(shownIn[1], file.absolutePath());
    // The folder is also stored in the settings file under LastAddFolderKey, so a later start can
    // open there too.
    QCOMPARE(QString::fromStdString(TIniFile(folder.SettingsFile().toStdWString())
                                        .ReadString("settings", TfrmMain::LastAddFolderKey, "")),
             file.absolutePath());
    // a folder that is gone is not asked for
    const QString gone = folder.File(QStringLiteral("gone"));
    // The key is rewritten behind the open window's back, so the third dialog proves that the
    // window reads the key on each add and skips a folder that no longer exists.
    TIniFile settings(folder.SettingsFile().toStdWString());
    settings.WriteString("settings", TfrmMain::LastAddFolderKey, gone.toStdString());
    add(false);
    QCOMPARE(shownIn.size(), 3);
    QVERIFY(shownIn[2] != gone);
}

void JobListTest::addedFilesGetTheirRowsAndRecords() {
    TProgramFolder folder;
    UseOutputFolder(folder, 102);
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    TJobListView* list = window->JobList();
    // An empty list shows one column with its header hidden. Adding rows builds the five columns
    // and shows the header.
    QCOMPARE(list->columnCount(), 1);
    QVERIFY(list->isHeaderHidden());
    const QString first = Fixture("mpeg4_mp3.avi");
    QCOMPARE(window->AddPaths({first, Fixture("audio.mp3")}), 2);
    QCOMPARE(list->JobCount(), 2);
    QCOMPARE(list->columnCount(), 5);
    QVERIFY(!list->isHeaderHidden());
    QStringList headers;
    QList<int> widths;
    for (int c = 0; c < 5; ++c) {
        headers << list->headerItem()->text(c);
        widths << list->columnWidth(c);
    }
    QCOMPARE(headers, (QStringList{"Source", "Length", "Trimmed Length", "Destination File", "Progress"}));
    // the starting widths; Trimmed Length as wide as its caption needs, at least its own
    QVERIFY2(widths[2] >= 90, qPrintable(QString::number(widths[2])));
    // The Trimmed Length width has just been checked to be at least 90, so it is set to 90 here
    // and the other four widths are compared exactly.
    widths[2] = 90;
    QCOMPARE(widths, (QList<int>{140, 65, 90, 120, 60}));
    QCOMPARE(Column(*list, 0), (QStringList{first, Fixture("audio.mp3")}));
    // Format 102 writes .mp4, and each name is the source's base name followed by "_(new)".
    QCOMPARE(Column(*list, 3), (QStringList{"mpeg4_mp3_(new).mp4", "audio_(new).mp4"}));
    QCOMPARE(Column(*list, 4), (QStringList{"", ""}));
    // With no trim yet, Trimmed Length shows the same text as Length.
    QCOMPARE(Column(*list, 1), Column(*list, 2));
    QVERIFY(list->Job(0)->text(1).toInt() >= 1);
    QCOMPARE(Ticks(*list), (QList<bool>{true, true}));
    QCOMPARE(list->SelectedRow(), 0);
    const TlvFilesRecord& record = list->Job(1)->Record;
    // In this test and in filesThatDoNotOpenAreSkipped, SelectionIndex matches the file's position
    // among the paths given to AddPaths, counting any that were skipped.
    QCOMPARE(record.SelectionIndex, 1);
    QCOMPARE(QString::fromStdWString(record.SourceFile), Fixture("audio.mp3"));
    QCOMPARE(QString::fromStdWString(record.OutputFile), folder.File(QStringLiteral("out/audio_(new).mp4")));
    QCOMPARE(record.ZoomMode, std::string("lbox"));
    QCOMPARE(record.DurationSec, list->Job(1)->text(1).toInt());
    // A fresh row has neither a trim nor a crop.
    QCOMPARE(record.TrimStart + record.TrimLength + record.CropTop + record.CropLeft, 0);
    QVERIFY(window->findChild<QToolButton*>(QStringLiteral("btnRemove"))->isEnabled());
    QVERIFY(window->findChild<QPushButton*>(QStringLiteral("btnStart"))->isEnabled());
    // the probing tasks are gone again
    QCOMPARE(window->Converter().TaskCount(), 0);
}

void JobListTest::sameFileTwiceGivesOneRowOtherCaseTwo() {
    TProgramFolder folder;
    UseOutputFolder(folder, 0);
    const QString media = folder.File(QStringLiteral("media"));
    const QString lower = CopyFixture("mpeg4_mp3.avi", media, QStringLiteral("clip.avi"));
    const QString upper = CopyFixture("mpeg4_mp3.avi", media, QStringLiteral("CLIP.avi"));
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    // Adding the same path a second time adds nothing. Adding it together with CLIP.avi adds only
    // the other one, because a path that differs only in case counts as a different file.
    QCOMPARE(window->AddPaths({lower}), 1);
    QCOMPARE(window->AddPaths({lower}), 0);
    QCOMPARE(window->AddPaths({lower, upper}), 1);
    QCOMPARE(Column(*window->JobList(), 0), (QStringList{lower, upper}));
}

void JobListTest::outputNamesAreNumberedPastExistingFiles() {
    TProgramFolder folder;
    UseOutputFolder(folder, 0); // MKV: FileExt mkv
    const QString media = folder.File(QStringLiteral("media"));
    QStringList files;
    for (const char* name : {"a.avi", "b.avi", "c.avi"})
        files << CopyFixture("mpeg4_mp3.avi", media, QString::fromLatin1(name));
    {
        const auto window = ShowMainWindow(folder);
        QVERIFY(window);
        QCOMPARE(window->AddPaths(files), 3);
        QCOMPARE(Column(*window->JobList(), 3), (QStringList{"a_(new).mkv", "b_(new).mkv", "c_(new).mkv"}));
    }
    // This creates an empty file where a's output would go; the temporary QFile closes at the end
    // of the statement. Names are checked against the files on disk when rows are added, so a
    // becomes a_(new_1).mkv.
    QFile(folder.File(QStringLiteral("out/a_(new).mkv"))).open(QIODevice::WriteOnly);
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    QCOMPARE(window->AddPaths(files), 3);
    QCOMPARE(Column(*window->JobList(), 3), (QStringList{"a_(new_1).mkv", "b_(new).mkv", "c_(new).mkv"}));
}

// The Destination File column names what a run started now writes: two rows of one run never
// share a name, an unticked row is named after the ticked ones, and the names follow the format
// and the output folder.
void JobListTest::destinationsFollowTicksFormatAndFolder() {
    TProgramFolder folder;
    UseOutputFolder(folder, 0); // MKV: FileExt mkv
    const QStringList files{
        CopyFixture("mpeg4_mp3.avi", folder.File(QStringLiteral("one")), QStringLiteral("a.avi")),
        CopyFixture("mpeg4_mp3.avi", folder.File(QStringLiteral("two")), QStringLiteral("a.avi")),
        CopyFixture("mpeg4_mp3.avi", folder.File(QStringLiteral("two")), QStringLiteral("b.avi"))};
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    QCOMPARE(window->AddPaths(files), 3);
    TJobListView* list = window->JobList();
    // Both sources are called a.avi but sit in different folders, so the second row is numbered to
    // keep one run from writing one name twice.
    QCOMPARE(Column(*list, 3), (QStringList{"a_(new).mkv", "a_(new_1).mkv", "b_(new).mkv"}));
    QCOMPARE(list->Job(1)->toolTip(3), folder.File(QStringLiteral("out/a_(new_1).mkv")));

    // Unticking row 0 lets the ticked row 1 take a_(new).mkv, and the unticked row 0 is named
    // after it as a_(new_1).mkv. Ticking all rows again restores the first order.
    list->SelectRow(0);
    window->UncheckClick();
    QCOMPARE(Column(*list, 3), (QStringList{"a_(new_1).mkv", "a_(new).mkv", "b_(new).mkv"}));
    window->CheckAllClick();
    QCOMPARE(Column(*list, 3), (QStringList{"a_(new).mkv", "a_(new_1).mkv", "b_(new).mkv"}));

    // The signal is emitted directly, as if the drop-down had chosen MP4. Every name takes the new
    // extension, and no numbers are needed because no .mp4 files exist yet.
    emit window->FormatList()->FormatChosen(102, QStringLiteral("MPEG-4 Video (*.mp4)"));
    QCOMPARE(Column(*list, 3), (QStringList{"a_(new).mp4", "a_(new_1).mp4", "b_(new).mp4"}));

    const QString other = folder.File(QStringLiteral("elsewhere"));
    QDir().mkpath(other);
    // In the new folder b_(new).mp4 already exists, so b becomes b_(new_1).mp4. setText alone is
    // enough to make the names be worked out again.
    QFile(other + QStringLiteral("/b_(new).mp4")).open(QIODevice::WriteOnly);
    window->OutputFolderBox()->setText(other);
    QCOMPARE(Column(*list, 3), (QStringList{"a_(new).mp4", "a_(new_1).mp4", "b_(new_1).mp4"}));
    QCOMPARE(list->Job(2)->toolTip(3), other + QStringLiteral("/b_(new_1).mp4"));
}

void JobListTest::filesThatDoNotOpenAreSkipped() {
    TProgramFolder folder;
    UseOutputFolder(folder, 102);
    const QString media = folder.File(QStringLiteral("media"));
    QDir().mkpath(media);
    QFile garbage(media + QStringLiteral("/garbage.avi"));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    // a FIFO would block the open until a writer comes
    const QByteArray fifo = QFile::encodeName(media + QStringLiteral("/pipe.avi"));
    // mkfifo returns 0 when the pipe has been made. Mode 0600 gives read and write to the owner
    // only.
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    // The watch is set before the add, because the message box opens while AddPaths runs. That is
    // why box.Seen is checked right afterwards without waiting.
    TSeenBox box;
    CloseNextMessageBox(box);
    QCOMPARE(window->AddPaths({media + QStringLiteral("/garbage.avi"), media + QStringLiteral("/missing.avi"),
                               QFile::decodeName(fifo), Fixture("h264_aac.mp4")}),
             1);
    QCOMPARE(Column(*window->JobList(), 0), QStringList{Fixture("h264_aac.mp4")});
    // The kept file was fourth among the paths, so its index is 3 even though the three before it
    // were skipped.
    QCOMPARE(window->JobList()->Job(0)->Record.SelectionIndex, 3);
    // one message after the add names every file left out and why
    QVERIFY(box.Seen);
    // The count goes in the main text; the details hold one line per skipped file, in the order
    // the files were given.
    QCOMPARE(box.Text, QStringLiteral("3 files were not added:"));
    const QStringList lines = box.Details.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 3);
    // The reason for the garbage file comes from the probe, so only the prefix of the line is
    // checked.
    QVERIFY2(lines[0].startsWith(media + QStringLiteral("/garbage.avi: ")), qPrintable(lines[0]));
    QCOMPARE(lines[1], media + QStringLiteral("/missing.avi: no such file or directory"));
    QCOMPARE(lines[2], media + QStringLiteral("/pipe.avi: not a regular file"));
}

// A name that is not valid UTF-8 is still a file the system can open: it is added and converted
// under its own bytes.
void JobListTest::namesOfAnyBytesAreAddedAndConverted() {
    TProgramFolder folder;
    UseOutputFolder(folder, 102);
    const std::string media = folder.File(QStringLiteral("media")).toStdString();
    std::filesystem::create_directories(media);
    const std::string odd = media + "/clip\xff\xfe.avi";
    std::filesystem::copy_file(Fixture("mpeg4_mp3.avi").toStdString(), odd);
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    // The odd name is reached by adding its folder. Adding the same bytes again by name must match
    // the row that already exists.
    QCOMPARE(window->AddPaths({QString::fromStdString(media)}), 1);
    QCOMPARE(window->AddPathNames({WideText::FromUtf8(odd)}), 0); // the same file is listed once
    const TlvFilesRecord& record = window->JobList()->Job(0)->Record;
    // The record keeps the name's exact bytes, which go back to UTF-8 unchanged.
    QCOMPARE(WideText::ToUtf8(record.SourceFile), odd);
    window->btnStartClick();
    // Starts a real conversion and waits up to a minute for it to end.
    QVERIFY(QTest::qWaitFor([&] { return !window->Converting(); }, 60000));
    QCOMPARE(window->JobList()->Job(0)->text(4), QStringLiteral("100%"));
    QVERIFY(std::filesystem::exists(folder.File(QStringLiteral("out")).toStdString() +
                                    "/clip\xff\xfe_(new).mp4"));
}

void JobListTest::droppedFolderAddsItsMediaSorted() {
    TProgramFolder folder;
    UseOutputFolder(folder, 102);
    const QString media = folder.File(QStringLiteral("drop"));
    CopyFixture("audio.wav", media + QStringLiteral("/sub"), QStringLiteral("b.WAV"));
    CopyFixture("audio.mp3", media, QStringLiteral("c.mp3"));
    CopyFixture("h264_aac.mp4", media, QStringLiteral("a.Mp4"));
    QFile notes(media + QStringLiteral("/notes.txt"));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.close();
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    TJobListView* list = window->JobList();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(media), QUrl::fromLocalFile(Fixture("fps15.mkv"))});
    // The drag-enter event must be accepted, because in a real drag a drop is delivered only after
    // an accepted enter. Both events are sent straight to the viewport.
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &drop);
    QCOMPARE(Column(*list, 0),
             (QStringList{media + QStringLiteral("/a.Mp4"), media + QStringLiteral("/c.mp3"),
                          media + QStringLiteral("/sub/b.WAV"), Fixture("fps15.mkv")}));
}

void JobListTest::removeMovesTheSelection() {
    TProgramFolder folder;
    UseOutputFolder(folder, 102);
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    TJobListView* list = window->JobList();
    QCOMPARE(window->AddPaths({Fixture("audio.mp3"), Fixture("audio.wav"), Fixture("h264_aac.mp4")}), 3);
    auto* remove = window->findChild<QToolButton*>(QStringLiteral("btnRemove"));
    // Removing the last row moves the selection up to the new last row. Removing the first row
    // keeps the selection at row 0.
    list->SelectRow(2);
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(list->JobCount(), 2);
    QCOMPARE(list->SelectedRow(), 1);
    QCOMPARE(list->currentItem(), list->Job(1));
    list->SelectRow(0);
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(Column(*list, 0), QStringList{Fixture("audio.wav")});
    QCOMPARE(list->SelectedRow(), 0);
    // the Delete key on the list does what Remove does
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(list->JobCount(), 0);
    // Emptying the list by any means returns it to one column with a hidden header and turns
    // Remove off.
    QCOMPARE(list->columnCount(), 1);
    QVERIFY(list->isHeaderHidden());
    QVERIFY(!remove->isEnabled());
}

void JobListTest::clearEmptiesTheList() {
    TProgramFolder folder;
    UseOutputFolder(folder, 102);
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    QCOMPARE(window->AddPaths({Fixture("audio.mp3"), Fixture("audio.wav")}), 2);
    QTest::mouseClick(window->findChild<QToolButton*>(QStringLiteral("btnClear")), Qt::LeftButton);
    QCOMPARE(window->JobList()->JobCount(), 0);
    QCOMPARE(window->JobList()->columnCount(), 1);
    // With no rows there is nothing to run, so Start is turned off; the next add builds the five
    // columns again.
    QVERIFY(!window->findChild<QPushButton*>(QStringLiteral("btnStart"))->isEnabled());
    // adding after a clear builds the columns again
    QCOMPARE(window->AddPaths({Fixture("audio.mp3")}), 1);
    QCOMPARE(window->JobList()->columnCount(), 5);
}

void JobListTest::checkCommands() {
    TProgramFolder folder;
    UseOutputFolder(folder, 102);
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    TJobListView* list = window->JobList();
    QCOMPARE(window->AddPaths({Fixture("audio.mp3"), Fixture("audio.wav"), Fixture("h264_aac.mp4")}), 3);
    QMenu* edit = window->EditMenu();
    const auto run = [edit](const char* caption) {
        ActionNamed(edit, QString::fromLatin1(caption))->trigger();
    };

    // With no selection and no current item, Uncheck changes nothing. Reverse Check then flips
    // every row, so true/false/true becomes false/true/false.
    list->clearSelection();
    list->setCurrentItem(nullptr);
    run("U&ncheck");
    QCOMPARE(Ticks(*list), (QList<bool>{true, true, true}));
    list->SelectRow(1);
    run("U&ncheck");
    QCOMPARE(Ticks(*list), (QList<bool>{true, false, true}));
    run("&Reverse Check");
    QCOMPARE(Ticks(*list), (QList<bool>{false, true, false}));
    run("Check &All");
    QCOMPARE(Ticks(*list), (QList<bool>{true, true, true}));
    run("&Uncheck All");
    QCOMPARE(Ticks(*list), (QList<bool>{false, false, false}));
    list->SelectRow(2);
    run("C&heck");
    QCOMPARE(Ticks(*list), (QList<bool>{false, false, true}));
    // Check with nothing selected also leaves every tick as it was.
    list->clearSelection();
    run("C&heck");
    QCOMPARE(Ticks(*list), (QList<bool>{false, false, true}));

    // a click on a row's box and the space bar tick it
    QRect row = list->visualItemRect(list->Job(0));
    // The row rectangle is given column 0's left edge in the viewport before CheckBoxRect takes
    // the box from it.
    row.setLeft(list->columnViewportPosition(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, TJobListView::CheckBoxRect(row).center());
    QCOMPARE(Ticks(*list), (QList<bool>{true, false, true}));
    // A click at x=200 in the row, outside the box, leaves the tick alone but makes row 0 current,
    // so the space bar then unticks that row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(200, row.center().y()));
    QCOMPARE(Ticks(*list), (QList<bool>{true, false, true}));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Space);
    QCOMPARE(Ticks(*list), (QList<bool>{false, false, true}));
}

void JobListTest::menusFollowTheList() {
    TProgramFolder folder;
    UseOutputFolder(folder, 102);
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    QMenu* edit = window->EditMenu();
    QMenu* context = window->ContextMenu();
    const QStringList editRules = {"&Crop",          "&Trim",  "Check &All", "&Uncheck All",
                                   "&Reverse Check", "C&heck", "U&ncheck"};
    const QStringList contextRules = {"&Crop", "&Trim", "Video Infomation", "Remove", "Clear", "Start"};

    // The two popup handlers are called directly so that the enabling rules run without the menus
    // being shown.
    window->EditMenuPopup();
    window->ContextMenuPopup();
    // Water Mark stays hidden in both menus. With an empty list every entry in the rule lists is
    // off, but Add is still on.
    QVERIFY(!ActionNamed(edit, "&Water Mark")->isVisible());
    QVERIFY(!ActionNamed(context, "&Water Mark")->isVisible());
    for (const QString& caption : editRules)
        QVERIFY2(!ActionNamed(edit, caption)->isEnabled(), qPrintable(caption));
    for (const QString& caption : contextRules)
        QVERIFY2(!ActionNamed(context, caption)->isEnabled(), qPrintable(caption));
    QVERIFY(ActionNamed(context, "Add")->isEnabled());

    QCOMPARE(window->AddPaths({Fixture("audio.mp3")}), 1);
    window->EditMenuPopup();
    window->ContextMenuPopup();
    for (const QString& caption : editRules)
        QVERIFY2(ActionNamed(edit, caption)->isEnabled(), qPrintable(caption));
    for (const QString& caption : contextRules)
        QVERIFY2(ActionNamed(context, caption)->isEnabled(), qPrintable(caption));

    // rows but none selected: the context menu's row entries are off, the Edit menu's stay on
    window->JobList()->clearSelection();
    window->EditMenuPopup();
    window->ContextMenuPopup();
    QVERIFY(ActionNamed(edit, "Check &All")->isEnabled());
    QVERIFY(!ActionNamed(context, "Remove")->isEnabled());

    // a right press on the list opens the context menu at the pointer
    TJobListView* list = window->JobList();
    // The press lands on row 0 while nothing is selected, yet Remove is on afterwards, so the
    // right press selects the row under the pointer. The menu opens without blocking, so its
    // visibility is awaited with QTRY.
    const QPoint at = list->visualItemRect(list->Job(0)).center();
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, at);
    QTRY_VERIFY(context->isVisible());
    QVERIFY(ActionNamed(context, "Remove")->isEnabled());
    context->hide();
}

void JobListTest::rowsAreDrawnInTheirColours() {
    TProgramFolder folder;
    UseOutputFolder(folder, 102);
    // skinIndex=2 is appended to the settings, which picks theme 2's colour for odd rows.
    folder.WriteSettings(folder.SettingsText() + "skinIndex=2\n");
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    TJobListView* list = window->JobList();
    QCOMPARE(window->AddPaths({Fixture("audio.mp3"), Fixture("audio.wav"), Fixture("h264_aac.mp4")}), 3);
    list->SelectRow(0);
    // The tick is cleared directly on the row's record; grab() repaints the viewport, so the
    // picture shows the change.
    list->Job(1)->Checked = false;
    list->setFocus();
    // Focus arrives through events, so it is awaited before the picture is taken, because the
    // selection colour depends on focus.
    QTRY_VERIFY(list->hasFocus());
    const QImage picture = list->viewport()->grab().toImage();
    // x is counted from column 0's left edge in the viewport and dy from the top of the row.
    const auto at = [&](int row, int x, int dy) {
        const QRect r = list->visualItemRect(list->Job(row));
        return picture.pixelColor(list->columnViewportPosition(0) + x, r.top() + dy);
    };
    // One row's half height is used for every row, since all rows are taken to be the same height.
    const int middle = list->visualItemRect(list->Job(0)).height() / 2;
    QCOMPARE(at(0, 200, middle), QColor(0xB9, 0xCC, 0xEC)); // selected, focused
    QCOMPARE(at(0, 0, middle), QColor(0x7A, 0xA0, 0xDA));   // its frame
    QCOMPARE(at(1, 200, middle), Themes::OddRowColor(2));   // odd row: the theme's colour
    QCOMPARE(at(2, 200, middle), QColor(Qt::white));        // even row
    QCOMPARE(at(1, 2, middle), QColor(Qt::black));          // the box's left side
    // the unticked row has no tick inside its box, the ticked one has
    const auto darkInside = [&](int row) {
        // Looks for any pixel darker than lightness 80 in the 7×7 square from (5,5) to (11,11),
        // where a tick would be drawn.
        for (int x = 5; x <= 11; ++x)
            for (int y = 5; y <= 11; ++y)
                if (at(row, x, y).lightness() < 80) return true;
        return false;
    };
    QVERIFY(darkInside(0));
    QVERIFY(!darkInside(1));

    // without the focus the selection is paler
    window->OutputFolderBox()->setFocus();
    QTRY_VERIFY(!list->hasFocus());
    const QImage unfocused = list->viewport()->grab().toImage();
    const QRect r0 = list->visualItemRect(list->Job(0));
    QCOMPARE(unfocused.pixelColor(200, r0.top() + middle), QColor(0xE5, 0xEC, 0xF8));
    QCOMPARE(unfocused.pixelColor(list->columnViewportPosition(0), r0.top() + middle),
             QColor(0x98, 0xB5, 0xE2));
}

// The application object must exist before any widget is made. InstallBaseStyle is applied here
// too, so the colours checked in rowsAreDrawnInTheirColours come from the same style the program
// uses.
int main(int argc, char** argv) {
    TVelmoraApplication application(argc, argv);
    InstallBaseStyle(application);
    JobListTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "JobListTest.moc"
