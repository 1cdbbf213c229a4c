/*
 * Shows each window of the program in turn and runs one check on it while it is on screen. Each
 * visit builds its own scratch program folder, so settings and copied files from one visit never
 * reach the next. Modal dialogs are caught by a WhenModal watch that is armed before the call that
 * opens them. The watch checks the dialog and closes it, which lets that call return. After every
 * check the visitors read QTest::currentTestFailed and stop, and VisitEveryWindow runs the four
 * visits in a fixed order.
 */
#include "EveryWindow.h"

#include "About.h"
#include "ConvertRun.h"
#include "FormatProfile.h"
#include "GuiTestSupport.h"
#include "JobListView.h"
#include "MainWindow.h"
#include "ProfileEditor.h"
#include "ProgressWindow.h"
#include "ShutdownCountdown.h"

#include <QTest>

namespace {

// Long, ordinary file names: what the columns and the progress window must cope with.
const char* const LongNames[] = {
    "Birthday party at the lake with grandparents and cousins 2026-07-14 (full version).avi",
    "Harbour at dusk, filmed from the ferry.mkv",
};

// Returns entry i of LongNames; i must be 0 or 1, because nothing checks the array bounds.
QString Long(int i) {
    return QString::fromUtf8(LongNames[i]);
}

// Waits until the window is exposed before calling check, so the check sees a window that is laid
// out and on screen. A window that never shows fails with its name as the message, and QVERIFY2
// then returns before check runs.
void CheckShown(QWidget* window, const QString& name, const TWindowCheck& check) {
    QVERIFY2(QTest::qWaitForWindowExposed(window), qPrintable(name));
    check(window, name);
}

// Opens a modal window with `open` and checks it while it shows.
void CheckModal(const QString& name, const std::function<void()>& open, const TWindowCheck& check) {
    bool checked = false;
    // The watch must be armed before open() runs, because exec blocks in its own event loop. The
    // timer fires inside that loop, and closing the modal is what lets open() return.
    WhenModal([&](QWidget* modal) {
        CheckShown(modal, name, check);
        checked = true;
        modal->close();
    });
    open();
    // If no modal appeared while open() ran, the flag stays false and this fails, naming the
    // dialog.
    QVERIFY2(checked, qPrintable(name + QStringLiteral(" never opened")));
}

void VisitMainWindow(const TWindowCheck& check) {
    TProgramFolder folder;
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    CheckShown(window.get(), QStringLiteral("main window, empty"), check);
    // A QVERIFY inside CheckShown only returns from CheckShown, so the failure is checked here
    // before the rows are added.
    if (QTest::currentTestFailed()) return;
    const QStringList paths{CopyFixture("mpeg4_mp3.avi", folder.Home(), Long(0)),
                            CopyFixture("video_only.mkv", folder.Home(), Long(1))};
    // AddPaths returns the number of rows it added, and both copies must be taken so the second
    // check sees two long names.
    QCOMPARE(window->AddPaths(paths), 2);
    CheckShown(window.get(), QStringLiteral("main window, full"), check);
}

void VisitProfileEditor(const TWindowCheck& check, bool everyFormat) {
    TProgramFolder folder;
    TGlobalObject global(folder.Locations());
    // Category entries are headers, not formats, and are skipped. Each format is written into the
    // settings before the editor is built, so the editor opens on that format. Without everyFormat
    // the loop ends after the first real format.
    for (const TFormatEntry& format : FormatEntries()) {
        if (format.IsCategory) continue;
        TIniFile settings = global.Settings();
        settings.WriteInteger("settings", "FormatCode", format.Code);
        settings.WriteString("settings", "FormatName", FormatCaption(format.Code));
        TfrmSettings editor(global, nullptr);
        editor.show();
        CheckShown(&editor, QStringLiteral("profile editor, format %1").arg(format.Code), check);
        if (QTest::currentTestFailed() || !everyFormat) return;
    }
}

void VisitDialogs(const TWindowCheck& check) {
    TProgramFolder folder;
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    QCOMPARE(window->AddPaths({CopyFixture("mpeg4_mp3.avi", folder.Home(), Long(0))}), 1);
    window->JobList()->setCurrentItem(window->JobList()->topLevelItem(0));

    const std::pair<const char*, std::function<void()>> dialogs[] = {
        {"preferences", [&] { window->PreferenceClick(); }},
        {"folder chooser", [&] { window->btnBrowsClick(); }},
        {"file information", [&] { window->VideoInformationClick(); }},
        {"crop editor", [&] { window->CropClick(); }},
        {"trim editor", [&] { window->TrimClick(); }},
        {"watermark editor", [&] { window->WaterMarkClick(); }},
        {"about",
         [&] {
             // About is built and run directly, not through a main-window slot. Its exec makes it
             // the modal that CheckModal's watch catches, like the other dialogs.
             TfrmAbout about(window->Global(), window.get());
             about.exec();
         }},
    };
    for (const auto& [name, open] : dialogs) {
        CheckModal(QString::fromLatin1(name), open, check);
        if (QTest::currentTestFailed()) return;
    }
    // The countdown is shown with show() and not exec, so CheckShown is enough and no watch is
    // needed.
    TShutdownCountdown countdown(60, window.get());
    countdown.show();
    CheckShown(&countdown, QStringLiteral("shutdown countdown"), check);
}

void VisitProgressWindow(const TWindowCheck& check) {
    TProgramFolder folder;
    const auto window = ShowMainWindow(folder);
    QVERIFY(window);
    TfrmProgress* progress = window->ProgressWindow();
    progress->show();
    // Fills every text area of the progress window with a run in progress, using the long names,
    // so the check sees the texts at their widest.
    progress->ShowProgress(ProgressTexts(11, 120, 5'400'000, 7'200'000, 1'990'000'000, LongNames[0]));
    progress->ShowBatch(QStringLiteral("Elapsed 10:12:45"), QStringLiteral("about 12:34:56 left"), 42);
    progress->ShowRunning({{Long(0), 45}, {Long(1), 7}});
    progress->SetFileBar(75);
    CheckShown(progress, QStringLiteral("progress window"), check);
    // Ends the shown run once the check is done.
    progress->Finish();
}

} // namespace

void VisitEveryWindow(const TWindowCheck& check, bool everyFormat) {
    // each part stops at the first failure: a window left open would answer the next one's watch
    VisitMainWindow(check);
    if (QTest::currentTestFailed()) return;
    VisitProfileEditor(check, everyFormat);
    if (QTest::currentTestFailed()) return;
    VisitDialogs(check);
    if (QTest::currentTestFailed()) return;
    VisitProgressWindow(check);
}
