/*
 * Shows one picture in a round frame, taken from the icon cache or downloaded, and calls a drawing
 * function when there is no picture. setSource() decides where the picture comes from, and
 * paintEvent() draws whatever is held at that moment. Downloads finish later, so a counter ties
 * each answer to the source that asked for it.
 */
#include "Kit/RemoteIcon.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "Kit/IconCache.hpp"
#include "Kit/Theme.hpp"
#include "Kit/WebImageLoader.hpp"

namespace kovra {

RemoteIcon::RemoteIcon(double size, QWidget* parent) : QWidget(parent), size_(size)
{
    setFixedSize(Theme::ipx(size), Theme::ipx(size));
    // Clicks and hovering pass through to the widget underneath, such as a row holding the icon.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize RemoteIcon::sizeHint() const
{
    return {Theme::ipx(size_), Theme::ipx(size_)};
}

void RemoteIcon::setFallback(Fallback fallback)
{
    fallback_ = std::move(fallback);
    update();
}

void RemoteIcon::setRing(const QColor& colour, double width)
{
    ring_ = colour;
    ringWidth_ = width;
    update();
}

RemoteIcon::Fallback RemoteIcon::letter(const QString& text, double fontSize, const QColor& background)
{
    return [text, fontSize, background](QPainter& painter, const QRectF& rect) {
        painter.fillRect(rect, background);
        painter.setFont(Theme::font(fontSize, Theme::Weight::bold));
        painter.setPen(Theme::textPrimary());
        painter.drawText(rect, Qt::AlignCenter, text);
    };
}

void RemoteIcon::setSource(const std::optional<QString>& source)
{
    // Raising the counter makes answers for earlier sources stale. If A is requested as 1 and B
    // then set as 2, A's late answer carries 1 and is dropped.
    ++generation_;
    source_ = source;
    // Clearing first keeps the old picture from standing in for the new source while it loads.
    image_ = QImage();
    if (source) {
        image_ = IconCache::image(*source);
        // Only web addresses are fetched; other schemes show the fallback.
        if (image_.isNull() && source->startsWith(QLatin1String("http")) && WebImageLoader::isLoadable(*source)) {
            QPointer<RemoteIcon> self(this);
            int generation = generation_;
            WebImageLoader::shared().load(*source, this, [self, generation](const QImage& image) {
                if (!self || self->generation_ != generation) return;
                self->image_ = image;
                self->update();
                emit self->contentChanged();
            });
        }
    }
    update();
    emit contentChanged();
}

void RemoteIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QRectF frame(0, 0, width(), height());
    QPainterPath circle;
    circle.addEllipse(frame);
    painter.setClipPath(circle);
    if (!image_.isNull()) {
        // The whole picture is fitted and centred: 200 by 100 in a frame of 40 becomes 40 by 20,
        // starting 10 from the top.
        auto fitted = QSizeF(image_.size()).scaled(frame.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(frame.center().x() - fitted.width() / 2, frame.center().y() - fitted.height() / 2), fitted);
        painter.drawImage(target, image_);
    } else if (fallback_) {
        fallback_(painter, frame);
    }
    if (ringWidth_ > 0) {
        painter.setClipping(false);
        painter.setPen(QPen(ring_, ringWidth_));
        painter.setBrush(Qt::NoBrush);
        // The inset of half the width keeps the ring in the frame: a width of 2 on 40 follows 1 to
        // 39 and covers 0 to 40.
        painter.drawEllipse(frame.adjusted(ringWidth_ / 2, ringWidth_ / 2, -ringWidth_ / 2, -ringWidth_ / 2));
    }
}

} // namespace kovra
