/*
 * Puts a question to the user and hands back yes or no through a callback instead of a return
 * value. A model holds the function that over() makes; while the page lives, calling it leads to
 * ask(), which builds the box, ties the callback to finished and opens it. The buttons, the keys
 * and the window's close all end in accept or reject, so finished is the one place where the
 * dialog's answer is formed.
 */
#include "Views/Positions/ConfirmDialog.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Theme.hpp"
#include "Views/Portal/Portal.hpp"

namespace kovra {

ConfirmDialog::ConfirmDialog(const QString& message, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("confirmDialog"));
    setWindowTitle(QString::fromUtf8(title));
    setWindowModality(Qt::ApplicationModal);
    // Review lists hold whole addresses and call data on one line each: wide enough for them.
    setMinimumWidth(Theme::ipx(620));
    auto* stack = new QVBoxLayout(this);
    const int p = Theme::ipx(24);
    stack->setContentsMargins(p, p, p, p);
    stack->setSpacing(Theme::ipx(12));
    stack->addWidget(makeLabel(QString::fromUtf8(title), Theme::font(16, Theme::Weight::bold), Theme::textPrimary(), this));
    message_ = makeLabel(message, Theme::monoFont(12), Theme::textPrimary());
    message_->setObjectName(QStringLiteral("confirmMessage"));
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;} QScrollArea > QWidget > QWidget{background:transparent;}"));
    scroll->setWidget(message_);
    // The scroll area asks for the text's own height plus a small margin, but for no more than the
    // cap: if ipx returned its argument, a hint of 100 would give 108 and one of 900 would give
    // 420, the rest being reached by scrolling.
    scroll->setMinimumHeight(std::min(message_->sizeHint().height() + Theme::ipx(8), Theme::ipx(420)));
    stack->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new Button(QStringLiteral("Cancel"), Button::Kind::secondary, this);
    auto* ok = new Button(QStringLiteral("OK"), Button::Kind::primary, this);
    for (Button* button : {cancel, ok}) {
        button->setFixedWidth(Theme::ipx(120));
        button->setFocusPolicy(Qt::StrongFocus);
        buttons->addWidget(button);
    }
    stack->addLayout(buttons);
    connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    ok_ = ok;
    cancel_ = cancel;
    ok->setFocus();
}

std::function<void(const QString&, std::function<void(bool)>)> ConfirmDialog::over(QWidget* page)
{
    // The returned function can outlive the page, so it holds a guarded pointer, which turns null
    // when the page is destroyed.
    QPointer<QWidget> owner(page);
    return [owner](const QString& text, std::function<void(bool)> answer) {
        if (!owner) {
            answer(false);
            return;
        }
        ask(text, owner->window(), std::move(answer));
    };
}

ConfirmDialog* ConfirmDialog::ask(const QString& message, QWidget* parent, std::function<void(bool)> answer)
{
    auto* dialog = new ConfirmDialog(message, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, dialog, [answer = std::move(answer)](int result) mutable {
        if (!answer) return;
        // Moved out and cleared before the call, so a finished emitted again, even from inside the
        // callback, finds nothing left to run.
        auto once = std::move(answer);
        answer = nullptr;
        once(result == QDialog::Accepted);
    });
    dialog->open();
    return dialog;
}

QString ConfirmDialog::message() const
{
    return message_->text();
}

void ConfirmDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Only focus on Cancel turns the key into a refusal; from the message text or OK it
        // accepts.
        if (focusWidget() == cancel_) reject();
        else accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ConfirmDialog::paintEvent(QPaintEvent*)
{
    // The portal's card surface and outline: the box belongs to the portal pages that ask.
    QPainter painter(this);
    painter.fillRect(rect(), Portal::surface());
    painter.setPen(QPen(Portal::line2(), 1));
    // A 1-wide pen is centred on its path, so the half-unit inset keeps the outline inside: a 620
    // by 300 box is outlined from 0.5 to 619.5 across and 299.5 down.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace kovra
