#pragma once
// The user's input in a window, one row for each kind that wakes motion resting without input
// (Kit/InputWatch): a key, a click, the pointer, the wheel and the window becoming active again.
#include <functional>
#include <vector>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

namespace kovra::test {

struct WindowInput {
    const char* name;
    std::function<void()> send;
};

// Input to `inside`, a widget of `window`.
inline std::vector<WindowInput> windowInputs(QWidget& inside, QWidget& window)
{
    return {
        {"a key", [&inside] { QTest::keyClick(&inside, Qt::Key_A); }},
        {"a click", [&inside] { QTest::mouseClick(&inside, Qt::LeftButton, {}, QPoint(5, 5)); }},
        {"the pointer", [&inside] { QTest::mouseMove(&inside, QPoint(7, 7)); }},
        {"the wheel",
         [&inside] {
             QWheelEvent wheel(QPointF(5, 5), inside.mapToGlobal(QPointF(5, 5)), {}, QPoint(0, 120), Qt::NoButton, {},
                               Qt::NoScrollPhase, false);
             QApplication::sendEvent(&inside, &wheel);
         }},
        {"the window active again",
         [&window] {
             QEvent activate(QEvent::WindowActivate);
             QApplication::sendEvent(&window, &activate);
         }},
    };
}

} // namespace kovra::test
