/*
 * Draws a clickable row of icon, label and optional badge, in a sidebar size and a smaller one.
 * Selection, hover and badge are plain state whose changes ask for a repaint. paintEvent() works
 * inwards from both edges, icon from the left and badge from the right, and the label takes what
 * is left between them. sizeHint() repeats the same measures, so the two must change together.
 */
#include "Kit/NavRow.hpp"

#include <QPainter>

#include "Kit/Paint.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

NavRow::NavRow(const QString& symbol, const QString& label, Size size, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), size_(size)
{
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    // Takes spare width but holds the hinted height.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void NavRow::setSelected(bool selected)
{
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

void NavRow::setBadge(const std::optional<Badge>& badge)
{
    // No new layout is asked for, as the size hint leaves the badge out; the label gives way to
    // it.
    badge_ = badge;
    update();
}

void NavRow::enterEvent(QEnterEvent*)
{
    hovered_ = true;
    update();
}

void NavRow::leaveEvent(QEvent*)
{
    hovered_ = false;
    update();
}

QSize NavRow::sizeHint() const
{
    bool sidebar = size_ == Size::sidebar;
    QFontMetrics metrics(Theme::font(sidebar ? 14 : 13, Theme::Weight::medium));
    int icon = Theme::ipx(sidebar ? 20 : 26);
    int height = std::max(icon, metrics.height()) + Theme::ipx(sidebar ? 18 : 12);
    // The last term is both side margins of paintEvent(), 12 + 12 or 8 + 8. With a font no taller
    // than the icon, both sizes come to 38 high before scaling: 20 + 18 and 26 + 12.
    return {icon + Theme::ipx(10) + metrics.horizontalAdvance(text()) + Theme::ipx(sidebar ? 24 : 16), height};
}

void NavRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    bool sidebar = size_ == Size::sidebar;
    double radius = Theme::px(sidebar ? 10 : 9);
    // Selection wins over hover, so a selected row looks the same under the pointer.
    if (selected_) Paint::fillStroke(painter, Paint::rounded(rect(), radius), Theme::white(0.07), Qt::transparent);
    else if (hovered_) Paint::fillStroke(painter, Paint::rounded(rect(), radius), Theme::white(0.035), Qt::transparent);

    QColor foreground = selected_ ? Theme::textPrimary() : Theme::textSecondary();
    double x = Theme::px(sidebar ? 12 : 8);
    double cy = height() / 2.0;
    if (sidebar) {
        double frame = Theme::px(20);
        double side = Theme::px(16);
        // Centres the symbol in its frame: unscaled, 16 in 20 leaves 2 each side, so it starts at
        // 14 and the label at 12 + 20 + 10 = 42.
        painter.drawPixmap(QPointF(x + (frame - side) / 2, cy - side / 2),
                           Symbols::pixmap(symbol_, foreground, side, false, devicePixelRatioF()));
        x += frame;
    } else {
        double tile = Theme::px(26);
        QRectF tileRect(x, cy - tile / 2, tile, tile);
        Paint::fillStroke(painter, Paint::rounded(tileRect, Theme::px(7)), Theme::white(0.05), Qt::transparent);
        double side = Theme::px(14);
        painter.drawPixmap(QPointF(tileRect.center().x() - side / 2, cy - side / 2),
                           Symbols::pixmap(symbol_, foreground, side, false, devicePixelRatioF()));
        x += tile;
    }
    x += Theme::px(10);

    double right = width() - Theme::px(sidebar ? 12 : 8);
    if (badge_) {
        auto font = Theme::font(10, Theme::Weight::semibold);
        QFontMetricsF metrics(font);
        double w = metrics.horizontalAdvance(badge_->text) + Theme::px(14);
        double h = metrics.height() + Theme::px(4);
        QRectF pill(right - w, cy - h / 2, w, h);
        Paint::fillStroke(painter, Paint::capsule(pill), Theme::scaled(badge_->colour, 0.18), Qt::transparent);
        painter.setFont(font);
        painter.setPen(badge_->colour);
        painter.drawText(pill, Qt::AlignCenter, badge_->text);
        // Unscaled, a sidebar row 200 wide with badge text 16 wide has its pill from 158 to 188,
        // so the label ends at 150.
        right = pill.left() - Theme::px(8);
    }
    auto font = Theme::font(sidebar ? 14 : 13, Theme::Weight::medium);
    painter.setFont(font);
    painter.setPen(foreground);
    auto label = QFontMetricsF(font).elidedText(text(), Qt::ElideRight, right - x);
    painter.drawText(QRectF(x, 0, right - x, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
}

} // namespace kovra
