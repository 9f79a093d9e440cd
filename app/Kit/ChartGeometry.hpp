#pragma once
// The plain geometry of the charts (the sold chart, a position's value chart) and the pool pie,
// apart from any window so tables can test it: which dates get an x label, which date the pointer is over, the read-out's side, the smoothed
// line's Bézier steps, the y axis' ticks, and the pie's radius, wedges, leaders and label anchors.
// Angles are in radians, 0 pointing right and growing clockwise on screen (y grows downwards).
#include <cstddef>
#include <optional>
#include <vector>

#include <QPointF>
#include <QSizeF>

namespace kovra::ChartGeometry {

// ---- Sold chart ----

// The indexes that carry an x label: 0, step, 2·step … below `count`, step = ceil(count / 8) ≥ 1.
std::vector<std::size_t> xLabelIndexes(std::size_t count);
// The date under a pointer `x` points right of the plot's left edge, over a plot `width` wide
// whose first date sits at 0 and last at `width`: the nearest index, clamped to the dates. None
// without dates or without a plot width.
std::optional<std::size_t> hoverIndex(double x, double width, std::size_t count);
// The x of an index on that plot.
double indexX(std::size_t index, double width, std::size_t count);
// The read-out hangs on the rule's leading (left) side past the middle date, else on its trailing side.
bool readOutLeading(std::size_t hover, std::size_t count);

// One step of a path: a move, a straight line, or a cubic Bézier with its two control points.
struct PathStep {
    enum class Kind { move, line, cubic };
    Kind kind;
    QPointF c1, c2; // cubic only
    QPointF to;
};
// The centripetal Catmull-Rom spline (alpha 0.5) through the points, as cubic Bézier steps:
// a move, then one cubic per span; two points give a move and a line; none give nothing.
std::vector<PathStep> catmullRom(const std::vector<QPointF>& points);

// "Nice" y ticks from 0 up to at least `maximum`, about `target` of them, with a step of 1, 2 or
// 5 × 10^k; the last tick is the axis top. A maximum of 0 or less gives the ticks of 0 … 1.
std::vector<double> niceTicks(double maximum, int target = 5);
// Nice ticks around values from `minimum` to `maximum`, not from 0, so a small change fills the
// axis: the first tick at or below the minimum, the last at or above the maximum, about `target`
// steps of 1, 2 or 5 × 10^k. Equal ends are widened by 1 % of their size (0.01 at least) so a flat
// line sits inside the axis; ends that are not finite give the ticks of 0 … 1.
std::vector<double> rangeTicks(double minimum, double maximum, int target = 4);

// ---- Pool pie ----

// Labelled slices hold at least this share of the total.
inline constexpr double labelShare = 0.02;

// max(40, min(H/2 − 24, W/2 − maxLabelWidth − 23)).
double pieRadius(QSizeF area, double maxLabelWidth);

struct Wedge {
    double start = 0; // angle
    double end = 0;
    bool labelled = false;
    // The leader p1 → p2 → p3 and the label's anchor: the middle of its leading edge when
    // `labelLeading`, else of its trailing edge. Set only when labelled.
    QPointF p1, p2, p3;
    QPointF anchor;
    bool labelLeading = true;
};

struct PieLayout {
    QPointF centre;
    double radius = 0;
    std::vector<Wedge> wedges; // one per value, in order
};

// Wedges clockwise from 12 o'clock in the values' order (all above 0), each sweeping its share of
// the total. Labels `labelHeight` tall that would overlap on one side are moved apart by
// spreadLabels within the area: the leader bends at p2 to reach the label's new height.
PieLayout pie(const std::vector<double>& values, QSizeF area, double maxLabelWidth, double labelHeight = 0);

// Moves the vertical centres of labels on one side of the pie apart so none overlaps the next:
// taken from the top, each stands at least `labelHeight` below the one above (and no higher than
// `top`); a run pushed past `bottom` is pushed back up the same way. Their order is kept, and
// labels already apart stay where they are. Only a side holding more labels than fit between
// `top` and `bottom` passes above `top`. The centres come back in the order given.
std::vector<double> spreadLabels(const std::vector<double>& centres, double labelHeight, double top, double bottom);

} // namespace kovra::ChartGeometry
