#pragma once
// Shows a window and makes it the active one, so that its widgets count as seen (Kit/MotionGate)
// and their motion may run. Call under ASSERT_NO_FATAL_FAILURE.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "EventuallyTrue.hpp"
#include "Kit/MotionGate.hpp"

namespace kovra::test {

inline void showActive(QWidget& window)
{
    window.show();
    window.activateWindow();
    // The offscreen platform does not always pass a request on: the window is made active here.
    if (!eventually([&] { return window.isActiveWindow(); }, 200)) QApplication::setActiveWindow(&window);
    ASSERT_TRUE(eventually([&] { return MotionGate::seen(window); }));
}

} // namespace kovra::test
