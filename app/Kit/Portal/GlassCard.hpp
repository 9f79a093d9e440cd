#pragma once
// The portal's plain card: a leading-aligned stack on white at 2.8 % in a rounded rectangle of
// radius 16, outlined in white at 10 %, as wide as it is allowed to be.
#include <QVBoxLayout>
#include <QWidget>

namespace kovra {

class GlassCard : public QWidget {
    Q_OBJECT
public:
    GlassCard(double padding, double spacing, QWidget* parent = nullptr);
    QVBoxLayout* stack() const { return stack_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QVBoxLayout* stack_;
};

} // namespace kovra
