#pragma once
// The small spinner that shows work under way. Two looks: `Activity`, the plain progress indicator
// (a three-quarter arc in the given colour), and `Arc`, a short arc turning over a faint full-circle
// track. It turns once every 0.9 s, only while it could be seen (Kit/MotionGate): hidden, it stops
// its animation, and with motion off (Kit/Motion) it stands still at its starting angle.
#include <QColor>
#include <QWidget>

class QPainter;
class QVariantAnimation;

namespace kovra {

class MotionGate;

// The turn of a spinner or a refresh symbol: 0 to 360 degrees once every 0.9 s, repainting `owner`
// as it goes, while wanted and `owner` could be seen. For widgets that paint a turning thing inside
// themselves (a button's label or symbol); the Spinner widget below is one.
class SpinnerTurn : public QObject {
    Q_OBJECT
public:
    explicit SpinnerTurn(QWidget& owner);

    // On at first. Not wanted, it stops, goes back to 0 and starts from there the next time.
    void setWanted(bool wanted);
    double angle() const { return angle_; }
    bool turning() const;

signals:
    // Each new angle, for an owner that keeps it elsewhere (a button's symbol rotation).
    void turned(double angle);

private:
    void turnTo(double angle);

    QWidget& owner_;
    double angle_ = 0;
    QVariantAnimation* animation_;
    MotionGate* gate_;
};

class Spinner : public QWidget {
    Q_OBJECT
public:
    enum class Look { Activity, Arc };

    // `side` is the square's side in points (zoomed through Theme::px).
    explicit Spinner(const QColor& colour, double side = 14, Look look = Look::Activity, QWidget* parent = nullptr);

    void setColour(const QColor& colour);
    QColor colour() const { return colour_; }
    // Degrees turned clockwise from the top, 0 to 360.
    double angle() const { return turn_->angle(); }
    bool turning() const { return turn_->turning(); }

    QSize sizeHint() const override;

    // Draws a spinner of `look` into `box` turned by `angle` degrees; for widgets that paint one
    // inside themselves, such as a button's label.
    static void paint(QPainter& painter, const QRectF& box, double angle, const QColor& colour, Look look = Look::Activity);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor colour_;
    double side_;
    Look look_;
    SpinnerTurn* turn_;
};

} // namespace kovra
