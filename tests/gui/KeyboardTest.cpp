// The keyboard in every window: no two commands reachable at once share an underlined letter (the
// menu bar with the window's buttons, and each menu on its own), Escape closes a dialog, Enter
// presses its Ok button, and Tab visits every field in the order a reader meets them.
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
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <algorithm>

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

// Tab reaches a group of radio buttons once (arrows move within it): the group's first button stands
// for all of them.
QWidget* RadioGroupOf(QRadioButton* radio) {
    if (!radio->autoExclusive()) return radio;
    for (QObject* sibling : radio->parent()->children())
        if (auto* first = qobject_cast<QRadioButton*>(sibling); first && first->autoExclusive()) return first;
    return radio;
}

// The widget that stands for `focused` in the Tab order: a spin box or an editable combo box, not
// the line edit inside it that holds the focus; a group of radio buttons.
QWidget* TabStopOf(QWidget* focused) {
    if (auto* radio = qobject_cast<QRadioButton*>(focused)) return RadioGroupOf(radio);
    for (QWidget* up = focused ? focused->parentWidget() : nullptr; up && !up->isWindow();
         up = up->parentWidget()) {
        QWidget* proxy = up->focusProxy();
        while (proxy && proxy->focusProxy())
            proxy = proxy->focusProxy();
        if (proxy == focused) return up;
    }
    return focused;
}

// The places Tab should reach: shown, enabled widgets that take the focus by Tab.
QList<QWidget*> TabStops(QWidget* window) {
    QList<QWidget*> stops;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (widget->window() != window || !widget->isVisible() || !widget->isEnabled() ||
            widget->focusProxy() || !(widget->focusPolicy() & Qt::TabFocus))
            continue;
        if (QWidget* stop = TabStopOf(widget); !stops.contains(stop)) stops << stop;
    }
    return stops;
}

// Reading order of sibling widgets: rows from the top (a widget whose top lies above the middle of
// the row's first widget shares its row), left to right within a row.
void SortAsRead(QList<QWidget*>& siblings) {
    std::stable_sort(siblings.begin(), siblings.end(),
                     [](QWidget* a, QWidget* b) { return a->geometry().top() < b->geometry().top(); });
    QList<QWidget*> sorted;
    for (qsizetype first = 0; first < siblings.size();) {
        const QRect lead = siblings[first]->geometry();
        qsizetype end = first + 1;
        while (end < siblings.size() && siblings[end]->geometry().top() < lead.center().y())
            ++end;
        QList<QWidget*> row = siblings.mid(first, end - first);
        std::stable_sort(row.begin(), row.end(),
                         [](QWidget* a, QWidget* b) { return a->geometry().left() < b->geometry().left(); });
        sorted << row;
        first = end;
    }
    siblings = sorted;
}

// The order a reader meets `stops`: the widgets of `parent` as read, each group (a box, a panel)
// read through before the next one.
void AppendAsRead(QWidget* parent, const QList<QWidget*>& stops, QList<QWidget*>& order) {
    QList<QWidget*> children;
    for (QObject* child : parent->children())
        if (auto* widget = qobject_cast<QWidget*>(child);
            widget && !widget->isWindow() && widget->isVisible())
            children << widget;
    SortAsRead(children);
    for (QWidget* child : children) {
        if (stops.contains(child)) order << child;
        AppendAsRead(child, stops, order);
    }
}

QString Describe(QWidget* widget) {
    QString text;
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) text = button->text();
    const QString name =
        widget->objectName().isEmpty() ? QString() : QStringLiteral(" ") + widget->objectName();
    return QStringLiteral("%1%2%3").arg(QString::fromLatin1(widget->metaObject()->className()), name,
                                        text.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(text));
}

QStringList Described(const QList<QWidget*>& widgets) {
    QStringList described;
    for (QWidget* widget : widgets)
        described << Describe(widget);
    return described;
}

// Presses Tab from the first place a reader meets until the focus comes back to it, and names what
// it skipped or took out of order.
QStringList TabOrderFaults(QWidget* window, const QString& name) {
    const QList<QWidget*> stops = TabStops(window);
    QList<QWidget*> expected;
    AppendAsRead(window, stops, expected);
    if (expected.size() < 2) return {};
    QApplication::setActiveWindow(window);
    expected.first()->setFocus(Qt::TabFocusReason);
    QList<QWidget*> visited{TabStopOf(QApplication::focusWidget())};
    if (visited.first() != expected.first())
        return {name + QStringLiteral(": the first field cannot take the focus: ") +
                Describe(expected.first())};
    // a label with links takes a Tab for each link before it lets the focus go
    int stuck = 0;
    for (qsizetype presses = 0; presses <= 4 * stops.size(); ++presses) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = TabStopOf(QApplication::focusWidget());
        if (now == visited.last()) {
            if (++stuck > 3) return {name + QStringLiteral(": Tab is stuck in ") + Describe(now)};
            continue;
        }
        stuck = 0;
        if (!now || now == visited.first()) break;
        if (visited.contains(now))
            return {name + QStringLiteral(": Tab circles without coming back to ") +
                    Describe(visited.first())};
        visited << now;
    }
    if (visited == expected) return {};
    return {name + QStringLiteral(":\n    Tab visits   ") + Described(visited).join(QStringLiteral(", ")) +
            QStringLiteral("\n    layout reads ") + Described(expected).join(QStringLiteral(", "))};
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
    void tabFollowsTheLayout();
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

void KeyboardTest::tabFollowsTheLayout() {
    QStringList faults;
    VisitEveryWindow(
        [&faults](QWidget* window, const QString& name) { faults << TabOrderFaults(window, name); }, false);
    for (const QString& fault : faults) // a failure's own message is cut short
        qWarning().noquote() << fault;
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 windows out of order").arg(faults.size())));
}

QTEST_MAIN(KeyboardTest)
#include "KeyboardTest.moc"
