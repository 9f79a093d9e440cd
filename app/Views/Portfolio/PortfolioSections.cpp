/*
 * Builds and paints the small widgets of the portfolio page. The composed ones lay out their fixed
 * parts once in the constructor. After that LastUpdatedRow and StatGrid only swap texts and
 * visibility on the same labels, while the pending banner makes new line labels on each call.
 * PortalActionButton has no child widgets: it measures and paints its own content, so its size
 * hint and its painting must agree.
 */
#include "Views/Portfolio/PortfolioSections.hpp"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Portal/DarkBlur.hpp"
#include "Kit/Portal/FitLabel.hpp"
#include "Kit/Portal/PulsingText.hpp"
#include "Kit/RichText.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Views/Portfolio/PortfolioTexts.hpp"

namespace kovra {

namespace T = PortfolioTexts;

namespace {

// Built from plain numbers, so these do not depend on another file's statics being ready. Ink is
// the content colour on the orange button, amber serves the failure notice and the settling
// banner, cyan the pending banner.
const QColor ink(8, 9, 12);
const QColor amber(245, 158, 11);
const QColor cyan(0, 184, 217);

// An 11-point mono run of a stat tile's sub-line.
TextRun monoRun(const QString& text, const QColor& colour, int weight = 400)
{
    // The size 11 appears twice, once to look up the family and once for the run itself; change
    // both together.
    return {text, colour, Theme::Portal::mono(11).family(), 11, weight};
}

QLabel* richLabel(const QFont& font, QWidget* parent)
{
    QLabel* label = RichText::label(parent);
    label->setFont(font);
    return label;
}

// A button whose content is a row of child widgets that ignore the mouse.
class OutlineButton : public QAbstractButton {
public:
    explicit OutlineButton(QWidget* parent) : QAbstractButton(parent)
    {
        row_ = new QHBoxLayout(this);
        row_->setContentsMargins(Theme::ipx(12), Theme::ipx(5), Theme::ipx(12), Theme::ipx(5));
        row_->setSpacing(Theme::ipx(6));
        setCursor(Qt::PointingHandCursor);
    }
    void add(QWidget* widget)
    {
        // Mouse events pass the child by and reach the button, so a press on the arrow or the
        // label counts as a press on the button.
        widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        row_->addWidget(widget, 0, Qt::AlignVCenter);
    }
    // Follows the row. A hidden child takes no room in a layout, so swapping the arrows or
    // changing the label's text can change the button's size.
    QSize sizeHint() const override { return row_->sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::white(0.12), 1));
        // A 1-pixel pen is centred on its path, so the half-pixel inset keeps the stroke inside
        // the widget: at 100 wide the path runs from 0.5 to 99.5 and the stroke covers 0 to 100.
        // The banners and the grid below inset their boxes for the same reason.
        painter.drawPath(Paint::rounded(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::px(8)));
    }

private:
    QHBoxLayout* row_;
};

} // namespace

// PortalActionButton

PortalActionButton::PortalActionButton(const QString& title, const QString& icon, bool primary, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), primary_(primary)
{
    // The title lives in the base class; sizeHint and paintEvent both read it back through text(),
    // as they read the font set below through font().
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFont(Theme::font(13.5, primary ? Theme::Weight::semibold : Theme::Weight::medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (primary) {
        // The button owns the effect once it is set. The glow falls outside the button's own
        // rectangle and is not counted in sizeHint, so the surroundings need to leave room for it.
        auto* glow = new QGraphicsDropShadowEffect(this);
        glow->setColor(Theme::scaled(Theme::Portal::orange(), 0.5));
        glow->setBlurRadius(Theme::px(20));
        glow->setOffset(0, Theme::px(6));
        setGraphicsEffect(glow);
    }
}

QSize PortalActionButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Symbol, gap and title, then 18 of padding on each side and 11 above and below. With ipx(n)
    // taken as n, a title 80 wide and 17 high gives 11 + 8 + 80 + 36 = 135 by 17 + 22 = 39.
    const int content = Theme::ipx(11) + Theme::ipx(8) + metrics.horizontalAdvance(text());
    return {content + 2 * Theme::ipx(18), std::max(metrics.height(), Theme::ipx(11)) + 2 * Theme::ipx(11)};
}

void PortalActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor content = primary_ ? ink : Theme::Portal::text();
    if (primary_) painter.fillPath(Paint::rounded(box, Theme::px(10)), Theme::Portal::orange());
    else Paint::fillStrokeRounded(painter, box, Theme::px(10), Theme::white(0.02), Theme::Portal::line2());
    const QFontMetrics metrics(font());
    const double iconSize = Theme::px(11);
    const double width = iconSize + Theme::px(8) + metrics.horizontalAdvance(text());
    // Centres symbol and title as one block. In the 135-wide example the block is 99 wide, so the
    // symbol starts at 18 and the title at 18 + 11 + 8 = 37. The 11 and 8 must match sizeHint, or
    // the side padding is no longer the 18 reserved there.
    double x = (this->width() - width) / 2;
    // Rendered for the screen's pixel ratio, so the symbol stays sharp on high-density displays.
    const QPixmap symbol = Symbols::pixmap(icon_, content, iconSize, true, devicePixelRatioF());
    painter.drawPixmap(QPointF(x, (height() - iconSize) / 2), symbol);
    x += iconSize + Theme::px(8);
    painter.setPen(content);
    painter.drawText(QRectF(x, 0, this->width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// LastUpdatedRow

LastUpdatedRow::LastUpdatedRow(std::function<void()> onRefresh, QWidget* parent) : QWidget(parent)
{
    const QFont font = Theme::font(12.5);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Theme::ipx(12));
    // The stretch takes the spare width and pushes the notice, the time and the button to the
    // trailing edge.
    row->addStretch(1);
    failed_ = makeLabel({}, font, amber, this);
    failed_->setWordWrap(true);
    failed_->setAccessibleName(QStringLiteral("Refresh failed"));
    row->addWidget(failed_, 0);
    time_ = makeLabel({}, font, Theme::Portal::text3(), this);
    row->addWidget(time_);
    auto* button = new OutlineButton(this);
    // Both arrows sit in the button from the start; setState shows one of them and hides the
    // other.
    idleArrow_ = makeLabel(QStringLiteral("↻"), font, Theme::Portal::text3(), button);
    arrow_ = new SpinningArrow(true, font, Theme::Portal::text3(), button);
    buttonText_ = makeLabel(QStringLiteral("Refresh"), font, Theme::Portal::text3(), button);
    button->add(idleArrow_);
    button->add(arrow_);
    button->add(buttonText_);
    // setState casts this effect back to QGraphicsOpacityEffect without a check, so an effect of
    // another type must not replace it.
    button->setGraphicsEffect(new QGraphicsOpacityEffect(button));
    // Kept as the base type because OutlineButton is known only inside this file; children are
    // therefore added through the local pointer.
    button_ = button;
    button_->setAccessibleName(QStringLiteral("Refresh"));
    row->addWidget(button_);
    // The callback moves into the connection and may be empty, in which case a click does nothing.
    connect(button_, &QAbstractButton::clicked, this, [onRefresh = std::move(onRefresh)] {
        if (onRefresh) onRefresh();
    });
    // Comes last because it touches the labels, both arrows and the button's effect. It hides the
    // notice and the time and leaves the button ready to click.
    setState(std::nullopt, false);
}

void LastUpdatedRow::setState(const std::optional<QString>& lastUpdated, bool refreshing,
                              const std::optional<QString>& failedNotice)
{
    // With no notice the label is only hidden and keeps its old text, so check visibility before
    // reading it. The time label below works the same way.
    failed_->setVisible(failedNotice.has_value());
    if (failedNotice) failed_->setText(*failedNotice);
    time_->setVisible(lastUpdated.has_value());
    if (lastUpdated) time_->setText(*lastUpdated);
    idleArrow_->setVisible(!refreshing);
    arrow_->setVisible(refreshing);
    buttonText_->setText(refreshing ? QStringLiteral("Refreshing…") : QStringLiteral("Refresh"));
    // A disabled button emits no clicks, so a second refresh cannot be started from here until a
    // later call passes refreshing as false.
    button_->setEnabled(!refreshing);
    static_cast<QGraphicsOpacityEffect*>(button_->graphicsEffect())->setOpacity(refreshing ? 0.55 : 1.0);
}

// SettlingBanner

const QString SettlingBanner::text =
    QStringLiteral("Deposit settling — this can take a minute or two. Updating automatically…");

// Holds no state after construction: the message is fixed, and nothing in this class shows or
// hides the banner, so that is up to its owner.
SettlingBanner::SettlingBanner(QWidget* parent) : QWidget(parent)
{
    const QFont font = Theme::font(13);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Theme::ipx(14), Theme::ipx(10), Theme::ipx(14), Theme::ipx(10));
    row->setSpacing(Theme::ipx(10));
    row->addWidget(new SpinningArrow(true, font, Theme::Portal::text(), this), 0, Qt::AlignVCenter);
    auto* label = makeLabel(text, font, Theme::Portal::text(), this);
    label->setWordWrap(true);
    // The stretch gives the label the width left by the arrow, which is the width its text wraps
    // to.
    row->addWidget(label, 1);
    setAccessibleName(text);
}

void SettlingBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Paint::fillStrokeRounded(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::px(12), Theme::scaled(amber, 0.08),
                             Theme::scaled(amber, 0.3));
}

// PendingRequestsBanner

PendingRequestsBanner::PendingRequestsBanner(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Theme::ipx(16), Theme::ipx(16), Theme::ipx(16), Theme::ipx(16));
    column->setSpacing(Theme::ipx(8));
    auto* header = new QHBoxLayout;
    header->setSpacing(Theme::ipx(8));
    header_ = makeLabel({}, Theme::font(14, Theme::Weight::semibold), Theme::Portal::text(), this);
    header->addWidget(header_);
    header->addWidget(makeLabel(QStringLiteral("operator-serviced"), Theme::font(11), Theme::Portal::text3(), this));
    header->addStretch(1);
    column->addLayout(header);
    // Stays empty here; setTexts fills it with one label per request, between the header and the
    // note.
    list_ = new QVBoxLayout;
    list_->setContentsMargins(Theme::ipx(6), 0, 0, 0);
    list_->setSpacing(Theme::ipx(2));
    column->addLayout(list_);
    note_ = makeLabel({}, Theme::font(12), Theme::Portal::text3(), this);
    note_->setWordWrap(true);
    column->addWidget(note_);
    // Hidden until setTexts brings lines, so an empty banner takes no space in its parent's
    // layout.
    setVisible(false);
}

void PendingRequestsBanner::setTexts(const T::PendingTexts& texts)
{
    // The layout and the pointer list are emptied together, so lines() names only labels made by
    // the latest call. Do not keep label pointers from lines() across calls.
    clearLayout(list_);
    lines_.clear();
    // Without lines the banner hides and returns early; the header and the note keep their former
    // texts while hidden.
    setVisible(!texts.lines.empty());
    if (texts.lines.empty()) return;
    header_->setText(texts.header);
    note_->setText(texts.note);
    for (const T::PendingLine& line : texts.lines) {
        auto* label = richLabel(Theme::font(13), this);
        RichText::setRuns(label, {{line.main, Theme::Portal::text()}, {line.status, Theme::Portal::text3()}});
        // Main and status are joined with nothing between them, here and on screen, so a
        // separating space has to be part of one of the two texts.
        label->setAccessibleName(line.main + line.status);
        list_->addWidget(label);
        // One entry for each line given, in the same order; no limit on their number is applied
        // here.
        lines_.append(label);
    }
}

void PendingRequestsBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Paint::fillStrokeRounded(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::px(14), Theme::scaled(cyan, 0.05),
                             Theme::scaled(cyan, 0.4));
}

// StatGrid

StatGrid::StatGrid(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QString labels[] = {QStringLiteral("Net deposits"), QStringLiteral("Capital deployed"),
                              QStringLiteral("Capital buffer"), QStringLiteral("Execution savings"),
                              QStringLiteral("Fees earned")};
    // The labels array must hold at least T::statTiles entries, and the fixed indexes 2 and 4 used
    // below must stay within that count. Adding or moving a tile means checking all of them.
    for (int i = 0; i < T::statTiles; ++i) {
        auto* tile = new QWidget(this);
        tile->setMinimumHeight(Theme::ipx(92));
        // An ignored width hint with equal stretch gives the tiles the same width whatever their
        // texts. With five tiles in 1000 pixels each gets 200, which leaves 160 for the figure
        // after 20 of padding on each side.
        tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto* column = new QVBoxLayout(tile);
        column->setContentsMargins(Theme::ipx(20), Theme::ipx(18), Theme::ipx(20), Theme::ipx(18));
        column->setSpacing(0);
        column->addWidget(makeLabel(labels[i], Theme::font(12), Theme::Portal::text3(), tile));
        column->addSpacing(Theme::ipx(6));
        auto* value = new FitLabel({}, Theme::Portal::mono(20, Theme::Weight::medium), i == 4 ? Theme::Portal::green() : Theme::Portal::text(), tile);
        column->addWidget(value);
        auto* sub = richLabel(Theme::font(11), tile);
        sub->setWordWrap(true); // a narrow tile breaks a fee line rather than cutting it
        // Each tile gets a sub-line, though only tiles 2 and 4 ever fill theirs, so one index
        // serves both values_ and sublines_. Hidden ones leave the other tiles without a second
        // line.
        sub->setVisible(false);
        column->addSpacing(Theme::ipx(4));
        column->addWidget(sub);
        // Keeps the content at the top when a neighbour's longer sub-line makes the row taller.
        column->addStretch(1);
        row->addWidget(tile, 1);
        values_.append(value);
        sublines_.append(sub);
    }
}

void StatGrid::setTexts(const T::StatTexts& texts)
{
    // Needs texts.values in the order of the labels in the constructor, as the tile's index is the
    // only link between them.
    for (int i = 0; i < T::statTiles; ++i) values_[i]->setText(texts.values[static_cast<std::size_t>(i)]);
    // An amount of "$120" reads "incl. $120 repositioning"; without an amount the line is hidden
    // and its old runs stay in the label.
    sublines_[2]->setVisible(texts.bufferAmount.has_value());
    if (texts.bufferAmount)
        RichText::setRuns(sublines_[2], {{QStringLiteral("incl. "), Theme::Portal::text3()}, monoRun(*texts.bufferAmount, Theme::Portal::text()),
                                         {QStringLiteral(" repositioning"), Theme::Portal::text3()}});
    // One line per named fee: the name "Base" with "4.2%" becomes "▸ Base 4.2%". With no fees the
    // sub-line is hidden and given an empty list.
    QList<TextRuns> fees;
    for (const T::FeeLine& fee : texts.fees)
        fees.append({{QStringLiteral("▸ "), Theme::Portal::green()}, {fee.name + ' ', Theme::Portal::text3()}, monoRun(fee.percent, Theme::Portal::green(), 600)});
    sublines_[4]->setVisible(!fees.isEmpty());
    RichText::setLines(sublines_[4], fees);
}

void StatGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = Paint::rounded(box, Theme::px(14));
    // The order matters: the blur goes underneath, the faint white tint over it, and the border
    // last so the tint does not cover it. The tiles paint no background, so this one panel shows
    // behind them.
    DarkBlur::paint(painter, shape, 0.3);
    painter.fillPath(shape, Theme::white(0.035));
    painter.setPen(QPen(Theme::Portal::line(), 1));
    painter.drawPath(shape);
}

} // namespace kovra
