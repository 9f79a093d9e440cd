/*
 * Builds the parts of a single-task portal page: a fixed-width card and the page around it, two
 * styled labels and a large button. The button asks its style for the text colour, border and
 * opacity that fit its enabled and pressed state at each paint. Its spinner pointer steers three
 * things together: the size hint, the spinner's position and where the label starts. A change of
 * the busy state therefore replaces the spinner first and then asks for a new layout and a
 * repaint.
 */
#include "Kit/Portal/VantriForm.hpp"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

#include "Kit/Paint.hpp"
#include "Kit/Portal/VantriPage.hpp"
#include "Kit/Spinner.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

namespace {

QFont buttonFont()
{
    return Theme::font(14.5, Theme::Weight::semibold);
}

const QColor& nearBlack()
{
    static const QColor colour(8, 9, 12);
    return colour;
}

} // namespace

VantriFormCard::VantriFormCard(double width, QWidget* parent) : QWidget(parent), content_(new QVBoxLayout(this))
{
    const int padding = Theme::ipx(28);
    content_->setContentsMargins(padding, padding, padding, padding);
    content_->setSpacing(Theme::ipx(14));
    content_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    setFixedWidth(Theme::ipx(width));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

// The layout makes the card a child of the page's column, so the page owns it from here on. The
// stretch after it takes the height left over and keeps the card near the top.
VantriPage* VantriFormCard::page(VantriFormCard* card, bool snapshot, QWidget* parent)
{
    auto* page = new VantriPage(VantriPage::pageColumnWidth, true, snapshot, parent);
    page->content()->addSpacing(Theme::ipx(60));
    page->content()->addWidget(card, 0, Qt::AlignHCenter | Qt::AlignTop);
    page->content()->addStretch(1);
    return page;
}

void VantriFormCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Paint::fillStrokeRounded(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::px(20), Theme::white(0.028),
                             Theme::white(0.1));
}

VantriEyebrow::VantriEyebrow(const QString& text, const QColor& color, QWidget* parent) : QLabel(parent)
{
    QFont font = Theme::font(11, Theme::Weight::semibold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, Theme::px(1.2));
    setFont(font);
    setTextFormat(Qt::PlainText);
    setText(text.toUpper());
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
}

const QColor& VantriErrorText::red()
{
    static const QColor colour(248, 113, 113);
    return colour;
}

VantriErrorText::VantriErrorText(const QString& text, QWidget* parent) : QLabel(parent)
{
    setFont(Theme::font(13));
    // Markup in the message is shown as typed, not interpreted.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setCursor(Qt::IBeamCursor);
    setText(text);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, red());
    // Both text roles are red, so the colour holds whichever of them the selectable label is drawn
    // with.
    palette.setColor(QPalette::Text, red());
    setPalette(palette);
}

double VantriLargeButtonStyle::opacity(bool enabled, bool pressed)
{
    // Disabled is tested first and wins over pressed: opacity(false, true) gives 0.5, not 0.85.
    if (!enabled) return 0.5;
    return pressed ? 0.85 : 1;
}

VantriLargeButtonStyle::Look VantriLargeButtonStyle::look(bool enabled, bool pressed) const
{
    // The primary border has alpha 0, which paintEvent() takes as no outline.
    return {primary ? nearBlack() : Theme::textPrimary(), primary ? QColor(Qt::transparent) : Theme::white(0.1),
            opacity(enabled, pressed)};
}

QBrush VantriLargeButtonStyle::fill(const QRectF& rect) const
{
    if (!primary) return Theme::white(0.06);
    // The gradient runs from the top to the bottom of the given rectangle, so it stretches with
    // the button's height.
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, QColor(255, 138, 61));
    gradient.setColorAt(1, QColor(224, 89, 26));
    return gradient;
}

VantriLargeButton::VantriLargeButton(const QString& text, bool primary, QWidget* parent)
    : QAbstractButton(parent), style_{primary}
{
    setText(text);
    setFont(buttonFont());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void VantriLargeButton::setBusy(bool busy)
{
    // Setting the same state again leaves a running spinner alone.
    if (busy == busy_) return;
    busy_ = busy;
    // A fresh spinner each time, so it spins only while shown.
    delete spinner_;
    // sizeHint(), placeSpinner() and paintEvent() test this pointer, so it must not keep the
    // deleted spinner's address.
    spinner_ = nullptr;
    if (busy_) {
        spinner_ = new Spinner(look().text, 14, Spinner::Look::Activity, this);
        placeSpinner();
        // A child added to a parent that is already visible stays hidden until it is shown.
        spinner_->show();
    }
    // The spinner and its gap widen sizeHint(), so the layout has to ask for it again.
    updateGeometry();
    update();
}

QSize VantriLargeButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int spinner = spinner_ ? spinner_->width() + Theme::ipx(8) : 0;
    return {metrics.horizontalAdvance(text()) + spinner + Theme::ipx(40), std::max(Theme::ipx(46), metrics.height())};
}

// The minimum equals the hint, so a layout does not squeeze the label below its full width.
QSize VantriLargeButton::minimumSizeHint() const
{
    return sizeHint();
}

// Centres the spinner, gap and label as one group. In a button 200 wide with a spinner of 14, a
// gap of 8 and a label of 78, the group is 100 wide and the spinner starts at 50.
void VantriLargeButton::placeSpinner()
{
    if (!spinner_) return;
    const QFontMetrics metrics(font());
    const int total = spinner_->width() + Theme::ipx(8) + metrics.horizontalAdvance(text());
    spinner_->move((width() - total) / 2, (height() - spinner_->height()) / 2);
}

void VantriLargeButton::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    // The spinner has a fixed position inside the button, so a new size needs a new centring.
    placeSpinner();
}

void VantriLargeButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) update();
    QAbstractButton::changeEvent(event);
}

void VantriLargeButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto current = look();
    painter.setOpacity(current.opacity);
    // The 1-wide pen is centred on this path, so a button 100 wide is outlined from 0 to 100 and
    // nothing is cut off at the edges.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = Paint::rounded(area, Theme::px(12));
    painter.fillPath(shape, style_.fill(area));
    if (current.border.alpha() > 0) {
        painter.setPen(QPen(current.border, 1));
        painter.drawPath(shape);
    }
    painter.setFont(font());
    painter.setPen(current.text);
    QRectF label = rect();
    // The label starts after the spinner's right edge, so placeSpinner() decides where the pair
    // stands; without a spinner the label is centred in the whole width.
    if (spinner_) label.setLeft(spinner_->geometry().right() + Theme::px(8));
    painter.drawText(label, Qt::AlignVCenter | (spinner_ ? Qt::AlignLeft : Qt::AlignHCenter), text());
    if (hasFocus()) {
        // The focus ring keeps its own strength even while a press dims the rest.
        painter.setOpacity(1);
        Paint::fillStrokeRounded(painter, area, Theme::px(12), Qt::transparent, Theme::scaled(Theme::orange(), 0.6));
    }
}

} // namespace kovra
