#pragma once
// The sold chart's card: the heading with the range buttons, the exchange tabs, and the chart
// painted with QPainter (one smoothed line per exchange, date labels, y grid, and the rule with
// its read-out while the pointer is over it), or a note in its place. Renders its model.
#include <optional>

#include <QAbstractButton>
#include <QImage>
#include <QRectF>
#include <QWidget>

#include "Kit/RPKit.hpp"

class QHBoxLayout;
class QLabel;

namespace kovra {

class SoldChartModel;

// A range button (a filled capsule when chosen) or an exchange tab (a dot and its name, outlined
// when chosen).
class ChartChip : public QAbstractButton {
    Q_OBJECT
public:
    ChartChip(const QString& key, const QString& text, std::optional<QColor> dot, QWidget* parent = nullptr);
    const QString& key() const { return key_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString key_;
    std::optional<QColor> dot_;
    bool selected_ = false;
};

// The plot itself.
class SoldChartCanvas : public QWidget {
    Q_OBJECT
public:
    explicit SoldChartCanvas(SoldChartModel& model, QWidget* parent = nullptr);
    // Where lines are drawn, in the canvas' coordinates.
    QRectF plotRect() const;
    void paint(QPainter& painter);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // The grid, the axes and the lines: drawn again only when the model's revision or the size
    // changes, so a hover repaint only lays the rule and the read-out over them.
    void paintLines(QPainter& painter, const QRectF& plot);

    SoldChartModel& model_;
    QImage lines_;
    uint64_t linesRevision_ = 0;
};

class SoldChartView : public RPCard {
    Q_OBJECT
public:
    // Takes the model as its child.
    explicit SoldChartView(SoldChartModel* model, QWidget* parent = nullptr);
    SoldChartModel& model() const { return *model_; }
    SoldChartCanvas* canvas() const { return canvas_; }
    QLabel* note() const { return note_; }
    ChartChip* rangeButton(const QString& key) const;
    ChartChip* tabButton(const QString& key) const;

private:
    void render();

    SoldChartModel* model_;
    QList<ChartChip*> ranges_;
    QList<ChartChip*> tabs_;
    QLabel* note_;
    SoldChartCanvas* canvas_;
};

} // namespace kovra
