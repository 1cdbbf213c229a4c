/*
 * Builds each theme's palette and style sheet from three colours per theme (window, accent and odd
 * row), plus a text colour and a disabled-text colour shared by all themes. Palette and StyleSheet
 * both look the theme up through Definition and expand it into TThemeColours by mixing and
 * darkening. Palette then sets the palette roles from those colours, and StyleSheet fills the
 * @name@ placeholders of one sheet template with their hex names. Nothing is cached, so each call
 * rebuilds its result from the table.
 */
#include "Themes.h"

#include <utility>

namespace {

// One row of the theme table, with colours as 0xRRGGBB values. OddRow is used as it stands, and
// the palette and sheet derive every other shade from Window, Accent and the shared text colours.
struct TThemeDefinition {
    const char* Caption;
    QRgb OddRow;
    QRgb Accent;
    QRgb Window;
};

// Muted accents on light, faintly tinted window backgrounds: caption, odd rows, accent, window.
// White text on an accent reaches 4.5:1, and an accent is a colour: a grey filled button reads as
// a disabled one.
constexpr TThemeDefinition Definitions[Themes::ThemeCount] = {
    {"Default", 0xE2E6F6, 0x4A76BC, 0xF1F3F9},    // soft blue
    {"Gray", 0xECECEC, 0x4A6480, 0xF3F3F4},       // grey, with a steel-blue accent
    {"Orange", 0xF8F2E0, 0xB0621E, 0xFAF7F1},     // burnt orange
    {"Purple", 0xF6E6F1, 0x8A5A9E, 0xF8F3F7},     // plum
    {"Red", 0xF7E1E1, 0xB54C4C, 0xF9F3F3},        // brick red
    {"Green", 0xE2F7E1, 0x3F7A4C, 0xF2F7F1},      // sage green
    {"Light blue", 0xE1F0F7, 0x2F7BA3, 0xF0F6F9}, // sky blue
};

// Every theme uses these same text colours. Borders, grooves and headers are mixed from the window
// colour toward TextColor, so they darken by the same proportions in each theme.
const QColor TextColor(0x1F, 0x24, 0x2D);
const QColor DisabledTextColor(0x9A, 0xA0, 0xA8);

// Any index outside the table falls back to the first row; this is how every function below except
// ThemeCaption gives theme 0's colours for a bad index. For example, Definition(7) and
// Definition(-1) both return the "Default" row.
const TThemeDefinition& Definition(int index) {
    return Definitions[index >= 0 && index < Themes::ThemeCount ? index : 0];
}

// `amount` of the way from `from` to `to`.
QColor Mix(const QColor& from, const QColor& to, double amount) {
    // Each channel moves linearly and is rounded. Amount 0 gives `from` and 1 gives `to`; for a
    // channel going from 200 to 100 with amount 0.3, the result is 200 + (100 - 200) * 0.3 = 170.
    // QColor's three-channel constructor makes the result opaque.
    const auto channel = [amount](int a, int b) { return qRound(a + (b - a) * amount); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                  channel(from.blue(), to.blue()));
}

// Everything the palette and the style sheet need, derived from the three colours of a theme.
struct TThemeColours {
    // Members are initialised in this declaration order, not in the order of the initialiser list.
    // Window and Accent must therefore stay declared before the shades built from them
    // (AccentHover reads Accent, AccentMuted reads Window), or those shades would read
    // unconstructed colours.
    QColor Window, Accent, AccentHover, AccentPressed, AccentMuted, AccentText, Soft, SoftPressed, Border,
        InputBorder, Button, ButtonEnd, Header, Groove, Group, ToolTip;

    // darker(f) divides the colour's value by f / 100, so 112, 128 and 135 give progressively
    // deeper accents for hover, pressed and title text. Each Mix amount says how far a shade goes
    // toward its second colour; for example, Border lies 18% of the way from Window to TextColor.
    explicit TThemeColours(const TThemeDefinition& d)
        : Window(d.Window), Accent(d.Accent), AccentHover(Accent.darker(112)),
          AccentPressed(Accent.darker(128)), AccentMuted(Mix(Window, Accent, 0.3)),
          AccentText(Accent.darker(135)), Soft(Mix(Qt::white, Accent, 0.14)),
          SoftPressed(Mix(Qt::white, Accent, 0.28)), Border(Mix(Window, TextColor, 0.18)),
          InputBorder(Mix(Window, TextColor, 0.30)), Button(Mix(Window, Qt::white, 0.75)),
          ButtonEnd(Mix(Window, TextColor, 0.03)), Header(Mix(Window, TextColor, 0.04)),
          Groove(Mix(Window, TextColor, 0.12)), Group(Mix(Window, Qt::white, 0.45)),
          ToolTip(Mix(Qt::white, Accent, 0.08)) {}
};

// Each @name@ token is a placeholder that StyleSheet replaces with a colour. A token without an
// entry in its table would stay in the sheet as literal text, so a new placeholder needs a
// matching entry there. The closing @ keeps @accent@ from matching inside @accentHover@.
const char* const SheetTemplate = R"(
QMenuBar { background: @window@; border-bottom: 1px solid @border@; padding: 1px 2px; }
QMenuBar::item { background: transparent; padding: 4px 10px; border-radius: 4px; }
QMenuBar::item:selected { background: @soft@; }
QMenuBar::item:pressed { background: @accent@; color: #FFFFFF; }
QMenu { background: #FFFFFF; border: 1px solid @inputBorder@; padding: 4px; }
QMenu::item { padding: 5px 26px 5px 26px; border-radius: 4px; }
QMenu::item:selected { background: @accent@; color: #FFFFFF; }
QMenu::item:disabled { color: @disabledText@; background: transparent; }
QMenu::separator { height: 1px; background: @border@; margin: 4px 8px; }
QMenu::icon { padding-left: 6px; }

QGroupBox { background: @group@; border: 1px solid @border@; border-radius: 6px; margin-top: 10px; padding: 8px 6px 6px 6px; }
QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 10px; padding: 0 4px; color: @accentText@; }

QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @button@, stop:1 @buttonEnd@); color: @text@;
    border: 1px solid @inputBorder@; border-radius: 5px; padding: 4px 14px; min-height: 16px; }
QPushButton:hover { background: @soft@; border-color: @accent@; }
QPushButton:pressed, QPushButton:checked { background: @softPressed@; border-color: @accentPressed@; }
QPushButton:default { border-color: @accent@; }
QPushButton:disabled { background: @window@; color: @disabledText@; border-color: @border@; }
QPushButton[primary="true"] { background: @accent@; color: #FFFFFF; font-weight: bold; border: 1px solid @accentPressed@;
    border-radius: 7px; padding: 8px 26px; }
QPushButton[primary="true"]:hover { background: @accentHover@; }
QPushButton[primary="true"]:pressed { background: @accentPressed@; }
QPushButton[primary="true"]:disabled { background: @accentMuted@; border-color: @accentMuted@; color: #F4F4F4; }

QToolButton { background: transparent; border: 1px solid transparent; border-radius: 5px; padding: 3px; color: @text@; }
QToolButton:hover { background: @soft@; border-color: @softPressed@; }
QToolButton:pressed, QToolButton:checked { background: @softPressed@; border-color: @accent@; }
QToolButton:disabled { color: @disabledText@; }
QToolButton[toolRow="true"] { padding: 4px 6px 3px 6px; min-width: 54px; }

QCheckBox, QRadioButton { spacing: 6px; color: @text@; }
QCheckBox:disabled, QRadioButton:disabled { color: @disabledText@; }
QCheckBox::indicator, QRadioButton::indicator { width: 14px; height: 14px; border: 1px solid @inputBorder@; background: #FFFFFF; }
QCheckBox::indicator { border-radius: 3px; }
QRadioButton::indicator { border-radius: 8px; }
QCheckBox::indicator:hover, QRadioButton::indicator:hover { border-color: @accent@; }
QCheckBox::indicator:checked { background: @accent@; border-color: @accentPressed@; image: url(:/icons/ui-check.svg); }
QCheckBox::indicator:indeterminate { background: @accentMuted@; border-color: @accent@; }
QRadioButton::indicator:checked { background: qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5,
    stop:0 @accent@, stop:0.45 @accent@, stop:0.55 #FFFFFF, stop:1 #FFFFFF); border-color: @accent@; }
QCheckBox::indicator:disabled, QRadioButton::indicator:disabled { background: @window@; border-color: @border@; }
QCheckBox::indicator:checked:disabled { background: @accentMuted@; }

QSlider::groove:horizontal { height: 4px; background: @groove@; border-radius: 2px; }
QSlider::sub-page:horizontal { background: @accent@; border-radius: 2px; }
QSlider::handle:horizontal { width: 14px; height: 14px; margin: -6px 0; border-radius: 8px; background: #FFFFFF; border: 2px solid @accent@; }
QSlider::groove:vertical { width: 4px; background: @groove@; border-radius: 2px; }
QSlider::add-page:vertical { background: @accent@; border-radius: 2px; }
QSlider::handle:vertical { width: 14px; height: 14px; margin: 0 -6px; border-radius: 8px; background: #FFFFFF; border: 2px solid @accent@; }
QSlider::handle:hover { background: @soft@; border-color: @accentHover@; }
QSlider::sub-page:horizontal:disabled, QSlider::add-page:vertical:disabled { background: @border@; }
QSlider::handle:disabled { border-color: @border@; }

QProgressBar { background: @groove@; border: 1px solid @border@; border-radius: 4px; text-align: center; color: @text@; }
QProgressBar::chunk { background: @progress@; border-radius: 3px; }

QTreeView, QListView, QTableView { border: 1px solid @inputBorder@; }
QHeaderView::section { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @button@, stop:1 @header@); color: @text@;
    border: none; border-right: 1px solid @border@; border-bottom: 1px solid @border@; padding: 4px 6px; }
QHeaderView::section:hover { background: @soft@; }

QTabWidget::pane { background: @group@; border: 1px solid @border@; border-radius: 4px; top: -1px; }
QTabBar::tab { background: @window@; color: @text@; border: 1px solid @border@; border-bottom: none;
    border-top-left-radius: 5px; border-top-right-radius: 5px; padding: 5px 12px; margin-right: 2px; }
QTabBar::tab:selected { background: @group@; border-top: 2px solid @accent@; margin-bottom: -1px; }
QTabBar::tab:!selected { margin-top: 2px; }
QTabBar::tab:hover:!selected { background: @soft@; }

QScrollBar:vertical { background: transparent; width: 12px; margin: 0; }
QScrollBar:horizontal { background: transparent; height: 12px; margin: 0; }
QScrollBar::handle { background: @scroll@; border-radius: 4px; margin: 2px; }
QScrollBar::handle:vertical { min-height: 24px; }
QScrollBar::handle:horizontal { min-width: 24px; }
QScrollBar::handle:hover { background: @accent@; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }

QToolTip { background: @toolTip@; color: @text@; border: 1px solid @inputBorder@; padding: 3px 5px; }
QStatusBar { border-top: 1px solid @border@; }
)";

} // namespace

namespace Themes {

// Checks the range itself instead of going through Definition, so an out-of-range index gets no
// caption rather than theme 0's.
const char* ThemeCaption(int index) {
    return index >= 0 && index < ThemeCount ? Definitions[index].Caption : "";
}

// Out of range, Definition gives theme 0's colour. The palette below uses this same value for
// AlternateBase.
QColor OddRowColor(int index) {
    return QColor(Definition(index).OddRow);
}

// Falls back to theme 0 through Definition in the same way. The sheet and the palette use this
// accent for Highlight, filled buttons, slider pages and selected menu items.
QColor AccentColor(int index) {
    return QColor(Definition(index).Accent);
}

// Starts from a fresh QPalette and sets each role it uses in all three colour groups, so none of
// those roles keeps a colour from a previously applied theme.
QPalette Palette(int index) {
    const TThemeColours c(Definition(index));
    QPalette palette;
    // Active and Inactive get the same colour, so a window keeps its shade when it loses focus;
    // only the Disabled group gets its own colour.
    const auto set = [&palette](QPalette::ColorRole role, const QColor& active, const QColor& disabled) {
        palette.setColor(QPalette::Active, role, active);
        palette.setColor(QPalette::Inactive, role, active);
        palette.setColor(QPalette::Disabled, role, disabled);
    };
    set(QPalette::Window, c.Window, c.Window);
    set(QPalette::WindowText, TextColor, DisabledTextColor);
    set(QPalette::Base, Qt::white, c.Window);
    set(QPalette::AlternateBase, QColor(Definition(index).OddRow), c.Window);
    set(QPalette::ToolTipBase, c.ToolTip, c.ToolTip);
    set(QPalette::ToolTipText, TextColor, DisabledTextColor);
    set(QPalette::PlaceholderText, DisabledTextColor, DisabledTextColor);
    set(QPalette::Text, TextColor, DisabledTextColor);
    set(QPalette::Button, c.Button, c.Window);
    set(QPalette::ButtonText, TextColor, DisabledTextColor);
    set(QPalette::BrightText, Qt::white, Qt::white);
    set(QPalette::Light, Qt::white, Qt::white);
    set(QPalette::Midlight, Mix(c.Window, Qt::white, 0.5), Mix(c.Window, Qt::white, 0.5));
    set(QPalette::Mid, c.Border, c.Border);
    set(QPalette::Dark, c.InputBorder, c.InputBorder);
    set(QPalette::Shadow, Mix(c.Window, TextColor, 0.6), Mix(c.Window, TextColor, 0.6));
    set(QPalette::Highlight, c.Accent, c.AccentMuted);
    set(QPalette::HighlightedText, Qt::white, Qt::white);
    set(QPalette::Link, c.AccentText, DisabledTextColor);
    set(QPalette::LinkVisited, c.AccentText.darker(115), DisabledTextColor);
    // The palette is returned by value. Applying it to a window does not tie the window to this
    // function.
    return palette;
}

// Expands the template on every call. The result depends only on the theme, so two calls for the
// same index give equal strings.
QString StyleSheet(int index) {
    const TThemeColours c(Definition(index));
    // Maps each placeholder to its colour. @progress@ and @scroll@ are mixed here because only the
    // sheet uses them.
    const std::pair<const char*, QColor> values[] = {
        {"@window@", c.Window},
        {"@text@", TextColor},
        {"@disabledText@", DisabledTextColor},
        {"@accent@", c.Accent},
        {"@accentHover@", c.AccentHover},
        {"@accentPressed@", c.AccentPressed},
        {"@accentMuted@", c.AccentMuted},
        {"@accentText@", c.AccentText},
        {"@soft@", c.Soft},
        {"@softPressed@", c.SoftPressed},
        {"@border@", c.Border},
        {"@inputBorder@", c.InputBorder},
        {"@button@", c.Button},
        {"@buttonEnd@", c.ButtonEnd},
        {"@header@", c.Header},
        {"@groove@", c.Groove},
        {"@group@", c.Group},
        {"@toolTip@", c.ToolTip},
        {"@progress@", Mix(c.Accent, Qt::white, 0.25)},
        {"@scroll@", Mix(c.Window, TextColor, 0.25)},
    };
    // fromLatin1 is enough because the template holds only ASCII characters.
    QString sheet = QString::fromLatin1(SheetTemplate);
    // Each pass replaces every occurrence of one placeholder with QColor::name(), the "#rrggbb"
    // form that style sheets accept. The table's order does not matter, because no placeholder's
    // full token appears inside another's.
    for (const auto& [name, colour] : values)
        sheet.replace(QLatin1String(name), colour.name());
    return sheet;
}

} // namespace Themes
