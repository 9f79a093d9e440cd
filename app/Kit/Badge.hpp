#pragma once
// A small coloured capsule label: the text verbatim at 11 points semibold in the colour, on the
// colour at 15 % (settings chain types, detected address kinds, the announcement count).
#include <QColor>
#include <QString>
#include <QWidget>

namespace kovra {

class Badge : public QWidget {
    Q_OBJECT
public:
    Badge(const QString& text, const QColor& color, QWidget* parent = nullptr);

    QString text() const { return text_; }
    QColor color() const { return color_; }
    void setText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QColor color_;
};

} // namespace kovra
