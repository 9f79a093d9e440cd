/*
 * Shows portfolio positions as a table of foldable pool groups, or an empty state when there are
 * none. PoolsTable::setPositions folds new positions into groups_, and rebuild works out the total
 * and hands groups, folds and total to PoolsRowsModel. The model turns them into one JSON record
 * per row and passes on the rows that changed, and ModelRowStack calls back makeRow or updateRow
 * to build or refresh the widgets. Those callbacks read groups_, groupIndex_, expanded_ and total_
 * again, so these must be current before the model is told. A click on a group row flips its id in
 * expanded_ and runs rebuild again.
 */
#include "Views/Portfolio/PoolsTable.hpp"

#include <cmath>
#include <unordered_map>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Kit/LineLabel.hpp"
#include "Kit/ModelRowStack.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Portal/FitLabel.hpp"
#include "Kit/Portal/GlassPanel.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Vantri/VantriPortfolioFigures.hpp"
#include "Views/Portal/PortalHost.hpp"
#include "Views/Portfolio/PortfolioTexts.hpp"

namespace kovra {

namespace P = VantriPortfolio;
namespace T = PortfolioTexts;

namespace {

// Near-black shared by the rings of the source badges and the text of the orange button.
const QColor ink(8, 9, 12);

// Stacks the items top to bottom in a new box. Each item is given to the box, so callers may pass
// widgets made without a parent and need not delete them. The items must not be null, and the
// spacing is in unscaled points.
QWidget* column(std::initializer_list<QWidget*> items, Qt::Alignment alignment, double spacing, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(Theme::ipx(spacing));
    for (QWidget* item : items) {
        item->setParent(box);
        stack->addWidget(item, 0, alignment);
    }
    return box;
}

// The sideways twin of column: items run left to right in the order given, centred on the line.
// They also become children in that order, which makeChildRow relies on to find the first one.
QWidget* row(std::initializer_list<QWidget*> items, double spacing, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(Theme::ipx(spacing));
    for (QWidget* item : items) {
        item->setParent(box);
        line->addWidget(item, 0, Qt::AlignVCenter);
    }
    return box;
}

// The label has no parent yet; it gets one when a row, column or PoolsGrid takes it in.
QLabel* mono(const QString& text, double size, const QColor& colour, Theme::Weight weight = Theme::Weight::medium)
{
    return makeLineLabel(text, Theme::Portal::mono(size, weight), colour);
}

// A label in capitals with extra letter spacing.
QLabel* caps(const QString& text, double size, Theme::Weight weight, double tracking, const QColor& colour)
{
    QFont font = Theme::font(size, weight);
    font.setCapitalization(QFont::AllUppercase);
    font.setLetterSpacing(QFont::AbsoluteSpacing, Theme::px(tracking));
    return makeLabel(text, font, colour);
}

// A palette set again, even the same, sends change events through the label: only a new colour is set.
void setAprColour(QLabel& label, const QColor& colour)
{
    if (label.palette().color(QPalette::WindowText) != colour) setLabelColour(&label, colour);
}

// Sets a label's text; true when it changed (and the label's size may have).
template <typename Label>
bool changeText(Label& label, const QString& text)
{
    // The result lets the caller skip measuring and placing when nothing changed. A template,
    // because it is used with FitLabel as well as with QLabel.
    if (label.text() == text) return false;
    label.setText(text);
    return true;
}

// The fold mark of a group row.
class FoldMark : public QWidget {
public:
    FoldMark(bool open, QWidget* parent) : QWidget(parent), open_(open) { setFixedSize(Theme::ipx(22), Theme::ipx(22)); }
    void setOpen(bool open)
    {
        // The same state again asks for no repaint, so updateRow may call this on each refresh.
        if (open == open_) return;
        open_ = open;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps the outline inside the widget, where it would otherwise be
        // cut at the edges.
        Paint::fillStrokeRounded(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::px(6), Theme::white(0.02),
                                 Theme::Portal::line());
        const double size = Theme::px(8);
        QPixmap chevron = Symbols::pixmap(QStringLiteral("chevron.down"), Theme::Portal::text2(), size, true, devicePixelRatioF());
        // With the origin in the middle, the half turn of an open mark spins the chevron about its
        // own centre. The pixmap is then drawn from minus half its size: at a size of 8, from (-4,
        // -4) to (4, 4).
        painter.translate(width() / 2.0, height() / 2.0);
        if (open_) painter.rotate(180);
        painter.drawPixmap(QPointF(-size / 2, -size / 2), chevron);
    }

private:
    bool open_;
};

// The "Top APR" badge.
class TopBadge : public QLabel {
public:
    explicit TopBadge(QWidget* parent) : QLabel(parent)
    {
        QFont font = Theme::font(9.5, Theme::Weight::semibold);
        font.setCapitalization(QFont::AllUppercase);
        font.setLetterSpacing(QFont::AbsoluteSpacing, Theme::px(0.4));
        setFont(font);
        setText(QStringLiteral("Top APR"));
        // The margins pad the text inside the label's size hint, while paintEvent fills the whole
        // rect, so they become the space between the badge's edge and its letters.
        setContentsMargins(Theme::ipx(6), Theme::ipx(2), Theme::ipx(6), Theme::ipx(2));
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, Theme::Portal::orange2());
        setPalette(palette);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // The fill runs from top to bottom in one orange, fading from 0.2 to 0.08 opacity, with
        // the edge at 0.3 so that it stands out from both.
        QLinearGradient fill(box.topLeft(), box.bottomLeft());
        QColor top = Theme::Portal::orange(), bottom = Theme::Portal::orange(), edge = Theme::Portal::orange();
        top.setAlphaF(0.2);
        bottom.setAlphaF(0.08);
        edge.setAlphaF(0.3);
        fill.setColorAt(0, top);
        fill.setColorAt(1, bottom);
        const QPainterPath shape = Paint::rounded(box, Theme::px(4));
        painter.fillPath(shape, fill);
        painter.setPen(QPen(edge, 1));
        painter.drawPath(shape);
        // The painter has to end before QLabel draws the text, because Qt lets one painter at a
        // time work on a widget.
        painter.end();
        QLabel::paintEvent(event);
    }
};

// A capsule outline around a small text.
class Pill : public QLabel {
public:
    Pill(const QString& text, QWidget* parent) : QLabel(text, parent)
    {
        setFont(Theme::font(10.5));
        setContentsMargins(Theme::ipx(7), Theme::ipx(2), Theme::ipx(7), Theme::ipx(2));
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, Theme::Portal::text3());
        setPalette(palette);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            // The inner scope destroys this painter before QLabel::paintEvent opens its own on the
            // same widget.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(Theme::Portal::line(), 1));
            painter.drawPath(Paint::capsule(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)));
        }
        QLabel::paintEvent(event);
    }
};

// The pool's name, its "Top APR" badge and its position count on one line. Where the column is
// too narrow for all three, the name keeps the room it needs (shrunk at most to its floor): the
// count goes first (the deployed cell says it too), then the badge, never the name.
class PoolNames : public QWidget {
public:
    // The badge may be null, the name and the count are expected. The order in extras_ is the
    // order of importance: place drops from the end, so the count gives way before the badge.
    PoolNames(FitLabel* pair, QLabel* badge, QLabel* count, QWidget* parent = nullptr)
        : QWidget(parent), pair_(pair), extras_{badge, count}
    {
        pair_->setParent(this);
        for (QLabel* extra : extras_)
            if (extra) extra->setParent(this);
    }
    // Places the name and the extras again after a text changed.
    void arrange()
    {
        // The parent layout learns of the new size hint here, but it may leave this widget at its
        // old size and then no resize event comes. Placing at once covers that case.
        updateGeometry();
        place();
    }
    // Asks for the room of the name and both extras, hidden or not, so that an extra that was
    // dropped can come back when the column grows.
    QSize sizeHint() const override
    {
        int width = pair_->sizeHint().width(), height = pair_->sizeHint().height();
        for (QLabel* extra : extras_)
            if (extra) {
                width += gap() + extra->sizeHint().width();
                height = std::max(height, extra->sizeHint().height());
            }
        return {width, height};
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    void place()
    {
        // The name's floor: its text at the smallest size it is drawn in, never over its cap.
        const int floor = static_cast<int>(std::ceil(pair_->sizeHint().width() * FitLabel::minimumScale)) + 1;
        // A name with a maximum width never needs more than that, even if its smallest drawn size
        // would.
        const int nameRoom = std::min(pair_->maximumWidth(), floor);
        // Counts slots of extras_, not widgets; a null badge takes no width. Example: in 200
        // pixels with gaps of 8, a name needing 90, a badge of 60 and a count of 70 want 90 + 68 +
        // 78 = 236, so the count goes. With the badge alone it is 158, which fits.
        int shown = 2;
        auto extrasWidth = [&](int count) {
            int total = 0;
            for (int i = 0; i < count; ++i)
                if (extras_[i]) total += gap() + extras_[i]->sizeHint().width();
            return total;
        };
        while (shown > 0 && nameRoom + extrasWidth(shown) > width()) --shown;
        // The name takes its natural width if that fits beside the extras that stay, and otherwise
        // what they leave. In the example above a name 120 wide has 200 - 68 = 132 to itself and
        // keeps its 120.
        const int nameWidth = std::max(0, std::min(pair_->sizeHint().width(), width() - extrasWidth(shown)));
        pair_->setGeometry(0, (height() - pair_->sizeHint().height()) / 2, nameWidth, pair_->sizeHint().height());
        int x = nameWidth;
        for (int i = 0; i < 2; ++i) {
            QLabel* extra = extras_[i];
            if (!extra) continue;
            // Set both ways on each pass, so an extra hidden in a narrow column is shown again in
            // a wide one.
            extra->setVisible(i < shown);
            if (i >= shown) continue;
            x += gap();
            const QSize hint = extra->sizeHint();
            extra->setGeometry(x, (height() - hint.height()) / 2, hint.width(), hint.height());
            x += hint.width();
        }
    }

    static int gap() { return Theme::ipx(8); }
    FitLabel* pair_;
    QLabel* extras_[2];
};

// A clickable table row of fixed height holding one grid.
class RowButton : public QAbstractButton {
public:
    // The grid becomes a child of the button, and updateRow finds the button again as the grid's
    // parent. The height is that of the grid alone in unscaled points; the padding, already
    // scaled, comes on top of it.
    RowButton(PoolsGrid* grid, double height, QMargins padding, QColor background, QWidget* parent)
        : QAbstractButton(parent), background_(background)
    {
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(padding);
        grid->setParent(this);
        // PoolsGrid places its cells by hand and has no layout to give it a height, so the height
        // is fixed here.
        grid->setFixedHeight(Theme::ipx(height));
        box->addWidget(grid);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Group rows pass a transparent background and need no painting of their own.
        if (background_.alpha() == 0) return;
        QPainter painter(this);
        painter.fillRect(rect(), background_);
    }

private:
    QColor background_;
};

// An empty-state button: dark text on orange.
class OrangeButton : public QAbstractButton {
public:
    OrangeButton(const QString& title, QWidget* parent) : QAbstractButton(parent)
    {
        setText(title);
        setFont(Theme::font(13, Theme::Weight::semibold));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // QAbstractButton has no size of its own to offer, and the fixed size policy holds the button
    // to this hint: the text plus 18 points on either side and 10 above and below.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 2 * Theme::ipx(18), metrics.height() + 2 * Theme::ipx(10)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Paint::rounded(QRectF(rect()), Theme::px(10)), Theme::Portal::orange());
        painter.setPen(ink);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

// A row of the table, a group's or a position's, and the rule under it. What the row's key fixes
// (its kind, pair and source) and its shape (the badge, a dynamic APR) are made once;
// the widgets whose texts follow the snapshot are kept here to be updated in place.
class PoolRow : public QWidget {
public:
    using QWidget::QWidget;

    // The line under the row: made when first wanted, hidden (taking no room) when not.
    void setRule(bool shown)
    {
        // The row's layout and its `group` flag must be set before the first call: the flag picks
        // the line's colour, and the layout is taken to be a QVBoxLayout. The line is appended, so
        // the row's button must already be in the layout for the line to end up under it.
        if (shown && !rule) {
            rule = makeRule(group ? Theme::Portal::line() : Theme::white(0.04), this);
            static_cast<QVBoxLayout*>(layout())->addWidget(rule);
        }
        if (rule) rule->setVisible(shown);
    }

    // Says which of the pointers below are filled, and updateRow branches on it before using them.
    bool group = false;
    QWidget* rule = nullptr;
    // Whether the row was built with a "Top APR" badge. Together with dynamicApr and source it
    // describes the shape of the widgets, which updateRow compares with the new figures to see if
    // the row can be kept.
    bool top = false;
    bool dynamicApr = false;
    T::SourceMeta source;
    std::string dex, network; // the texts `source` was looked up for
    // The grid, deployed, share, apr and fees are set for both kinds of row. A group's row also
    // sets fold, names, groupPair, count and lines, a position's row childPair and position; the
    // others stay null. The widgets belong to the Qt parent chain, not to these pointers.
    PoolsGrid* grid = nullptr;
    FoldMark* fold = nullptr;
    PoolNames* names = nullptr;
    FitLabel* groupPair = nullptr;
    QLabel* count = nullptr;
    QLabel* lines = nullptr;
    QLabel* childPair = nullptr;
    QLabel* position = nullptr;
    QLabel* deployed = nullptr;
    PortalShareBar* share = nullptr;
    QLabel* apr = nullptr;
    QLabel* fees = nullptr;
};

// PoolsGrid

PoolsGrid::PoolsGrid(QWidget* a, QWidget* b, QWidget* c, QWidget* d, QWidget* e, QWidget* parent)
    : QWidget(parent), cells_{a, b, c, d, e}
{
    // The grid owns its cells through Qt but puts them in no layout. A cell whose size hint
    // changes is therefore not moved until arrange runs.
    for (QWidget* cell : cells_) cell->setParent(this);
}

void PoolsGrid::resizeEvent(QResizeEvent*)
{
    arrange();
}

// Splits the width into five weighted columns with four gaps and places each cell in its own. It
// runs on a resize, and updateRow calls it when a text changed.
void PoolsGrid::arrange()
{
    // The weights add up to 7.3, the divisor used below; changing one means changing the divisor
    // with it.
    static constexpr double weights[5] = {2.2, 1.8, 1.4, 0.9, 1.0};
    const double gap = Theme::px(20);
    // Example with gaps of 20: a width of 810 leaves 730, so the unit is 100 and the columns are
    // 220, 180, 140, 90 and 100 wide, starting at 0, 240, 440, 600 and 710. A grid narrower than
    // its gaps gets a unit of 0 instead of negative widths.
    const double unit = std::max(0.0, (width() - 4 * gap) / 7.3);
    double x = 0;
    for (int i = 0; i < 5; ++i) {
        const double frame = weights[i] * unit;
        QWidget* cell = cells_[i];
        const QSize hint = cell->sizeHint();
        // A cell gets its wanted width but never more than its column, so a long text cannot run
        // into the next one.
        const int w = static_cast<int>(std::min<double>(hint.width(), frame));
        const int h = std::min(hint.height(), height());
        // The first two columns are set from the left, the three with figures against their right
        // edge. In the example above a deployed cell 80 wide starts at 440 + 140 - 80 = 500.
        const double left = i < 2 ? x : x + frame - w;
        cell->setGeometry(static_cast<int>(left), (height() - h) / 2, w, h);
        x += frame + gap;
    }
}

// PortalShareBar

PortalShareBar::PortalShareBar(const QColor& colour, double share, QWidget* parent)
    : QWidget(parent), colour_(colour), share_(share)
{
    // The size does not depend on the share, so a new share needs a repaint but no layout.
    setFixedSize(sizeHint());
}

void PortalShareBar::setShare(const QColor& colour, double share)
{
    // NaN is unequal even to itself, so two NaN shares (as 0 / 0 gives) are matched explicitly.
    // Without that, such a bar would repaint on each refresh.
    if (colour == colour_ && (share == share_ || (std::isnan(share) && std::isnan(share_)))) return;
    colour_ = colour;
    share_ = share;
    update();
}

// In unscaled points; paintEvent scales it. The row records take their "fill" from the same
// T::shareBarWidth, so record and bar agree on what counts as a change.
double PortalShareBar::fillWidth() const
{
    return T::shareBarWidth(share_);
}

QSize PortalShareBar::sizeHint() const
{
    return {Theme::ipx(T::shareTrack), Theme::ipx(3)};
}

void PortalShareBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, 0, width(), height());
    painter.fillPath(Paint::capsule(track), Theme::white(0.05));
    QColor fill = colour_;
    // Multiplies the colour's own opacity, so a colour that is already translucent stays in
    // proportion.
    fill.setAlphaF(fill.alphaF() * 0.75);
    painter.fillPath(Paint::capsule(QRectF(0, 0, Theme::px(fillWidth()), height())), fill);
}

// PortalPoolIcon

PortalPoolIcon::PortalPoolIcon(const QString& pair, QWidget* parent) : QWidget(parent)
{
    // The letters are taken once from the pair; the icon has no way to change them later.
    const auto letters = T::poolLetters(pair);
    first_ = letters.first;
    second_ = letters.second;
    setFixedSize(Theme::ipx(32), Theme::ipx(20));
}

void PortalPoolIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(Theme::font(9, Theme::Weight::bold));
    auto dot = [&](const QString& letter, QRgb rgb, double x) {
        // Each dot takes a square of 20 points. Drawing the circle 1 pixel inside it keeps the
        // ring, 2 pixels wide and half outside the circle's line, from being cut off.
        const QRectF circle(x + 1, 1, Theme::px(20) - 2, Theme::px(20) - 2);
        painter.setPen(QPen(Theme::Portal::surface(), 2));
        painter.setBrush(QColor(rgb));
        painter.drawEllipse(circle);
        painter.setPen(Qt::white);
        painter.drawText(circle, Qt::AlignCenter, letter);
    };
    dot(first_, 0x26A17B, 0);
    // Starting at 12, the second dot overlaps the first by 8 and ends at 12 + 20 = 32, the
    // widget's fixed width. It is drawn last to lie on top, and its ring in the surface colour
    // separates the two.
    dot(second_, 0x627EEA, Theme::px(12));
}

// PortalSourceChip

PortalSourceChip::PortalSourceChip(const std::string& dex, const std::string& network, QWidget* parent)
    : QWidget(parent)
{
    // Looked up once. A row whose source changes to another network or exchange gets a new chip,
    // because updateRow refuses to keep the old one.
    const T::SourceMeta meta = T::sourceMeta(dex, network);
    net_ = meta.network;
    dex_ = meta.exchange;
    // The font and both labels must be set before measure, which reads them. The result is kept in
    // hint_, so later calls of sizeHint cost nothing.
    setFont(Theme::font(12));
    hint_ = measure();
    setFixedSize(hint_);
    setAccessibleName(text());
}

QString PortalSourceChip::text() const
{
    return QString::fromStdString(net_.label) + QStringLiteral(" · ") + QString::fromStdString(dex_.label);
}

QSize PortalSourceChip::sizeHint() const
{
    return hint_;
}

// Adds up the steps paintEvent takes, so the two have to change together: 4 before the badges, 24
// for the pair of them, three gaps of 8 (after the badges, the network and the dot), the words,
// and 10 at the end. Words 100 wide at scale 1 give 4 + 24 + 24 + 100 + 10 = 162.
QSize PortalSourceChip::measure() const
{
    const QFontMetrics metrics(font());
    const int words = metrics.horizontalAdvance(QString::fromStdString(net_.label)) + metrics.horizontalAdvance(QStringLiteral("·")) +
                      metrics.horizontalAdvance(QString::fromStdString(dex_.label));
    return {Theme::ipx(4) + Theme::ipx(24) + 3 * Theme::ipx(8) + words + Theme::ipx(10),
            std::max(metrics.height(), Theme::ipx(14)) + 2 * Theme::ipx(3)};
}

void PortalSourceChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::Portal::line(), 1));
    painter.drawPath(Paint::capsule(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)));
    const double badge = Theme::px(14);
    const double top = (height() - badge) / 2;
    auto drawBadge = [&](const VantriPortfolio::Meta& meta, double x) {
        const QRectF circle(x, top, badge, badge);
        painter.setPen(QPen(ink, 1.5));
        painter.setBrush(Theme::Portal::color(QString::fromStdString(meta.color)));
        // The inset is half of the 1.5 pen, which keeps the ring within the badge's square.
        painter.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
        painter.setPen(Qt::white);
        painter.setFont(Theme::font(8, Theme::Weight::bold));
        painter.drawText(circle, Qt::AlignCenter, T::badgeLetter(QString::fromStdString(meta.label)));
    };
    double x = Theme::px(4);
    drawBadge(net_, x);
    // The exchange's badge starts 10 to the right of the network's and covers its last 4 points.
    // Together they span 10 + 14 = 24, the amount added to x next.
    drawBadge(dex_, x + Theme::px(10));
    x += Theme::px(24) + Theme::px(8);
    // drawBadge leaves its small bold font on the painter. The words must be drawn in the font
    // that measure used, or they would not fit the fixed width.
    painter.setFont(font());
    const QFontMetrics metrics(font());
    // Each call draws at x and then moves x past the word and a gap, so the order of the three
    // calls below is the order on screen.
    auto word = [&](const QString& text, const QColor& colour) {
        painter.setPen(colour);
        painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        x += metrics.horizontalAdvance(text) + Theme::px(8);
    };
    word(QString::fromStdString(net_.label), Theme::Portal::text());
    word(QStringLiteral("·"), Theme::Portal::text3());
    word(QString::fromStdString(dex_.label), Theme::Portal::text2());
}

// PoolsTable

PoolsTable::PoolsTable(PortalHost& host, QWidget* parent) : QWidget(parent), host_(host)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    // The empty state and the table share one stack, and rebuild shows one and hides the other.
    auto* empty = new GlassPanel(18, 0, 0, this);
    empty->stack()->setContentsMargins(Theme::ipx(24), Theme::ipx(60), Theme::ipx(24), Theme::ipx(60));
    empty->stack()->addWidget(makeLabel(QStringLiteral("No active positions yet"), Theme::font(15), Theme::Portal::text2(), empty), 0,
                              Qt::AlignHCenter);
    empty->stack()->addSpacing(Theme::ipx(6));
    empty->stack()->addWidget(makeLabel(QStringLiteral("Deposit to get started."), Theme::font(13), Theme::Portal::text3(), empty), 0,
                              Qt::AlignHCenter);
    empty->stack()->addSpacing(Theme::ipx(20));
    addPosition_ = new OrangeButton(QStringLiteral("Add Position"), empty);
    empty->stack()->addWidget(addPosition_, 0, Qt::AlignHCenter);
    // The state is checked at the moment of the click, so a press while the session is not
    // unlocked does nothing.
    connect(addPosition_, &QAbstractButton::clicked, this, [this] {
        if (host_.state() == AuthSession::State::unlocked) host_.go(QStringLiteral("/vantri/new-position"));
    });
    empty_ = empty;
    stack->addWidget(empty_);

    auto* table = new GlassPanel(18, 0, 0, this);
    table->stack()->setContentsMargins(0, 0, 0, 0);
    // The header uses the same grid as the rows. With the same 24 points of padding on both sides
    // as a group row, it works out the same columns and its titles stand over the figures.
    auto* header = new PoolsGrid(caps(QStringLiteral("Pool"), 10.5, Theme::Weight::medium, 0.6, Theme::Portal::text3()),
                                 caps(QStringLiteral("Source"), 10.5, Theme::Weight::medium, 0.6, Theme::Portal::text3()),
                                 caps(QStringLiteral("Deployed"), 10.5, Theme::Weight::medium, 0.6, Theme::Portal::text3()),
                                 caps(QStringLiteral("APR ↓"), 10.5, Theme::Weight::medium, 0.6, Theme::Portal::text3()),
                                 caps(QStringLiteral("Fees collected"), 10.5, Theme::Weight::medium, 0.6, Theme::Portal::text3()));
    header->setFixedHeight(Theme::ipx(14));
    auto* headerBox = new QWidget(table);
    auto* headerLayout = new QVBoxLayout(headerBox);
    headerLayout->setContentsMargins(Theme::ipx(24), Theme::ipx(10), Theme::ipx(24), Theme::ipx(10));
    header->setParent(headerBox);
    headerLayout->addWidget(header);
    table->stack()->addWidget(headerBox);
    table->stack()->addWidget(makeRule(Theme::Portal::line(), table));
    // Made before the row stack, which takes a reference to it.
    rowsModel_ = new PoolsRowsModel(this);
    // The first callback builds the widget for a row, the second refreshes it and answers whether
    // it could. The cast in the second holds because makeRow returns nothing but PoolRow widgets.
    rowStack_ = new ModelRowStack(
        *rowsModel_, [this](const QModelIndex& index, QWidget* owner) { return makeRow(index.row(), owner); },
        [this](QWidget* row, const QModelIndex& index) { return updateRow(*static_cast<PoolRow*>(row), index.row()); }, 0, table);
    table->stack()->addWidget(rowStack_);
    table_ = table;
    stack->addWidget(table_);
    // There are no positions yet, so this first pass shows the empty state.
    rebuild();
}

void PoolsTable::setPositions(const std::vector<P::Position>& positions)
{
    // The rows are made of the positions and the unfolded groups alone: the same positions again
    // (the portfolio's periodic refresh) leave every row as it is, so the groups, their records
    // and the comparison of each row are skipped. New figures on the same positions update the
    // groups in place; anything else makes them again.
    bool sameOrder = true;
    // Example: one changed fee among known positions can be settled on groups_ in place, while a
    // position that was not there before needs the grouping done again. Only that last case copies
    // the positions here.
    switch (P::refreshFigures(groups_, positions_, positions)) {
    case P::Refresh::same: return;
    case P::Refresh::inPlace: break;
    case P::Refresh::reordered: sameOrder = false; break;
    case P::Refresh::regroup: {
        positions_ = positions;
        std::vector<P::Group> groups = P::groups(positions_);
        // The groups in the order they stood keep their places in the index.
        sameOrder = groups.size() == groups_.size();
        // Stops at the first id that differs. If the ids match place by place, groupIndex_ still
        // points at the right groups and need not be filled again.
        for (std::size_t i = 0; sameOrder && i < groups.size(); ++i) sameOrder = groups[i].id == groups_[i].id;
        groups_ = std::move(groups);
        break;
    }
    }
    if (!sameOrder) {
        // Maps a group's id to its place in groups_. It has to be right before rebuild, since
        // makeRow and updateRow look groups up with at(), which throws on an id that is missing.
        groupIndex_.clear();
        for (std::size_t i = 0; i < groups_.size(); ++i) groupIndex_.emplace(groups_[i].id, i);
    }
    rebuild();
}

// Folds every group. setPositions leaves expanded_ alone, so without this a group that goes away
// and comes back is still unfolded.
void PoolsTable::resetExpanded()
{
    expanded_.clear();
    rebuild();
}

void PoolsTable::toggle(const std::string& groupId)
{
    // erase returns how many ids it removed: 1 means the group was open and is now folded, 0 means
    // it was folded and is opened by the insert.
    if (!expanded_.erase(groupId)) expanded_.insert(groupId);
    rebuild();
}

bool PoolsTable::showsEmptyState() const
{
    // Asks for the panel's own hidden flag. isVisible would also be false while the page around
    // the table is not on screen.
    return !empty_->isHidden();
}

QAbstractButton* PoolsTable::groupRow(const std::string& groupId) const
{
    // Among the rows the table holds now: a replaced row lingers hidden until it is deleted.
    const int row = rowsModel_->rowOf(QString::fromStdString("group:" + groupId));
    QWidget* box = row < 0 ? nullptr : rowStack_->rowWidget(row);
    // The button carries the row's key as its object name, given in makeGroupRow, so the two
    // spellings must stay alike. An unknown group gives null.
    return box ? box->findChild<QAbstractButton*>(QString::fromStdString("group:" + groupId)) : nullptr;
}

// Folded positions have no row and are not counted. The stack's row numbers are used on the model,
// so both must hold the same rows.
int PoolsTable::childRows() const
{
    int count = 0;
    for (int row = 0; row < rowStack_->count(); ++row)
        if (!rowsModel_->isGroup(row)) ++count;
    return count;
}

// PoolsRowsModel

namespace {

// Figures, the likeliest to differ, are compared before texts and positions. The sizes are
// compared before the loop, which can then index both lists with one counter.
bool sameGroup(const P::Group& a, const P::Group& b)
{
    if (a.apr != b.apr || a.deployed != b.deployed || a.fees != b.fees || a.top != b.top || a.id != b.id || a.pair != b.pair
        || a.network != b.network || a.dex != b.dex || a.strategy != b.strategy || a.positions.size() != b.positions.size())
        return false;
    for (std::size_t i = 0; i < a.positions.size(); ++i)
        if (a.positions[i].rowId != b.positions[i].rowId || !(a.positions[i].position == b.positions[i].position)) return false;
    return true;
}

// The share bar's fill of an amount: what a row shows of the total.
double fill(double amount, double total)
{
    return T::shareBarWidth(amount / total);
}

// Whether the group's bars (its own, and its positions' while it is unfolded) fill the same at
// either total.
bool sameFills(const P::Group& g, bool open, double before, double after)
{
    if (fill(g.deployed, before) != fill(g.deployed, after)) return false;
    if (open)
        for (const P::GroupRow& row : g.positions)
            if (fill(row.position.deployed, before) != fill(row.position.deployed, after)) return false;
    return true;
}

// What a group's row shows: the group's figures, how many positions it holds (the positions have
// records of their own while the group is unfolded), its fold, whether a rule follows it and its
// bar's fill. Its id, and with it the exchange, is its key; kept under JsonObject::kIndexThreshold
// members, the record is made without an index.
Json groupRecord(const P::Group& g, bool open, bool last, double total)
{
    JsonObject out;
    // One place for each of the eleven members set below.
    out.reserve(11);
    out.set("apr", g.apr);
    out.set("count", static_cast<long long>(g.positions.size()));
    out.set("deployed", g.deployed);
    out.set("fees", g.fees);
    out.set("network", g.network);
    out.set("pair", g.pair);
    out.set("strategy", g.strategy);
    out.set("top", g.top);
    out.set("open", open);
    // The last group goes without a line under it only while folded. Unfolded, its positions
    // follow it and the line separates them.
    out.set("rule", !(last && !open));
    out.set("fill", fill(g.deployed, total));
    return Json(std::move(out));
}

} // namespace

// Makes the records of a group and, while it is open, of its positions, and keeps the inputs
// beside them. keeps compares those inputs later, which spares making records just to find them
// equal.
PoolsRowsModel::Made PoolsRowsModel::make(const P::Group& g, bool open, bool last, double total)
{
    Made made{g, open, last, total, groupRecord(g, open, last, total), {}};
    if (open) {
        made.children.reserve(g.positions.size());
        for (std::size_t k = 0; k < g.positions.size(); ++k) {
            // The record starts as the position's own JSON and gains what depends on its place.
            // makeRow and updateRow use "groupId" and "index" to find the position again in
            // groups_.
            Json child = g.positions[k].position.json();
            child.set("groupId", g.id);
            child.set("index", static_cast<long long>(k));
            // Only the very last row of the table has no line. If the last group is open with
            // three positions, positions 0 and 1 get one and position 2 does not.
            child.set("rule", !(last && k + 1 == g.positions.size()));
            child.set("fill", fill(g.positions[k].position.deployed, total));
            made.children.push_back(std::move(child));
        }
    }
    return made;
}

// True when the stored records would come out the same if made again. The cheap flags are checked
// first, and the fills are worked out only if the total moved.
bool PoolsRowsModel::keeps(const Made& made, const P::Group& g, bool open, bool last, double total)
{
    if (made.open != open || made.last != last || !sameGroup(made.group, g)) return false;
    return made.total == total || sameFills(g, open, made.total, total);
}

// Brings the model to the given groups in one of two ways: the same rows are updated in place,
// anything else replaces the row list. Either way made_ ends up with one entry per group, in the
// order of `groups`.
void PoolsRowsModel::setGroups(const std::vector<P::Group>& groups, const std::set<std::string>& expanded, double total)
{
    // The usual refresh moves figures and leaves every row where it was: the same groups in the same
    // order, each as folded as before. Then the rows keep their keys, and only a group that changed
    // makes its records again and tells the views, once per run of neighbouring rows.
    bool sameRows = groups.size() == made_.size();
    for (std::size_t i = 0; sameRows && i < groups.size(); ++i) {
        const Made& made = made_[i];
        const P::Group& g = groups[i];
        sameRows = made.group.id == g.id && made.open == (expanded.count(g.id) > 0);
        // The positions of a folded group have no rows, so their coming and going does not count
        // here. It shows in the group's own record, through its count and figures.
        if (sameRows && made.open) {
            sameRows = made.group.positions.size() == g.positions.size();
            for (std::size_t k = 0; sameRows && k < g.positions.size(); ++k)
                sameRows = made.group.positions[k].rowId == g.positions[k].rowId;
        }
    }
    if (sameRows) {
        std::vector<std::pair<int, Json>> changes;
        int row = 0;
        for (std::size_t i = 0; i < groups.size(); ++i) {
            Made& made = made_[i];
            const P::Group& g = groups[i];
            const bool last = i + 1 == groups.size();
            // The group's own row, noted before the counter steps over it and its positions. If
            // group 0 is open with two positions and group 1 is folded, group 0 is at row 0, its
            // positions at 1 and 2, and group 1 at 3.
            const int at = row;
            row += 1 + static_cast<int>(made.children.size());
            if (keeps(made, g, made.open, last, total)) {
                // The fills are equal at the old and the new total, so the next comparison can
                // start from the new one.
                made.total = total;
                continue;
            }
            Made fresh = make(g, made.open, last, total);
            // A group may change in a way that leaves some of its rows alike, so each record is
            // compared and only those that differ are passed on. The records are copied because
            // `fresh` itself moves into made_ below.
            if (!(fresh.row == made.row)) changes.emplace_back(at, fresh.row);
            for (std::size_t k = 0; k < fresh.children.size(); ++k)
                if (!(fresh.children[k] == made.children[k])) changes.emplace_back(at + 1 + static_cast<int>(k), fresh.children[k]);
            made = std::move(fresh);
        }
        // The changes were gathered from top to bottom, so neighbouring rows stand next to each
        // other in the list.
        changeValues(std::move(changes));
        return;
    }

    // Rows come, go or move: a group's records are made again only when the group, its fold, its
    // place at the end or its bars' fills changed.
    std::vector<std::size_t> kept(groups.size(), made_.size());
    {
        // The keys are views into the ids held by made_. The block ends the map's life before
        // those entries are moved out below, which would leave the views pointing at moved
        // strings.
        std::unordered_map<std::string_view, std::size_t> earlier;
        earlier.reserve(made_.size());
        for (std::size_t i = 0; i < made_.size(); ++i) earlier.emplace(made_[i].group.id, i);
        for (std::size_t i = 0; i < groups.size(); ++i) {
            const P::Group& g = groups[i];
            // kept[i] becomes the place of a reusable entry in made_. It starts as made_.size(),
            // which is no valid place and so means that the records must be made.
            const auto found = earlier.find(g.id);
            if (found != earlier.end() && keeps(made_[found->second], g, expanded.count(g.id) > 0, i + 1 == groups.size(), total))
                kept[i] = found->second;
        }
    }
    std::vector<Made> made;
    made.reserve(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (kept[i] < made_.size()) {
            made.push_back(std::move(made_[kept[i]]));
            // A kept entry may have been made with another total, under which its bars filled the
            // same.
            made.back().total = total;
        } else {
            made.push_back(make(groups[i], expanded.count(groups[i].id) > 0, i + 1 == groups.size(), total));
        }
    }
    std::vector<RowRef> rows;
    rows.reserve(groups.size());
    for (const Made& entry : made) {
        // Pointers into `made` are taken only now that it is complete, as adding entries could
        // have moved them. The key's prefix tells groups from positions and keeps their ids apart.
        rows.push_back({QString::fromStdString("group:" + entry.group.id), &entry.row});
        for (std::size_t k = 0; k < entry.children.size(); ++k)
            rows.push_back({QString::fromStdString("child:" + entry.group.positions[k].rowId), &entry.children[k]});
    }
    setRows(std::move(rows));
    // Moving the vector hands its storage over to made_, so the record pointers given to setRows
    // still point at the same records. A copy would leave them dangling.
    made_ = std::move(made);
}

bool PoolsRowsModel::isGroup(int row) const
{
    // The kind is read from the key that setGroups gave the row, not from the record.
    return key(row).startsWith(QStringLiteral("group:"));
}

QVariant PoolsRowsModel::data(const QModelIndex& index, int role) const
{
    const Json* row = valueAt(index);
    if (!row) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
        // A record with no pair, or with a pair that is not a string, gives an empty text.
        const Json* pair = row->find("pair");
        return pair && pair->string() ? QString::fromStdString(*pair->string()) : QString();
    }
    case isGroupRole: return isGroup(index.row());
    default: return KeyedRowsModel::data(index, role);
    }
}

QHash<int, QByteArray> PoolsRowsModel::roleNames() const
{
    auto names = KeyedRowsModel::roleNames();
    names.insert(isGroupRole, "isGroup");
    return names;
}

// PoolsTable rows

void PoolsTable::rebuild()
{
    // The rows change before the table shows: shown first, it would give its stack the height of
    // the rows it held (none after the empty state), squeeze the rows that come into it, and place
    // every one of them again once the page is laid out.
    total_ = positions_.empty() ? 0 : T::shareTotal(positions_);
    // total_ is set before this call because the row callbacks divide by it when the model reports
    // its changes.
    rowsModel_->setGroups(groups_, expanded_, total_);
    empty_->setVisible(positions_.empty());
    table_->setVisible(!positions_.empty());
}

// Builds the widget for one row from the group it belongs to; the record serves to find that group
// and to decide on the line. "rule" is read without a null check because make writes it into every
// record.
QWidget* PoolsTable::makeRow(int index, QWidget* parent)
{
    const Json& value = rowsModel_->value(index);
    const bool rule = value.find("rule")->boolean().value_or(false);
    const double total = total_;
    auto* box = new PoolRow(parent);
    // Set before setRule, which picks the line's colour by it.
    box->group = rowsModel_->isGroup(index);
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    if (box->group) {
        // Cutting the first 6 characters takes "group:" off the key and leaves the id that
        // groupIndex_ knows.
        const P::Group& g = groups_.at(groupIndex_.at(rowsModel_->key(index).mid(6).toStdString()));
        stack->addWidget(makeGroupRow(g, expanded_.count(g.id) > 0, total, *box));
    } else {
        const P::Group& g = groups_.at(groupIndex_.at(*value.find("groupId")->string()));
        stack->addWidget(makeChildRow(g, static_cast<std::size_t>(value.find("index")->number().value_or(0)), total, *box));
    }
    // Called after the button went into the layout, so that the line comes under it.
    box->setRule(rule);
    return box;
}

// Writes new figures into an existing row and returns false if its widgets have the wrong shape
// for them. Each such return comes before any widget is touched, so a refused row is not left half
// updated.
bool PoolsTable::updateRow(PoolRow& row, int index)
{
    const Json& value = rowsModel_->value(index);
    const double total = total_;
    // Only a text that changed measures its label; the cells are placed again only then, so a
    // row whose figures stayed the same, or kept their widths, asks for no layout.
    bool moved = false;
    if (row.group) {
        const P::Group& g = groups_.at(groupIndex_.at(rowsModel_->key(index).mid(6).toStdString()));
        const auto apr = T::aprText(g.apr, g.pair);
        // A badge cannot be added or taken away in place, and the APR label's font was chosen for
        // one kind of APR, so a change of either needs new widgets.
        if (g.top != row.top || apr.dynamic != row.dynamicApr) return false;
        // The chip's network and exchange are looked up again only for new texts.
        if (g.dex != row.dex || g.network != row.network) {
            // Different texts may still lead to the same network and exchange. The chip then
            // stays, and the new texts are noted so that the lookup is not repeated on the next
            // refresh.
            if (T::sourceMeta(g.dex, g.network) != row.source) return false;
            row.dex = g.dex;
            row.network = g.network;
        }
        const std::size_t n = g.positions.size();
        row.fold->setOpen(expanded_.count(g.id) > 0);
        const QString pair = QString::fromStdString(g.pair);
        QWidget* button = row.grid->parentWidget();
        if (button->accessibleName() != pair) button->setAccessibleName(pair);
        // The single | is deliberate: || would skip the count's text whenever the pair's text had
        // changed.
        if (changeText(*row.groupPair, pair) | changeText(*row.count, T::positionCount(n))) {
            // PoolNames places its labels by hand, so it must be told. This comes before the grid
            // is arranged, which reads its new size hint.
            row.names->arrange();
            moved = true;
        }
        moved |= changeText(*row.deployed, T::moneyText(g.deployed));
        moved |= changeText(*row.lines, T::lineCount(n));
        // The bar's size is fixed, so a new share or colour does not count as a move.
        row.share->setShare(T::strategyBarColor(g.strategy), g.deployed / total);
        moved |= changeText(*row.apr, apr.text);
        setAprColour(*row.apr, T::aprColor(g.apr));
        moved |= changeText(*row.fees, T::moneyText(g.fees, true));
    } else {
        const P::Group& g = groups_.at(groupIndex_.at(*value.find("groupId")->string()));
        const auto k = static_cast<std::size_t>(value.find("index")->number().value_or(0));
        const P::Position& position = g.positions.at(k).position;
        const auto apr = T::aprText(position.apr, position.pair);
        if (apr.dynamic != row.dynamicApr) return false;
        moved |= changeText(*row.childPair, QString::fromStdString(position.pair));
        // Positions are counted from 0 in the records and shown from 1, here as in makeChildRow.
        moved |= changeText(*row.position, QStringLiteral("Position ") + QString::number(k + 1));
        moved |= changeText(*row.deployed, T::moneyText(position.deployed));
        row.share->setShare(T::strategyBarColor(position.strategy), position.deployed / total);
        moved |= changeText(*row.apr, apr.text);
        setAprColour(*row.apr, T::aprColor(position.apr));
        moved |= changeText(*row.fees, T::moneyText(position.fees, true));
    }
    row.setRule(value.find("rule")->boolean().value_or(false));
    // Cells do not follow their texts by themselves. Right-aligned figures in particular need a
    // new left edge when their width changes.
    if (moved) row.grid->arrange();
    return true;
}

// Builds the group's cells from the inside out, without parents at first; each container adopts
// its items, and the row button at the end adopts the grid. The widgets and facts that updateRow
// needs later are stored in `parts` on the way.
QAbstractButton* PoolsTable::makeGroupRow(const P::Group& g, bool open, double total, PoolRow& parts)
{
    const QString pair = QString::fromStdString(g.pair);
    const std::size_t n = g.positions.size();
    // Shrinks, then is cut, where the pool column is narrow; never wider than 180 points.
    parts.groupPair = new FitLabel(pair, Theme::font(14, Theme::Weight::medium), Theme::Portal::text());
    parts.groupPair->setMaximumWidth(Theme::ipx(180));
    parts.top = g.top;
    parts.count = new Pill(T::positionCount(n), nullptr);
    // Only a top group gets a badge. PoolNames accepts null for it and leaves no gap.
    parts.names = new PoolNames(parts.groupPair, g.top ? new TopBadge(nullptr) : nullptr, parts.count);
    parts.fold = new FoldMark(open, nullptr);
    QWidget* poolCell = row({parts.fold, new PortalPoolIcon(pair), parts.names}, 12, nullptr);
    parts.deployed = mono(T::moneyText(g.deployed), 14, Theme::Portal::text());
    parts.lines = mono(T::lineCount(n), 11.5, Theme::Portal::text3(), Theme::Weight::regular);
    parts.share = new PortalShareBar(T::strategyBarColor(g.strategy), g.deployed / total);
    QWidget* deployedCell = column({row({parts.deployed, parts.lines}, 6, nullptr), parts.share}, Qt::AlignRight, 4, nullptr);
    const auto apr = T::aprText(g.apr, g.pair);
    parts.dynamicApr = apr.dynamic;
    // A dynamic APR is set in the ordinary font at 12 points, a figure in the mono font at 14.
    // updateRow changes the text but not the font, which is why dynamicApr is remembered.
    parts.apr = apr.dynamic ? makeLineLabel(apr.text, Theme::font(12), T::aprColor(g.apr)) : mono(apr.text, 14, T::aprColor(g.apr));
    parts.source = T::sourceMeta(g.dex, g.network);
    parts.dex = g.dex;
    parts.network = g.network;
    parts.fees = mono(T::moneyText(g.fees, true), 14, Theme::Portal::text());
    auto* grid = new PoolsGrid(poolCell, new PortalSourceChip(g.dex, g.network), deployedCell, parts.apr, parts.fees);
    parts.grid = grid;
    // A grid of 38 points with 16 above and below makes a row of 70.
    auto* groupButton = new RowButton(grid, 38, QMargins(Theme::ipx(24), Theme::ipx(16), Theme::ipx(24), Theme::ipx(16)),
                                      Qt::transparent, &parts);
    groupButton->setObjectName(QString::fromStdString("group:" + g.id));
    groupButton->setAccessibleName(pair);
    // The click handler outlives this call, and `g` refers into groups_, whose contents are
    // replaced when positions change. The handler therefore holds its own copy of the id.
    const std::string id = g.id;
    connect(groupButton, &QAbstractButton::clicked, this, [this, id] { toggle(id); });
    return groupButton;
}

// Follows the steps of makeGroupRow for one position of an open group, in smaller type and without
// fold, icon or chip. An index beyond the group's positions throws in at().
QAbstractButton* PoolsTable::makeChildRow(const P::Group& g, std::size_t k, double total, PoolRow& parts)
{
    const P::Position& position = g.positions.at(k).position;
    parts.childPair = makeLineLabel(QString::fromStdString(position.pair), Theme::font(12.5, Theme::Weight::medium), Theme::Portal::text());
    parts.position = mono(QStringLiteral("Position ") + QString::number(k + 1), 11, Theme::Portal::text3(), Theme::Weight::regular);
    QWidget* childPool = row({makeRule(Theme::white(0.14)), column({parts.childPair, parts.position}, Qt::AlignLeft, 2, nullptr)}, 12, nullptr);
    // row adopts its items in order, so the first child found is the rule. Its fixed width makes
    // it a short dash in front of the pair instead of a line across the cell.
    childPool->findChildren<QWidget*>().first()->setFixedWidth(Theme::ipx(16));
    parts.deployed = mono(T::moneyText(position.deployed), 13, Theme::Portal::text());
    parts.share = new PortalShareBar(T::strategyBarColor(position.strategy), position.deployed / total);
    QWidget* childDeployed = column({parts.deployed, parts.share}, Qt::AlignRight, 4, nullptr);
    const auto childApr = T::aprText(position.apr, position.pair);
    parts.dynamicApr = childApr.dynamic;
    parts.apr = childApr.dynamic ? makeLineLabel(childApr.text, Theme::font(12), T::aprColor(position.apr))
                                 : mono(childApr.text, 13, T::aprColor(position.apr));
    parts.fees = mono(T::moneyText(position.fees, true), 13, Theme::Portal::text());
    // This text is the same for every position, so no pointer to it is kept for updates.
    auto* childGrid = new PoolsGrid(childPool, makeLabel(QStringLiteral("Individual LP position"), Theme::font(12), Theme::Portal::text3()),
                                    childDeployed, parts.apr, parts.fees);
    parts.grid = childGrid;
    // The left padding of 60 against a group's 24 indents the row by 36 points. With 13 above and
    // below the grid of 32, it is 58 high.
    auto* child = new RowButton(childGrid, 32, QMargins(Theme::ipx(60), Theme::ipx(13), Theme::ipx(24), Theme::ipx(13)),
                                Theme::white(0.018), &parts);
    child->setObjectName(QString::fromStdString("child:" + g.positions[k].rowId));
    // Replaces the hand that RowButton sets, since no click handler is connected to a position's
    // row here.
    child->setCursor(Qt::ArrowCursor);
    return child;
}

} // namespace kovra
