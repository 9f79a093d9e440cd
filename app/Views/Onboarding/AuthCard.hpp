#pragma once
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QWidget>

#include "Kit/PicturesAhead.hpp"

namespace kovra {

// The unlock card: dark translucent glass with a soft shadow, a faint border and a top highlight,
// painted from one picture of its size. The picture is drawn ahead on a paint worker when the card
// gets its size before its first paint (a size asked later replaces one not drawn yet); a size it
// comes to after that (the window being resized, a notice coming) is drawn by the paint that
// shows it.
class AuthCard : public QWidget {
    Q_OBJECT
public:
    explicit AuthCard(QWidget* parent = nullptr);

    // Whether the picture for the card's present size is ready.
    bool hasPicture() const;
    // How many pictures of the card were drawn, ahead or by a paint.
    int picturesDrawn() const { return picture_.drawings(); }

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    // What decides the card's pixels (the zoom's sizes are read on the main thread).
    struct Look {
        QSize size;
        double ratio = 0;
        QRectF box;
        double radius = 0, blur = 0, dy = 0;
        bool operator==(const Look&) const = default;
        friend size_t qHash(const Look& look, size_t seed)
        {
            return qHashMulti(seed, look.size, look.ratio, look.box.x(), look.box.y(), look.box.width(),
                              look.box.height(), look.radius, look.blur, look.dy);
        }
    };
    Look look() const;
    static QImage draw(const Look& look);

    PicturesAhead<Look> picture_{1};
    bool painted_ = false;
};

} // namespace kovra
