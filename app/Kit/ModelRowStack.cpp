#include "Kit/ModelRowStack.hpp"

#include <QAbstractItemModel>
#include <QVBoxLayout>

#include "Kit/PageKit.hpp"
#include "Kit/Theme.hpp"

namespace kovra {
namespace {

void drop(QLayoutItem* item)
{
    if (QWidget* widget = item->widget()) {
        // It may be the row whose click is being handled.
        widget->hide();
        widget->setParent(nullptr);
        widget->deleteLater();
    }
    delete item;
}

} // namespace

ModelRowStack::ModelRowStack(QAbstractItemModel& model, Make make, double spacing, QWidget* parent)
    : QWidget(parent), model_(model), make_(std::move(make)), rows_(new QVBoxLayout(this))
{
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(Theme::ipx(spacing));
    connect(&model_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) { insert(first, last); });
    connect(&model_, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) { remove(first, last); });
    connect(&model_, &QAbstractItemModel::rowsMoved, this, [this](const QModelIndex&, int first, int last, const QModelIndex&, int to) {
        // `to` counts the rows before the move; the block lands in front of the row that was there.
        QList<QWidget*> moved;
        for (int row = last; row >= first; --row) {
            QLayoutItem* item = rows_->takeAt(row);
            moved.prepend(item->widget());
            delete item;
        }
        const int at = to > last ? to - static_cast<int>(moved.size()) : to;
        for (int i = 0; i < moved.size(); ++i) rows_->insertWidget(at + i, moved[i]);
    });
    connect(&model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) { remake(topLeft.row(), bottomRight.row()); });
    connect(&model_, &QAbstractItemModel::modelReset, this, &ModelRowStack::resetRows);
    connect(&model_, &QAbstractItemModel::layoutChanged, this, &ModelRowStack::resetRows);
    resetRows();
}

int ModelRowStack::count() const
{
    return rows_->count();
}

QWidget* ModelRowStack::rowWidget(int row) const
{
    QLayoutItem* item = rows_->itemAt(row);
    return item ? item->widget() : nullptr;
}

void ModelRowStack::insert(int first, int last)
{
    for (int row = first; row <= last; ++row) rows_->insertWidget(row, make_(model_.index(row, 0), this));
}

void ModelRowStack::remove(int first, int last)
{
    for (int row = last; row >= first; --row)
        if (QLayoutItem* item = rows_->takeAt(row)) drop(item);
}

void ModelRowStack::remake(int first, int last)
{
    for (int row = first; row <= last && row < rows_->count(); ++row) {
        QWidget* fresh = make_(model_.index(row, 0), this);
        drop(rows_->takeAt(row));
        rows_->insertWidget(row, fresh);
    }
}

void ModelRowStack::resetRows()
{
    clearLayout(rows_);
    insert(0, model_.rowCount() - 1);
}

} // namespace kovra
