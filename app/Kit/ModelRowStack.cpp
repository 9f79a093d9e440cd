#include "Kit/ModelRowStack.hpp"

#include <algorithm>

#include <QAbstractItemModel>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QResizeEvent>
#include <QLayoutItem>
#include <QScrollBar>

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
    bool waiting = false;     // its widget shows an earlier record (the row stood far from view)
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

// Whether a row placed at `placed` stands outside the band of rows near the visible part; a row
// not placed yet is near.
bool outside(const QRect& placed, const std::optional<std::pair<int, int>>& band)
{
    return band && !placed.isNull() && (placed.bottom() < band->first || placed.top() > band->second);
}

} // namespace

ModelRowStack::ModelRowStack(QAbstractItemModel& model, Make make, double spacing, QWidget* parent)
    : ModelRowStack(model, std::move(make), {}, spacing, parent)
{
}

ModelRowStack::ModelRowStack(QAbstractItemModel& model, Make make, Update update, double spacing, QWidget* parent)
    : QWidget(parent), model_(model), make_(std::move(make)), update_(std::move(update)), spacing_(Theme::ipx(spacing))
{
    connect(&model_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) { insert(first, last); });
    connect(&model_, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) { remove(first, last); });
    connect(&model_, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int first, int last, const QModelIndex&, int to) { move(first, last, to); });
    connect(&model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) { remake(topLeft.row(), bottomRight.row()); });
    connect(&model_, &QAbstractItemModel::modelReset, this, &ModelRowStack::resetRows);
    connect(&model_, &QAbstractItemModel::layoutChanged, this, &ModelRowStack::resetRows);
    // A row that takes the focus (a Tab from the row before it) shows its present record.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (waiting_ > 0 && now && isAncestorOf(now)) refreshRowOf(now);
    });
    assisted_ = QAccessible::isActive();
    QAccessible::installActivationObserver(this);
    resetRows();
}

ModelRowStack::~ModelRowStack()
{
    QAccessible::removeActivationObserver(this);
}

int ModelRowStack::count() const
{
    return static_cast<int>(rows_.size());
}

QWidget* ModelRowStack::rowWidget(int row) const
{
    if (row < 0 || row >= count()) return nullptr;
    // Handed out, a row shows its present record: bringing it up to date changes what it shows,
    // not what the stack holds.
    const_cast<ModelRowStack*>(this)->bringUpToDate(static_cast<std::size_t>(row));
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
    // The rows leave the list before their widgets are hidden: hiding the row with the focus moves
    // the focus, and the stack then looks through its rows.
    std::vector<QWidget*> gone;
    for (int row = first; row <= last; ++row) {
        Row& leaving = rows_[static_cast<std::size_t>(row)];
        if (leaving.waiting) --waiting_;
        gone.push_back(leaving.item->widget());
    }
    rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
    for (QWidget* widget : gone) drop(widget);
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
    // A row updated in place keeps its widget and its place; a size it changed comes back as a
    // layout request, which measures and places just the rows that moved. A row far from view
    // waits until it comes near.
    const auto band = nearBand();
    std::size_t remade = rows_.size();
    for (int row = first; row <= last; ++row) {
        const auto i = static_cast<std::size_t>(row);
        Row& slot = rows_[i];
        if (outside(slot.placed, band)) {
            if (!slot.waiting) ++waiting_;
            slot.waiting = true;
            continue;
        }
        if (refresh(i)) remade = std::min(remade, i);
    }
    if (remade < rows_.size()) place(remade);
}

bool ModelRowStack::refresh(std::size_t index)
{
    Row& slot = rows_[index];
    if (slot.waiting) --waiting_;
    slot.waiting = false;
    QWidget* old = slot.item->widget();
    const QModelIndex at = model_.index(static_cast<int>(index), 0);
    if (update_ && update_(old, at)) return false;
    slot = adopt(make_(at, this));
    drop(old);
    return true;
}

std::optional<std::pair<int, int>> ModelRowStack::nearBand() const
{
    if (!scroller_ || !isVisible() || assisted_) return std::nullopt;
    QWidget* viewport = scroller_->viewport();
    if (!viewport->isAncestorOf(this)) return std::nullopt;
    // What shows, and a page above and below it: a scroll by a page finds its rows up to date.
    const int top = mapFrom(viewport, QPoint(0, 0)).y();
    const int page = viewport->height();
    return std::pair(top - page, top + 2 * page);
}

void ModelRowStack::refreshNear(bool all)
{
    if (waiting_ == 0 || refreshing_) return;
    const auto band = all ? std::nullopt : nearBand();
    refreshing_ = true;
    std::size_t remade = rows_.size();
    for (std::size_t i = 0; i < rows_.size() && waiting_ > 0; ++i) {
        const Row& row = rows_[i];
        if (!row.waiting || outside(row.placed, band)) continue;
        if (refresh(i)) remade = std::min(remade, i);
    }
    refreshing_ = false;
    if (remade < rows_.size()) place(remade);
}

void ModelRowStack::bringUpToDate(std::size_t index)
{
    if (index < rows_.size() && rows_[index].waiting && refresh(index)) place(index);
}

void ModelRowStack::refreshRowOf(QWidget* widget)
{
    while (widget && widget->parentWidget() != this) widget = widget->parentWidget();
    for (std::size_t i = 0; widget && i < rows_.size(); ++i)
        if (rows_[i].item->widget() == widget) return bringUpToDate(i);
}

void ModelRowStack::watchScroller()
{
    QAbstractScrollArea* found = nullptr;
    for (QWidget* page = parentWidget(); page && !found; page = page->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(page->parentWidget()); area && area->viewport() == page) found = area;
    if (found == scroller_) return;
    if (scroller_) {
        disconnect(scroller_->verticalScrollBar(), nullptr, this, nullptr);
        scroller_->viewport()->removeEventFilter(this);
    }
    scroller_ = found;
    if (!found) return;
    connect(found->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { refreshNear(); });
    found->viewport()->installEventFilter(this);
}

void ModelRowStack::accessibilityActiveChanged(bool active)
{
    // Every row is read now, not only those in view.
    assisted_ = active;
    if (active) refreshNear(true);
}

void ModelRowStack::resetRows()
{
    std::vector<QWidget*> gone;
    for (Row& row : rows_) gone.push_back(row.item->widget());
    rows_.clear();
    waiting_ = 0;
    for (QWidget* widget : gone) drop(widget);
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

// The heights of rows whose natural and least heights do not fit `space`, taken from them as a
// vertical box layout takes them: short of the natural heights, equally from each row that can
// give (never below its least); short of the least heights too, from the tallest rows first.
std::vector<int> ModelRowStack::squeeze(const std::vector<int>& natural, const std::vector<int>& least, int space, int spacing)
{
    const int count = static_cast<int>(natural.size());
    std::vector<int> sizes(natural.size(), 0);
    if (count == 0) return sizes;
    const int spacings = spacing * (count - 1);
    long long naturalSum = 0, leastSum = 0;
    for (int i = 0; i < count; ++i) {
        naturalSum += natural[static_cast<std::size_t>(i)];
        leastSum += least[static_cast<std::size_t>(i)];
    }
    if (space < leastSum + spacings) {
        const int left = space - spacings;
        if (left <= 0) return sizes;
        std::vector<int> sorted = least;
        std::sort(sorted.begin(), sorted.end());
        // The height at which the tallest rows are cut so that all fit.
        int sum = 0, index = 0, used = 0, current = 0;
        while (index < count && used < left) {
            current = sorted[static_cast<std::size_t>(index)];
            used = sum + current * (count - index);
            sum += current;
            ++index;
        }
        --index;
        const int over = used - left;
        const int cut = count - index;
        const int most = current - over / cut;
        int rest = 0;
        for (int i = 0; i < count; ++i) {
            int limit = most;
            rest += over % cut;
            if (rest >= cut) {
                --limit;
                rest -= cut;
            }
            sizes[static_cast<std::size_t>(i)] = std::min(least[static_cast<std::size_t>(i)], limit);
        }
        return sizes;
    }
    // Between the least and the natural heights: the shortfall shared equally, in 1/256ths.
    int giving = count;
    long long shortfall = naturalSum - (space - spacings);
    std::vector<bool> done(natural.size(), false);
    for (int i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (least[at] >= natural[at]) {
            sizes[at] = natural[at];
            done[at] = true;
            --giving;
        }
    }
    const auto rounded = [](long long fixed) { return static_cast<int>(fixed % 256 < 128 ? fixed / 256 : 1 + fixed / 256); };
    for (bool finished = giving == 0; !finished;) {
        finished = true;
        const long long share = shortfall * 256 / giving;
        long long taken = 0;
        for (int i = 0; i < count; ++i) {
            const auto at = static_cast<std::size_t>(i);
            if (done[at]) continue;
            taken += share;
            const int whole = rounded(taken);
            sizes[at] = natural[at] - whole;
            taken -= static_cast<long long>(whole) * 256;
            if (sizes[at] < least[at]) {
                sizes[at] = least[at];
                done[at] = true;
                finished = false;
                shortfall -= natural[at] - least[at];
                --giving;
                break;
            }
        }
    }
    return sizes;
}

void ModelRowStack::place(std::size_t first, bool all)
{
    const int width = this->width();
    // A stack given less height than its rows' (a window smaller than its content) squeezes them
    // as a box layout would; that places every row.
    std::vector<int> squeezed;
    const int spacing = spacing_;
    if (height() > 0 && height() < heightForWidth(width)) {
        std::vector<int> natural, least;
        for (const Row& row : rows_) {
            if (!row.shown) continue;
            natural.push_back(rowHeight(row, width));
            least.push_back(row.least.height());
        }
        squeezed = squeeze(natural, least, height(), spacing);
    }
    if (!squeezed.empty() || squeezed_) {
        first = 0;
        all = true;
    }
    squeezed_ = !squeezed.empty();

    // Where row `first` starts: below the last row before it that takes room.
    int y = 0;
    for (std::size_t i = first; i-- > 0;) {
        if (!rows_[i].shown) continue;
        y = rows_[i].placed.bottom() + 1 + spacing;
        break;
    }
    std::size_t shown = 0;
    for (std::size_t i = first; i < rows_.size(); ++i) {
        Row& row = rows_[i];
        if (!row.shown) continue;
        const int rowHeight = squeezed_ ? squeezed[shown++] : this->rowHeight(row, width);
        const QRect rect(0, y, width, rowHeight);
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
            row.item->widget()->show();
        }
        y = rect.bottom() + 1 + spacing;
    }
    int height = 0;
    for (auto it = rows_.rbegin(); it != rows_.rend(); ++it)
        if (it->shown) {
            height = it->placed.bottom() + 1;
            break;
        }
    // The parent lays the stack out again only when what it reads of the stack changed.
    const QSize hint = sizeHint(), least = minimumSizeHint();
    if ((height != placedHeight_ && !squeezed_) || hint != hint_ || least != leastHint_) {
        placedHeight_ = height;
        hint_ = hint;
        leastHint_ = least;
        updateGeometry();
    }
    // Rows that moved may have come near the visible part.
    refreshNear();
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
    // A row's size hint changed, or a row was shown or hidden (the stack's own showing and hiding
    // asks this too). The layout items keep each row's sizes until its widget says they changed,
    // so finding the rows that did reads little of the others.
    if (event->type() == QEvent::LayoutRequest) {
        std::size_t first = rows_.size();
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            Row& row = rows_[i];
            if (row.showPending) continue;
            const QWidgetItem& item = *row.item;
            const bool shown = !item.isEmpty();
            if (shown == row.shown
                && (!shown || (item.sizeHint() == row.hint && item.minimumSize() == row.least
                                && std::max(row.least.height(), item.maximumSize().height()) == row.most)))
                continue;
            measure(row);
            first = std::min(first, i);
        }
        if (first < rows_.size()) place(first, true);
        return true;
    }
    return QWidget::event(event);
}

bool ModelRowStack::eventFilter(QObject* watched, QEvent* event)
{
    // The page's viewport grew: more of the list shows.
    if (scroller_ && watched == scroller_->viewport() && event->type() == QEvent::Resize) refreshNear();
    return QWidget::eventFilter(watched, event);
}

void ModelRowStack::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    watchScroller();
    // What the rows measured before the window first showed may have changed as it was polished.
    measureAll();
}

void ModelRowStack::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Content above the stack grew or shrank: other rows stand in view now.
    refreshNear();
}

void ModelRowStack::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new width places every row again, and so does a height that squeezes the rows or no
    // longer does; otherwise the new height is the one the stack asked for.
    if (event->size().width() != event->oldSize().width() || squeezed_ || height() < heightForWidth(width())) place(0, true);
}

void ModelRowStack::measureAll()
{
    for (Row& row : rows_) measure(row);
    place(0, true);
}

} // namespace kovra
