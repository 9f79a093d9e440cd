#pragma once
// Lets a widget's endless motion (a looping animation, a frame timer) run only while someone could
// be looking at it: motion on (Motion::setAnimated), the widget shown with all its parents, and its
// window exposed, not minimised and active. Otherwise the motion pauses where it stands and resumes
// from there, so a hidden placeholder, a page under another or a window in the background costs no
// wake-ups. The gate follows the widget's showing and hiding and its window's exposure, state and
// activation by itself; the widget only says whether it wants its motion at all.
#include <QObject>
#include <QPointer>

class QAbstractAnimation;
class QTimer;
class QWidget;
class QWindow;

namespace kovra {

class MotionGate : public QObject {
    Q_OBJECT
public:
    // Both the gate and the motion belong to `widget` (the gate is its child).
    MotionGate(QWidget& widget, QAbstractAnimation& animation);
    MotionGate(QWidget& widget, QTimer& timer);

    // Whether the widget wants its motion (a spinner while a check runs); on at first. Not wanted,
    // an animation is stopped (back to its start the next time), a timer stopped.
    void setWanted(bool wanted);
    bool wanted() const { return wanted_; }
    // Whether the motion runs now.
    bool running() const;

    // Whether `widget` could be seen now: shown, its window exposed, not minimised and active.
    static bool seen(const QWidget& widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MotionGate(QWidget& widget, QAbstractAnimation* animation, QTimer* timer);
    void watchWindow();
    void reconsider();

    QWidget& widget_;
    QAbstractAnimation* animation_;
    QTimer* timer_;
    bool wanted_ = true;
    QPointer<QWidget> window_;
    QPointer<QWindow> handle_;
};

} // namespace kovra
