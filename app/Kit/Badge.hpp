#pragma once
// A small coloured capsule label: the text verbatim at 11 points semibold in the colour, on the
// colour at 15 % (settings chain types, detected address kinds, the announcement count) or at a
// lighter fill where a darker text needs the contrast (the updates status).
#include <QColor>
#include <QString>
#include <QWidget>

namespace kovra {

class Badge : public QWidget {
    Q_OBJECT
public:
    static constexpr double defaultFill = 0.15;

    Badge(const QString& text, const QColor& color, QWidget* parent = nullptr);
    // `fill`: the colour's opacity under the text.
    Badge(const QString& text, const QColor& color, double fill, QWidget* parent = nullptr);

    QString text() const { return text_; }
    QColor color() const { return color_; }
    void setText(const QString& text);
    void setColor(const QColor& color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QColor color_;
    double fill_;
};

} // namespace kovra
