/*
 * Turns strings, numbers and callbacks into the explorer's ready-made widgets, nearly all built
 * once in a constructor or factory function and parented to the widget that shows them. Callers
 * put their own rows into the layout that content() returns, which sits below the header. Sizes
 * pass through Theme's scaling, so a measure written here is in unscaled points. The cards that
 * draw their own background do so in paintEvent, while the glass cards inherit theirs. The grid
 * measures and places its items with one shared routine, so the height it promises a parent is the
 * height it uses.
 */
#include "Views/Explorer/ExplorerKit.hpp"

#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Views/Explorer/ExplorerPanels.hpp"

namespace kovra {
namespace {

// One line that shortens in the middle ("0x7a3c…7a3c") when it does not fit.
class MiddleElided : public QLabel {
public:
    // The tooltip carries the whole value, since the label itself may show only its two ends. The
    // text is set in full here and is first shortened when the label gets a width.
    MiddleElided(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
        : QLabel(parent), full_(text)
    {
        setTextFormat(Qt::PlainText);
        setFont(font);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, colour);
        setPalette(palette);
        setToolTip(plainToolTip(text));
        setText(text);
        // Ignoring the width hint keeps a long hash from widening its column. It also stops the
        // shortened text, set again at each resize, from feeding back into the width the layout
        // gives.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(Theme::ipx(40));
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Shortens from full_ and not from the text on show, so that a label made wider again gets
        // its hidden characters back.
        setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, width()));
    }

private:
    QString full_;
};

} // namespace

// Without a sub line no label is made and sub() stays null, so callers have to check it.
StatCard::StatCard(const QString& title, const QString& value, const std::optional<QString>& sub, bool positive,
                   QWidget* parent)
    : GlassFrame(16, true, 18, 6, parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* heading = makeLabel(title, Theme::font(12), Theme::textSecondary(), this);
    heading->setWordWrap(true);
    stack()->addWidget(heading);
    value_ = makeLabel(value, Theme::font(26, Theme::Weight::bold),
                       positive ? Theme::Portal::positive() : Theme::textPrimary(), this);
    stack()->addWidget(value_);
    if (sub) {
        sub_ = makeLabel(*sub, Theme::font(12), Theme::textSecondary(), this);
        sub_->setWordWrap(true);
        stack()->addWidget(sub_);
    }
    // In a row the cards are stretched to the tallest one; this takes the extra height, so the
    // texts stay together at the top.
    stack()->addStretch(1);
}

// The layout comes back without a parent: it belongs to the caller until it is added to another
// layout or set on a widget.
QHBoxLayout* statRow()
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Theme::ipx(14));
    return row;
}

// The trailing label exists only if a text was passed here, even an empty one. A section whose
// trailing text arrives later must therefore be made with an empty string and not with nullopt.
Section::Section(const QString& title, const QString& copy, const std::optional<QString>& trailing, QWidget* parent)
    : GlassFrame(16, true, 18, 12, parent)
{
    auto* header = new QHBoxLayout;
    header->setSpacing(Theme::ipx(12));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(Theme::ipx(2));
    titles->addWidget(makeLabel(title, Theme::font(17, Theme::Weight::semibold), Theme::textPrimary(), this));
    if (!copy.isEmpty()) {
        auto* line = makeLabel(copy, Theme::font(12.5), Theme::textSecondary(), this);
        line->setWordWrap(true);
        titles->addWidget(line);
    }
    // The titles take all the spare width, which pushes the trailing label to the right edge and
    // gives the copy line room to wrap.
    header->addLayout(titles, 1);
    if (trailing) {
        trailing_ = makeLabel(*trailing, Theme::font(12.5), Theme::textSecondary(), this);
        header->addWidget(trailing_, 0, Qt::AlignTop);
    }
    stack()->addLayout(header);
    content_ = new QVBoxLayout;
    content_->setContentsMargins(0, 0, 0, 0);
    // No spacing of its own: rows and divider lines meet exactly, and any gap has to come from
    // what the caller adds.
    content_->setSpacing(0);
    stack()->addLayout(content_);
}

void Section::setTrailing(const QString& text)
{
    // Does nothing in a section made without a trailing text; no label is created at this point.
    if (trailing_) trailing_->setText(text);
}

QWidget* emptyState(const QString& title, const QString& message, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    const int pad = Theme::ipx(28);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(Theme::ipx(6));
    if (!title.isEmpty()) {
        auto* heading = makeLabel(title, Theme::font(15, Theme::Weight::semibold), Theme::textPrimary(), box);
        heading->setAlignment(Qt::AlignHCenter);
        column->addWidget(heading);
    }
    auto* text = makeLabel(message, Theme::font(13), Theme::textSecondary(), box);
    // The object name lets the label be found from the returned box, which is a plain QWidget
    // without accessors.
    text->setObjectName(QStringLiteral("emptyMessage"));
    text->setAlignment(Qt::AlignHCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    return box;
}

QWidget* dividerLine(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    // A plain child widget does not paint its palette's Window colour unless this is on; without
    // it the line would be invisible.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Theme::border());
    line->setPalette(palette);
    return line;
}

QWidget* metric(const QString& label, const QString& value, QWidget* parent, bool fixedPitch)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::ipx(3));
    column->addWidget(makeLabel(label, Theme::font(11.5), Theme::textSecondary(), box));
    const QFont font = fixedPitch ? Theme::Portal::mono(13.5, Theme::Weight::semibold) : Theme::font(13.5, Theme::Weight::semibold);
    // The value keeps to its column however long it is, because this label ignores its own width
    // hint; the label above it does not shorten.
    auto* line = new MiddleElided(value, font, Theme::textPrimary(), box);
    line->setObjectName(QStringLiteral("metricValue"));
    column->addWidget(line);
    return box;
}

StatusPanel::StatusPanel(QWidget* parent) : QWidget(parent)
{
    auto* outer = new QHBoxLayout(this);
    const int pad = Theme::ipx(32);
    outer->setContentsMargins(pad, pad, pad, pad);
    auto* inner = new QWidget(this);
    inner->setMaximumWidth(Theme::ipx(520));
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::ipx(10));
    auto* symbol = new QLabel(inner);
    symbol->setPixmap(Symbols::pixmap(QStringLiteral("exclamationmark.circle"), Theme::textPrimary(), Theme::px(24), false,
                                      devicePixelRatioF()));
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    // Both texts start empty and are filled by setTexts, so one panel can serve different
    // messages.
    title_ = makeLabel({}, Theme::font(20, Theme::Weight::bold), Theme::textPrimary(), inner);
    title_->setAlignment(Qt::AlignHCenter);
    column->addWidget(title_);
    message_ = makeLabel({}, Theme::font(14), Theme::textSecondary(), inner);
    message_->setAlignment(Qt::AlignHCenter);
    message_->setWordWrap(true);
    column->addWidget(message_);
    // The block takes up to its 520 points in the middle of the full width.
    outer->addStretch(1);
    // The large stretch lets the block reach its maximum before the sides get more than a sliver.
    // With 1002 points to share, its part would be 1000; it is capped at 520, and the remaining
    // 482 go to the sides, 241 each.
    outer->addWidget(inner, 1000);
    outer->addStretch(1);
}

void StatusPanel::setTexts(const QString& title, const QString& message)
{
    title_->setText(title);
    message_->setText(message);
}

void StatusPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-unit inset centres the outline on the edge pixels, so that a stroke one unit wide
    // is not cut off by the widget's own rectangle.
    Paint::fillStrokeRounded(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::px(18), Theme::white(0.028),
                             Theme::border());
}

// Page numbers count from 1, and both are fixed for the pager's life: showing another page takes a
// new Pager. On page 3 of 5 the buttons ask for 2 and 4; on page 1 "Previous" is disabled and on
// page 5 "Next" is, so no click leads outside the range. `onChange` must hold a callable.
Pager::Pager(int64_t page, int64_t total, std::function<void(int64_t)> onChange, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    if (total < 2) {
        // Hidden explicitly, so showing the parent does not bring it back. The buttons and the
        // label are never made, and their accessors return null.
        setVisible(false);
        return;
    }
    previous_ = new Button(QStringLiteral("Previous"), Button::Kind::small, this);
    previous_->setSymbol(QStringLiteral("chevron.left"));
    previous_->setEnabled(page >= 2);
    // "Next" carries its chevron after the text, as a plain character the label draws.
    next_ = new Button(QStringLiteral("Next \u203A"), Button::Kind::small, this);
    next_->setEnabled(page < total);
    label_ = makeLabel(QStringLiteral("Page %1 of %2").arg(page).arg(total), Theme::font(12.5), Theme::textSecondary(), this);
    row->addWidget(previous_);
    row->addStretch(1);
    row->addWidget(label_);
    row->addStretch(1);
    row->addWidget(next_);
    connect(previous_, &QAbstractButton::clicked, this, [onChange, page] { onChange(page - 1); });
    connect(next_, &QAbstractButton::clicked, this, [onChange, page] { onChange(page + 1); });
}

std::vector<double> sparklineHeights(const std::vector<double>& values)
{
    // Starting at 1 avoids a division by zero for an all-zero series and keeps small values small:
    // 0.2 and 0.5 give 20 and 50, while 0, 5 and 10 give 8, 50 and 100. A NaN never compares
    // greater, so it cannot become the top.
    double top = 1;
    for (double value : values)
        if (value > top) top = value;
    std::vector<double> heights;
    heights.reserve(values.size());
    for (double value : values) {
        const double share = value / top * 100;
        // The floor of 8 keeps a bar visible for zero and negative values. NaN gets it too,
        // including the one that an infinite value yields when divided by itself.
        heights.push_back(std::isnan(share) ? 8 : std::max(8.0, share));
    }
    return heights;
}

Sparkline::Sparkline(std::vector<double> values, QWidget* parent) : QWidget(parent), values_(std::move(values))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Reads values_, which the initialiser list has already filled. The message variant gets no
    // fixed height: its layout decides, and sizeHint falls back to QWidget's for the same reason.
    if (!hasChart()) {
        auto* column = new QVBoxLayout(this);
        const int pad = Theme::ipx(20);
        column->setContentsMargins(pad, pad, pad, pad);
        auto* text = makeLabel(QStringLiteral("No chart data available."), Theme::font(13), Theme::textSecondary(), this);
        text->setAlignment(Qt::AlignHCenter);
        column->addWidget(text);
    } else {
        setFixedHeight(Theme::ipx(90));
    }
}

QSize Sparkline::sizeHint() const
{
    if (!hasChart()) return QWidget::sizeHint();
    return {Theme::ipx(240), Theme::ipx(90)};
}

void Sparkline::paintEvent(QPaintEvent*)
{
    if (!hasChart()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const std::vector<double> heights = sparklineHeights(values_);
    const double gap = Theme::px(3);
    const double count = static_cast<double>(heights.size());
    // hasChart guarantees at least two bars, so count is never zero. At a scale of 1, 30 bars in a
    // width of 297 leave 297 - 87 = 210 for the bars, 7 each, one starting every 10. When the gaps
    // alone exceed the width, the bars shrink to nothing instead of going negative.
    const double barWidth = std::max(0.0, (width() - gap * (count - 1)) / count);
    QColor fill = Theme::Portal::orange();
    fill.setAlphaF(0.8);
    for (std::size_t i = 0; i < heights.size(); ++i) {
        const double barHeight = heights[i] / 100 * height();
        // Painter coordinates grow downwards, so the top is set back from the bottom edge by the
        // bar's height.
        const QRectF bar(static_cast<double>(i) * (barWidth + gap), height() - barHeight, barWidth, barHeight);
        Paint::fillStrokeRounded(painter, bar, Theme::px(2), fill, Qt::transparent);
    }
}

DetailCard::DetailCard(const QString& title, const QString& subtitle, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    const int pad = Theme::ipx(16);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(Theme::ipx(10));
    auto* header = new QHBoxLayout;
    header->setSpacing(Theme::ipx(8));
    header->addWidget(makeLabel(title, Theme::font(14, Theme::Weight::semibold), Theme::textPrimary(), this));
    header->addStretch(1);
    subtitle_ = makeLabel(subtitle, Theme::addressFont(12), Theme::textSecondary(), this);
    header->addWidget(subtitle_);
    column->addLayout(header);
    content_ = new QVBoxLayout;
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(Theme::ipx(10));
    column->addLayout(content_);
    // Comes after content_, so whatever is added there later stays above the stretch and at the
    // top of a card taller than its content.
    column->addStretch(1);
}

void DetailCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Paint::fillStrokeRounded(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::px(14), Theme::white(0.03),
                             Theme::border());
}

CardButton::CardButton(double radius, double padding, bool outline, QWidget* parent)
    : QAbstractButton(parent), radius_(radius), outline_(outline)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // This is the button's own layout, so widgets added to it become children of the button, and
    // the size methods below can take their answers from it.
    content_ = new QVBoxLayout(this);
    const int pad = Theme::ipx(padding);
    content_->setContentsMargins(pad, pad, pad, pad);
    content_->setSpacing(Theme::ipx(12));
}

// The flag is kept even when the button was made without an outline, but then it has no visible
// effect.
void CardButton::setOutlined(bool outlined)
{
    if (outlined_ == outlined) return;
    outlined_ = outlined;
    update();
}

QSize CardButton::sizeHint() const
{
    return content_->sizeHint();
}

QSize CardButton::minimumSizeHint() const
{
    return content_->minimumSize();
}

bool CardButton::hasHeightForWidth() const
{
    return content_->hasHeightForWidth();
}

int CardButton::heightForWidth(int width) const
{
    // The total includes the layout's margins. Content that does not wrap has no height for a
    // width, so the plain hint's height stands in.
    return content_->hasHeightForWidth() ? content_->totalHeightForWidth(width) : sizeHint().height();
}

void CardButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor stroke = !outline_ ? QColor(Qt::transparent) : outlined_ ? Theme::Portal::orange() : Theme::border();
    Paint::fillStrokeRounded(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::px(radius_),
                             Theme::white(isDown() ? 0.06 : 0.03), stroke);
}

ColumnGridLayout::ColumnGridLayout(double minimum, double spacing, QWidget* parent)
    : QLayout(parent), minimum_(minimum), spacing_(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

ColumnGridLayout::~ColumnGridLayout()
{
    // Deletes the layout items only; the widgets they wrap belong to their parent widget.
    for (QLayoutItem* item : items_) delete item;
}

void ColumnGridLayout::addItem(QLayoutItem* item)
{
    // The layout owns the item from here on, until takeAt hands it out or the destructor deletes
    // it.
    items_.push_back(item);
}

QLayoutItem* ColumnGridLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

// The caller becomes the item's owner, and later items move down by one. Null past the end is what
// ends a loop that keeps taking index 0.
QLayoutItem* ColumnGridLayout::takeAt(int index)
{
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    return item;
}

int ColumnGridLayout::columns(int width) const
{
    // place divides by this count and steps through the items by it, so it has to be at least 1.
    return ExplorerPanels::gridColumns(width, Theme::px(minimum_), Theme::px(spacing_));
}

QSize ColumnGridLayout::sizeHint() const
{
    const int width = Theme::ipx(minimum_);
    return {width, heightForWidth(width)};
}

QSize ColumnGridLayout::minimumSize() const
{
    int width = 0;
    for (QLayoutItem* item : items_) width = std::max(width, item->minimumSize().width());
    // The width only has to fit the widest single item, since the columns can be reduced. The
    // height is left at 0 because the real one depends on the width and comes from heightForWidth.
    return {width, 0};
}

int ColumnGridLayout::heightForWidth(int width) const
{
    // A dry run: the items are measured as setGeometry would measure them, but none is moved.
    return place(QRect(0, 0, width, 0), false);
}

void ColumnGridLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

// Measures each row and, when `apply` is set, places it; returns the height used. Only the
// rectangle's position and width count, not its height. With a width of 620, two columns and a gap
// of 20, cells are 300 wide and start at 0 and 320. Items 50, 80 and 40 high make rows of 80 and
// 40, and the result is 80 + 20 + 40 = 140.
int ColumnGridLayout::place(const QRect& rect, bool apply) const
{
    const int columnCount = columns(rect.width());
    const int gap = Theme::ipx(spacing_);
    // The integer division can leave a few pixels unused at the right edge.
    const int cellWidth = std::max(0, (rect.width() - gap * (columnCount - 1)) / columnCount);
    int y = rect.y();
    for (std::size_t first = 0; first < items_.size(); first += static_cast<std::size_t>(columnCount)) {
        int rowHeight = 0;
        const std::size_t end = std::min(items_.size(), first + static_cast<std::size_t>(columnCount));
        for (std::size_t i = first; i < end; ++i) {
            QLayoutItem* item = items_[i];
            const int height = item->hasHeightForWidth() ? item->heightForWidth(cellWidth) : item->sizeHint().height();
            rowHeight = std::max(rowHeight, height);
        }
        // A second pass over the row, because the cells share a height that is known only once all
        // of them are measured.
        if (apply)
            for (std::size_t i = first; i < end; ++i) {
                const int x = rect.x() + static_cast<int>(i - first) * (cellWidth + gap);
                items_[i]->setGeometry(QRect(x, y, cellWidth, rowHeight));
            }
        y += rowHeight + gap;
    }
    // The loop adds a gap after the last row as well, which is taken off here; an empty grid has
    // none to take off.
    return items_.empty() ? 0 : y - gap - rect.y();
}

} // namespace kovra
