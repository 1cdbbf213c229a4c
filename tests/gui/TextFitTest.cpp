// Every window, filled as a user sees it, shows its texts whole: no label, button, check box, combo
// box choice or column caption is wider (or taller) than the room it is given, no control sticks out
// of the widget that holds it, and every window fits a 2560x1440 screen at the scale the run uses.
// The suite runs once per scale (QT_SCALE_FACTOR 1, 1.5 and 2) on an offscreen screen of that size.
#include "EveryWindow.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QStyleOptionHeader>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

namespace {

QString Describe(const QWidget* widget, const QString& text, int needed, int given) {
    return QStringLiteral("%1 (%2) \"%3\": needs %4 px, has %5")
        .arg(widget->objectName(), QString::fromLatin1(widget->metaObject()->className()), text)
        .arg(needed)
        .arg(given);
}

int PushButtonWidthNeeded(const QPushButton* button) {
    // The style's margins alone (an empty button), then the text and the icon: the style's own size
    // for a button with text has a floor that would hide a cut text.
    QStyleOptionButton bare;
    bare.initFrom(button);
    bare.features = button->isFlat() ? QStyleOptionButton::Flat : QStyleOptionButton::None;
    const QFontMetrics metrics = button->fontMetrics();
    const int margins =
        button->style()
            ->sizeFromContents(QStyle::CT_PushButton, &bare, QSize(0, metrics.height()), button)
            .width();
    int content = metrics.size(Qt::TextShowMnemonic, button->text()).width();
    if (!button->icon().isNull()) content += button->iconSize().width() + 4;
    return margins + content;
}

int ComboWidthNeeded(const QComboBox* box, const QString& text) {
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    option.frame = box->hasFrame();
    const QFontMetrics metrics = box->fontMetrics();
    QSize content(metrics.horizontalAdvance(text), metrics.height());
    return box->style()->sizeFromContents(QStyle::CT_ComboBox, &option, content, box).width();
}

void CheckHeader(const QHeaderView* header, QStringList& cut) {
    const QAbstractItemModel* model = header->model();
    if (!model || header->isHidden()) return;
    for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section)) continue;
        QStyleOptionHeader option;
        option.initFrom(header);
        option.section = section;
        option.text = model->headerData(section, header->orientation(), Qt::DisplayRole).toString();
        option.fontMetrics = header->fontMetrics();
        const int needed =
            header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header).width();
        if (needed > header->sectionSize(section))
            cut << Describe(header, option.text, needed, header->sectionSize(section));
    }
}

// What the window shows cut: one line per text that does not fit or control that sticks out.
QStringList CutTexts(QWidget* window) {
    QStringList cut;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->objectName().startsWith(QLatin1String("qt_"))) continue;
        const QSize room = widget->size();
        const auto fits = [&](const QString& text, QSize needed) {
            if (needed.width() > room.width())
                cut << Describe(widget, text, needed.width(), room.width());
            else if (needed.height() > room.height())
                cut << Describe(widget, text, needed.height(), room.height()) + QStringLiteral(" (height)");
        };
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->text().isEmpty()) continue;
            if (label->wordWrap())
                fits(label->text(), QSize(0, label->heightForWidth(room.width())));
            else
                fits(label->text(), label->minimumSizeHint());
        } else if (auto* push = qobject_cast<QPushButton*>(widget)) {
            if (!push->text().isEmpty()) fits(push->text(), QSize(PushButtonWidthNeeded(push), 0));
        } else if (auto* tool = qobject_cast<QToolButton*>(widget)) {
            if (!tool->text().isEmpty() && tool->toolButtonStyle() != Qt::ToolButtonIconOnly)
                fits(tool->text(), tool->sizeHint());
        } else if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget)) {
            auto* button = static_cast<QAbstractButton*>(widget);
            fits(button->text(), button->sizeHint());
        } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
            // every choice shows in the closed box once it is chosen
            for (int i = 0; i < box->count(); ++i)
                fits(box->itemText(i), QSize(ComboWidthNeeded(box, box->itemText(i)), 0));
        } else if (auto* view = qobject_cast<QTreeView*>(widget)) {
            CheckHeader(view->header(), cut);
        }
        // a named control reaching past the widget that holds it is cut by it
        QWidget* holder = widget->parentWidget();
        if (holder && holder != window->parentWidget() && !widget->isWindow() &&
            !widget->objectName().isEmpty() && !holder->rect().contains(widget->geometry()))
            cut << QStringLiteral("%1 sticks out of %2: %3,%4 %5x%6 in %7x%8")
                       .arg(widget->objectName(), holder->objectName())
                       .arg(widget->x())
                       .arg(widget->y())
                       .arg(widget->width())
                       .arg(widget->height())
                       .arg(holder->width())
                       .arg(holder->height());
    }
    // the window itself, frame included, on the screen's free area
    const QRect free = window->screen()->availableGeometry();
    if (window->width() > free.width() || window->height() > free.height())
        cut << QStringLiteral("the window (%1x%2) is larger than the screen (%3x%4)")
                   .arg(window->width())
                   .arg(window->height())
                   .arg(free.width())
                   .arg(free.height());
    return cut;
}

} // namespace

class TextFitTest : public QObject {
    Q_OBJECT
  private slots:
    void everyWindowShowsItsTextsWhole();
};

void TextFitTest::everyWindowShowsItsTextsWhole() {
    // every window is looked at before the test fails, so that one run lists all that is cut
    QStringList cut;
    VisitEveryWindow(
        [&cut](QWidget* window, const QString& name) {
            QStringList found;
            const QList<QTabWidget*> tabs = window->findChildren<QTabWidget*>();
            if (tabs.isEmpty()) found = CutTexts(window);
            for (QTabWidget* tab : tabs)
                for (int page = 0; page < tab->count(); ++page) {
                    tab->setCurrentIndex(page);
                    QCoreApplication::processEvents();
                    found << CutTexts(window);
                }
            found.removeDuplicates();
            for (const QString& text : found)
                cut << name + QStringLiteral(": ") + text;
        },
        true);
    for (const QString& line : cut)
        qWarning("%s", qPrintable(line));
    QVERIFY2(cut.isEmpty(), "texts are cut (listed above)");
}

QTEST_MAIN(TextFitTest)
#include "TextFitTest.moc"
