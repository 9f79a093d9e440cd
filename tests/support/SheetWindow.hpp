#pragma once
// The shown window a view test places a screen in: a column layout and a modal host for the
// screen's sheets, animations off so that each step shows its end state at once.
#include <gtest/gtest.h>

#include <memory>

#include <QSize>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "Kit/ModalHost.hpp"
#include "Kit/Motion.hpp"

namespace kovra::test {

// Makes and shows the window; with waitActive, until it is the active window (keys reach it).
// Call under ASSERT_NO_FATAL_FAILURE.
inline void showSheetWindow(std::unique_ptr<QWidget>& window, ModalHost*& modals, QSize size, bool waitActive = true)
{
    Motion::setAnimated(false);
    window = std::make_unique<QWidget>();
    window->resize(size);
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    modals = new ModalHost(window.get());
    window->show();
    if (!waitActive) return;
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 30'000));
}

} // namespace kovra::test
