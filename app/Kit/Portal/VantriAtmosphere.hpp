#pragma once
// The portal's backdrop: two soft glows, orange at the upper left and blue at the lower right,
// that breathe between two opacities over 8 seconds (ease in and out, forth and back). The window
// frame puts its whole routed area in one; pages and kit containers that put themselves in
// another find one above them and only hold their content, so the backdrop is painted once.
// No fill of its own: the window background shows through. The glows are cached images of their
// radial fall-off, drawn at the current opacity and repainted only when that opacity moves by a
// visible step. A step repaints everything in front of the backdrop, so the breath comes to rest
// where it stands after a while without input in its window, and goes on from there with the
// next input.
#include <chrono>

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

class QTimer;

namespace kovra {

class VantriAtmosphere : public QWidget {
    Q_OBJECT
public:
    // One glow of the backdrop, in points of the unzoomed window.
    struct Glow {
        QColor colour;   // with its own opacity
        double diameter; // of the circle before its blur
        double blur;     // the blur's radius
        QPointF offset;  // of the circle's centre from the atmosphere's centre
        double dim;      // opacity at rest
        double bright;   // opacity at the top of a breath
    };
    static const Glow& orangeGlow();
    static const Glow& blueGlow();
    static constexpr int breathMilliseconds = 8000;
    static constexpr std::chrono::milliseconds restAfter{5000};

    explicit VantriAtmosphere(QWidget* parent = nullptr);

    // The content fills the atmosphere; the atmosphere takes it as its child.
    void setContent(QWidget* content);
    // A new atmosphere under `parent` holding `content`: the backdrop of the window's routed area,
    // painted once behind every page.
    static VantriAtmosphere* around(QWidget* content, QWidget* parent);
    QWidget* content() const { return content_; }

    // This atmosphere paints the backdrop: no atmosphere holds it.
    bool paints() const;
    // The breath, 0 at rest to 1 at its top; 1 while motion is off (Kit/Motion): the glows then
    // stand still at the top of their breath.
    double pulse() const { return pulse_; }
    // A glow's opacity at a point of the breath.
    static double opacity(const Glow& glow, double pulse);
    // The breath after that much time: eased from 0 to 1 in one breath, back in the next.
    static double breath(qint64 elapsedMilliseconds);
    // The breath in the steps the glows are drawn at (0 to breathSteps), and how long after that
    // much time the step next changes: the breath is sampled only then.
    static constexpr int breathSteps = 12;
    static int step(qint64 elapsedMilliseconds);
    static qint64 untilNextStep(qint64 elapsedMilliseconds);

    // Whether the breath runs now; when it rests (restAfter after the last input at first).
    bool breathing() const;
    class InputRest& inputRest() const { return *rest_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void tick();

    QPointer<QWidget> content_;
    QTimer* timer_;
    class InputRest* rest_;
    class MotionGate* motion_;
    // Whether this atmosphere breathes: it paints, has appeared, and motion is on.
    bool breathes_ = false;
    // The time breathed so far, which stands still while the breath pauses or rests, and the wait
    // for the tick that was due last.
    qint64 breathed_ = 0;
    qint64 due_ = 0;
    QElapsedTimer sinceTick_;
    double pulse_ = 0;
    int step_ = -1;
};

} // namespace kovra
