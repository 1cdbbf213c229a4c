// Applies a theme to a window and its children and remembers it, so that every window opened
// later looks like the main window.
#pragma once

#include <QColor>

class QApplication;
class QWidget;

// The Fusion style for the whole application, with theme 0's palette for windows that are not
// themed themselves (message boxes without a parent, file dialogs). Also sets
// Qt::AA_UseStyleSheetPropagationInWidgetStyles, which the themes rely on (Apply sets it too).
void InstallBaseStyle(QApplication& application);

class TThemeManager {
  public:
    static TThemeManager& Instance();

    TThemeManager(const TThemeManager&) = delete;
    TThemeManager& operator=(const TThemeManager&) = delete;

    // Replaces the window's palette and style sheet with those of theme `index` (theme 0 outside
    // 0..6) and makes it the current theme.
    void Apply(QWidget* window, int index);
    // Gives the window the current theme; every window but the main one calls it when shown.
    void ApplyCurrent(QWidget* window);
    int CurrentIndex() const { return FCurrent; }
    QColor OddRowColor() const;

  private:
    TThemeManager() = default;
    void Install(QWidget* window, int index);

    int FCurrent = 0;
};
