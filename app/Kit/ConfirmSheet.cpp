/*
 * Builds the confirmation sheet once, in its constructor, from the given texts. The two buttons
 * only pass their clicks on as the signals cancelled and confirmed; the sheet neither closes
 * itself nor carries out the action, so its owner must connect to both.
 */
#include "Kit/ConfirmSheet.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

ConfirmSheet::ConfirmSheet(const Texts& texts, QWidget* parent) : QWidget(parent)
{
    setFixedWidth(Theme::ipx(420));
    auto* stack = new QVBoxLayout(this);
    const int p = Theme::ipx(28);
    stack->setContentsMargins(p, p, p, p);
    stack->setSpacing(Theme::ipx(12));
    stack->addWidget(makeLabel(texts.title, Theme::font(18, Theme::Weight::bold), Theme::textPrimary()));
    QLabel* message = makeLabel(texts.message, Theme::font(13), Theme::textSecondary());
    message->setObjectName(QStringLiteral("message"));
    // The width is fixed, so a long message has to wrap and add height instead.
    message->setWordWrap(true);
    stack->addWidget(message);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(Theme::ipx(10));
    buttons->addStretch(1);
    cancel_ = new Button(QStringLiteral("Cancel"), Button::Kind::small, this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    confirm_ = new Button(texts.confirm, Button::Kind::small, this);
    confirm_->setObjectName(QStringLiteral("confirm"));
    // The first flag is the destructive one, the second the primary one.
    confirm_->setSmallStyle(true, false);
    if (!texts.symbol.isEmpty()) confirm_->setSymbol(texts.symbol);
    buttons->addWidget(cancel_);
    buttons->addWidget(confirm_);
    stack->addSpacing(Theme::ipx(4));
    stack->addLayout(buttons);
    connect(cancel_, &QAbstractButton::clicked, this, &ConfirmSheet::cancelled);
    connect(confirm_, &QAbstractButton::clicked, this, &ConfirmSheet::confirmed);
    // Focus asked for before the sheet is visible is granted by Qt once it is shown.
    cancel_->setFocus();
}

} // namespace kovra
