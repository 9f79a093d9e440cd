#pragma once
// The portal's dark frosted backdrop. Without a live blur of what lies behind, it is a dark
// translucent fill of the same strength as the thinnest dark material, so whatever sits behind
// (the backdrop's glows, the window) shows through dimmed. As a widget it fills a shape of its
// rectangle; surfaces that draw themselves use paint().
#include <functional>

#include <QColor>
#include <QPainterPath>
#include <QWidget>

class QPainter;

namespace kovra {

class DarkBlur : public QWidget {
    Q_OBJECT
public:
    using Shape = std::function<QPainterPath(const QRectF& rect)>;

    // The material at full strength; `opacity` scales it.
    static QColor material();
    static void paint(QPainter& painter, const QPainterPath& shape, double opacity);

    DarkBlur(double opacity, Shape shape, QWidget* parent = nullptr);
    double opacity() const { return opacity_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double opacity_;
    Shape shape_;
};

} // namespace kovra
