#include "ThemeManager.h"

#include "Icons.h"
#include "Themes.h"

#include <QApplication>
#include <QStyleFactory>
#include <QWidget>

namespace {

// Without this, the style sheet engine saves every widget's palette when a sheet is applied and
// puts it back when the sheet is replaced: switching themes would bring back the previous theme's
// palette, and undo palettes the windows set on their controls in between. With it, only the roles
// a rule sets are saved and restored.
void KeepWidgetPalettes() {
    QCoreApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles);
}

} // namespace

void InstallBaseStyle(QApplication& application) {
    KeepWidgetPalettes();
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    application.setPalette(Themes::Palette(0));
}

TThemeManager& TThemeManager::Instance() {
    static TThemeManager manager;
    return manager;
}

void TThemeManager::Apply(QWidget* window, int index) {
    FCurrent = index >= 0 && index < Themes::ThemeCount ? index : 0;
    Install(window, FCurrent);
}

void TThemeManager::ApplyCurrent(QWidget* window) {
    Install(window, FCurrent);
}

QColor TThemeManager::OddRowColor() const {
    return Themes::OddRowColor(FCurrent);
}

void TThemeManager::Install(QWidget* window, int index) {
    if (!window) return;
    KeepWidgetPalettes();
    Icons::RegisterResources();
    window->setPalette(Themes::Palette(index));
    window->setStyleSheet(Themes::StyleSheet(index));
}
