/*
 * Draws the sold chart and its controls from the model. A chip click sets the range or tab in the
 * model, whose `changed` signal runs `render`; that marks the chips and shows either the note or
 * the canvas. The canvas keeps grid, labels and lines in an image tied to the model's revision,
 * and paints the read-out over it on each pass. Pointer moves go to the model and come back as a
 * repaint, so they reuse the image as long as the lines stay the same.
 */
#include "Views/ReleasePool/SoldChartView.hpp"

#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "Encoding/Units.hpp"
#include "Kit/ChartGeometry.hpp"
#include "Kit/FlowLayout.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Theme.hpp"
#include "Views/ReleasePool/SoldChartModel.hpp"

namespace kovra {

namespace {

QColor axisInk()
{
    QColor colour(0xF0, 0xF2, 0xF8);
    colour.setAlphaF(0.45);
    return colour;
}

QString tickText(double value)
{
    return QString::fromStdString(TesmoData::grouped(Units::jsString(value), 0, 6));
}

} // namespace

ChartChip::ChartChip(const QString& key, const QString& text, std::optional<QColor> dot, QWidget* parent)
    : QAbstractButton(parent), key_(key), dot_(dot)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    // A chip with a dot is an exchange tab and one without is a range button; the dot decides
    // font, padding and the look when selected.
    setFont(dot ? Theme::font(12) : Theme::font(12, Theme::Weight::medium));
}

void ChartChip::setSelected(bool selected)
{
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

QSize ChartChip::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // The 24 or 22 is twice the left inset of 12 or 11 used in `paintEvent`, so the two must
    // change together. At scale 1, a text 30 wide with a dot needs 30 + 24 + 14 = 68. Rounding up
    // keeps the last letter from being cut.
    double width = metrics.horizontalAdvance(text()) + Theme::px(dot_ ? 24 : 22);
    if (dot_) width += Theme::px(7 + 7);
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(metrics.height() + Theme::px(dot_ ? 10 : 8))));
}

void ChartChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Moved in by half a pixel, so that a one-pixel outline lies on whole pixels and inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A selected range button is filled, while a selected tab gets an outline.
    if (!dot_) {
        if (selected_) Paint::fillStroke(painter, Paint::capsule(box), Theme::white(0.08), Qt::transparent);
    } else if (selected_) {
        Paint::fillStroke(painter, Paint::capsule(box), Qt::transparent, Theme::white(0.14));
    }
    double x = Theme::px(dot_ ? 12 : 11);
    if (dot_) {
        const double size = Theme::px(7);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(*dot_);
        painter.drawEllipse(QRectF(x, (height() - size) / 2, size, size));
        x += size + Theme::px(7);
    }
    painter.setFont(font());
    painter.setPen(selected_ ? Theme::textPrimary() : Theme::textSecondary());
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

SoldChartCanvas::SoldChartCanvas(SoldChartModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    // Without tracking, Qt reports moves just while a button is held down, and hovering would show
    // no read-out.
    setMouseTracking(true);
    setMinimumHeight(Theme::ipx(260));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// The left edge depends on the widest tick label and so on the data drawn. Painting and
// `mouseMoveEvent` both take the rectangle from here, which keeps the pointer and the points in
// step. At scale 1, a label 40 wide in a canvas of 600 puts the left edge at 48 and leaves 600 -
// 48 - 24 = 528 for the plot. The lower limits of 1 keep a tiny canvas from giving a negative
// size.
QRectF SoldChartCanvas::plotRect() const
{
    const QFontMetricsF metrics(Theme::font(11));
    double labelWidth = 0;
    for (double tick : ChartGeometry::niceTicks(model_.maximum()))
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(tickText(tick)));
    const double left = labelWidth + Theme::px(8);
    const double bottom = metrics.height() + Theme::px(8);
    // Room on the right for the last date's label to stand centred under its point.
    return QRectF(left, Theme::px(8), std::max(1.0, width() - left - Theme::px(24)),
                  std::max(1.0, height() - Theme::px(8) - bottom));
}

void SoldChartCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter);
}

// Paints what does not depend on the pointer; `paint` stores the result, so anything that follows
// the hover must stay out of here.
void SoldChartCanvas::paintLines(QPainter& painter, const QRectF& plot)
{
    const auto& dates = model_.dates();
    const std::size_t count = dates.size();
    const QFont axisFont = Theme::font(11);
    const QFontMetricsF metrics(axisFont);
    painter.setFont(axisFont);
    painter.setRenderHint(QPainter::Antialiasing);

    const std::vector<double> ticks = ChartGeometry::niceTicks(model_.maximum());
    // The last tick is the top of the scale. There must be at least one tick and the last must not
    // be 0, as `yOf` divides by it. With a top of 200 and a plot 100 high, the value 50 lies 25
    // above the bottom.
    const double top = ticks.back();
    auto yOf = [&](double value) { return plot.bottom() - value / top * plot.height(); };
    for (double tick : ticks) {
        const double y = yOf(tick);
        painter.setPen(QPen(Theme::white(0.05), 1));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(axisInk());
        painter.drawText(QRectF(0, y - metrics.height() / 2, plot.left() - Theme::px(8), metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, tickText(tick));
    }
    painter.setPen(axisInk());
    // On a narrow chart a date that would run into the one before it is left out.
    double drawnUpTo = -1;
    for (std::size_t index : ChartGeometry::xLabelIndexes(count)) {
        const QString label = QString::fromStdString(dates[index]);
        const double textWidth = metrics.horizontalAdvance(label);
        const double x = plot.left() + ChartGeometry::indexX(index, plot.width(), count);
        // Centred under its point, but kept inside the canvas. The inner maximum matters for a
        // label wider than the canvas, where the upper bound would fall below 0 and `std::clamp`
        // requires ordered bounds.
        const double left = std::clamp(x - textWidth / 2, 0.0, std::max(0.0, width() - textWidth));
        // A label that ends at 100 blocks the space up to 108 at scale 1, so one starting at 105
        // is left out. The initial -1 lets the first label start at 0.
        if (left < drawnUpTo) continue;
        painter.drawText(QPointF(left, plot.bottom() + Theme::px(6) + metrics.ascent()), label);
        drawnUpTo = left + textWidth + Theme::px(8);
    }

    // Where points stand closer than two pixels a curve between them cannot be told from a
    // straight line, and straight lines cost far less to stroke.
    const bool dense = count > 1 && plot.width() / static_cast<double>(count - 1) < 2;
    for (const auto& line : model_.visible()) {
        std::vector<QPointF> points;
        points.reserve(line.values.size());
        // Values are matched to dates by position: x is spread over the number of dates, not over
        // the length of this series.
        for (std::size_t i = 0; i < line.values.size(); ++i)
            points.emplace_back(plot.left() + ChartGeometry::indexX(i, plot.width(), count), yOf(line.values[i]));
        painter.setPen(QPen(SoldChartModel::colour(line.dex), Theme::px(2), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        // A plot 528 wide with 366 dates has about 1.45 pixels between points and gets a polyline;
        // with 31 dates it is 17.6 and gets the curve.
        if (dense) {
            painter.drawPolyline(points.data(), static_cast<int>(points.size()));
            continue;
        }
        QPainterPath path;
        // A Catmull-Rom curve runs through the given points, so the smoothed line still meets the
        // value at each date.
        for (const auto& step : ChartGeometry::catmullRom(points)) {
            if (step.kind == ChartGeometry::PathStep::Kind::move) path.moveTo(step.to);
            else if (step.kind == ChartGeometry::PathStep::Kind::line) path.lineTo(step.to);
            else path.cubicTo(step.c1, step.c2, step.to);
        }
        painter.drawPath(path);
    }
}

void SoldChartCanvas::paint(QPainter& painter)
{
    const auto& dates = model_.dates();
    const std::size_t count = dates.size();
    const QRectF plot = plotRect();
    const double ratio = devicePixelRatioF();
    // The image is sized in device pixels, so the lines stay sharp on a high-density screen: 600
    // by 300 at a ratio of 2 becomes 1200 by 600.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // The stored image is redrawn when the size, the screen's pixel ratio or the model's revision
    // differs. Whatever changes the lines must therefore raise the revision, or the old ones stay
    // on show.
    if (lines_.size() != pixels || linesRevision_ != model_.revision() || lines_.devicePixelRatio() != ratio) {
        lines_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // Set before the painter is made, so that `paintLines` can work in the same logical
        // coordinates as the widget.
        lines_.setDevicePixelRatio(ratio);
        // A new QImage holds undefined pixels and has to be cleared before anything is painted on
        // it.
        lines_.fill(Qt::transparent);
        QPainter layer(&lines_);
        paintLines(layer, plot);
        linesRevision_ = model_.revision();
    }
    painter.drawImage(QPointF(0, 0), lines_);
    const QFont axisFont = Theme::font(11);
    const QFontMetricsF metrics(axisFont);
    painter.setRenderHint(QPainter::Antialiasing);

    const auto readOut = model_.readOut();
    if (!readOut) return;
    const double x = plot.left() + ChartGeometry::indexX(readOut->index, plot.width(), count);
    painter.setPen(QPen(Theme::white(0.2), 1));
    painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));

    const QFont dateFont = Theme::font(11, Theme::Weight::semibold);
    const QFontMetricsF dateMetrics(dateFont);
    const double pad = Theme::px(10), gap = Theme::px(4), square = Theme::px(10), after = Theme::px(6);
    double boxWidth = dateMetrics.horizontalAdvance(readOut->date);
    for (const auto& row : readOut->rows)
        boxWidth = std::max(boxWidth, square + after + metrics.horizontalAdvance(row.text));
    const double rowHeight = std::max(square, metrics.height());
    // The date line plus a gap and a row for each series: with a date 14 high, two rows of 14 and
    // gaps of 4, that is 14 + 2 × 18 = 50, to which the box adds its padding of 10 above and
    // below.
    const double boxHeight = dateMetrics.height() + static_cast<double>(readOut->rows.size()) * (gap + rowHeight);
    const double spacing = Theme::px(6);
    // With the rule at 400 and a content width of 100, a leading box starts at 400 - 6 - 100 - 20
    // = 274 and ends at 394, six short of the rule. Otherwise it starts at 406.
    const QRectF box(readOut->leading ? x - spacing - boxWidth - 2 * pad : x + spacing, plot.top(), boxWidth + 2 * pad,
                     boxHeight + 2 * pad);
    QColor fill(0x0C, 0x0E, 0x14);
    fill.setAlphaF(0.95);
    Paint::fillStrokeRounded(painter, box, Theme::px(6), fill, Theme::white(0.1));
    double y = box.top() + pad;
    painter.setFont(dateFont);
    painter.setPen(Theme::textPrimary());
    // Drawing text at a point places its baseline there, so the ascent is added to get from the
    // top of the line to the baseline.
    painter.drawText(QPointF(box.left() + pad, y + dateMetrics.ascent()), readOut->date);
    y += dateMetrics.height();
    painter.setFont(axisFont);
    for (const auto& row : readOut->rows) {
        y += gap;
        // The square and the text are each centred in the row, whose height is that of the taller
        // one.
        painter.fillRect(QRectF(box.left() + pad, y + (rowHeight - square) / 2, square, square), row.colour);
        painter.setPen(Theme::textPrimary());
        painter.drawText(QPointF(box.left() + pad + square + after, y + (rowHeight - metrics.height()) / 2 + metrics.ascent()),
                         row.text);
        y += rowHeight;
    }
}

void SoldChartCanvas::mouseMoveEvent(QMouseEvent* event)
{
    // The model counts from the plot's left edge, so the room taken by the tick labels is
    // subtracted first.
    const QRectF plot = plotRect();
    model_.hoverAt(event->position().x() - plot.left(), plot.width());
}

void SoldChartCanvas::leaveEvent(QEvent*) { model_.endHover(); }

SoldChartView::SoldChartView(SoldChartModel* model, QWidget* parent) : RPCard(18, true, parent), model_(model)
{
    setObjectName(QStringLiteral("soldChart"));
    model_->setParent(this);
    auto* header = new QHBoxLayout;
    header->setSpacing(Theme::ipx(2));
    header->addWidget(makeLabel(model_->heading(), Theme::font(15, Theme::Weight::semibold), Theme::textPrimary(), this));
    header->addStretch(1);
    for (std::string_view range : TesmoData::ranges) {
        const QString key = QString::fromUtf8(range.data(), static_cast<qsizetype>(range.size()));
        auto* chip = new ChartChip(key, key, std::nullopt, this);
        ranges_ << chip;
        header->addWidget(chip);
        // The key is captured by value because it ends with the loop's pass. The click changes the
        // model alone; the chip looks selected once `render` has read the range back.
        connect(chip, &QAbstractButton::clicked, model_, [this, key] { model_->setRange(key); });
    }
    stack()->addLayout(header);
    // The tabs wrap in a narrow window rather than widen the page past it.
    auto* tabRow = new QWidget(this);
    auto* tabs = new FlowLayout(4, tabRow);
    for (std::string_view tab : TesmoData::dexTabs) {
        const QString key = QString::fromUtf8(tab.data(), static_cast<qsizetype>(tab.size()));
        const QColor dot = tab == "ALL" ? QColor(Qt::white) : SoldChartModel::colour(std::string(tab));
        auto* chip = new ChartChip(key, SoldChartModel::tabLabel(tab), dot, tabRow);
        tabs_ << chip;
        tabs->addWidget(chip);
        connect(chip, &QAbstractButton::clicked, model_, [this, key] { model_->setTab(key); });
    }
    stack()->addWidget(tabRow);
    note_ = makeLabel({}, Theme::font(13), Theme::textSecondary(), this);
    note_->setAlignment(Qt::AlignCenter);
    note_->setWordWrap(true);
    // The same minimum height and stretch as the canvas, so the card keeps its height when one
    // takes the other's place.
    note_->setMinimumHeight(Theme::ipx(260));
    stack()->addWidget(note_, 1);
    canvas_ = new SoldChartCanvas(*model_, this);
    stack()->addWidget(canvas_, 1);
    connect(model_, &SoldChartModel::changed, this, &SoldChartView::render);
    // Shows the state the model is in already, as its earlier signals were not heard.
    render();
}

// Gives null for a key that has no chip, so callers have to check.
ChartChip* SoldChartView::rangeButton(const QString& key) const
{
    for (ChartChip* chip : ranges_)
        if (chip->key() == key) return chip;
    return nullptr;
}

ChartChip* SoldChartView::tabButton(const QString& key) const
{
    for (ChartChip* chip : tabs_)
        if (chip->key() == key) return chip;
    return nullptr;
}

void SoldChartView::render()
{
    // Selection is taken from the model for every chip, which also clears the chip chosen before.
    for (ChartChip* chip : ranges_) chip->setSelected(chip->key() == model_->range());
    for (ChartChip* chip : tabs_) chip->setSelected(chip->key() == model_->tab());
    const auto note = model_->note();
    note_->setVisible(note.has_value());
    canvas_->setVisible(!note);
    if (note) {
        note_->setText(note->text);
        // Loading, empty and failure notes share this label, so the colour is set each time;
        // otherwise "Loading chart…" after a failure would keep the error colour.
        setLabelColour(note_, note->failure ? Theme::Pool::errorText() : Theme::textSecondary());
    }
    // Needed for pointer moves too, which arrive through the same signal; the canvas then redraws
    // the read-out over its stored lines.
    canvas_->update();
}

} // namespace kovra
