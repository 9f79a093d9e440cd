#pragma once
// The rows of a list model as widgets in a column, for lists that sit inside a scrolling page and
// whose rows are live widgets (buttons with hover, context menus, remote icons). Each row's widget
// comes from `make`; when the model says a row changed only that row's widget is made again, and
// inserted, removed and moved rows add, drop or move just their widgets, so the rest of the list
// is never rebuilt.
#include <functional>

#include <QWidget>

class QAbstractItemModel;
class QModelIndex;
class QVBoxLayout;

namespace kovra {

class ModelRowStack : public QWidget {
    Q_OBJECT
public:
    using Make = std::function<QWidget*(const QModelIndex& index, QWidget* parent)>;

    ModelRowStack(QAbstractItemModel& model, Make make, double spacing, QWidget* parent = nullptr);

    int count() const;
    QWidget* rowWidget(int row) const;

private:
    void insert(int first, int last);
    void remove(int first, int last);
    void remake(int first, int last);
    void resetRows();

    QAbstractItemModel& model_;
    Make make_;
    QVBoxLayout* rows_;
};

} // namespace kovra
