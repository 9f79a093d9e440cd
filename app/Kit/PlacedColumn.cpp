#include "Kit/PlacedColumn.hpp"

#include <algorithm>

#include <QChildEvent>
#include <QEvent>
#include <QResizeEvent>

#include "Kit/Theme.hpp"

namespace kovra {

PlacedColumn::PlacedColumn(double spacing, QWidget* parent) : QWidget(parent), spacing_(Theme::ipx(spacing))
{
    setAttribute(Qt::WA_StaticContents);
}

QWidget* PlacedColumn::widgetAt(int index) const
{
    if (index < 0 || index >= count()) return nullptr;
    return rows_[static_cast<std::size_t>(index)].widget;
}

void PlacedColumn::insert(int index, QWidget* widget)
{
    if (widget->parentWidget() != this) widget->setParent(this);
    // Measured now, it must have the fonts and style it will be drawn with.
    widget->ensurePolished();
    Row row;
    row.widget = widget;
    // Shown before it has its place, it would first be drawn at the column's top.
    row.showPending = widget->isHidden() && !widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
    measure(row, width());
    const auto at = static_cast<std::size_t>(std::clamp(index, 0, count()));
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), row);
    place(at);
}

bool PlacedColumn::measure(Row& row, int width) const
{
    // As a box layout reads a widget (QWidgetItem): the hint, never below the least size the widget
    // allows, within its own bounds.
    const QWidget& widget = *row.widget;
    const bool shown = row.showPending || !widget.isHidden();
    const QSize hint = widget.sizeHint().expandedTo(widget.minimumSizeHint());
    int height = hint.height();
    if (widget.hasHeightForWidth() && width > 0) height = widget.heightForWidth(rowWidth(row));
    height = std::clamp(std::max(height, 0), widget.minimumHeight(), std::max(widget.minimumHeight(), widget.maximumHeight()));
    const bool moved = shown != row.shown || (shown && height != row.height) || hint != row.hint;
    row.shown = shown;
    row.hint = hint;
    row.height = height;
    return moved;
}

int PlacedColumn::rowWidth(const Row& row) const
{
    return std::clamp(width(), row.widget->minimumWidth(), std::max(row.widget->minimumWidth(), row.widget->maximumWidth()));
}

void PlacedColumn::place(std::size_t first)
{
    // Row `first` starts below the last row before it that takes room.
    int y = 0;
    for (std::size_t i = first; i-- > 0;) {
        if (!rows_[i].shown) continue;
        y = rows_[i].placed.bottom() + 1 + spacing_;
        break;
    }
    for (std::size_t i = first; i < rows_.size(); ++i) {
        Row& row = rows_[i];
        if (!row.shown) continue;
        const QRect rect(0, y, rowWidth(row), row.height);
        // A row that stands where it stood is not touched: its widget lays nothing out again.
        if (rect != row.placed) {
            row.widget->setGeometry(rect);
            row.placed = rect;
        }
        if (row.showPending) {
            row.showPending = false;
            row.widget->show();
        }
        y = rect.bottom() + 1 + spacing_;
    }
    if (const QSize hint = sizeHint(); hint != hint_) {
        hint_ = hint;
        updateGeometry();
    }
}

QSize PlacedColumn::sizeHint() const
{
    int width = 0, height = 0, shown = 0;
    for (const Row& row : rows_) {
        if (!row.shown) continue;
        width = std::max(width, row.hint.width());
        height += row.height;
        ++shown;
    }
    return {width, height + spacing_ * std::max(0, shown - 1)};
}

QSize PlacedColumn::minimumSizeHint() const
{
    // Never squeezed, the column needs all of its height; its width goes down to its widest row's least.
    int width = 0;
    for (const Row& row : rows_)
        if (row.shown) width = std::max(width, row.widget->minimumSizeHint().expandedTo(row.widget->minimumSize()).width());
    return {width, sizeHint().height()};
}

bool PlacedColumn::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::LayoutRequest: {
        // A row's size hint changed, or a row was shown or hidden: the rows from the first that
        // moves are placed again.
        std::size_t first = rows_.size();
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (!rows_[i].showPending && measure(rows_[i], width())) first = std::min(first, i);
        if (first < rows_.size()) place(first);
        return true;
    }
    case QEvent::ChildRemoved: {
        // A row deleted or taken elsewhere leaves its place to those below.
        QObject* gone = static_cast<QChildEvent*>(event)->child();
        auto row = std::find_if(rows_.begin(), rows_.end(), [gone](const Row& r) { return r.widget == gone; });
        if (row != rows_.end()) {
            const auto at = static_cast<std::size_t>(row - rows_.begin());
            rows_.erase(row);
            place(at);
        }
        break;
    }
    default: break;
    }
    return QWidget::event(event);
}

void PlacedColumn::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // What the rows measured before the window first showed may have changed as it was polished.
    for (Row& row : rows_) measure(row, width());
    place(0);
}

void PlacedColumn::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only a new width moves the rows; a new height is the page catching up with the column's.
    if (event->size().width() == event->oldSize().width()) return;
    for (Row& row : rows_) measure(row, width());
    place(0);
}

} // namespace kovra
