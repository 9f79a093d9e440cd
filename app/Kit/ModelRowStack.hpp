#pragma once
// The rows of a list model as widgets in a column, for lists that sit inside a scrolling page and
// whose rows are live widgets (buttons with hover, context menus, remote icons). Each row's widget
// comes from `make`; when the model says a row changed, `update` (where given) shows the new record
// in the row's own widget, and only a row it cannot update is made again. Inserted, removed and
// moved rows add, drop or move just their widgets, so the rest of the list is never rebuilt.
//
// The rows are placed as a vertical box layout would place them (each at its height for the
// stack's width, `spacing` apart, hidden rows taking no room), but a change places only the rows
// from the first one it moved: a row made again at its old height touches no other row, where a
// layout would measure and place the whole list again.
//
// Inside a scrolling page, a row whose record changes while it stands more than a page away from
// the visible part keeps its widget and shows the new record when it comes that near (a scroll, a
// resize), when it takes the keyboard focus, or when rowWidget() hands it out. While an assistive
// technology listens, every row shows its record at once. A refresh that moves every figure of a
// long list so touches only the rows one can see; every row stays a real widget in its place in
// the focus chain.
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QAccessible>
#include <QPointer>
#include <QWidget>

class QAbstractItemModel;
class QAbstractScrollArea;
class QModelIndex;
class QWidgetItem;

namespace kovra {

class ModelRowStack : public QWidget, private QAccessible::ActivationObserver {
    Q_OBJECT
public:
    using Make = std::function<QWidget*(const QModelIndex& index, QWidget* parent)>;
    // Shows the row's new record in `widget`, made by `make` for the same key; false when the
    // widget cannot show it (its shape differs), and the row is made again.
    using Update = std::function<bool(QWidget* widget, const QModelIndex& index)>;

    ModelRowStack(QAbstractItemModel& model, Make make, double spacing, QWidget* parent = nullptr);
    ModelRowStack(QAbstractItemModel& model, Make make, Update update, double spacing, QWidget* parent = nullptr);
    ~ModelRowStack() override;

    int count() const;
    // The row's widget, showing the row's present record.
    QWidget* rowWidget(int row) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Row;

    void insert(int first, int last);
    void remove(int first, int last);
    void move(int first, int last, int to);
    void remake(int first, int last);
    // Shows row `index`'s record in its widget, or makes the row again; true when it was made
    // again (the rows from it are then placed).
    bool refresh(std::size_t index);
    // The rows from `top` to `bottom` do not wait; nullopt when no row waits (no scrolling page,
    // the stack not shown, an assistive technology listening).
    std::optional<std::pair<int, int>> nearBand() const;
    // Brings the waiting rows now near the visible part (every waiting row when `all`) up to date.
    void refreshNear(bool all = false);
    void bringUpToDate(std::size_t index);
    void refreshRowOf(QWidget* widget);
    void watchScroller();
    void accessibilityActiveChanged(bool active) override;
    void resetRows();
    Row adopt(QWidget* widget);
    static void measure(Row& row);
    // Places the rows from `first` on at the present width, each where its height puts it,
    // stopping at the first row after `first` that stands where it stood unless `all`; the
    // parent lays the stack out again when its size hint changed.
    void place(std::size_t first, bool all = false);
    void measureAll();
    static std::vector<int> squeeze(const std::vector<int>& natural, const std::vector<int>& least, int space, int spacing);
    int rowHeight(const Row& row, int width) const;

    QAbstractItemModel& model_;
    Make make_;
    Update update_;
    int spacing_;
    std::vector<Row> rows_;
    int placedHeight_ = 0;
    QSize hint_, leastHint_;
    bool squeezed_ = false;   // the rows stand squeezed into less than their height
    QPointer<QAbstractScrollArea> scroller_; // the scrolling page the stack stands in
    std::size_t waiting_ = 0;                // rows whose widgets show an earlier record
    bool refreshing_ = false;
    bool assisted_ = false; // an assistive technology listens
};

} // namespace kovra
