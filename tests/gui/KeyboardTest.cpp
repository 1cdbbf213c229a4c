// The keyboard in every window: no two commands reachable at once share an underlined letter (the
// menu bar with the window's buttons, and each menu on its own), Escape closes a dialog and Enter
// presses its Ok button.
#include "EveryWindow.h"
#include "GuiTestSupport.h"

#include <QAbstractButton>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTimer>

namespace {

// The underlined letter of a caption ("E&xit": x), none for a caption without one.
QChar MnemonicOf(const QString& caption) {
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&')) continue;
        if (caption[i + 1] != QLatin1Char('&')) return caption[i + 1].toLower();
        ++i; // "&&" is a plain ampersand
    }
    return {};
}

// Letter -> the captions that take it, for one set of commands reachable at once.
using TMnemonics = QMap<QChar, QStringList>;

void Add(TMnemonics& mnemonics, const QString& caption) {
    if (const QChar letter = MnemonicOf(caption); !letter.isNull()) mnemonics[letter] << caption;
}

QStringList Clashes(const TMnemonics& mnemonics, const QString& where) {
    QStringList clashes;
    for (auto it = mnemonics.begin(); it != mnemonics.end(); ++it)
        if (it.value().size() > 1)
            clashes << QStringLiteral("%1: Alt+%2 is %3")
                           .arg(where, it.key(), it.value().join(QStringLiteral(", ")));
    return clashes;
}

// The window's own commands (menu bar titles, buttons, boxes, tabs, labels that lead to a field),
// and each of its menus on its own.
QStringList MnemonicClashes(QWidget* window, const QString& name) {
    TMnemonics atOnce;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window)) continue;
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            Add(atOnce, button->text());
        else if (auto* group = qobject_cast<QGroupBox*>(widget))
            Add(atOnce, group->title());
        else if (auto* label = qobject_cast<QLabel*>(widget); label && label->buddy())
            Add(atOnce, label->text());
        else if (auto* tabs = qobject_cast<QTabBar*>(widget))
            for (int i = 0; i < tabs->count(); ++i)
                Add(atOnce, tabs->tabText(i));
        else if (auto* bar = qobject_cast<QMenuBar*>(widget))
            for (QAction* action : bar->actions())
                if (action->isVisible()) Add(atOnce, action->text());
    }
    QStringList clashes = Clashes(atOnce, name);
    for (QMenu* menu : window->findChildren<QMenu*>()) {
        TMnemonics inMenu;
        for (QAction* action : menu->actions())
            if (action->isVisible() && !action->isSeparator()) Add(inMenu, action->text());
        clashes << Clashes(inMenu, name + QStringLiteral(", menu ") + menu->title());
    }
    return clashes;
}

QPushButton* OkButton(QWidget* dialog) {
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->isVisible() && QString(button->text())
                                           .remove(QLatin1Char('&'))
                                           .compare(QLatin1String("ok"), Qt::CaseInsensitive) == 0)
            return button;
    return nullptr;
}

} // namespace

class KeyboardTest : public QObject {
    Q_OBJECT
  private slots:
    void noTwoCommandsShareALetter();
    void escapeClosesADialogAndEnterPressesOk();
};

void KeyboardTest::noTwoCommandsShareALetter() {
    QStringList clashes;
    VisitEveryWindow(
        [&clashes](QWidget* window, const QString& name) { clashes << MnemonicClashes(window, name); },
        false);
    clashes.removeDuplicates();
    QVERIFY2(clashes.isEmpty(), qPrintable(QStringLiteral("\n  ") + clashes.join(QStringLiteral("\n  "))));
}

void KeyboardTest::escapeClosesADialogAndEnterPressesOk() {
    QStringList faults;
    VisitEveryWindow(
        [&faults](QWidget* window, const QString& name) {
            auto* dialog = qobject_cast<QDialog*>(window);
            if (!dialog || name == QLatin1String("progress window")) return; // Escape there stops the run
            // a window that Enter opens by mistake is closed and named, rather than waited on
            QPointer<QTimer> stray = WhenTrue(
                [dialog] {
                    QWidget* modal = QApplication::activeModalWidget();
                    return modal && modal != dialog;
                },
                [&faults, name] {
                    faults << name + QStringLiteral(": a key opened another window");
                    QApplication::activeModalWidget()->close();
                });
            const auto done = qScopeGuard([&stray] { delete stray.data(); });
            if (QPushButton* ok = OkButton(dialog)) {
                // Enter in the first field (a field, not another button, which Enter would press)
                QWidget* field = nullptr;
                for (QWidget* w = dialog->nextInFocusChain(); w && w != dialog && !field;
                     w = w->nextInFocusChain())
                    if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
                        !qobject_cast<QAbstractButton*>(w))
                        field = w;
                QSignalSpy pressed(ok, &QPushButton::clicked);
                if (field) field->setFocus();
                if (field && !ok->isDefault())
                    faults << name + QStringLiteral(": Ok is not the default button");
                QTest::keyClick(field ? field : static_cast<QWidget*>(ok), Qt::Key_Return);
                QCoreApplication::processEvents();
                if (pressed.isEmpty()) faults << name + QStringLiteral(": Enter does not press Ok");
                if (!dialog->isVisible()) return;
            }
            QTest::keyClick(dialog, Qt::Key_Escape);
            if (dialog->isVisible()) faults << name + QStringLiteral(": Escape does not close it");
        },
        false);
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("\n  ") + faults.join(QStringLiteral("\n  "))));
}

QTEST_MAIN(KeyboardTest)
#include "KeyboardTest.moc"
