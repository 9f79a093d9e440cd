#pragma once
// The rows of a list model as widgets in a column, for lists that sit inside a scrolling page and
// whose rows are live widgets (buttons with hover, context menus, remote icons). Each row's widget
// comes from `make`; when the model says a row changed only that row's widget is made again, and
// inserted, removed and moved rows add, drop or move just their widgets, so the rest of the list
// is never rebuilt. The stack places its rows itself, each at its size hint's height across the
// whole width as a vertical box layout would: a layout would ask every row again on each change.
#include <functional>

#include <QList>
#include <QWidget>

class QAbstractItemModel;
class QModelIndex;

namespace kovra {

class ModelRowStack : public QWidget {
    Q_OBJECT
public:
    using Make = std::function<QWidget*(const QModelIndex& index, QWidget* parent)>;

    ModelRowStack(QAbstractItemModel& model, Make make, double spacing, QWidget* parent = nullptr);

    int count() const;
    QWidget* rowWidget(int row) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void insert(int first, int last);
    void remove(int first, int last);
    void remake(int first, int last);
    void resetRows();
    void place(QWidget* row, int at);
    void drop(QWidget* row);
    void measure();
    void arrange();
    void rowsChanged();

    QAbstractItemModel& model_;
    Make make_;
    int spacing_;
    QList<QWidget*> rows_;
    QSize hint_;
    int minimumWidth_ = 0;
};

} // namespace kovra
