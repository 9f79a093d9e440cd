#pragma once
// The position page's 24-hour value chart: one column per snapshot, an orange bar at its bottom
// as high as its share of the scale, and the time under it (9 points, never cut). Where the
// columns are narrower than the times, only every few columns carry theirs, so the chart fits the
// page instead of widening it past the window.
#include <vector>

#include <QWidget>

#include "Views/Positions/PositionDetailModel.hpp"

namespace kovra {

class PositionChart : public QWidget {
    Q_OBJECT
public:
    static constexpr double chartHeight = 180;

    explicit PositionChart(QWidget* parent = nullptr);
    void setBars(std::vector<PositionDetailModel::Bar> bars);
    const std::vector<PositionDetailModel::Bar>& bars() const { return bars_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Every how many columns a label is drawn: 1 while labels fit their columns side by side.
    static int labelStride(double labelWidth, double column, double spacing);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<PositionDetailModel::Bar> bars_;
};

} // namespace kovra
