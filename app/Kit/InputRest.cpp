/*
 * Turns a stream of input into single calls for waking and resting. wake() stamps the time and
 * arms a timer only when none is pending; check() measures from that stamp and either waits out
 * the remainder or reports rest. awake_ is set before each callback, which can therefore read the
 * new state.
 */
#include "Kit/InputRest.hpp"

#include <QWidget>

#include "Kit/InputWatch.hpp"

namespace kovra {

InputRest::InputRest(QWidget& widget, std::chrono::milliseconds restAfter, Changed changed)
    : QObject(&widget), widget_(widget), restAfter_(restAfter), changed_(std::move(changed)),
      timers_(&TimerSource::main()), clock_(&Clock::system())
{
}

InputRest::~InputRest() = default;

void InputRest::wake()
{
    if (!watch_) watch_ = new InputWatch(widget_, [this] { wake(); });
    lastInput_ = clock_->monotonic();
    if (!due_) arm(restAfter_);
    if (awake_) return;
    awake_ = true;
    changed_(true);
}

void InputRest::setRestAfter(std::chrono::milliseconds rest)
{
    restAfter_ = rest;
    if (!watch_) return;
    due_.reset();
    wake();
}

void InputRest::setTimers(TimerSource& timers, const Clock& clock)
{
    timers_ = &timers;
    clock_ = &clock;
    if (!due_) return;
    // wake() arms only without a pending timer, and it stamps the time anew by the new clock.
    due_.reset();
    wake();
}

void InputRest::arm(Clock::MonotonicTime::duration in)
{
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(in);
    due_ = timers_->after(std::max(wait, std::chrono::milliseconds(1)), [this] { check(); });
}

void InputRest::check()
{
    // Input since the timer was set moves the rest on by as much.
    const auto since = clock_->monotonic() - lastInput_;
    if (since < restAfter_) {
        // With a rest of 5000 ms and input at 3000, the check at 5000 waits another 3000.
        arm(restAfter_ - since);
        return;
    }
    due_.reset();
    awake_ = false;
    changed_(false);
}

} // namespace kovra
