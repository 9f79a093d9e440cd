#pragma once
// A layout that fills rows left to right in item order and wraps to a new row when the next item
// would pass the right edge; rows are top-aligned, neither centred nor justified, and the gap
// between items and between rows is the spacing. The first item of a row never wraps, however
// wide: it stands alone and overflows. The arithmetic is `flow`, a plain function. A trailing
// flow (a header's actions) keeps its rows as one block against the right edge, each row still
// starting at the block's left, so wrapping never moves the last action off that edge.
#include <optional>
#include <vector>

#include <QLayout>
#include <QList>
#include <QPointF>
#include <QSizeF>

namespace kovra {

struct FlowResult {
    std::vector<QPointF> origins; // each item's top-left corner, from (0, 0)
    QSizeF size;                  // the given width (or the widest row without one) × the height used
    double widest = 0;            // the widest row
};

// Places items of these sizes in rows no wider than `width` (open when none).
FlowResult flow(const std::vector<QSizeF>& sizes, std::optional<double> width, double spacing);

class FlowLayout : public QLayout {
public:
    explicit FlowLayout(double spacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    void setTrailing(bool trailing) { trailing_ = trailing; }

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    std::vector<QSizeF> sizes() const;

    double spacing_;
    bool trailing_ = false;
    QList<QLayoutItem*> items_;
};

} // namespace kovra
