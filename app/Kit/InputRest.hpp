#pragma once
// Whether someone is there, for endless motion that comes to rest when left alone (the unlock
// screen's logo, the portal backdrop's breath, the maturity card's turn): awake while input comes
// now and then in a widget's window (InputWatch), at rest once none came for a while, awake again
// with the next. Input only notes its time; one timer a rest checks it, so a stream of pointer
// moves costs no timer restarts. Tests hand it timers on a manual clock.
#include <chrono>
#include <functional>
#include <memory>

#include <QObject>

#include "App/Timers.hpp"
#include "Base/Clock.hpp"

class QWidget;

namespace kovra {

class InputWatch;

class InputRest : public QObject {
public:
    // Called as it wakes (true) and as it comes to rest (false).
    using Changed = std::function<void(bool awake)>;

    // Belongs to `widget` (it is its child); at rest, and watching nothing, until the first wake().
    InputRest(QWidget& widget, std::chrono::milliseconds restAfter, Changed changed);
    ~InputRest() override;

    bool awake() const { return awake_; }
    // Awake from now on, as on input; watches the window's input from the first call on.
    void wake();
    // How long it stays awake after the last input; wakes it when it watches already.
    void setRestAfter(std::chrono::milliseconds rest);
    // The timers and the clock it rests by (the main loop's and the system's at first).
    void setTimers(TimerSource& timers, const Clock& clock);

private:
    void arm(Clock::MonotonicTime::duration in);
    void check();

    QWidget& widget_;
    std::chrono::milliseconds restAfter_;
    Changed changed_;
    TimerSource* timers_;
    const Clock* clock_;
    std::unique_ptr<ScheduledTimer> due_;
    Clock::MonotonicTime lastInput_{};
    InputWatch* watch_ = nullptr;
    bool awake_ = false;
};

} // namespace kovra
