#pragma once
// Waits in a test for what the event loop brings about (a listener's answer, another process's
// trace), with a deadline generous enough for a slow machine.
#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>

namespace kovra::test {

template <typename Condition>
bool eventually(Condition condition, int deadlineMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > deadlineMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace kovra::test
