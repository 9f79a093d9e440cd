#include "Views/Onboarding/OnboardingKit.hpp"

#include <QEvent>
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

CentredPage::CentredPage(QWidget* column, QWidget* parent, double margin, double topMargin)
    : QScrollArea(parent), column_(column), margin_(Theme::ipx(margin)), topMargin_(Theme::ipx(topMargin))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // The page places the column itself: at the centre once, then with its top edge held.
    setWidgetResizable(false);
    auto* inner = new QWidget;
    column_->setParent(inner);
    setWidget(inner);
    inner->setAutoFillBackground(false); // setWidget turned it on
    column_->installEventFilter(this);
    viewport()->installEventFilter(this);
}

void CentredPage::recentre()
{
    top_ = -1;
    relayout();
}

void CentredPage::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    relayout();
}

bool CentredPage::eventFilter(QObject* watched, QEvent* event)
{
    // The column's content changed size: place it again once its own layout has settled.
    if (watched == column_ && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &CentredPage::relayout, Qt::QueuedConnection);
    // A scroll bar that comes or goes narrows or widens the viewport.
    if (watched == viewport() && event->type() == QEvent::Resize) relayout();
    return QScrollArea::eventFilter(watched, event);
}

void CentredPage::relayout()
{
    const QSize area = viewport()->size();
    if (area.isEmpty()) return;
    // A column with a width limit (a card) takes that width when the window allows it.
    int width = std::min(column_->maximumWidth(), area.width() - 2 * margin_);
    width = std::max(width, column_->minimumSizeHint().width());
    int height = column_->hasHeightForWidth() ? column_->heightForWidth(width) : column_->sizeHint().height();
    height = std::max(height, column_->minimumSizeHint().height());
    // A new window size centres again; a scroll bar that appears for a taller column does not.
    if (top_ < 0 || placedIn_ != size()) {
        top_ = std::max(topMargin_, (area.height() - height) / 2);
        placedIn_ = size();
    }
    // The room below a column whose top is held goes before a scroll bar comes; and the column is
    // centred on the whole page, so a bar that comes or goes never shifts it under the pointer.
    const int bottom = top_ + height <= area.height() ? area.height() : top_ + height + topMargin_;
    widget()->resize(std::max(area.width(), width + 2 * margin_), bottom);
    const int left = std::min((size().width() - width) / 2, widget()->width() - width - margin_);
    column_->setGeometry(std::max(0, left), top_, width, height);
}

CentredPage* centredPage(QWidget* column, QWidget* parent)
{
    return new CentredPage(column, parent);
}

QLabel* wrappedLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = makeLabel(text, font, colour, parent);
    label->setWordWrap(true);
    return label;
}

AlertCard::AlertCard(const QString& title, const QString& message, const QString& actionTitle, QWidget* parent)
    : QWidget(parent)
{
    setFixedWidth(Theme::ipx(360));
    auto* stack = new QVBoxLayout(this);
    int p = Theme::ipx(22);
    stack->setContentsMargins(p, p, p, p);
    stack->setSpacing(Theme::ipx(10));
    stack->addWidget(wrappedLabel(title, Theme::font(16, Theme::Weight::bold), Theme::textPrimary(), this));
    stack->addWidget(wrappedLabel(message, Theme::font(13), Theme::textSecondary(), this));
    stack->addSpacing(Theme::ipx(4));
    if (actionTitle.isEmpty()) {
        ok_ = new Button(QStringLiteral("OK"), Button::Kind::primary, this);
        stack->addWidget(ok_);
    } else {
        // The action leads; OK only closes.
        auto* row = new QHBoxLayout;
        row->setSpacing(Theme::ipx(10));
        ok_ = new Button(QStringLiteral("OK"), Button::Kind::secondary, this);
        action_ = new Button(actionTitle, Button::Kind::primary, this);
        row->addWidget(ok_, 1);
        row->addWidget(action_, 1);
        stack->addLayout(row);
        connect(action_, &QAbstractButton::clicked, this, &AlertCard::action);
    }
    connect(ok_, &QAbstractButton::clicked, this, &AlertCard::done);
}

void AlertCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Paint::fillStrokeRounded(painter, rect(), Theme::px(16), Theme::background(), Theme::border());
}

} // namespace kovra
