#include "Kit/ModelRowStack.hpp"

#include <algorithm>

#include <QAbstractItemModel>
#include <QEvent>

#include "Kit/Theme.hpp"

namespace kovra {
namespace {

int rowHeight(const QWidget* row, int width)
{
    return row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height();
}

} // namespace

ModelRowStack::ModelRowStack(QAbstractItemModel& model, Make make, double spacing, QWidget* parent)
    : QWidget(parent), model_(model), make_(std::move(make)), spacing_(Theme::ipx(spacing))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(&model_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) { insert(first, last); });
    connect(&model_, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) { remove(first, last); });
    connect(&model_, &QAbstractItemModel::rowsMoved, this, [this](const QModelIndex&, int first, int last, const QModelIndex&, int to) {
        // `to` counts the rows before the move; the block lands in front of the row that was there.
        const QList<QWidget*> moved = rows_.mid(first, last - first + 1);
        rows_.remove(first, moved.size());
        const int at = to > last ? to - static_cast<int>(moved.size()) : to;
        for (int i = 0; i < moved.size(); ++i) rows_.insert(at + i, moved[i]);
        rowsChanged();
    });
    connect(&model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) { remake(topLeft.row(), bottomRight.row()); });
    connect(&model_, &QAbstractItemModel::modelReset, this, &ModelRowStack::resetRows);
    connect(&model_, &QAbstractItemModel::layoutChanged, this, &ModelRowStack::resetRows);
    resetRows();
}

int ModelRowStack::count() const
{
    return static_cast<int>(rows_.size());
}

QWidget* ModelRowStack::rowWidget(int row) const
{
    return row >= 0 && row < rows_.size() ? rows_[row] : nullptr;
}

QSize ModelRowStack::sizeHint() const
{
    return hint_;
}

QSize ModelRowStack::minimumSizeHint() const
{
    return {minimumWidth_, hint_.height()};
}

void ModelRowStack::place(QWidget* row, int at)
{
    rows_.insert(at, row);
    // Shown on the next turn of the event loop, as a layout shows what it adds; a row dropped before
    // then is a parentless widget, which must never show as a window of its own.
    QMetaObject::invokeMethod(
        row, [this, row] {
            if (row->parentWidget() == this) row->show();
        },
        Qt::QueuedConnection);
}

void ModelRowStack::drop(QWidget* row)
{
    // It may be the row whose click is being handled.
    row->hide();
    row->setParent(nullptr);
    row->deleteLater();
}

void ModelRowStack::insert(int first, int last)
{
    for (int row = first; row <= last; ++row) place(make_(model_.index(row, 0), this), row);
    rowsChanged();
}

void ModelRowStack::remove(int first, int last)
{
    for (int row = last; row >= first && row < rows_.size(); --row) drop(rows_.takeAt(row));
    rowsChanged();
}

void ModelRowStack::remake(int first, int last)
{
    for (int row = first; row <= last && row < rows_.size(); ++row) {
        QWidget* fresh = make_(model_.index(row, 0), this);
        drop(rows_.takeAt(row));
        place(fresh, row);
    }
    rowsChanged();
}

void ModelRowStack::resetRows()
{
    while (!rows_.isEmpty()) drop(rows_.takeLast());
    insert(0, model_.rowCount() - 1);
}

// The column's size from the rows' hints; the page around it is told only when that changed.
void ModelRowStack::measure()
{
    int total = 0, widest = 0, narrowest = 0, shown = 0;
    for (QWidget* row : rows_) {
        if (row->isHidden() && row->testAttribute(Qt::WA_WState_ExplicitShowHide)) continue;
        const QSize hint = row->sizeHint();
        total += rowHeight(row, width() > 0 ? width() : hint.width());
        widest = std::max(widest, hint.width());
        narrowest = std::max(narrowest, row->minimumSizeHint().width());
        ++shown;
    }
    if (shown > 1) total += (shown - 1) * spacing_;
    const QSize hint(widest, total);
    if (hint != hint_ || narrowest != minimumWidth_) {
        hint_ = hint;
        minimumWidth_ = narrowest;
        updateGeometry();
    }
}

void ModelRowStack::arrange()
{
    int y = 0;
    for (QWidget* row : rows_) {
        if (row->isHidden() && row->testAttribute(Qt::WA_WState_ExplicitShowHide)) continue;
        const QRect frame(0, y, width(), rowHeight(row, width()));
        if (row->geometry() != frame) row->setGeometry(frame);
        y += frame.height() + spacing_;
    }
}

void ModelRowStack::rowsChanged()
{
    measure();
    arrange();
}

bool ModelRowStack::event(QEvent* event)
{
    // A row's hint changed (its texts, a row shown or hidden).
    if (event->type() == QEvent::LayoutRequest) rowsChanged();
    return QWidget::event(event);
}

void ModelRowStack::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    rowsChanged();
}

} // namespace kovra
