/*
 * Builds a fixed-width modal dialog from a column of two labels and a button, and paints its
 * background and edge itself. The button closes it through accept().
 */
#include "Shell/AboutBox.hpp"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

AboutBox::AboutBox(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Kovra"));
    setModal(true);
    // The informative sentence sits on two or three lines, never squeezed into a narrow column.
    setFixedWidth(Theme::ipx(380));
    auto* stack = new QVBoxLayout(this);
    int p = Theme::ipx(24);
    stack->setContentsMargins(p, p, p, p);
    stack->setSpacing(Theme::ipx(10));
    text_ = makeLabel(QStringLiteral("Kovra"), Theme::font(20, Theme::Weight::bold), Theme::textPrimary(), this);
    stack->addWidget(text_);
    informative_ = makeLabel(
        QStringLiteral("Kovra desktop wallet for wallet management, swaps, and Vantri portfolio operations."),
        Theme::font(13), Theme::textSecondary(), this);
    // With the width fixed, a longer sentence adds lines and height instead of widening the box.
    informative_->setWordWrap(true);
    stack->addWidget(informative_);
    stack->addSpacing(Theme::ipx(8));
    ok_ = new Button(QStringLiteral("OK"), Button::Kind::primary, this);
    ok_->setFocusPolicy(Qt::StrongFocus);
    stack->addWidget(ok_);
    connect(ok_, &QAbstractButton::clicked, this, &QDialog::accept);
    // Focus starts on the button, so the keyboard can press it without tabbing first.
    ok_->setFocus();
}

QString AboutBox::text() const
{
    return text_->text();
}

QString AboutBox::informativeText() const
{
    return informative_->text();
}

void AboutBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::background());
    // Its own edge, where no window manager draws one.
    painter.setPen(QPen(Theme::white(0.1), 1));
    // Half of the 1-wide pen falls outside the rectangle, so the inset keeps the line within the
    // widget: at 380 wide the sides run at 0.5 and 379.5.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace kovra
