/*
 * Starts and halts one widget's animation or timer as its chances of being seen change. An event
 * filter on the widget, its window and the native window handle feeds reconsider(), which works
 * out the answer afresh from present state, so repeated or unordered events do no harm.
 * setWanted() ends in the same place.
 */
#include "Kit/MotionGate.hpp"

#include <QAbstractAnimation>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "Kit/Motion.hpp"

namespace kovra {

MotionGate::MotionGate(QWidget& widget, QAbstractAnimation& animation) : MotionGate(widget, &animation, nullptr) {}

MotionGate::MotionGate(QWidget& widget, QTimer& timer) : MotionGate(widget, nullptr, &timer) {}

// One of `animation` and `timer` is null, and the other methods branch on which. The last call
// starts the motion at once if the widget is already on view.
MotionGate::MotionGate(QWidget& widget, QAbstractAnimation* animation, QTimer* timer)
    : QObject(&widget), widget_(widget), animation_(animation), timer_(timer)
{
    widget.installEventFilter(this);
    watchWindow();
    reconsider();
}

bool MotionGate::seen(const QWidget& widget)
{
    if (!widget.isVisible()) return false;
    const QWidget* window = widget.window();
    const QWindow* handle = window->windowHandle();
    return handle && handle->isExposed() && !(window->windowState() & Qt::WindowMinimized) && window->isActiveWindow();
}

void MotionGate::setWanted(bool wanted)
{
    if (wanted == wanted_) return;
    wanted_ = wanted;
    // Stopped before reconsider(), which would otherwise only pause it and later resume mid-way.
    if (!wanted && animation_) animation_->stop();
    reconsider();
}

bool MotionGate::running() const
{
    return animation_ ? animation_->state() == QAbstractAnimation::Running : timer_->isActive();
}

// The window is known once the widget is shown (the native window is made then), and changes when
// the widget moves to another one.
void MotionGate::watchWindow()
{
    QWidget* window = widget_.window();
    if (window != window_) {
        if (window_) window_->removeEventFilter(this);
        window_ = window;
        if (window != &widget_) window->installEventFilter(this);
    }
    QWindow* handle = window->windowHandle();
    if (handle != handle_) {
        if (handle_) handle_->removeEventFilter(this);
        handle_ = handle;
        if (handle) handle->installEventFilter(this);
    }
}

bool MotionGate::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::ParentChange:
    case QEvent::WinIdChange:
        watchWindow();
        reconsider();
        break;
    case QEvent::Hide:
    case QEvent::Expose:
    case QEvent::WindowStateChange:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        reconsider();
        break;
    default:
        break;
    }
    // The base returns false, so the watched object still gets its event.
    return QObject::eventFilter(watched, event);
}

void MotionGate::reconsider()
{
    // Motion's switch sends no signal: a flip takes hold at the next watched event or change of
    // wish.
    const bool run = wanted_ && Motion::animated() && seen(widget_);
    if (timer_) {
        if (run && !timer_->isActive()) timer_->start();
        if (!run) timer_->stop();
        return;
    }
    // Acting only on the matching state keeps a running animation from restarting and leaves a
    // stopped one stopped.
    if (run && animation_->state() == QAbstractAnimation::Paused) animation_->resume();
    else if (run && animation_->state() == QAbstractAnimation::Stopped) animation_->start();
    else if (!run && animation_->state() == QAbstractAnimation::Running) animation_->pause();
}

} // namespace kovra
