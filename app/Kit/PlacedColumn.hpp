#pragma once
// Widgets stacked top to bottom, `spacing` apart, each as wide as the column (up to its own
// maximum) and as tall as it asks to be, for long lists that only grow at the end, such as a page
// of cards with "Load More". The column places its widgets itself: adding one places just it, and
// a widget whose size hint changed moves only those below it, where a box layout would measure and
// place every widget again. A column given less height than it asks for (its page grows a moment
// after it does) keeps its widgets as they stand: it never squeezes them.
#include <vector>

#include <QRect>
#include <QWidget>

namespace kovra {

class PlacedColumn : public QWidget {
    Q_OBJECT
public:
    explicit PlacedColumn(double spacing, QWidget* parent = nullptr);

    // Puts `widget` at `index` (the end when out of range) and makes it a child; a widget not
    // hidden by its maker shows once it has its place.
    void insert(int index, QWidget* widget);
    void append(QWidget* widget) { insert(count(), widget); }
    int count() const { return static_cast<int>(rows_.size()); }
    QWidget* widgetAt(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Row {
        QWidget* widget = nullptr;
        QSize hint;
        int height = 0;           // at the width last placed
        bool shown = false;       // takes room in the column
        bool showPending = false; // shown once placed
        QRect placed;
    };

    // Reads the row's sizes at `width`; true when what it reads moves the rows below.
    bool measure(Row& row, int width) const;
    // Places the rows from `first` on; the parent hears of a new size hint.
    void place(std::size_t first);
    int rowWidth(const Row& row) const;

    int spacing_;
    std::vector<Row> rows_;
    QSize hint_;
};

} // namespace kovra
