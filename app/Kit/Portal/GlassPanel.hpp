#pragma once
// The portfolio's glass panel: content on the dark frosted backdrop at 35 % in a rounded
// rectangle, a 1-point line of the portal palette around it, and a soft shadow below (black at
// 50 %, blur 20, 18 points down; see CardShadow).
#include <QVBoxLayout>
#include <QWidget>

namespace kovra {

class CardShadow;

class GlassPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr double shadowOpacity = 0.5;
    static constexpr double shadowBlur = 20;
    static constexpr double shadowOffset = 18;
    static constexpr double backdropOpacity = 0.35;

    // `padding` and `spacing` of the stack the content goes into.
    explicit GlassPanel(double radius, double padding = 20, double spacing = 14, QWidget* parent = nullptr);

    QVBoxLayout* stack() const { return stack_; }
    double radius() const { return radius_; }
    // The widget that draws the shadow (a sibling under the panel), or nullptr without a parent.
    QWidget* shadow() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double radius_;
    QVBoxLayout* stack_;
    CardShadow* shadow_;
};

} // namespace kovra
