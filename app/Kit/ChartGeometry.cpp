/*
 * Turns chart and pie data into plain numbers and points, with no drawing and no state kept
 * between calls. On the x axis, indexX and hoverIndex map between date indexes and positions with
 * the same spacing, so a change to one needs the other. The two tick functions share niceStep, and
 * rangeTicks falls back to niceTicks when an end is not finite. The pie runs in two stages: wedges
 * and leaders come first, from pieRadius and each value's share, then spreadLabels shifts the
 * label heights side by side.
 */
#include "Kit/ChartGeometry.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kovra::ChartGeometry {

std::vector<std::size_t> xLabelIndexes(std::size_t count)
{
    // Rounding the division up caps the labels at eight: 30 dates give step 4 and the indexes 0, 4
    // … 28, so the last date may go without a label.
    const std::size_t step = std::max<std::size_t>(1, (count + 7) / 8);
    std::vector<std::size_t> out;
    for (std::size_t index = 0; index < count; index += step) out.push_back(index);
    return out;
}

std::optional<std::size_t> hoverIndex(double x, double width, std::size_t count)
{
    if (count == 0 || !std::isfinite(x)) return std::nullopt;
    // A single date is hit before the width is looked at, so it answers even on a plot without
    // width.
    if (count == 1) return 0;
    if (!(width > 0)) return std::nullopt;
    // With 30 dates over a width of 290, x = 44 gives 4.4 and so index 4. The clamping below
    // happens while the value is still a double, because converting a negative or too large double
    // to an unsigned integer is undefined.
    const double position = std::round(x / width * static_cast<double>(count - 1));
    if (position <= 0) return 0;
    if (position >= static_cast<double>(count - 1)) return count - 1;
    return static_cast<std::size_t>(position);
}

double indexX(std::size_t index, double width, std::size_t count)
{
    // A lone date sits in the middle of the plot, which also avoids dividing by zero below.
    if (count <= 1) return width / 2;
    return static_cast<double>(index) / static_cast<double>(count - 1) * width;
}

// The halving is integer division: of 7 dates, index 3 still reads on the trailing side and index
// 4 is the first on the leading side.
bool readOutLeading(std::size_t hover, std::size_t count) { return hover > count / 2; }

std::vector<PathStep> catmullRom(const std::vector<QPointF>& points)
{
    // The centripetal parameterisation: each span's tangents weigh the neighbouring chords by
    // their length to the power alpha, which keeps the curve from looping or overshooting where
    // points bunch up. A chord of (near) zero length leaves that end's control point on its point.
    constexpr double epsilon = 1e-12;
    std::vector<PathStep> steps;
    if (points.empty()) return steps;
    steps.push_back({PathStep::Kind::move, {}, {}, points.front()});
    if (points.size() == 1) return steps;
    if (points.size() == 2) {
        steps.push_back({PathStep::Kind::line, {}, {}, points[1]});
        return steps;
    }
    // chord^alpha and chord^(2·alpha) with alpha 0.5.
    auto lengths = [](QPointF a, QPointF b) {
        const double dx = a.x() - b.x(), dy = a.y() - b.y();
        const double twoA = std::sqrt(dx * dx + dy * dy);
        return std::pair{std::sqrt(twoA), twoA};
    };
    const std::size_t n = points.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        // The span p1 → p2 with its neighbours p0 (none for the first span) and p3 (none for the last).
        const QPointF p1 = points[i], p2 = points[i + 1];
        // Control points start on their own ends and stay there at the first and last point of the
        // line, where one neighbour is missing.
        QPointF c1 = p1, c2 = p2;
        const auto [l12, l12Two] = lengths(p1, p2);
        if (i > 0) {
            const QPointF p0 = points[i - 1];
            const auto [l01, l01Two] = lengths(p0, p1);
            if (l01 > epsilon) {
                // With equal chords of length 1, a and m are both 6 and c1 becomes p1 + (p2 − p0)
                // / 6, the uniform spline's control point. The check on l01 keeps m above zero.
                const double a = 2 * l01Two + 3 * l01 * l12 + l12Two;
                const double m = 3 * l01 * (l01 + l12);
                c1 = QPointF((p1.x() * a - p0.x() * l12Two + p2.x() * l01Two) / m,
                             (p1.y() * a - p0.y() * l12Two + p2.y() * l01Two) / m);
            }
        }
        if (i + 2 < n) {
            const QPointF p3 = points[i + 2];
            const auto [l23, l23Two] = lengths(p2, p3);
            if (l23 > epsilon) {
                // The mirror of c1, seen from p2: p3 takes the part of p0, and p1 that of p2.
                const double b = 2 * l23Two + 3 * l23 * l12 + l12Two;
                const double m = 3 * l23 * (l23 + l12);
                c2 = QPointF((p2.x() * b + p1.x() * l23Two - p3.x() * l12Two) / m,
                             (p2.y() * b + p1.y() * l23Two - p3.y() * l12Two) / m);
            }
        }
        steps.push_back({PathStep::Kind::cubic, c1, c2, p2});
    }
    return steps;
}

namespace {

// The step of 1, 2 or 5 × 10^k at or above `rough`.
double niceStep(double rough)
{
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double factor : {1.0, 2.0, 5.0})
        if (rough <= factor * power * (1 + 1e-9)) return factor * power;
    return power * 10;
}

} // namespace

std::vector<double> rangeTicks(double minimum, double maximum, int target)
{
    if (!std::isfinite(minimum) || !std::isfinite(maximum)) return niceTicks(1.0, 5);
    if (minimum > maximum) std::swap(minimum, maximum);
    if (maximum - minimum <= 0) {
        const double pad = std::max(std::abs(maximum) * 0.01, 0.01);
        minimum -= pad;
        maximum += pad;
    }
    const double step = niceStep((maximum - minimum) / std::max(1, target));
    // Ticks are whole multiples of the step, so they land on round numbers. For 98 to 107 with
    // target 4 the rough step 2.25 becomes 5, first is 19, count is 3, and the ticks are 95, 100,
    // 105 and 110.
    const double first = std::floor(minimum / step + 1e-9);
    const auto count = static_cast<int>(std::ceil(maximum / step - 1e-9) - first);
    std::vector<double> ticks;
    for (int i = 0; i <= count; ++i) ticks.push_back((first + i) * step);
    return ticks;
}

std::vector<double> niceTicks(double maximum, int target)
{
    // Written as a negated comparison so that NaN is caught too.
    if (!(maximum > 0) || !std::isfinite(maximum)) maximum = 1;
    target = std::max(1, target);
    const double step = niceStep(maximum / target);
    // The subtracted 1e-9 keeps a maximum that lies on a step from gaining an extra tick. A
    // maximum of 23 with target 5 gives step 5 and ticks 0 to 25.
    const auto count = static_cast<int>(std::ceil(maximum / step - 1e-9));
    std::vector<double> ticks;
    for (int i = 0; i <= count; ++i) ticks.push_back(i * step);
    return ticks;
}

double pieRadius(QSizeF area, double maxLabelWidth)
{
    // The 23 is the leader's reach past the rim in pie: 14 to p2, 6 to p3 and 3 to the anchor.
    // Change them together. An area of 400 × 260 with labels 80 wide gives min(106, 97) = 97.
    return std::max(40.0, std::min(area.height() / 2 - 24, area.width() / 2 - maxLabelWidth - 23));
}

std::vector<double> spreadLabels(const std::vector<double>& centres, double labelHeight, double top, double bottom)
{
    std::vector<std::size_t> order(centres.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return centres[a] < centres[b]; });
    std::vector<double> sorted;
    for (std::size_t i : order) sorted.push_back(centres[i]);
    // Downward pass, then upward pass. Centres 80 and 82 with height 14 and bottom 90 first become
    // 80 and 94, then 76 and 90. The upward pass comes last, so the bottom limit wins over the top
    // one.
    for (std::size_t i = 0; i < sorted.size(); ++i)
        sorted[i] = std::max(sorted[i], i == 0 ? top : sorted[i - 1] + labelHeight);
    for (std::size_t i = sorted.size(); i-- > 0;)
        sorted[i] = std::min(sorted[i], i + 1 == sorted.size() ? bottom : sorted[i + 1] - labelHeight);
    std::vector<double> out(centres.size());
    for (std::size_t i = 0; i < order.size(); ++i) out[order[i]] = sorted[i];
    return out;
}

PieLayout pie(const std::vector<double>& values, QSizeF area, double maxLabelWidth, double labelHeight)
{
    PieLayout layout;
    layout.centre = QPointF(area.width() / 2, area.height() / 2);
    layout.radius = pieRadius(area, maxLabelWidth);
    double total = 0;
    for (double value : values) total += value;
    const double cx = layout.centre.x(), cy = layout.centre.y(), r = layout.radius;
    double start = -std::numbers::pi / 2;
    for (double value : values) {
        Wedge wedge;
        wedge.start = start;
        // Each wedge starts where the last one ended, so no gaps appear. Values 3 and 1 sweep 270°
        // and 90°. A total of zero leaves empty, unlabelled wedges and avoids the division.
        wedge.end = start + (total > 0 ? value / total * 2 * std::numbers::pi : 0);
        start = wedge.end;
        wedge.labelled = total > 0 && value / total >= labelShare;
        if (wedge.labelled) {
            const double mid = (wedge.start + wedge.end) / 2;
            const double c = std::cos(mid), s = std::sin(mid);
            wedge.p1 = QPointF(cx + (r - 2) * c, cy + (r - 2) * s);
            wedge.p2 = QPointF(cx + (r + 14) * c, cy + (r + 14) * s);
            wedge.labelLeading = c >= 0;
            wedge.p3 = QPointF(wedge.p2.x() + (wedge.labelLeading ? 6 : -6), wedge.p2.y());
            wedge.anchor = QPointF(wedge.p3.x() + (wedge.labelLeading ? 3 : -3), wedge.p2.y());
        }
        layout.wedges.push_back(wedge);
    }
    // Each side's labels apart from each other, inside the area.
    for (const bool leading : {true, false}) {
        // These pointers reach into layout.wedges, which must not grow or shrink from here on.
        std::vector<Wedge*> side;
        std::vector<double> centres;
        for (Wedge& wedge : layout.wedges)
            if (wedge.labelled && wedge.labelLeading == leading) {
                side.push_back(&wedge);
                centres.push_back(wedge.anchor.y());
            }
        const std::vector<double> spread =
            spreadLabels(centres, labelHeight, labelHeight / 2, area.height() - labelHeight / 2);
        for (std::size_t i = 0; i < side.size(); ++i) {
            // The leader's end and the anchor move together; p2 keeps its place on the wedge's
            // middle angle.
            side[i]->p3.setY(spread[i]);
            side[i]->anchor.setY(spread[i]);
        }
    }
    return layout;
}

} // namespace kovra::ChartGeometry
