/*
 * Builds and paints the small widgets that a family of themed pages is put together from. Layouts,
 * fonts and cursors are set up once in the constructors, and the custom-drawn buttons, logo and
 * tile then paint themselves from the few values they were given. For the buttons, sizeHint() and
 * paintEvent() must agree on padding and icon size, so a change to one needs the same change in
 * the other. The error and total rows act on nothing themselves: they pass their button's click on
 * as a signal of their own.
 */
#include "Kit/RPKit.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

RPCard::RPCard(double padding, bool fill, QWidget* parent) : GlassFrame(16, true, padding, 12, parent)
{
    // Maximum makes the size hint the upper limit, so a card without fill does not stretch when
    // its page has height to spare.
    setSizePolicy(QSizePolicy::Expanding, fill ? QSizePolicy::Expanding : QSizePolicy::Maximum);
    // In a card taller than its content the rows stay together at the top instead of spreading
    // over the height.
    stack()->setAlignment(Qt::AlignTop);
}

RPPage::RPPage(bool snapshot, QWidget* parent) : ContentPage(1180, true, parent), snapshot_(snapshot)
{
    if (snapshot) {
        // The canvas is held at the viewport's size, so there is nothing to scroll.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // With this off the scroll area no longer sizes its widget, so resizeEvent() has to do it.
        setWidgetResizable(false);
    }
    content()->setSpacing(Theme::ipx(18));
    header_ = new QHBoxLayout;
    header_->setContentsMargins(0, 0, 0, 0);
    header_->setSpacing(Theme::ipx(14));
    // The content layout takes ownership of the header row, and adding it here puts it above
    // whatever a page appends later.
    content()->addLayout(header_);
}

void RPPage::resizeEvent(QResizeEvent* event)
{
    // The base class goes first, so that for a snapshot the size set below is the one that stands.
    ContentPage::resizeEvent(event);
    if (snapshot_) widget()->resize(viewport()->size());
}

RPPillButton::RPPillButton(const QString& text, const QString& symbol, bool light, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), light_(light)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFont(Theme::font(14, Theme::Weight::semibold));
}

// The 44 is the 22 of padding on both sides, and 14 + 6 is the icon with its gap. At scale 1 a
// text 80 wide with a symbol gives 144: paintEvent() starts the text at 22 + 14 + 6 = 42, it ends
// at 122, and 22 remain on the right. Rounding up keeps a fraction of a pixel from cutting the
// text.
QSize RPPillButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    double width = metrics.horizontalAdvance(text()) + Theme::px(44);
    if (!symbol_.isEmpty()) width += Theme::px(14 + 6);
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(metrics.height() + Theme::px(22))));
}

void RPPillButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool pressed = isDown();
    QColor fill = Theme::Pool::orange();
    // Pressing strengthens the light capsule's faint tint but thins the solid one, so both kinds
    // show a visible change.
    fill.setAlphaF(light_ ? (pressed ? 0.14 : 0.08) : (pressed ? 0.85 : 1.0));
    QColor outline = light_ ? Theme::Pool::orange() : QColor(Qt::transparent);
    if (light_) outline.setAlphaF(0.3);
    // The half-pixel inset keeps the outline inside the widget: at a width of 100 the capsule runs
    // from 0.5 to 99.5.
    Paint::fillStroke(painter, Paint::capsule(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)), fill, outline);
    const QColor ink = light_ ? Theme::textPrimary() : QColor(17, 13, 9);
    double x = Theme::px(22);
    if (!symbol_.isEmpty()) {
        const double size = Theme::px(14);
        const QPixmap icon = Symbols::pixmap(symbol_, ink, size, true, devicePixelRatioF());
        painter.drawPixmap(QPointF(x, (height() - size) / 2), icon);
        x += size + Theme::px(6);
    }
    painter.setFont(font());
    painter.setPen(ink);
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

RPLinkButton::RPLinkButton(const QString& text, QWidget* parent) : QAbstractButton(parent)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFont(Theme::font(13, Theme::Weight::medium));
}

// There is no padding, so the area that takes the click is just the text's own box.
QSize RPLinkButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))), static_cast<int>(std::ceil(metrics.height())));
}

void RPLinkButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor ink = Theme::Pool::orange();
    ink.setAlphaF(isDown() ? 0.7 : 1.0);
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, text());
}

RPSymbolButton::RPSymbolButton(const QString& symbol, double size, bool heavy, const QString& name, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), size_(size), heavy_(heavy)
{
    setCursor(Qt::PointingHandCursor);
    // The button draws no text, so the name reaches users through the tooltip and assistive tools
    // alone.
    setAccessibleName(name);
    setToolTip(name);
}

// The extra 6 points leave 3 on each side of the centred symbol, so a symbol of 16 gets a button
// of 22.
QSize RPSymbolButton::sizeHint() const { return QSize(Theme::ipx(size_ + 6), Theme::ipx(size_ + 6)); }

void RPSymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double size = Theme::px(size_);
    painter.setOpacity(isDown() ? 0.6 : 1.0);
    painter.drawPixmap(QPointF((width() - size) / 2, (height() - size) / 2),
                       Symbols::pixmap(symbol_, Theme::textPrimary(), size, heavy_, devicePixelRatioF()));
}

UlvarLogo::UlvarLogo(double size, QWidget* parent) : QWidget(parent), size_(size)
{
    setFixedSize(Theme::ipx(size), Theme::ipx(size));
    setAttribute(Qt::WA_TranslucentBackground);
}

// Three separate strokes: the left arc, the diagonal and the right arc. Each moveTo() repeats the
// point where the last stroke ended, so the strokes meet by their round caps overlapping.
// Coordinates are grid units times size / 576: at size 288 the start (122, 126) lands on (61, 63).
QPainterPath UlvarLogo::curve(double size)
{
    const double s = size / 576;
    auto at = [s](double x, double y) { return QPointF(x * s, y * s); };
    QPainterPath path;
    path.moveTo(at(122, 126));
    path.cubicTo(at(48, 210), at(38, 382), at(130, 492));
    path.moveTo(at(130, 492));
    path.lineTo(at(458, 164));
    path.moveTo(at(458, 164));
    path.cubicTo(at(552, 257), at(552, 381), at(466, 486));
    return path;
}

void UlvarLogo::paint(QPainter& painter, double size)
{
    const double s = size / 576;
    // paint() can be called with any caller's painter, so the pen, brush and hints are put back at
    // the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(240, 242, 248), 24 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(curve(size));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::Pool::orange());
    struct Dot {
        double x, y, r;
    };
    // The circles must come after the curve: the large one covers the middle of the diagonal, and
    // the two small ones sit on the free ends of the arcs.
    for (const Dot& dot : {Dot{288, 288, 97}, Dot{122, 126, 31}, Dot{466, 486, 31}})
        painter.drawEllipse(QRectF((dot.x - dot.r) * s, (dot.y - dot.r) * s, 2 * dot.r * s, 2 * dot.r * s));
    painter.restore();
}

void UlvarLogo::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // width() is already the scaled size, so the mark must not be scaled through Theme again.
    paint(painter, width());
}

RPErrorRow::RPErrorRow(const QString& message, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    message_ = makeLabel(message, Theme::font(13), Theme::Pool::errorText(), this);
    message_->setWordWrap(true);
    // The stretch gives the message all the spare width, which pushes the button to the far end
    // and lets long text wrap.
    row->addWidget(message_, 1, Qt::AlignVCenter);
    retry_ = new Button(QStringLiteral("Retry"), Button::Kind::small, this);
    retry_->setSmallStyle(false, false);
    row->addWidget(retry_, 0, Qt::AlignVCenter);
    connect(retry_, &QAbstractButton::clicked, this, &RPErrorRow::retry);
}

namespace {

// The tone's square tile with the stack symbol.
class ToneTile : public QWidget {
public:
    ToneTile(QColor colour, QWidget* parent) : QWidget(parent), colour_(colour)
    {
        setFixedSize(Theme::ipx(38), Theme::ipx(38));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor fill = colour_;
        // The alpha is set on a copy, so the symbol below is still drawn in the full colour.
        fill.setAlphaF(0.14);
        Paint::fillStroke(painter, Paint::rounded(rect(), Theme::px(10)), fill, Qt::transparent);
        const double size = Theme::px(16);
        painter.drawPixmap(QPointF((width() - size) / 2, (height() - size) / 2),
                           Symbols::pixmap(QStringLiteral("square.stack.3d.up"), colour_, size, false, devicePixelRatioF()));
    }

private:
    QColor colour_;
};

} // namespace

TotalRow::TotalRow(const QString& tone, const QString& label, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, Theme::ipx(6), 0, Theme::ipx(6));
    row->setSpacing(Theme::ipx(12));
    row->addWidget(new ToneTile(Theme::Pool::tone(tone.toStdString()), this), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(Theme::ipx(2));
    texts->addWidget(makeLabel(label, Theme::font(12), Theme::textSecondary(), this));
    // The figure stays empty until the first setValue().
    value_ = makeLabel({}, Theme::font(15, Theme::Weight::semibold), Theme::textPrimary(), this);
    texts->addWidget(value_);
    row->addLayout(texts, 1);
    viewAll_ = new RPLinkButton(QStringLiteral("View All"), this);
    row->addWidget(viewAll_, 0, Qt::AlignVCenter);
    connect(viewAll_, &QAbstractButton::clicked, this, &TotalRow::viewAll);
}

void TotalRow::setValue(const QString& value) { value_->setText(value); }

} // namespace kovra
