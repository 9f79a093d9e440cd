#pragma once
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

#include "Kit/PicturesAhead.hpp"

class QLabel;

namespace kovra {

// The soft glow around a title's letters (the card's name), under the title and reaching `blur`
// beyond its box on every side, over the widgets around it. It follows the title's place; its
// picture is drawn ahead on a paint worker for the size the title asks for (and again for another
// size the title is given), so that the first paint only copies it.
class TitleGlow : public QWidget {
    Q_OBJECT
public:
    // `title` is a child of `parent`, which the glow shares.
    TitleGlow(QLabel* title, const QColor& colour, double blur, QWidget* parent);

    // Whether the picture for the title's present look is ready.
    bool hasPicture() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    // What decides the glow's pixels (read from the title on the main thread).
    struct Look {
        QString text;
        QString font; // QFont::toString(): family, size, weight, spacing…
        int alignment = 0;
        QSize size; // the title's
        double ratio = 0;
        QRgb colour = 0;
        double blur = 0;
        bool operator==(const Look&) const = default;
        friend size_t qHash(const Look& look, size_t seed)
        {
            return qHashMulti(seed, look.text, look.font, look.alignment, look.size, look.ratio, look.colour, look.blur);
        }
    };
    Look look(const QSize& size) const;
    int margin() const;
    void follow();
    static QImage draw(const Look& look);

    QLabel* title_;
    QColor colour_;
    double blur_;
    PicturesAhead<Look> picture_{1};
};

} // namespace kovra
