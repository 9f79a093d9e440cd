#pragma once
// The one QApplication of a widget test program, created on first use, with the application's
// theme (fonts, palette) applied. Widget tests run on the offscreen platform (set by CTest).
#include <QApplication>
#include <gtest/gtest.h>

#include "Kit/PaintWorkers.hpp"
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

// The program ends as the application does: pictures still drawn ahead when the last test ends
// are dropped or finished before main returns. Drawn during the exit, they would use Qt's
// painting statics after those have gone.
class QtTestEnd : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (!QCoreApplication::instance()) return;
        paintWorkers().clear();
        paintWorkers().waitForDone();
    }
};

inline ::testing::Environment* const qtTestEnd = ::testing::AddGlobalTestEnvironment(new QtTestEnd);

} // namespace kovra::test
