#pragma once
// The one QApplication of a widget test program, created on first use, with the application's
// theme (fonts, palette) applied. Widget tests run on the offscreen platform (set by CTest).
#include <QApplication>

#include "Kit/Theme.hpp"

namespace kovra::test {

inline QApplication& qtApp()
{
    static int argc = 1;
    static char name[] = "kit_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* created = new QApplication(argc, argv);
        Theme::apply(*created);
        return created;
    }();
    return *app;
}

} // namespace kovra::test
