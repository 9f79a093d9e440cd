#pragma once
// A gently pulsing status line of the portal pages ("Loading portfolio…"): 14 points in the third
// text colour, fading between 70 % and full opacity, one cycle every 1.4 s, while it is shown.
// Clicks pass through it to what lies below.
#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace kovra {

class PulsingText : public QWidget {
    Q_OBJECT
public:
    explicit PulsingText(const QString& text, QWidget* parent = nullptr);

    QString text() const { return text_; }
    // 0.7 to 1.
    double opacity() const { return opacity_; }
    // With motion off (Kit/Motion) the text stands still at full opacity.
    bool pulsing() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    QString text_;
    double opacity_ = 0.7;
    QVariantAnimation* animation_;
};

// A busy glyph: "↻" in the surrounding font and colour, one clockwise turn every 0.8 s while
// `spinning` and shown; still otherwise.
class SpinningArrow : public QWidget {
    Q_OBJECT
public:
    SpinningArrow(bool spinning, const QFont& font, const QColor& colour, QWidget* parent = nullptr);

    double angle() const { return angle_; }
    bool turning() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor colour_;
    double angle_ = 0;
    QVariantAnimation* animation_;
};

} // namespace kovra
