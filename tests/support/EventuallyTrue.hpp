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

namespace detail {

// Counts the events the main thread's objects are handed while it is installed.
class DeliveredEvents : public QObject {
public:
    DeliveredEvents() { QCoreApplication::instance()->installEventFilter(this); }
    ~DeliveredEvents() override { QCoreApplication::instance()->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent*) override
    {
        ++count;
        return false;
    }
};

} // namespace detail

// Lets every task on the application's pool end, then hands what they posted to the main thread,
// again until a round hands over nothing and starts nothing: once this returns true, a result that
// a screen should drop has reached it and been dropped, what a result's handling posted (a new
// load, the show of the widgets it laid out) has happened too, and work that should never have
// started has shown itself to the fake servers. A task that starts and ends within one round is
// seen by what it posted, not by the pool's count of running threads.
inline bool poolDrained(int deadlineMs = 60000)
{
    QDeadlineTimer deadline(deadlineMs);
    QThreadPool& pool = *QThreadPool::globalInstance();
    detail::DeliveredEvents delivered;
    for (;;) {
        if (!pool.waitForDone(static_cast<int>(deadline.remainingTime()))) return false;
        delivered.count = 0;
        QCoreApplication::sendPostedEvents();
        if (delivered.count == 0 && pool.activeThreadCount() == 0) return true;
        if (deadline.hasExpired()) return false;
    }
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
