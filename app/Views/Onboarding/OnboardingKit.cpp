#include "Views/Onboarding/OnboardingKit.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

BackButton::BackButton(QWidget* parent) : QAbstractButton(parent)
{
    setText(QStringLiteral("Back"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize BackButton::sizeHint() const
{
    QFontMetrics metrics(Theme::font(13));
    return {Theme::ipx(14) + Theme::ipx(4) + metrics.horizontalAdvance(text()) + Theme::ipx(2),
            std::max(metrics.height(), Theme::ipx(14)) + Theme::ipx(4)};
}

void BackButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (isDown()) painter.setOpacity(0.7);
    double side = Theme::px(14);
    painter.drawPixmap(QPointF(0, (height() - side) / 2),
                       Symbols::pixmap(QStringLiteral("chevron.left"), Theme::textSecondary(), side, false, devicePixelRatioF()));
    painter.setFont(Theme::font(13));
    painter.setPen(Theme::textSecondary());
    painter.drawText(QRectF(side + Theme::px(4), 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

SymbolLabel::SymbolLabel(const QString& symbol, const QString& text, const QFont& font, const QColor& colour,
                         bool wrap, QWidget* parent)
    : QWidget(parent), icon_(new QLabel(this)), text_(new QLabel(this)), font_(font)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Theme::ipx(6));
    row->addWidget(icon_, 0, Qt::AlignTop);
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(wrap);
    text_->setFont(font);
    row->addWidget(text_, 1);
    // A line of text at least: a row that is shown later must not be squeezed below it.
    setMinimumHeight(QFontMetrics(font).height() + 2);
    set(symbol, text, colour);
}

void SymbolLabel::set(const QString& symbol, const QString& text, const QColor& colour)
{
    double side = QFontMetricsF(font_).height() * 0.9;
    icon_->setPixmap(Symbols::pixmap(symbol, colour, side, false, devicePixelRatioF()));
    text_->setText(text);
    QPalette palette = text_->palette();
    palette.setColor(QPalette::WindowText, colour);
    text_->setPalette(palette);
}

QString SymbolLabel::text() const
{
    return text_->text();
}

StepBadge::StepBadge(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setFont(Theme::font(12, Theme::Weight::semibold));
    setContentsMargins(Theme::ipx(10), Theme::ipx(4), Theme::ipx(10), Theme::ipx(4));
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Theme::textPrimary());
    setPalette(palette);
}

void StepBadge::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::surface());
    painter.drawPath(Paint::capsule(rect()));
    painter.end();
    QLabel::paintEvent(event);
}

QWidget* centredPage(QWidget* column, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* inner = new QWidget;
    inner->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(inner);
    int p = Theme::ipx(32);
    outer->setContentsMargins(p, p, p, p);
    outer->addStretch(1);
    // A column with a width limit (a card) takes that width.
    if (column->maximumWidth() < QWIDGETSIZE_MAX) column->setMinimumWidth(column->maximumWidth());
    // Stretches rather than an alignment: an aligned item gets its size hint's height, not the
    // height its wrapped texts need at the card's width.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(column);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    scroll->setWidget(inner);
    inner->setAutoFillBackground(false); // setWidget turned it on
    return scroll;
}

QLabel* wrappedLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = makeLabel(text, font, colour, parent);
    label->setWordWrap(true);
    return label;
}

AlertCard::AlertCard(const QString& title, const QString& message, QWidget* parent) : QWidget(parent)
{
    setFixedWidth(Theme::ipx(360));
    auto* stack = new QVBoxLayout(this);
    int p = Theme::ipx(22);
    stack->setContentsMargins(p, p, p, p);
    stack->setSpacing(Theme::ipx(10));
    stack->addWidget(wrappedLabel(title, Theme::font(16, Theme::Weight::bold), Theme::textPrimary(), this));
    stack->addWidget(wrappedLabel(message, Theme::font(13), Theme::textSecondary(), this));
    auto* ok = new Button(QStringLiteral("OK"), Button::Kind::primary, this);
    stack->addSpacing(Theme::ipx(4));
    stack->addWidget(ok);
    ok_ = ok;
    connect(ok, &QAbstractButton::clicked, this, &AlertCard::done);
}

void AlertCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Paint::fillStrokeRounded(painter, rect(), Theme::px(16), Theme::background(), Theme::border());
}

} // namespace kovra
