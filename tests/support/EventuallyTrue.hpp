#pragma once
// Waits in a test for what the event loop brings about (a listener's answer, another process's
// trace), with a deadline generous enough for a slow machine.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QTest>
#include <QThreadPool>

namespace kovra::test {

template <typename Condition>
bool eventually(Condition condition, int deadlineMs = 20000)
{
    return QTest::qWaitFor(condition, deadlineMs);
}

// Lets every task on the application's pool end, then hands what they posted to the main thread,
// again while what was handed over starts more: once this returns true, a result that a screen
// should drop has reached it and been dropped, and work that should never have started has shown
// itself to the fake servers.
inline bool poolDrained(int deadlineMs = 60000)
{
    QDeadlineTimer deadline(deadlineMs);
    QThreadPool& pool = *QThreadPool::globalInstance();
    do {
        if (!pool.waitForDone(static_cast<int>(deadline.remainingTime()))) return false;
        QCoreApplication::sendPostedEvents();
    } while (pool.activeThreadCount() > 0);
    return true;
}

// Turns the event loop a few times, handling first each time the layout requests the last turn
// posted: what a change brings about through posted events (a layout, a scroll range, a widget
// shown on the next turn) has happened once this returns, by turns and not by time.
inline void layoutsSettled(int turns = 5)
{
    for (int turn = 0; turn < turns; ++turn) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

} // namespace kovra::test
