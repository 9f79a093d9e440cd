/*
 * Implements the timer interface over QTimer: after() and every() differ only in the repeating
 * flag they pass on, and the handle they return owns a timer that is already running. Dropping the
 * handle stops the timer, so a caller keeps it for as long as the callback should still fire.
 */
#include "App/Timers.hpp"

#include <QTimer>

namespace kovra {
namespace {

class QtTimer final : public ScheduledTimer {
public:
    QtTimer(std::chrono::milliseconds delay, bool repeating, TimerSource::Callback callback)
        : timer_(new QTimer)
    {
        timer_->setSingleShot(!repeating);
        timer_->setInterval(delay);
        QObject::connect(timer_, &QTimer::timeout, timer_, std::move(callback));
        timer_->start();
    }
    // A handle may go inside its own timer's callback: the QTimer is deleted later.
    ~QtTimer() override
    {
        // The deletion waits for the event loop, so this stop is what prevents another timeout in
        // between.
        timer_->stop();
        timer_->deleteLater();
    }

private:
    QTimer* timer_;
};

class QtTimerSource final : public TimerSource {
public:
    std::unique_ptr<ScheduledTimer> after(std::chrono::milliseconds delay, Callback callback) override
    {
        return std::make_unique<QtTimer>(delay, false, std::move(callback));
    }
    std::unique_ptr<ScheduledTimer> every(std::chrono::milliseconds interval, Callback callback) override
    {
        return std::make_unique<QtTimer>(interval, true, std::move(callback));
    }
};

} // namespace

TimerSource& TimerSource::main()
{
    static QtTimerSource source;
    return source;
}

} // namespace kovra
