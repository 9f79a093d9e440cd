#include "Kit/ModelRowStack.hpp"

#include <algorithm>

#include <QAbstractItemModel>
#include <QEvent>
#include <QResizeEvent>
#include <QLayoutItem>

#include "Kit/Theme.hpp"

namespace kovra {

// A row's widget with its sizes as a box layout reads them (through the widget's layout item),
// read once when the row is made and again only when a row asks to be measured: so placing one
// row never reads the other rows' widgets.
struct ModelRowStack::Row {
    std::unique_ptr<QWidgetItem> item;
    QSize hint, least;
    int most = 0;             // the greatest height
    bool heightForWidth = false;
    bool shown = false;       // takes room in the column
    bool showPending = false; // made while the stack shows: shown once it has its place
    QRect placed;             // where the row was last put; a null rect before its first placing
};

namespace {

void drop(QWidget* widget)
{
    if (!widget) return;
    // It may be the row whose click is being handled. Hidden at once, it leaves the screen now;
    // it stays a child of the stack until it is deleted, since taking it out of the window would
    // walk the window's whole focus chain once per dropped row.
    widget->hide();
    widget->deleteLater();
}

} // namespace

ModelRowStack::ModelRowStack(QAbstractItemModel& model, Make make, double spacing, QWidget* parent)
    : QWidget(parent), model_(model), make_(std::move(make)), spacing_(Theme::ipx(spacing))
{
    connect(&model_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) { insert(first, last); });
    connect(&model_, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) { remove(first, last); });
    connect(&model_, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int first, int last, const QModelIndex&, int to) { move(first, last, to); });
    connect(&model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) { remake(topLeft.row(), bottomRight.row()); });
    connect(&model_, &QAbstractItemModel::modelReset, this, &ModelRowStack::resetRows);
    connect(&model_, &QAbstractItemModel::layoutChanged, this, &ModelRowStack::resetRows);
    resetRows();
}

ModelRowStack::~ModelRowStack() = default;

int ModelRowStack::count() const
{
    return static_cast<int>(rows_.size());
}

QWidget* ModelRowStack::rowWidget(int row) const
{
    if (row < 0 || row >= count()) return nullptr;
    return rows_[static_cast<std::size_t>(row)].item->widget();
}

ModelRowStack::Row ModelRowStack::adopt(QWidget* widget)
{
    if (widget->parentWidget() != this) widget->setParent(this);
    // Measured now, it must have the fonts and style it will be drawn with.
    widget->ensurePolished();
    Row row;
    row.item = std::make_unique<QWidgetItemV2>(widget);
    // A row shows with the stack unless its maker hid it. Shown before it has its place, it would
    // first take a size of its own choosing at the stack's top, and be drawn there.
    row.showPending = widget->isHidden() && !widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
    measure(row);
    return row;
}

void ModelRowStack::measure(Row& row)
{
    const QWidgetItem& item = *row.item;
    // A layout item gives a hidden widget no size; a row waiting to be shown is measured as the
    // shown widget it is about to be.
    QWidget* widget = item.widget();
    if (row.showPending) widget->setAttribute(Qt::WA_WState_Hidden, false);
    row.shown = !item.isEmpty();
    row.hint = item.sizeHint();
    row.least = item.minimumSize();
    row.most = std::max(row.least.height(), item.maximumSize().height());
    row.heightForWidth = item.hasHeightForWidth();
    if (row.showPending) widget->setAttribute(Qt::WA_WState_Hidden, true);
}

void ModelRowStack::insert(int first, int last)
{
    std::vector<Row> made;
    for (int row = first; row <= last; ++row) made.push_back(adopt(make_(model_.index(row, 0), this)));
    rows_.insert(rows_.begin() + first, std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    place(static_cast<std::size_t>(first));
}

void ModelRowStack::remove(int first, int last)
{
    if (first < 0 || first >= count()) return;
    last = std::min(last, count() - 1);
    for (int row = first; row <= last; ++row) {
        Row& gone = rows_[static_cast<std::size_t>(row)];
        QWidget* widget = gone.item->widget();
        gone.item.reset();
        ownRequest_ = ownRequest_ || isVisible();
        drop(widget);
    }
    rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
    place(static_cast<std::size_t>(first));
}

void ModelRowStack::move(int first, int last, int to)
{
    // `to` counts the rows before the move; the block lands in front of the row that was there.
    if (to > last)
        std::rotate(rows_.begin() + first, rows_.begin() + last + 1, rows_.begin() + to);
    else
        std::rotate(rows_.begin() + to, rows_.begin() + first, rows_.begin() + last + 1);
    place(static_cast<std::size_t>(std::min(first, to)));
}

void ModelRowStack::remake(int first, int last)
{
    first = std::max(first, 0);
    last = std::min(last, count() - 1);
    if (first > last) return;
    for (int row = first; row <= last; ++row) {
        Row& slot = rows_[static_cast<std::size_t>(row)];
        QWidget* old = slot.item->widget();
        slot = adopt(make_(model_.index(row, 0), this));
        ownRequest_ = ownRequest_ || isVisible();
        drop(old);
    }
    place(static_cast<std::size_t>(first));
}

void ModelRowStack::resetRows()
{
    for (Row& row : rows_) {
        QWidget* widget = row.item->widget();
        row.item.reset();
        drop(widget);
    }
    rows_.clear();
    insert(0, model_.rowCount() - 1);
}

int ModelRowStack::rowHeight(const Row& row, int width) const
{
    int wanted = row.hint.height();
    if (row.heightForWidth) {
        QWidget* widget = row.item->widget();
        if (row.showPending) widget->setAttribute(Qt::WA_WState_Hidden, false);
        wanted = row.item->heightForWidth(width);
        if (row.showPending) widget->setAttribute(Qt::WA_WState_Hidden, true);
    }
    return std::clamp(wanted, row.least.height(), row.most);
}

void ModelRowStack::place(std::size_t first, bool all)
{
    // Where row `first` starts: below the last row before it that takes room.
    int y = 0;
    for (std::size_t i = first; i-- > 0;) {
        if (!rows_[i].shown) continue;
        y = rows_[i].placed.bottom() + 1 + spacing_;
        break;
    }
    const int width = this->width();
    for (std::size_t i = first; i < rows_.size(); ++i) {
        Row& row = rows_[i];
        if (!row.shown) continue;
        const QRect rect(0, y, width, rowHeight(row, width));
        // A row that stands where it stood leaves the rows after it where they stand too: a size
        // that changed comes here from the first row and places them all.
        if (rect == row.placed && i > first && !all) break;
        if (rect != row.placed) {
            // As a box layout puts a widget: no taller or wider than it may be, at the top left.
            QWidget* widget = row.item->widget();
            widget->setGeometry(QRect(rect.topLeft(), rect.size().boundedTo(widget->maximumSize())));
            row.placed = rect;
        }
        if (row.showPending) {
            row.showPending = false;
            ownRequest_ = ownRequest_ || isVisible();
            row.item->widget()->show();
        }
        y = rect.bottom() + 1 + spacing_;
    }
    int height = 0;
    for (auto it = rows_.rbegin(); it != rows_.rend(); ++it)
        if (it->shown) {
            height = it->placed.bottom() + 1;
            break;
        }
    // The parent lays the stack out again only when what it reads of the stack changed.
    const QSize hint = sizeHint(), least = minimumSizeHint();
    if (height != placedHeight_ || hint != hint_ || least != leastHint_) {
        placedHeight_ = height;
        hint_ = hint;
        leastHint_ = least;
        updateGeometry();
    }
}

QSize ModelRowStack::sizeHint() const
{
    int width = 0, height = 0, shown = 0;
    for (const Row& row : rows_) {
        if (!row.shown) continue;
        width = std::max(width, row.hint.width());
        height += std::clamp(row.hint.height(), row.least.height(), row.most);
        ++shown;
    }
    return {width, height + spacing_ * std::max(0, shown - 1)};
}

QSize ModelRowStack::minimumSizeHint() const
{
    int width = 0, height = 0, shown = 0;
    for (const Row& row : rows_) {
        if (!row.shown) continue;
        width = std::max(width, row.least.width());
        height += row.least.height();
        ++shown;
    }
    return {width, height + spacing_ * std::max(0, shown - 1)};
}

bool ModelRowStack::hasHeightForWidth() const
{
    return std::any_of(rows_.begin(), rows_.end(), [](const Row& row) { return row.shown && row.heightForWidth; });
}

int ModelRowStack::heightForWidth(int width) const
{
    int height = 0, shown = 0;
    for (const Row& row : rows_) {
        if (!row.shown) continue;
        height += rowHeight(row, width);
        ++shown;
    }
    return height + spacing_ * std::max(0, shown - 1);
}

bool ModelRowStack::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest) {
        // Showing or hiding a row asks this too; the stack placed those rows itself already.
        // Any other ask means a row's size hint changed, or someone showed or hid a row.
        if (ownRequest_) {
            ownRequest_ = false;
            return true;
        }
        measureAll();
        return true;
    }
    return QWidget::event(event);
}

void ModelRowStack::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // What the rows measured before the window first showed may have changed as it was polished.
    measureAll();
}

void ModelRowStack::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new height is the one the stack asked for; a new width places every row again.
    if (event->size().width() != event->oldSize().width()) place(0, true);
}

void ModelRowStack::measureAll()
{
    for (Row& row : rows_) measure(row);
    place(0, true);
}

} // namespace kovra
