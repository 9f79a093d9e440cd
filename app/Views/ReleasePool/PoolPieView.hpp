#pragma once
// "Pool Analytics": the pie of Ulvar sold per exchange, painted in one area with the amount beside
// each slice of at least 2 %, or "No sales data yet."; and the legend of all six exchanges. Without
// a summary (none read yet) a placeholder stands in the pie's place: nothing is known of the sales.
#include <QWidget>

#include "Encoding/Json.hpp"
#include "Views/ReleasePool/ReleasePoolTexts.hpp"

class QLabel;

namespace kovra {

class Skeleton;

// The pie's drawing area.
class PoolPieCanvas : public QWidget {
    Q_OBJECT
public:
    explicit PoolPieCanvas(QWidget* parent = nullptr);
    void setSlices(std::vector<ReleasePoolTexts::PieSlice> slices);
    const std::vector<ReleasePoolTexts::PieSlice>& slices() const { return slices_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<ReleasePoolTexts::PieSlice> slices_;
};

class PoolPieView : public QWidget {
    Q_OBJECT
public:
    explicit PoolPieView(QWidget* parent = nullptr);
    void setSummary(const Json* summary);
    PoolPieCanvas* canvas() const { return canvas_; }
    QLabel* empty() const { return empty_; }
    Skeleton* placeholder() const { return placeholder_; }

private:
    PoolPieCanvas* canvas_;
    QLabel* empty_;
    Skeleton* placeholder_;
};

} // namespace kovra
