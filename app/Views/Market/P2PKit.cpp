/*
 * Draws and lays out the pieces the market pages share, from buttons, pills and banners to the
 * page frame, a number input and a table. Boxes with wrapped text give the height for their
 * present width and ask their parent again when that width changes. The table runs its own layout:
 * its grid isn't installed on the widget, its row cells live in band widgets, and a layout request
 * moves just the changed cells where it can. A change of rows goes from setKeys through lay, band
 * and placeAll to placeBands, in that order, because each step relies on the one before.
 */
#include "Views/Market/P2PKit.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidgetItem>

#include "Kit/FlowLayout.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Snapshot.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"

namespace kovra {


namespace {

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(alpha);
    return colour;
}

// A ring with a gap, the small progress sign of a busy button.
void paintBusyRing(QPainter& painter, const QRectF& box, const QColor& colour)
{
    painter.save();
    QPen pen(colour, Theme::px(2), Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock: this one
    // starts at the top and runs 270 degrees clockwise, so the gap is the upper left quarter. The
    // box is drawn in by 1 because half the stroke's width falls outside the arc.
    painter.drawArc(box.adjusted(1, 1, -1, -1), 90 * 16, -270 * 16);
    painter.restore();
}

} // namespace

// A plain size hint knows no width, so for wrapped text its height may not fit; here the height is
// the layout's at the widget's present width. Before the widget has a width, or when the layout's
// height doesn't depend on it, the hint comes back unchanged.
QSize p2pHintAtWidth(const QWidget& widget, QSize hint)
{
    QLayout* layout = widget.layout();
    if (widget.width() > 0 && layout && layout->hasHeightForWidth()) hint.setHeight(layout->totalHeightForWidth(widget.width()));
    return hint;
}

QLabel* p2pWrapped(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    QLabel* label = makeLabel(text, font, colour, parent);
    label->setWordWrap(true);
    p2pWrapWide(label);
    return label;
}

void p2pWrapWide(QLabel* label)
{
    // Expanding has the label take the width it is offered. This policy replaces the label's whole
    // old one, so height-for-width has to be set on it again, or layouts would no longer ask for
    // the height of the wrapped text.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
}

P2PButton::P2PButton(const QString& text, bool primary, bool compact, const QString& symbol, QWidget* parent)
    : QAbstractButton(parent), primary_(primary), compact_(compact), symbol_(symbol)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFont(Theme::font(compact ? 12 : 13.5, Theme::Weight::semibold));
    setAccessibleName(text);
}

P2PButton* P2PButton::wide(const QString& text, QWidget* parent)
{
    // The wide form is primary, not compact and without a symbol; the expanding policy makes it
    // fill its row.
    auto* button = new P2PButton(text, true, false, QString(), parent);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

void P2PButton::setBusy(bool busy, const QString& text)
{
    // The text is replaced both ways, so the caller hands over the idle text again when the work
    // ends. Being busy changes the mark and the width, not whether the button is enabled.
    busy_ = busy;
    setText(text);
    // Text and mark both count in the size hint, so the parent layout has to ask for it again.
    updateGeometry();
    update();
}

QSize P2PButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const double side = Theme::px(compact_ ? 12 : 18), upright = Theme::px(compact_ ? 6 : 10);
    double width = metrics.horizontalAdvance(text()) + 2 * side;
    // The mark's 0.9 of the line height and the gap of 8 must agree with paintEvent, or the text
    // would be cut. The ring of a busy button takes the symbol's place, so there is room for one
    // mark at most.
    if (busy_ || !symbol_.isEmpty()) width += metrics.height() * 0.9 + Theme::px(8);
    // Rounded up, since a fraction dropped here could clip the last letter.
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(metrics.height() + 2 * upright)));
}

void P2PButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.45);
    // Drawn in by half a pixel so the border's line isn't cut at the widget's edge.
    const QPainterPath shape = Paint::capsule(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    if (primary_)
        Paint::fillStroke(painter, shape, withAlpha(Theme::Market::orange(), isDown() ? 0.85 : 1.0), Qt::transparent);
    else
        Paint::fillStroke(painter, shape, Theme::Market::glass(), Theme::Market::glassBorder());
    const QColor ink = primary_ ? Theme::Market::ink() : Theme::textPrimary();
    const QFontMetricsF metrics(font());
    const double mark = metrics.height() * 0.9;
    const bool marked = busy_ || !symbol_.isEmpty();
    const double inner = metrics.horizontalAdvance(text()) + (marked ? mark + Theme::px(8) : 0);
    // Mark, gap and text are centred as one group. At scale one a text of 60 and a mark of 18 make
    // 60 + 8 + 18 = 86; in a button at its hint of 86 + 2 * 18 = 122 the group starts at 18, the
    // side padding.
    double x = (width() - inner) / 2;
    if (marked) {
        const QRectF box(x, (height() - mark) / 2, mark, mark);
        if (busy_) paintBusyRing(painter, box, ink);
        else painter.drawPixmap(box.topLeft(), Symbols::pixmap(symbol_, ink, mark, true, devicePixelRatioF()));
        x += mark + Theme::px(8);
    }
    painter.setFont(font());
    painter.setPen(ink);
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

P2PIconButton::P2PIconButton(const QString& symbol, const QString& label, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), turn_(new SpinnerTurn(*this))
{
    // At rest until setSpinning asks for the turn, in step with the unchanged-state check there.
    turn_->setWanted(false);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
    setToolTip(label);
    setFixedSize(sizeHint());
}

void P2PIconButton::setSpinning(bool spinning)
{
    // The home page repeats the present state on its renders; only a real change reaches the turn.
    if (spinning_ == spinning) return;
    spinning_ = spinning;
    turn_->setWanted(spinning);
}

QSize P2PIconButton::sizeHint() const { return QSize(Theme::ipx(38), Theme::ipx(38)); }

void P2PIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isDown() ? 0.7 : 1.0);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    Paint::fillStroke(painter, circle, Theme::Market::glass(), Theme::Market::glassBorder());
    const double size = Theme::px(16);
    // With the origin at the centre the symbol turns about its own middle. The glass circle is
    // already painted and stays still.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(turn_->angle());
    painter.drawPixmap(QPointF(-size / 2, -size / 2), Symbols::pixmap(symbol_, Theme::textPrimary(), size, true, devicePixelRatioF()));
}

P2PSpinner::P2PSpinner(double size, QWidget* parent) : Spinner(Theme::textSecondary(), size, Look::Activity, parent) {}

void P2PSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moves to the centre, turns, and moves back, so the ring can be drawn in the plain rect and
    // still turn about its middle.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(angle());
    painter.translate(-width() / 2.0, -height() / 2.0);
    paintBusyRing(painter, QRectF(rect()), colour());
}

P2PPage::P2PPage(const QString& title, const QString& subtitle, double maxWidth, QWidget* parent)
    : QWidget(parent), scrolls_(!Snapshot::isSnapshot())
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Both branches must set these two: the column takes the header and the content, and the
    // holder is the parent of the header's widgets.
    QVBoxLayout* column;
    QWidget* holder;
    if (scrolls_) {
        auto* page = new ContentPage(maxWidth, true, this);
        outer->addWidget(page);
        column = page->content();
        holder = page->column();
    } else {
        // For a picture: the same column, from the top of the page, without a scroll view.
        auto* canvas = new QWidget(this);
        auto* row = new QHBoxLayout(canvas);
        row->setContentsMargins(Theme::ipx(32), Theme::ipx(44), Theme::ipx(32), Theme::ipx(48));
        holder = new QWidget(canvas);
        holder->setMaximumWidth(Theme::ipx(maxWidth));
        holder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        row->addStretch(1);
        // At 1000 against 1 on either side the holder takes nearly all the width until it reaches
        // its maximum; the side stretches then share what is left and centre it.
        row->addWidget(holder, 1000, Qt::AlignTop);
        row->addStretch(1);
        outer->addWidget(canvas);
    }
    column->setSpacing(Theme::ipx(14));

    auto* header = new QHBoxLayout;
    header->setSpacing(Theme::ipx(12));
    header->setContentsMargins(0, 0, 0, Theme::ipx(6));
    back_ = new P2PIconButton(QStringLiteral("arrow.left"), QStringLiteral("Back"), holder);
    back_->setObjectName(QStringLiteral("p2pBack"));
    connect(back_, &QAbstractButton::clicked, this, &P2PPage::back);
    header->addWidget(back_);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(Theme::ipx(2));
    auto* titleLabel = makeLabel(title, Theme::font(24, Theme::Weight::bold), Theme::textPrimary(), holder);
    titleLabel->setObjectName(QStringLiteral("p2pTitle"));
    titles->addWidget(titleLabel);
    subtitle_ = makeLabel(subtitle, Theme::font(13), Theme::textSecondary(), holder);
    subtitle_->setObjectName(QStringLiteral("p2pSubtitle"));
    // Hidden when empty rather than left blank, so the title alone is centred beside the back
    // button. setSubtitle keeps the same rule.
    subtitle_->setVisible(!subtitle.isEmpty());
    titles->addWidget(subtitle_);
    header->addLayout(titles);
    header->setAlignment(titles, Qt::AlignVCenter);
    header->addStretch(1);
    auto* actions = new QWidget(holder);
    actions->setObjectName(QStringLiteral("p2pActions"));
    auto* flowing = new FlowLayout(8, actions);
    flowing->setTrailing(true);
    actions_ = flowing;
    actions_->setContentsMargins(0, 0, 0, 0);
    header->addWidget(actions);
    column->addLayout(header);
    // Callers add to this inner layout, so what they add comes after the header and before the
    // closing stretch.
    content_ = new QVBoxLayout;
    content_->setSpacing(Theme::ipx(14));
    column->addLayout(content_);
    // Takes up height beyond the content, which would otherwise be spread between the rows.
    if (!scrolls_) column->addStretch(1);
}

void P2PPage::setSubtitle(const QString& subtitle)
{
    subtitle_->setText(subtitle);
    subtitle_->setVisible(!subtitle.isEmpty());
}

P2PCard::P2PCard(QWidget* parent) : GlassFrame(16, true, 18, 10, parent)
{
    // Maximum makes the size hint the most height the card takes, so a tall page leaves its spare
    // room under the card and not inside it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    stack()->setAlignment(Qt::AlignTop);
}

// Since the hint caps the height, it must be the height at the present width, or text that wraps
// to more lines would be cut.
QSize P2PCard::sizeHint() const { return p2pHintAtWidth(*this, GlassFrame::sizeHint()); }

void P2PCard::resizeEvent(QResizeEvent* event)
{
    GlassFrame::resizeEvent(event);
    // The hint depends on the width, so a new width has the parent ask again. A new height alone
    // asks nothing, as it is the result of that answer.
    if (event->oldSize().width() != event->size().width()) updateGeometry();
}

// The same rule as for P2PCard, for the banner and the notice, which have a layout of their own
// instead of a glass frame's.
QSize P2PTextBox::sizeHint() const { return p2pHintAtWidth(*this, QWidget::sizeHint()); }

void P2PTextBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (event->oldSize().width() != event->size().width()) updateGeometry();
}

namespace {

// Text and symbol use the lighter shade where there is one, while bannerTint gives the stronger
// shade for background and border; a warning has the same orange for both.
QColor bannerInk(P2PBanner::Tone tone)
{
    switch (tone) {
    case P2PBanner::Tone::info: return Theme::Market::lightBlue();
    case P2PBanner::Tone::warn: return Theme::Market::orange();
    case P2PBanner::Tone::error: return Theme::Market::lightRed();
    }
    return Theme::Market::orange();
}

QColor bannerTint(P2PBanner::Tone tone)
{
    switch (tone) {
    case P2PBanner::Tone::info: return Theme::Market::blue();
    case P2PBanner::Tone::warn: return Theme::Market::orange();
    case P2PBanner::Tone::error: return Theme::Market::red();
    }
    return Theme::Market::orange();
}

QLabel* symbolLabel(const QString& symbol, const QColor& colour, double size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Rendered at the parent's pixel ratio so that it stays sharp on a dense screen; the parent
    // must therefore not be null.
    QPixmap pixmap = Symbols::pixmap(symbol, colour, Theme::px(size), false, parent->devicePixelRatioF());
    label->setPixmap(pixmap);
    label->setFixedSize(Theme::ipx(size), Theme::ipx(size));
    return label;
}

} // namespace

P2PBanner::P2PBanner(Tone tone, const P2PRuns& text, QWidget* parent) : P2PTextBox(parent), tone_(tone)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Theme::ipx(14), Theme::ipx(11), Theme::ipx(14), Theme::ipx(11));
    row->setSpacing(Theme::ipx(10));
    const QColor ink = bannerInk(tone);
    const QFont font = Theme::font(13);
    // The symbol sits beside the first line of the text, however many lines follow.
    QLabel* symbol = symbolLabel(QStringLiteral("exclamationmark.triangle"), ink, 13, this);
    symbol->setObjectName(QStringLiteral("p2pBannerSymbol"));
    // symbolLabel fixed the height at the symbol's own size. Raised to a text line's height where
    // that is more, and with the pixmap centred in it, the symbol meets the middle of the first
    // line.
    symbol->setFixedHeight(std::max(symbol->height(), QFontMetrics(font).height()));
    symbol->setAlignment(Qt::AlignCenter);
    row->addWidget(symbol, 0, Qt::AlignTop);
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("p2pBannerText"));
    text_->setTextFormat(Qt::RichText);
    text_->setText(p2pRichText(text));
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text_->setFont(font);
    QPalette palette = text_->palette();
    palette.setColor(QPalette::WindowText, ink);
    text_->setPalette(palette);
    // Has to follow setWordWrap and the policy it may have adjusted, as this sets the label's
    // whole size policy.
    p2pWrapWide(text_);
    row->addWidget(text_, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

void P2PBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = bannerTint(tone_);
    Paint::fillStrokeRounded(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::px(12), withAlpha(tint, 0.1),
                             withAlpha(tint, 0.28));
}

P2PNotice::P2PNotice(bool ok, const QString& text, QWidget* parent) : P2PTextBox(parent), ok_(ok)
{
    setObjectName(QStringLiteral("p2pNotice"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Theme::ipx(12), Theme::ipx(10), Theme::ipx(12), Theme::ipx(10));
    row->setSpacing(Theme::ipx(8));
    // The outcome is fixed when the notice is made: it picks ink and symbol here, and ok_ is kept
    // for the background's tint.
    const QColor ink = ok ? Theme::Market::green() : Theme::Market::lightRed();
    row->addWidget(symbolLabel(ok ? QStringLiteral("checkmark.circle") : QStringLiteral("exclamationmark.triangle"), ink, 13, this));
    text_ = p2pWrapped(text, Theme::font(13), ink, this);
    row->addWidget(text_, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

void P2PNotice::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Paint::fillStrokeRounded(painter, QRectF(rect()), Theme::px(10),
                             withAlpha(ok_ ? Theme::Market::green() : Theme::Market::red(), 0.1), Qt::transparent);
}

P2PNote::P2PNote(const QString& text, bool error, QWidget* parent) : QLabel(parent), error_(error)
{
    setObjectName(QStringLiteral("p2pNote"));
    // Error messages are shown here as they come, and a label's default format would render markup
    // found in them.
    setTextFormat(Qt::PlainText);
    setText(text);
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setFont(Theme::font(13.5));
    // The label's own margin: the theme's style sheet resets contents margins when it polishes a
    // label, and the margin also counts in the height the label asks for at a width.
    setMargin(Theme::ipx(28));
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, error ? Theme::Market::red() : Theme::textSecondary());
    setPalette(palette);
}

P2PPill::P2PPill(const QString& text, Kind kind, QWidget* parent) : QWidget(parent), text_(text), kind_(kind)
{
    setFont(Theme::font(11, Theme::Weight::semibold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize P2PPill::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // 8 of padding at either side and 2 above and below. The policy is Fixed, so this hint is the
    // size the pill gets in a layout.
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text_) + Theme::px(16))),
                 static_cast<int>(std::ceil(metrics.height() + Theme::px(4))));
}

void P2PPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ink, fill;
    switch (kind_) {
    case Kind::a:
    case Kind::open: ink = Theme::Market::green(), fill = withAlpha(Theme::Market::green(), 0.14); break;
    case Kind::b: ink = Theme::Market::blue(), fill = withAlpha(Theme::Market::blue(), 0.14); break;
    case Kind::small: ink = Theme::Market::lightRed(), fill = withAlpha(Theme::Market::red(), 0.14); break;
    case Kind::closed: ink = Theme::textSecondary(), fill = Theme::white(0.08); break;
    }
    Paint::fillStroke(painter, Paint::capsule(QRectF(rect())), fill, Qt::transparent);
    painter.setFont(font());
    painter.setPen(ink);
    painter.drawText(rect(), Qt::AlignCenter, text_);
}

P2PRow::P2PRow(const QString& label, const QString& value, bool total, bool error, QWidget* parent) : QWidget(parent)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // A total is set off from the rows above it by a rule and some space, and below by its larger
    // type.
    if (total) {
        stack->addWidget(makeRule(Theme::Market::glassBorder(), this));
        stack->addSpacing(Theme::ipx(10));
    }
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, Theme::ipx(6), 0, Theme::ipx(6));
    const QFont font = Theme::font(total ? 14.5 : 13.5);
    label_ = makeLabel(label, font, Theme::textSecondary(), this);
    QFont bold = font;
    bold.setWeight(QFont::DemiBold);
    value_ = makeLabel(value, bold, error ? Theme::Market::red() : Theme::textPrimary(), this);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value_->setWordWrap(true);
    // The value takes what the name leaves, so it wraps only when it must, never touching the name.
    row->setSpacing(Theme::ipx(16));
    row->addWidget(label_, 0, Qt::AlignTop);
    row->addWidget(value_, 1);
    stack->addLayout(row);
}

// A widget's place in the grid, with the measures it had when it was last placed.
struct P2PTable::Placed {
    // Owned by the grid, so it is good only until lay drops the grid; that is why the placed list
    // is cleared before it.
    QWidgetItem* item;
    int row;
    int column; // -1 for a rule across every column
    // This and the two fields after it are what refit compares with to find the cells that
    // changed.
    QSize least;
    QSize hint;
    bool empty;
    bool inBand; // item is a BandItem
};

namespace {

// Rows per band: a painted cell is weighed against the cells of its band and the bands of its
// table, never against every cell of the table.
constexpr std::size_t bandRows = 32;

// A band asks nothing of itself: a cell that changes its size or shows or hides asks its parent to
// lay out again, and that is the table's to answer.
class Band : public QWidget {
public:
    explicit Band(QWidget* table) : QWidget(table) {}

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::LayoutRequest) return QWidget::event(event);
        // Posted, so the requests of several bands reach the table as one.
        QCoreApplication::postEvent(parentWidget(), new QEvent(QEvent::LayoutRequest));
        return true;
    }
};

} // namespace

// A row cell's place: the grid gives it in the table's frame, the cell lives in its band's. While
// the grid is being placed the cell waits, for its band may move too.
class P2PTable::BandItem : public QWidgetItemV2 {
public:
    // Refers to the table's own flag, so turning that one flag holds back every band item at once.
    BandItem(QWidget* widget, const bool& holding) : QWidgetItemV2(widget), holding_(holding) {}
    void setGeometry(const QRect& rect) override
    {
        // The rectangle is kept even when the cell is placed at once, so place can run again after
        // the band has moved.
        target_ = rect;
        if (!holding_) place();
    }
    // The table's coordinates less the band's position: a target at y 500 in a band at y 480 lands
    // at 20.
    void place() { QWidgetItemV2::setGeometry(target_.translated(-widget()->parentWidget()->pos())); }

private:
    const bool& holding_;
    QRect target_;
};

P2PTable::P2PTable(const QStringList& headers, const std::vector<std::vector<QWidget*>>& rows, const std::vector<bool>& dim,
                   QWidget* parent)
    : QWidget(parent), headers_(headers), cells_(rows), dim_(dim)
{
    // The fixed form takes ready rows and makes one rule for each. It has no callbacks, and
    // setKeys needs them, so new keys are for tables made with the other constructor.
    for (std::size_t r = 0; r < cells_.size(); ++r) rules_.push_back(adopt(cells_[r], dimmed(static_cast<int>(r))));
    lay();
}

P2PTable::P2PTable(const QStringList& headers, MakeRow make, UpdateRow update, QWidget* parent)
    : QWidget(parent), headers_(headers), make_(std::move(make)), update_(std::move(update))
{
    // Only the headers for now; rows come with the first setKeys. The grid has to exist from here
    // on because the size hints read it unchecked.
    lay();
}

// Defined where QGridLayout is a complete type, which deleting the grid requires.
P2PTable::~P2PTable() = default;

// Makes the table the parent of a new row's cells and returns the rule that goes under them. The
// space between rows comes from the 11 above and below each cell, as the grid has no vertical
// spacing. Later, band moves cells and rule into a band.
QWidget* P2PTable::adopt(Cells& cells, bool dimmed)
{
    for (QWidget* cell : cells) {
        cell->setParent(this);
        cell->setContentsMargins(0, Theme::ipx(11), 0, Theme::ipx(11));
        if (dimmed) {
            // A widget owns its graphics effect and an effect serves one widget, so each cell gets
            // its own.
            auto* effect = new QGraphicsOpacityEffect(cell);
            effect->setOpacity(0.55);
            cell->setGraphicsEffect(effect);
        }
    }
    return makeRule(Theme::white(0.05), this);
}

// Brings the rows in line with keys, where key i is row i, and returns whether the table was laid
// anew. A row stays when its key was there before and update_ accepts it; otherwise make_ builds
// one. Callers must have the new data in place first, as both callbacks work by the new index.
bool P2PTable::setKeys(const std::vector<QString>& keys)
{
    // The same rows in the same order, as a book loaded again mostly is: each row is told in turn,
    // with no look-up of its key.
    if (keys == keys_) {
        bool kept = true;
        // If a row is refused the loop stops and the general path below goes through all the keys
        // again, so update_ must bear a second call for the same row and index.
        for (std::size_t i = 0; i < keys.size() && kept; ++i) kept = update_(cells_[i], static_cast<int>(i));
        if (kept) return false;
    }
    std::unordered_map<QString, std::size_t> was;
    was.reserve(keys_.size());
    // Of two equal old keys the first is recorded; the row of the second isn't found by this map
    // and goes with the rows left behind.
    for (std::size_t i = 0; i < keys_.size(); ++i) was.emplace(keys_[i], i);
    std::vector<bool> kept(keys_.size(), false);
    std::vector<Cells> cells;
    std::vector<QWidget*> rules;
    cells.reserve(keys.size());
    rules.reserve(keys.size());
    bool moved = false;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const int index = static_cast<int>(i);
        const auto found = was.find(keys[i]);
        // A row already kept can't serve an equal key again: its cells have been moved out, so the
        // second one gets a new row. update_ comes last in the test because it writes into the
        // row.
        if (found != was.end() && !kept[found->second] && update_(cells_[found->second], index)) {
            kept[found->second] = true;
            // Going from keys A, B, C to A, C, the row of C was at 2 and is now at 1, which counts
            // as moved; B is removed further down.
            moved = moved || found->second != i;
            cells.push_back(std::move(cells_[found->second]));
            rules.push_back(rules_[found->second]);
            continue;
        }
        moved = true;
        Cells made = make_(index);
        rules.push_back(adopt(made, false));
        cells.push_back(std::move(made));
    }
    // The rows left behind leave the window now and are deleted on a later turn (one of them may
    // hold the button whose click is being handled).
    for (std::size_t r = 0; r < kept.size(); ++r) {
        if (kept[r]) continue;
        moved = true;
        // Only rows that weren't kept still have their cells here; those of the kept rows were
        // moved to the new list.
        for (QWidget* widget : cells_[r]) {
            widget->hide();
            widget->deleteLater();
        }
        rules_[r]->hide();
        rules_[r]->deleteLater();
    }
    cells_ = std::move(cells);
    rules_ = std::move(rules);
    keys_ = keys;
    // Rows updated in place need no new grid: if a cell's size changed, its layout request reaches
    // refit.
    if (moved) lay();
    return moved;
}

// Gives each row a home band by its index, 32 rows to a band. With 70 rows that is (70 + 31) / 32
// = 3 bands, and row 40 goes to the second one.
void P2PTable::band()
{
    const std::size_t needed = (cells_.size() + bandRows - 1) / bandRows;
    while (bands_.size() < needed) {
        auto* made = new Band(this);
        // A child made after its parent is on screen stays hidden until it is shown, and its cells
        // with it.
        made->show();
        bands_.push_back(made);
    }
    for (std::size_t r = 0; r < cells_.size(); ++r) {
        QWidget* home = bands_[r / bandRows];
        // Only a cell whose band changed gets a new parent, because that hides it until lay shows
        // it again and costs it the keyboard focus.
        for (QWidget* cell : cells_[r])
            if (cell->parentWidget() != home) cell->setParent(home);
        if (rules_[r]->parentWidget() != home) rules_[r]->setParent(home);
    }
    // A band left without rows holds only rows on their way out, deleted on a later turn too.
    while (bands_.size() > needed) {
        bands_.back()->hide();
        bands_.back()->deleteLater();
        bands_.pop_back();
    }
}

// Fits each band around its rows' lines in the grid and then places the cells. The bands go first,
// since a cell's place is worked out from where its band stands.
void P2PTable::placeBands()
{
    for (std::size_t b = 0; b < bands_.size(); ++b) {
        const std::size_t first = b * bandRows;
        const std::size_t end = std::min(cells_.size(), first + bandRows);
        // A row is its line of cells and the line of its rule under them.
        const QRect top = grid_->cellRect(static_cast<int>(2 + 2 * first), 0);
        const QRect bottom = grid_->cellRect(static_cast<int>(2 + 2 * end - 1), 0);
        // QRect's bottom is the last line inside it, top + height - 1, hence the + 1.
        bands_[b]->setGeometry(0, top.top(), width(), std::max(0, bottom.bottom() - top.top() + 1));
    }
    for (Placed& placed : placed_)
        if (placed.inBand) static_cast<BandItem*>(placed.item)->place();
}

// The grid anew over the cells kept.
void P2PTable::lay()
{
    // The grid's items go first: a widget has one item that its size changes reach.
    placed_.clear();
    grid_.reset();
    // Not installed as the widget's layout: the table sets its geometry in placeAll and answers
    // layout requests in refit. Dropping the grid deletes its items but leaves the widgets, which
    // belong to the table and its bands.
    grid_ = std::make_unique<QGridLayout>();
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(Theme::ipx(12));
    grid_->setVerticalSpacing(0);
    // The header widgets are made once and survive each new grid. Their rule is stored last, after
    // one label per header, which is how it is found below.
    if (header_.empty()) {
        for (int column = 0; column < headers_.size(); ++column) {
            auto* header = makeLabel(headers_[column], Theme::font(11.5, Theme::Weight::semibold), Theme::textSecondary(), this);
            header->setContentsMargins(0, Theme::ipx(10), 0, Theme::ipx(10));
            header_.push_back(header);
        }
        header_.push_back(makeRule(Theme::Market::glassBorder(), this));
    }
    // A cell that moves to another band leaves the window for a moment, and the keyboard focus
    // with it: it comes back once the cell shows again.
    QPointer<QWidget> focus = QApplication::focusWidget();
    if (focus && !isAncestorOf(focus)) focus = nullptr;
    // Must run before anything is added to the grid, as each widget's parent then decides which
    // kind of item it gets.
    band();
    const auto add = [this](QWidget* widget, int row, int column, Qt::Alignment alignment) {
        const bool inBand = widget->parentWidget() != this;
        QWidgetItem* item = inBand ? new BandItem(widget, holding_) : new QWidgetItemV2(widget);
        // Column -1 stands for a rule over the full width; the span is at least 1 even without
        // headers, since a grid item can't span nothing.
        const int span = column < 0 ? std::max<int>(1, static_cast<int>(headers_.size())) : 1;
        grid_->addItem(item, row, std::max(column, 0), 1, span, alignment);
        // The measures start blank and are filled by placeAll at the end of lay.
        placed_.push_back({item, row, column, {}, {}, false, inBand});
        // As a layout shows the widgets it takes, unless they were hidden on purpose.
        if (!(widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide))) widget->show();
    };
    for (int column = 0; column < headers_.size(); ++column) {
        add(header_[static_cast<std::size_t>(column)], 0, column, Qt::AlignLeft | Qt::AlignVCenter);
        grid_->setColumnStretch(column, headers_[column].isEmpty() ? 0 : 1);
    }
    add(header_.back(), 1, -1, {});
    int line = 2;
    for (std::size_t r = 0; r < cells_.size(); ++r) {
        for (std::size_t c = 0; c < cells_[r].size(); ++c) add(cells_[r][c], line, static_cast<int>(c), Qt::AlignLeft | Qt::AlignVCenter);
        add(rules_[r], line + 1, -1, {});
        line += 2;
    }
    placeAll();
    if (focus && !focus->hasFocus() && focus->isVisible()) focus->setFocus(Qt::OtherFocusReason);
}

// The full pass: measures each item afresh, lays out the whole grid if the table is on screen, and
// tells the parent when the table's own measures changed.
void P2PTable::placeAll()
{
    if (!grid_) return;
    ++gridPasses_;
    // The grid caches its sizes, and as it isn't the widget's layout, nothing else tells it that
    // they are out of date.
    grid_->invalidate();
    for (Placed& placed : placed_) {
        // Each full pass renews all the records, so refit compares with the state the grid was
        // last laid out for.
        placed.least = placed.item->minimumSize();
        placed.hint = placed.item->sizeHint();
        placed.empty = placed.item->isEmpty();
    }
    // A table not on screen has no size of its own yet, and placed at the size it has, its cells
    // would be squeezed below their margins, which a label drops at its next style change (as when
    // the table is put in its window). It is placed when it shows.
    if (isVisible()) {
        // While this is set, band items only note the rectangle the grid gives them. placeBands
        // then moves the bands and places the cells, so no cell is placed against a band's old
        // position.
        holding_ = true;
        grid_->setGeometry(rect());
        holding_ = false;
        placeBands();
    }
    // A wrapped cell can need another height at the same hint: the parent asks again.
    if (!grid_->hasHeightForWidth() && grid_->sizeHint() == hint_ && grid_->minimumSize() == least_) return;
    hint_ = grid_->sizeHint();
    least_ = grid_->minimumSize();
    updateGeometry();
}

// Answers a layout request with the least work: none if no measure changed, the changed cells
// alone if their columns and rows keep their sizes, and otherwise the full pass.
void P2PTable::refit()
{
    if (!grid_) return;
    // The cells whose measures changed since they were placed.
    std::vector<std::size_t> changed;
    // Where heights follow from widths, comparing hints can't show that the other rows stay put,
    // so a change goes straight to the full pass.
    bool whole = grid_->hasHeightForWidth();
    std::vector<Placed> before;
    for (std::size_t i = 0; i < placed_.size(); ++i) {
        Placed& placed = placed_[i];
        const QSize least = placed.item->minimumSize();
        const QSize hint = placed.item->sizeHint();
        const bool empty = placed.item->isEmpty();
        if (least == placed.least && hint == placed.hint && empty == placed.empty) continue;
        // A rule spans all the columns, and a cell that appears or vanishes changes which cells
        // count, so neither can be settled by its own column and row.
        whole = whole || placed.column < 0 || empty != placed.empty;
        // Copied with the old measures before they are overwritten below.
        before.push_back(placed);
        placed.least = least;
        placed.hint = hint;
        changed.push_back(i);
    }
    if (changed.empty()) return;
    if (!whole) {
        // Every other cell stays where it is when each column and row with a changed cell keeps
        // its measures (the largest of its cells').
        std::unordered_map<const QLayoutItem*, const Placed*> earlier;
        std::unordered_map<int, std::array<int, 4>> columns, rows; // least and hint, now and before
        for (const Placed& was : before) {
            // The list is complete by now, so pointers into it stay good. Only columns and rows
            // with a changed cell are entered, and the pass over all cells skips the others.
            earlier.emplace(was.item, &was);
            columns.emplace(was.column, std::array<int, 4>{});
            rows.emplace(was.row, std::array<int, 4>{});
        }
        for (const Placed& placed : placed_) {
            if (placed.empty || placed.column < 0) continue;
            // A cell that didn't change counts with the same measures in the present and the
            // earlier maximum.
            const auto found = earlier.find(placed.item);
            const Placed& then = found == earlier.end() ? placed : *found->second;
            const auto grow = [](std::array<int, 4>& measure, int least, int hint, int leastThen, int hintThen) {
                measure = {std::max(measure[0], least), std::max(measure[1], hint), std::max(measure[2], leastThen),
                           std::max(measure[3], hintThen)};
            };
            if (auto column = columns.find(placed.column); column != columns.end())
                grow(column->second, placed.least.width(), placed.hint.width(), then.least.width(), then.hint.width());
            if (auto row = rows.find(placed.row); row != rows.end())
                grow(row->second, placed.least.height(), placed.hint.height(), then.least.height(), then.hint.height());
        }
        // With column hints of 80 and 120, a cell growing from 80 to 100 leaves the largest at
        // 120, so nothing else moves. Growing to 130 changes the largest, and the whole grid is
        // laid out again.
        const auto kept = [](const auto& measures) {
            return std::all_of(measures.begin(), measures.end(),
                               [](const auto& entry) { return entry.second[0] == entry.second[2] && entry.second[1] == entry.second[3]; });
        };
        whole = !kept(columns) || !kept(rows);
    }
    if (whole) {
        placeAll();
        return;
    }
    for (std::size_t i : changed) {
        const Placed& placed = placed_[i];
        // The cell rectangles of the last pass still hold, as no column or row changed. No pass is
        // under way, so a band item places its cell at once.
        placed.item->setGeometry(grid_->cellRect(placed.row, placed.column));
    }
}

bool P2PTable::event(QEvent* event)
{
    // A cell's size, or whether it shows, changed.
    if (event->type() == QEvent::LayoutRequest) {
        // The request ends here. The parent hears of it only through updateGeometry in placeAll,
        // when the table's own measures changed or its height depends on its width.
        refit();
        return true;
    }
    return QWidget::event(event);
}

void P2PTable::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The columns share the table's width, so a new size takes the full pass; a table not yet on
    // screen is only measured.
    placeAll();
}

void P2PTable::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Placed at the size it shows at; what changed while it was hidden asked nothing of it.
    placeAll();
}

// Taken from the grid, because a widget without an installed layout has no useful hint of its own.
QSize P2PTable::sizeHint() const { return grid_->sizeHint(); }

QSize P2PTable::minimumSizeHint() const { return grid_->minimumSize(); }

bool P2PTable::hasHeightForWidth() const { return grid_->hasHeightForWidth(); }

// -1 is Qt's own answer for a widget whose height doesn't depend on its width.
int P2PTable::heightForWidth(int width) const { return grid_->hasHeightForWidth() ? grid_->totalHeightForWidth(width) : -1; }

bool P2PTable::dimmed(int row) const
{
    // The list may be shorter than the rows, or empty: rows beyond its end aren't dimmed.
    return row >= 0 && static_cast<std::size_t>(row) < dim_.size() && dim_[static_cast<std::size_t>(row)];
}

P2PInput::P2PInput(const QString& placeholder, const QString& suffix, bool error, QWidget* parent)
    : QWidget(parent), error_(error)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Theme::ipx(12), Theme::ipx(10), Theme::ipx(12), Theme::ipx(10));
    row->setSpacing(Theme::ipx(8));
    edit_ = new QLineEdit(this);
    edit_->setFrame(false);
    edit_->setPlaceholderText(placeholder);
    edit_->setFont(Theme::font(14));
    edit_->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    row->addWidget(edit_, 1);
    if (!suffix.isEmpty()) row->addWidget(makeLabel(suffix, Theme::font(12, Theme::Weight::semibold), Theme::textSecondary(), this));
    // The filter runs on what the user typed or pasted; the caret stays after what was kept of
    // the text before it.
    connect(edit_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        // textEdited comes from the user's edits alone, so the setText below doesn't run this
        // again, and text set by the program emits no edited signal.
        const QString kept = p2pNumericFilter(typed);
        if (kept != typed) {
            // Worked out before setText, which moves the caret to the end: the filtered length of
            // what stood left of the caret is its new position.
            const int caret = static_cast<int>(p2pNumericFilter(typed.left(edit_->cursorPosition())).size());
            edit_->setText(kept);
            edit_->setCursorPosition(caret);
        }
        // Sent after the field holds the filtered text, so a listener that calls text() reads the
        // same string.
        emit edited(kept);
    });
    connect(edit_, &QLineEdit::returnPressed, this, &P2PInput::submitted);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString P2PInput::text() const { return edit_->text(); }

void P2PInput::setText(const QString& text)
{
    // Setting the same text again would move the caret to the end and clear the undo history,
    // which would disturb a user whose typing is written back to the field.
    if (edit_->text() != text) edit_->setText(text);
}

void P2PInput::setError(bool error)
{
    if (error_ == error) return;
    error_ = error;
    update();
}

void P2PInput::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Paint::fillStrokeRounded(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::px(10), Theme::white(0.04),
                             error_ ? Theme::Market::red() : Theme::Market::glassBorder());
}

QWidget* p2pSignedLinesBlock(const std::vector<P2PSignedLine>& lines, QWidget* parent)
{
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("p2pSignedLines"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::ipx(2));
    for (const auto& line : lines) {
        column->addWidget(makeLabel(line.label, Theme::font(12), Theme::textSecondary(), block));
        auto* value = makeLabel(line.value, Theme::monoFont(12, Theme::Weight::medium), Theme::textPrimary(), block);
        // Long values wrap, so they are shown in full, and the mouse can select them for copying.
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(value);
        column->addSpacing(Theme::ipx(4));
    }
    return block;
}

} // namespace kovra
