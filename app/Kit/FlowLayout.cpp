/*
 * Wraps items of given sizes into rows and applies the result to a Qt layout. The height for a
 * width, the size hint and the final placement run the same arithmetic with the same spacing, so
 * the height asked for matches the rows then placed. Empty items are left out of the sizes, and
 * the placement skips them too, because origins are matched to items by position alone.
 */
#include "Kit/FlowLayout.hpp"

#include <algorithm>
#include <cmath>

#include <QWidget>

#include "Kit/Theme.hpp"

namespace kovra {

FlowResult flow(const std::vector<QSizeF>& sizes, std::optional<double> width, double spacing)
{
    FlowResult out;
    double x = 0, y = 0, rowHeight = 0, widest = 0;
    for (const QSizeF& size : sizes) {
        // x already holds the gap after the previous item, so it is where this one would start.
        // With width 100, spacing 10 and items 40, 40 and 30 wide, the second ends at 90 and
        // stays; the third would end at 130 and wraps.
        if (x > 0 && width && x + size.width() > *width) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        out.origins.emplace_back(x, y);
        x += size.width() + spacing;
        rowHeight = std::max(rowHeight, size.height());
        // Takes the gap after the last item back off: 90 in that example, not 100.
        widest = std::max(widest, x - spacing);
    }
    out.size = QSizeF(width ? *width : widest, y + rowHeight);
    out.widest = widest;
    return out;
}

FlowLayout::FlowLayout(double spacing, QWidget* parent) : QLayout(parent), spacing_(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items; takeAt gives null once the list is empty, which ends the loop.
FlowLayout::~FlowLayout()
{
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }
int FlowLayout::count() const { return static_cast<int>(items_.size()); }
QLayoutItem* FlowLayout::itemAt(int index) const { return index >= 0 && index < items_.size() ? items_[index] : nullptr; }
QLayoutItem* FlowLayout::takeAt(int index) { return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr; }

std::vector<QSizeF> FlowLayout::sizes() const
{
    std::vector<QSizeF> out;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) out.emplace_back(item->sizeHint());
    return out;
}

int FlowLayout::heightForWidth(int width) const
{
    return static_cast<int>(std::ceil(flow(sizes(), width, Theme::px(spacing_)).size.height()));
}

QSize FlowLayout::sizeHint() const
{
    const QSizeF size = flow(sizes(), std::nullopt, Theme::px(spacing_)).size;
    return QSize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
}

QSize FlowLayout::minimumSize() const
{
    // As narrow as the widest item, and as tall as the tallest: the height the width really needs comes
    // from heightForWidth. Reporting the height at the least width made every page holding a flow as
    // tall as if it were laid out one item a row.
    int widest = 0, tallest = 0;
    for (const QSizeF& size : sizes()) {
        widest = std::max(widest, static_cast<int>(std::ceil(size.width())));
        tallest = std::max(tallest, static_cast<int>(std::ceil(size.height())));
    }
    return QSize(widest, tallest);
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const FlowResult placed = flow(sizes(), rect.width(), Theme::px(spacing_));
    // An item wider than the rect would make the shift negative; 0 keeps its left edge in view.
    const QPoint shift(trailing_ ? std::max(0, static_cast<int>(std::floor(rect.width() - placed.widest))) : 0, 0);
    std::size_t next = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QPointF origin = placed.origins[next++];
        item->setGeometry(QRect(rect.topLeft() + shift + origin.toPoint(), item->sizeHint()));
    }
}

} // namespace kovra
