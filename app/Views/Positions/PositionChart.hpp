#pragma once
// The position page's 24-hour value chart: the value as an orange line over a value axis that
// spans the day's values, not from 0, so the day's change shows; the axis' values at the left
// with a faint grid line each, and the times under the plot at up to eight marks. Where the marks
// are narrower than their times, only every few carry theirs, so the chart fits the page instead
// of widening it past the window.
#include <QWidget>

#include "Views/Positions/PositionDetailModel.hpp"

namespace kovra {

class PositionChart : public QWidget {
    Q_OBJECT
public:
    static constexpr double chartHeight = 180;

    explicit PositionChart(QWidget* parent = nullptr);
    void setChart(PositionDetailModel::Chart chart);
    const PositionDetailModel::Chart& chart() const { return chart_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Every how many marks a label is drawn: 1 while labels fit their marks side by side.
    static int labelStride(double labelWidth, double column, double spacing);
    // The plot inside the widget: right of the axis' values and above the times.
    QRectF plot() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    PositionDetailModel::Chart chart_;
};

} // namespace kovra
