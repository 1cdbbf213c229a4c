// Checks that a window takes the current theme each time it is shown, and keeps a picture of it in
// each theme for people to look at.
#pragma once

#include "ThemeManager.h"
#include "Themes.h"

#include <QDir>
#include <QTest>
#include <QWidget>

// Shows the window (not modally) once in the "Default" and once in the "Red" theme, changing the
// theme in between as the Skin menu does, and saves NAME-theme0.png and NAME-theme4.png.
inline void CheckThemedShowings(QWidget* window, const QString& name) {
    const QString shots = QStringLiteral(VELMORA_SCREENSHOT_DIR);
    QDir().mkpath(shots);
    QWidget main;
    for (const int theme : {0, 4}) {
        TThemeManager::Instance().Apply(&main, theme);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->palette().color(QPalette::Window), Themes::Palette(theme).color(QPalette::Window));
        QVERIFY(window->grab().save(shots + QStringLiteral("/%1-theme%2.png").arg(name).arg(theme)));
        window->hide();
    }
    TThemeManager::Instance().Apply(&main, 0);
}
