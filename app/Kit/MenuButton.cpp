#include "Kit/MenuButton.hpp"

#include <QMenu>
#include <QPainter>

#include "Kit/Paint.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

MenuButton::MenuButton(const QString& title, QWidget* parent) : QAbstractButton(parent), menu_(new QMenu(this))
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!menu_->isEmpty()) menu_->popup(mapToGlobal(QPoint(0, height() + Theme::ipx(4))));
    });
}

void MenuButton::setTitle(const QString& title)
{
    if (title == text()) return;
    setText(title);
    updateGeometry();
    update();
}

void MenuButton::setChoices(const QStringList& titles, int checked)
{
    if (titles == titles_ && checked == checked_) return;
    titles_ = titles;
    checked_ = checked;
    menu_->clear();
    for (int i = 0; i < titles.size(); ++i) {
        // Titles come from data (a user's network names): an "&" is a letter, not a shortcut mark.
        QString title = titles[i];
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* action = menu_->addAction(title, this, [this, i] { emit chosen(i); });
        action->setCheckable(true);
        action->setChecked(i == checked);
    }
}

QSize MenuButton::sizeHint() const
{
    QFontMetrics metrics(Theme::font(13, Theme::Weight::semibold));
    return {metrics.horizontalAdvance(text()) + Theme::ipx(8 + 12 + 16), metrics.height() + Theme::ipx(14)};
}

void MenuButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) painter.setOpacity(0.7);
    const QFont font = Theme::font(13, Theme::Weight::semibold);
    painter.setFont(font);
    painter.setPen(underMouse() ? Theme::textPrimary() : Theme::scaled(Theme::textPrimary(), 0.9));
    const double x = Theme::px(8);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(text());
    painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    const double side = Theme::px(12);
    painter.drawPixmap(QPointF(x + textWidth + Theme::px(6), (height() - side) / 2),
                       Symbols::pixmap(QStringLiteral("chevron.down"), Theme::textSecondary(), side, true, devicePixelRatioF()));
    if (hasFocus())
        Paint::fillStrokeRounded(painter, QRectF(rect()), Theme::px(6), Qt::transparent, Theme::scaled(Theme::orange(), 0.6));
}

} // namespace kovra
