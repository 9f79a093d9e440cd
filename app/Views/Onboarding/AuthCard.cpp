#include "Views/Onboarding/AuthCard.hpp"

#include <QPainter>

#include "Kit/Paint.hpp"
#include "Kit/PaintWorkers.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

AuthCard::AuthCard(QWidget* parent) : QWidget(parent)
{
    setMaximumWidth(Theme::ipx(560));
    setMinimumWidth(Theme::ipx(420));
}

AuthCard::Look AuthCard::look() const
{
    return {size(),
            devicePixelRatioF(),
            QRectF(rect()).adjusted(Theme::px(24), Theme::px(8), -Theme::px(24), -Theme::px(40)),
            Theme::px(22),
            Theme::px(24),
            Theme::px(16)};
}

QImage AuthCard::draw(const Look& look)
{
    QImage picture = largeImage(look.size * look.ratio, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(look.ratio);
    picture.fill(Qt::transparent);
    drawInBands(picture, [&look](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF& box = look.box;
        Paint::shadow(painter, box, look.radius, look.blur, look.dy, 0.28);
        auto shape = Paint::rounded(box, look.radius);
        // The faint highlight over the dark glass, composed first: one fill of the large shape.
        painter.fillPath(shape, Paint::over(Theme::white(0.02), QColor(10, 13, 21, static_cast<int>(0.72 * 255))));
        painter.setPen(QPen(Theme::white(0.07), 1));
        painter.drawPath(shape);
        painter.setClipRect(QRectF(box.left(), box.top(), box.width(), 2), Qt::IntersectClip);
        painter.setPen(QPen(Theme::white(0.08), 1));
        painter.drawPath(shape);
    });
    return picture;
}

bool AuthCard::hasPicture() const
{
    return picture_.holds(look());
}

void AuthCard::resizeEvent(QResizeEvent*)
{
    // Drawn on a worker while the window is still being laid out (a later size replaces an earlier
    // one not yet drawn). Once shown, the card is drawn by the paint at each size it comes to: a
    // worker asked at every step of a window being dragged would draw sizes no paint uses.
    if (!painted_) picture_.prepare(look(), &AuthCard::draw);
}

void AuthCard::paintEvent(QPaintEvent*)
{
    painted_ = true;
    QPainter(this).drawImage(QPointF(0, 0), picture_.picture(look(), &AuthCard::draw));
}

} // namespace kovra
