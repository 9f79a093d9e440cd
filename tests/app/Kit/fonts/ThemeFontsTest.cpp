// The bundled fonts registered on a thread of their own (Theme::beginBase): whatever needs them
// waits until all of them are registered, so nothing is measured or drawn with a fallback. A
// program of its own: a process registers the fonts once, and the other widget tests have them
// from their start.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>

#include "Kit/KitStyle.hpp"
#include "Kit/Theme.hpp"

using namespace kovra;

namespace {

constexpr int bundledFonts = 6;

int registeredFonts()
{
    int count = 0;
    for (int id = 0; id < bundledFonts; ++id)
        if (!QFontDatabase::applicationFontFamilies(id).isEmpty()) ++count;
    return count;
}

} // namespace

TEST(ThemeFonts, WhatNeedsTheFontsWaitsForTheirRegistration)
{
    int argc = 1;
    char name[] = "theme_fonts_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    Theme::beginBase(app);
    // The palette and the style come at once: widgets made now are made with them.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), Theme::background());
    EXPECT_NE(dynamic_cast<KitStyle*>(QApplication::style()), nullptr);
    // A menu bar made meanwhile (as the start makes its menus) ends with the font of one made later.
    QMenuBar early;
    early.addMenu(QStringLiteral("Kovra"))->addAction(QStringLiteral("Lock"));

    // The first font asked for comes only once every bundled font is registered.
    QFont mono = Theme::monoFont(12, Theme::Weight::semibold);
    EXPECT_EQ(registeredFonts(), bundledFonts);
    EXPECT_EQ(QFontInfo(mono).family(), "JetBrains Mono");
    QFontInfo inter(Theme::font(13, Theme::Weight::semibold));
    EXPECT_EQ(inter.family(), "Inter");
    EXPECT_EQ(inter.weight(), QFont::DemiBold);

    Theme::finishBase(app);
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), "Inter");
    EXPECT_EQ(QApplication::font().pixelSize(), 13);
    QMenuBar later;
    EXPECT_EQ(early.font(), later.font());
    EXPECT_EQ(QFontInfo(early.font()).family(), "Inter");
    // Later calls only wait: the application's font stays as it is.
    QApplication::setFont(Theme::font(15));
    Theme::finishBase(app);
    EXPECT_EQ(QApplication::font().pixelSize(), 15);
}
