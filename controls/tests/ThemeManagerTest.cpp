/*
 * Tests the themes, the theme manager and the named icons. The readability test checks every
 * theme's palette and style sheet against a 4.5:1 contrast floor. The other tests apply themes
 * through the one shared TThemeManager::Instance() to a fresh TSampleWindow and compare grabbed
 * pictures and palettes pixel by pixel or role by role. The manager keeps its current index from
 * one test to the next, so each test that checks CurrentIndex or OddRowColor applies a theme
 * first. The only exception is startsWithDefaultAndSheetImagesResolve, which expects the untouched
 * default.
 */
#include "Icons.h"
#include "ThemeManager.h"
#include "Themes.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>

namespace {

// Colours the sample window sets on its own controls, which a theme must leave as they are.
const QColor FixedBoxColour(0xF6F7F8);
const QColor FixedRowColour(0xE2F7E1);
const QColor FixedSelectionColour(0xB9CCEC);

// Sets the role in every colour group of a copy of the widget's palette and gives the copy back,
// so the widget holds an explicitly set colour for that role.
void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

// A window with the controls the themes style, plus the fixed colours a window keeps for itself
// (a read-only box and a format list on palette Base, a job-list row painted by its item).
struct TSampleWindow {
    // Window owns every control: the raw pointers below have no parent until the constructor adds
    // them to Window's layouts, and then the unique_ptr deletes them with Window.
    std::unique_ptr<QWidget> Window = std::make_unique<QWidget>();
    QPushButton* Primary = new QPushButton(QStringLiteral("&Start"));
    QPushButton* Plain = new QPushButton(QStringLiteral("&Browse..."));
    QLineEdit* Box = new QLineEdit;
    QTreeWidget* Jobs = new QTreeWidget;
    QListWidget* Formats = new QListWidget;

    TSampleWindow() {
        auto* layout = new QVBoxLayout(Window.get());
        auto* group = new QGroupBox(QStringLiteral("Output"));
        auto* groupLayout = new QVBoxLayout(group);
        Box->setReadOnly(true);
        SetColour(Box, QPalette::Base, FixedBoxColour);
        groupLayout->addWidget(Box);
        auto* check = new QCheckBox(QStringLiteral("Preview"));
        check->setChecked(true);
        groupLayout->addWidget(check);
        groupLayout->addWidget(new QSlider(Qt::Horizontal));
        layout->addWidget(group);
        Jobs->setColumnCount(2);
        auto* row = new QTreeWidgetItem(Jobs, {QStringLiteral("a.mkv"), QStringLiteral("Waiting")});
        row->setBackground(0, FixedRowColour);
        row->setBackground(1, FixedRowColour);
        layout->addWidget(Jobs);
        Formats->addItem(QStringLiteral("AVI"));
        SetColour(Formats, QPalette::Base, FixedBoxColour);
        layout->addWidget(Formats);
        // The property makes the button match the sheets' QPushButton[primary="true"] rules.
        Primary->setProperty("primary", true);
        // Fixed sizes keep the sampled point (10, 22) inside each button in every theme.
        Primary->setFixedSize(140, 44);
        Plain->setFixedSize(140, 44);
        layout->addWidget(Primary);
        layout->addWidget(Plain);
        Window->resize(360, 420);
    }

    // Renders the whole window from its origin, so a point in Window's coordinates is a pixel of
    // this image.
    QImage Shot() const { return Window->grab().toImage(); }
    // The colour at a point of a child, in the window's picture.
    QColor ColourAt(const QImage& shot, const QWidget* child, QPoint at) const {
        // The child must be a descendant of Window for mapTo to give image coordinates.
        return shot.pixelColor(child->mapTo(Window.get(), at));
    }
};

// Checks every role of every colour group except NoRole. A mismatch returns from this helper only,
// so the calling test goes on but is already marked failed.
void ComparePalettes(const QPalette& actual, const QPalette& expected) {
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            if (role == QPalette::NoRole) continue;
            const auto g = QPalette::ColorGroup(group);
            const auto r = QPalette::ColorRole(role);
            QVERIFY2(actual.color(g, r) == expected.color(g, r),
                     qPrintable(QStringLiteral("group %1 role %2").arg(group).arg(role)));
        }
}

// The relative luminance of a colour and the contrast of two, as the web's accessibility rules
// define them (1:1 for equal colours up to 21:1 for black on white).
double Luminance(const QColor& colour) {
    // Each 0..255 channel is scaled to 0..1 and linearised: small values are divided by 12.92 and
    // the rest go through the 2.4 power curve. The three are then weighted, with green counting
    // most; white gives 1 and black 0.
    const auto channel = [](double value) {
        value /= 255.0;
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) +
           0.0722 * channel(colour.blue());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colours a style sheet rule gives `property` ("background": every colour of a gradient, or
// the one colour; "color": the text colour); none when the rule or the property is missing.
QList<QColor> RuleColours(const QString& sheet, const QString& selector, const QString& property) {
    // The selector must open a line and be followed directly by " {". So "QPushButton" finds only
    // the plain rule, not "QPushButton:disabled {" or the [primary] rule. The body runs to the
    // first closing brace.
    const qsizetype start = sheet.indexOf(QLatin1Char('\n') + selector + QStringLiteral(" {"));
    if (start < 0) return {};
    const qsizetype end = sheet.indexOf(QLatin1Char('}'), start);
    const QString body = sheet.mid(start, end - start);
    // The property must follow the body start, a brace, a semicolon or whitespace, and be followed
    // directly by a colon. So "color" does not match inside "background-color" or
    // "selection-color". The value is taken up to the next semicolon.
    const QRegularExpression declaration(QStringLiteral("(?:^|[;{\\s])") +
                                         QRegularExpression::escape(property) +
                                         QStringLiteral(":\\s*([^;]+);"));
    const QRegularExpressionMatch match = declaration.match(body);
    if (!match.hasMatch()) return {};
    QList<QColor> colours;
    // Only six-digit #rrggbb colours are collected, so a value in any other form gives an empty
    // list.
    auto hex = QRegularExpression(QStringLiteral("#[0-9a-fA-F]{6}")).globalMatch(match.captured(1));
    while (hex.hasNext())
        colours << QColor(hex.next().captured(0));
    return colours;
}

// The lowest contrast of `text` on any colour of `backgrounds`.
double LowestContrast(const QList<QColor>& text, const QList<QColor>& backgrounds) {
    // Starts above the 21:1 maximum. The result is 0 when either list is empty, so a missing rule
    // or colour is reported as a fault instead of passing.
    double lowest = 99;
    for (const QColor& t : text)
        for (const QColor& b : backgrounds)
            lowest = std::min(lowest, Contrast(t, b));
    return text.isEmpty() || backgrounds.isEmpty() ? 0 : lowest;
}

} // namespace

class TThemeManagerTest : public QObject {
    Q_OBJECT

  private slots:
    // Text reaches 4.5:1 on its background for labels, list rows, buttons, group titles, headers and
    // selections, in the palette and in the style sheet alike; the large filled button looks
    // enabled (a colour, not a grey) and clearly apart from its disabled look.
    void everyThemeReadsWell() {
        // Faults of all themes are gathered and reported together at the end, so one run names
        // every failing pair.
        QStringList faults;
        for (int index = 0; index < Themes::ThemeCount; ++index) {
            const QString theme = QString::fromUtf8(Themes::ThemeCaption(index));
            const QPalette palette = Themes::Palette(index);
            const QString sheet = Themes::StyleSheet(index);
            const auto colour = [&palette](QPalette::ColorRole role) {
                return palette.color(QPalette::Active, role);
            };
            const auto rule = [&sheet](const char* selector, const char* property) {
                return RuleColours(sheet, QString::fromLatin1(selector), QString::fromLatin1(property));
            };
            // Each entry holds a name, its text colours and its background colours. Every text
            // colour must reach 4.5:1 on every background: a list row on both Base and the odd row
            // colour, and a button on every gradient stop.
            const std::tuple<const char*, QList<QColor>, QList<QColor>> pairs[] = {
                {"label on the window", {colour(QPalette::WindowText)}, {colour(QPalette::Window)}},
                {"list row", {colour(QPalette::Text)}, {colour(QPalette::Base), Themes::OddRowColor(index)}},
                {"selected row", {colour(QPalette::HighlightedText)}, {colour(QPalette::Highlight)}},
                {"button (palette)", {colour(QPalette::ButtonText)}, {colour(QPalette::Button)}},
                {"button", rule("QPushButton", "color"), rule("QPushButton", "background")},
                {"large button", rule("QPushButton[primary=\"true\"]", "color"),
                 rule("QPushButton[primary=\"true\"]", "background")},
                {"tool row button", rule("QToolButton", "color"), {colour(QPalette::Window)}},
                {"label in a group", {colour(QPalette::WindowText)}, rule("QGroupBox", "background")},
                {"group title", rule("QGroupBox::title", "color"), rule("QGroupBox", "background")},
                {"column caption", rule("QHeaderView::section", "color"),
                 rule("QHeaderView::section", "background")},
                {"menu selection", rule("QMenu::item:selected", "color"),
                 rule("QMenu::item:selected", "background")},
                {"tab", rule("QTabBar::tab", "color"), rule("QTabBar::tab", "background")},
                {"tool tip", rule("QToolTip", "color"), rule("QToolTip", "background")},
            };
            // The structured binding names the three tuple parts; the contrast goes into the
            // message with two decimals.
            for (const auto& [what, text, background] : pairs)
                if (const double contrast = LowestContrast(text, background); contrast < 4.5)
                    faults << QStringLiteral("%1: %2 at %3:1")
                                  .arg(theme, QString::fromLatin1(what))
                                  .arg(contrast, 0, 'f', 2);

            // The large button's enabled and disabled fills are compared by their first colour,
            // which is the first gradient stop.
            const QList<QColor> enabled = rule("QPushButton[primary=\"true\"]", "background");
            const QList<QColor> disabled = rule("QPushButton[primary=\"true\"]:disabled", "background");
            // Without either rule the theme's remaining checks cannot run, so this is recorded and
            // the loop moves to the next theme.
            if (enabled.isEmpty() || disabled.isEmpty()) {
                faults << theme + QStringLiteral(": the large button's looks are missing");
                continue;
            }
            // An HSL saturation below 0.25 counts as grey.
            if (enabled.first().hslSaturationF() < 0.25)
                faults << QStringLiteral("%1: the enabled large button is grey (saturation %2)")
                              .arg(theme)
                              .arg(enabled.first().hslSaturationF(), 0, 'f', 2);
            // The enabled fill must stand at least 2.5:1 apart from the disabled fill.
            if (const double apart = Contrast(enabled.first(), disabled.first()); apart < 2.5)
                faults << QStringLiteral("%1: the large button enabled and disabled are %2:1 apart")
                              .arg(theme)
                              .arg(apart, 0, 'f', 2);
            // a plain button's caption tells its state
            const double plainApart = Contrast(rule("QPushButton", "color").value(0),
                                               rule("QPushButton:disabled", "color").value(0));
            // A plain button's enabled caption colour must be at least 3:1 apart from its disabled
            // caption colour.
            if (plainApart < 3)
                faults << QStringLiteral("%1: a button's caption enabled and disabled are %2:1 apart")
                              .arg(theme)
                              .arg(plainApart, 0, 'f', 2);
        }
        // Each fault is printed on its own indented line.
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("\n  ") + faults.join(QStringLiteral("\n  "))));
    }
    // Runs once before all other slots. It sets the base style and one fixed font so every picture
    // is drawn under the same conditions.
    void initTestCase() {
        InstallBaseStyle(*qApp);
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    }

    // Runs first: the style sheets must find their pictures before any icon was asked for.
    void startsWithDefaultAndSheetImagesResolve() {
        // The manager has applied nothing yet here, so ApplyCurrent must use index 0.
        TSampleWindow sample;
        TThemeManager::Instance().ApplyCurrent(sample.Window.get());
        QCOMPARE(TThemeManager::Instance().CurrentIndex(), 0);
        // Captures the text inside each url(...). Every sheet must have at least one, and each
        // path must exist; QFile::exists accepts Qt resource paths as well as file system ones.
        const QRegularExpression url(QStringLiteral("url\\(([^)]+)\\)"));
        for (int index = 0; index < Themes::ThemeCount; ++index) {
            auto match = url.globalMatch(Themes::StyleSheet(index));
            QVERIFY(match.hasNext());
            while (match.hasNext()) {
                const QString path = match.next().captured(1);
                QVERIFY2(QFile::exists(path), qPrintable(path));
            }
        }
    }

    // The rows -1 and 7 lie outside the listed indexes 0 to 6. They expect an empty caption and
    // the default theme's odd row colour.
    void captionsAndOddRows_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QColor>("oddRow");
        QTest::newRow("0") << 0 << "Default" << QColor(0xE2E6F6);
        QTest::newRow("1") << 1 << "Gray" << QColor(0xECECEC);
        QTest::newRow("2") << 2 << "Orange" << QColor(0xF8F2E0);
        QTest::newRow("3") << 3 << "Purple" << QColor(0xF6E6F1);
        QTest::newRow("4") << 4 << "Red" << QColor(0xF7E1E1);
        QTest::newRow("5") << 5 << "Green" << QColor(0xE2F7E1);
        QTest::newRow("6") << 6 << "Light blue" << QColor(0xE1F0F7);
        QTest::newRow("below") << -1 << "" << QColor(0xE2E6F6);
        QTest::newRow("above") << 7 << "" << QColor(0xE2E6F6);
    }
    // Checks the free functions first, then that the manager reports the same odd row colour after
    // Apply, including the fallback case.
    void captionsAndOddRows() {
        QFETCH(int, index);
        QFETCH(QString, caption);
        QFETCH(QColor, oddRow);
        QCOMPARE(QString::fromUtf8(Themes::ThemeCaption(index)), caption);
        QCOMPARE(Themes::OddRowColor(index), oddRow);
        TSampleWindow sample;
        TThemeManager::Instance().Apply(sample.Window.get(), index);
        QCOMPARE(TThemeManager::Instance().OddRowColor(), oddRow);
    }

    // A window that had one theme looks exactly like a window that only ever had the other.
    void switchingReplacesTheWholeLook_data() {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::newRow("Purple to Gray") << 3 << 1;
        QTest::newRow("Light blue to Default") << 6 << 0;
        QTest::newRow("Default to Red") << 0 << 4;
    }
    // One window gets the first theme and then the second, while another gets only the second. The
    // switched window must change from its earlier picture and then match the fresh one pixel for
    // pixel, with exactly the second sheet and palette.
    void switchingReplacesTheWholeLook() {
        QFETCH(int, first);
        QFETCH(int, second);
        TSampleWindow switched, fresh;
        TThemeManager::Instance().Apply(switched.Window.get(), first);
        const QImage before = switched.Shot();
        TThemeManager::Instance().Apply(switched.Window.get(), second);
        TThemeManager::Instance().Apply(fresh.Window.get(), second);

        QCOMPARE(TThemeManager::Instance().CurrentIndex(), second);
        QCOMPARE(switched.Window->styleSheet(), Themes::StyleSheet(second));
        ComparePalettes(switched.Window->palette(), Themes::Palette(second));
        const QImage after = switched.Shot();
        QVERIFY(after != before);
        QCOMPARE(after, fresh.Shot());
    }

    void outOfRangeAppliesDefault_data() {
        QTest::addColumn<int>("index");
        QTest::newRow("-1") << -1;
        QTest::newRow("7") << 7;
        QTest::newRow("1000") << 1000;
    }
    // Theme 5 is applied first so that the fallback to 0 is a visible change and not the state
    // already held.
    void outOfRangeAppliesDefault() {
        QFETCH(int, index);
        TSampleWindow sample;
        TThemeManager::Instance().Apply(sample.Window.get(), 5);
        TThemeManager::Instance().Apply(sample.Window.get(), index);
        QCOMPARE(TThemeManager::Instance().CurrentIndex(), 0);
        QCOMPARE(sample.Window->styleSheet(), Themes::StyleSheet(0));
        ComparePalettes(sample.Window->palette(), Themes::Palette(0));
    }

    // Two themes in a row make the current index the last one applied, not the first. The other
    // window must then match main in sheet, palette and picture.
    void applyCurrentCopiesTheLastTheme() {
        TSampleWindow main, other;
        TThemeManager::Instance().Apply(main.Window.get(), 2);
        TThemeManager::Instance().Apply(main.Window.get(), 4);
        TThemeManager::Instance().ApplyCurrent(other.Window.get());
        QCOMPARE(TThemeManager::Instance().CurrentIndex(), 4);
        QCOMPARE(other.Window->styleSheet(), Themes::StyleSheet(4));
        ComparePalettes(other.Window->palette(), Themes::Palette(4));
        QCOMPARE(other.Shot(), main.Shot());
    }

    // The primary button is filled with the theme's accent; the windows' own colours survive.
    void primaryButtonAndFixedColours_data() {
        // One row per theme, named by its caption.
        QTest::addColumn<int>("index");
        for (int index = 0; index < Themes::ThemeCount; ++index)
            QTest::newRow(Themes::ThemeCaption(index)) << index;
    }
    void primaryButtonAndFixedColours() {
        QFETCH(int, index);
        TSampleWindow sample;
        TThemeManager::Instance().Apply(sample.Window.get(), index);
        const QImage shot = sample.Shot();
        // The point lies 10 px in from the left, halfway down the 44 px buttons. The primary
        // button must show exactly the accent there and the plain button must not.
        const QPoint beside(10, 22);
        QCOMPARE(sample.ColourAt(shot, sample.Primary, beside), Themes::AccentColor(index));
        QVERIFY(sample.ColourAt(shot, sample.Plain, beside) != Themes::AccentColor(index));
        QCOMPARE(sample.ColourAt(shot, sample.Box, sample.Box->rect().center()), FixedBoxColour);
        // visualItemRect is in viewport coordinates, so the point is mapped from the viewport, not
        // from the tree.
        const QRect row = sample.Jobs->visualItemRect(sample.Jobs->topLevelItem(0));
        QCOMPARE(shot.pixelColor(sample.Jobs->viewport()->mapTo(sample.Window.get(), row.center())),
                 FixedRowColour);
        // This point is 4 px in from the viewport's bottom-right corner, below the single item,
        // where only the list's own Base shows.
        const QWidget* formats = sample.Formats->viewport();
        QCOMPARE(sample.ColourAt(shot, formats, QPoint(formats->width() - 4, formats->height() - 4)),
                 FixedBoxColour);
    }

    // Colours a window gives its controls while a theme is on stay through the next switch.
    void windowColoursSurviveASwitch() {
        TSampleWindow sample;
        TThemeManager::Instance().Apply(sample.Window.get(), 3);
        // The editor is added after theme 3 is on. The grab then draws it once under that theme
        // before the window sets its own colours.
        QLineEdit* later = new QLineEdit;
        sample.Window->layout()->addWidget(later);
        sample.Shot();
        SetColour(later, QPalette::Base, FixedBoxColour);
        SetColour(sample.Jobs, QPalette::Highlight, FixedSelectionColour);
        TThemeManager::Instance().Apply(sample.Window.get(), 1);
        QCOMPARE(later->palette().color(QPalette::Base), FixedBoxColour);
        QCOMPARE(sample.Jobs->palette().color(QPalette::Highlight), FixedSelectionColour);
        QCOMPARE(sample.ColourAt(sample.Shot(), later, later->rect().center()), FixedBoxColour);
    }

    // Each listed name becomes one row.
    void everyNamedIconDraws_data() {
        QTest::addColumn<QString>("name");
        for (const char* name :
             {"add",    "remove",      "clear",        "settings",       "start",          "exit",
              "play",   "pause",       "stop",         "snapshot",       "mute",           "volume",
              "folder", "folder-open", "category-mkv", "category-video", "category-audio", "category-modern",
              "expand", "collapse",    "app",          "text-overlay",   "image-overlay",  "watermark"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void everyNamedIconDraws() {
        QFETCH(QString, name);
        const QIcon icon = Icons::Icon(name);
        QVERIFY(!icon.isNull());
        const QImage picture = Icons::Pixmap(name, QSize(24, 24)).toImage();
        QCOMPARE(picture.size(), QSize(24, 24));
        // Counts pixels with any alpha. More than 24 of the 576 must be drawn, so a blank or
        // near-blank picture fails.
        int drawn = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                drawn += qAlpha(picture.pixel(x, y)) > 0;
        QVERIFY2(drawn > 24, qPrintable(QStringLiteral("%1 pixels drawn").arg(drawn)));
        // At 48×48 with a device pixel ratio of 2, the icon must give 96×96 physical pixels.
        QCOMPARE(icon.pixmap(QSize(48, 48), 2.0).size(), QSize(96, 96));
    }

    // An unknown name, an empty name and a path leaving the icon folder must all give a null icon
    // and a null pixmap.
    void unknownIconIsEmpty_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("unknown") << QStringLiteral("no-such-icon");
        QTest::newRow("empty") << QString();
        QTest::newRow("outside the folder") << QStringLiteral("../icons/add");
    }
    void unknownIconIsEmpty() {
        QFETCH(QString, name);
        QVERIFY(Icons::Icon(name).isNull());
        QVERIFY(Icons::Pixmap(name, QSize(24, 24)).isNull());
    }
};

// Creates the QApplication and runs the slots. The moc include is needed because the Q_OBJECT
// class is defined in this .cpp file.
QTEST_MAIN(TThemeManagerTest)
#include "ThemeManagerTest.moc"
