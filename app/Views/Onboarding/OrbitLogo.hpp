#pragma once
#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <chrono>

namespace kovra {

class MotionGate;

// The slowly turning orbit logo over the unlock card.
class OrbitLogo : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds turnTime{14000};
    // The turn goes in whole steps, one a frame.
    static constexpr int steps = 140;
    static constexpr std::chrono::milliseconds frameInterval{turnTime / steps};
    // Left alone this long (no key, click, wheel or pointer in its window) the logo comes to rest
    // where it stands, since every frame costs the screen about the same however little moves;
    // input in its window, or the window becoming active again, turns it on from there.
    static constexpr std::chrono::milliseconds restAfter{5000};

    explicit OrbitLogo(double size, QWidget* parent = nullptr);
    bool isTurning() const;
    // When it comes to rest (tests shorten the wait, or run it on their timers).
    class InputRest& inputRest() const { return *rest_; }
    double angle() const { return angle_; }

    // Whether its frames are painted opaque, over a copy of what lies beneath it, so that a frame
    // repaints the logo alone and not the backdrop and card under it.
    bool paintsOpaque() const { return testAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What decides the pixels beneath the logo.
    struct Under {
        QPoint place; // in the window
        QSize window;
        double ratio = 0;
        double zoom = 0;
        bool operator==(const Under&) const = default;
    };
    Under under() const;
    void advance();
    void drawTurned(QPainter& painter);
    void capture();
    void forget();

    double size_;
    double angle_ = 0;
    int step_ = 0;
    // Milliseconds into the turn, starting half a step in: a frame a little early or late still
    // lands on the step it is due for.
    qint64 turned_ = frameInterval.count() / 2;
    QTimer* turn_;
    class InputRest* rest_;
    MotionGate* gate_;
    QElapsedTimer sinceFrame_;
    QImage fitted_; // the logo's image at its device pixels
    qint64 fittedFrom_ = 0;
    // A copy of the window's pixels beneath the logo, and the frame composed on it.
    QImage beneath_;
    Under beneathOf_;
    QImage frame_;
    bool capturing_ = false;
};

} // namespace kovra
