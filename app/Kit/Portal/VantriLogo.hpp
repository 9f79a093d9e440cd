#pragma once
// The Vantri brand mark, drawn: a light stroke that curves down from the upper left, runs
// diagonally up and curves down to the lower right, with an orange disc at its middle and one at
// each end. Drawn in a 576-unit square scaled to the widget's side.
#include <QWidget>

class QPainter;

namespace kovra {

class VantriLogo : public QWidget {
    Q_OBJECT
public:
    // `size` is the square's side in points.
    explicit VantriLogo(double size, QWidget* parent = nullptr);

    double side() const { return size_; }
    // Draws the mark into the square.
    static void paint(QPainter& painter, const QRectF& square);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double size_;
};

} // namespace kovra
