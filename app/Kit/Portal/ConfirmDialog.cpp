/*
 * Asks a question in a window and hands a yes or no to a callback. Both public constructors make a
 * body widget and delegate to the private one, which adds the title, a scroll area and the
 * buttons. ask() passes the new box to opened(), which ties the callback to the dialog's finished
 * signal. over() and reviewOver() return functions that call ask() later, after checking that the
 * page still exists.
 */
#include "Kit/Portal/ConfirmDialog.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Portal/DepositReviewList.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

namespace {

QLabel* messageLabel(const QString& message)
{
    QLabel* label = makeLabel(message, Theme::monoFont(12), Theme::textPrimary());
    label->setObjectName(QStringLiteral("confirmMessage"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

} // namespace

ConfirmDialog::ConfirmDialog(const QString& message, QWidget* parent) : ConfirmDialog(messageLabel(message), parent)
{
    // The delegated constructor has already put the body into the dialog, so the search by name
    // finds it. review_ stays null here, as message_ does for a review.
    message_ = findChild<QLabel*>(QStringLiteral("confirmMessage"));
}

ConfirmDialog::ConfirmDialog(const Review& review, QWidget* parent) : ConfirmDialog(new DepositReviewList(review), parent)
{
    review_ = findChild<DepositReviewList*>();
}

ConfirmDialog::ConfirmDialog(QWidget* body, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("confirmDialog"));
    setWindowTitle(QString::fromUtf8(title));
    setWindowModality(Qt::ApplicationModal);
    // Review lists hold whole addresses on one line each: wide enough for them.
    setMinimumWidth(Theme::ipx(620));
    auto* stack = new QVBoxLayout(this);
    const int p = Theme::ipx(24);
    stack->setContentsMargins(p, p, p, p);
    stack->setSpacing(Theme::ipx(12));
    stack->addWidget(makeLabel(QString::fromUtf8(title), Theme::font(16, Theme::Weight::bold), Theme::textPrimary(), this));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;} QScrollArea > QWidget > QWidget{background:transparent;}"));
    scroll->setWidget(body);
    // A body 300 high asks for 308, while one of 900 stops at 560 and scrolls (before scaling).
    scroll->setMinimumHeight(std::min(body->sizeHint().height() + Theme::ipx(8), Theme::ipx(560)));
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

template <typename Question>
std::function<void(const Question&, std::function<void(bool)>)> ConfirmDialog::overPage(QWidget* page)
{
    // The returned function may run long after this call; the guarded pointer turns null when the
    // page is deleted, and the answer is then false with no box opened.
    QPointer<QWidget> owner(page);
    return [owner](const Question& question, std::function<void(bool)> answer) {
        if (!owner) {
            answer(false);
            return;
        }
        ask(question, owner->window(), std::move(answer));
    };
}

std::function<void(const QString&, std::function<void(bool)>)> ConfirmDialog::over(QWidget* page)
{
    return overPage<QString>(page);
}

std::function<void(const ConfirmDialog::Review&, std::function<void(bool)>)> ConfirmDialog::reviewOver(QWidget* page)
{
    return overPage<Review>(page);
}

ConfirmDialog* ConfirmDialog::ask(const QString& message, QWidget* parent, std::function<void(bool)> answer)
{
    return opened(new ConfirmDialog(message, parent), std::move(answer));
}

ConfirmDialog* ConfirmDialog::ask(const Review& review, QWidget* parent, std::function<void(bool)> answer)
{
    return opened(new ConfirmDialog(review, parent), std::move(answer));
}

ConfirmDialog* ConfirmDialog::opened(ConfirmDialog* dialog, std::function<void(bool)> answer)
{
    // The box deletes itself once closed, so callers must not keep the returned pointer past the
    // answer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, dialog, [answer = std::move(answer)](int result) mutable {
        if (!answer) return;
        // The callback is moved out and cleared before it runs, so a second finished signal finds
        // nothing to call.
        auto once = std::move(answer);
        answer = nullptr;
        once(result == QDialog::Accepted);
    });
    dialog->open();
    return dialog;
}

QString ConfirmDialog::message() const
{
    // Exactly one of message_ and review_ is set, according to the constructor used.
    return message_ ? message_->text() : QString::fromStdString(review_->review().text());
}

void ConfirmDialog::keyPressEvent(QKeyEvent* event)
{
    // Return rejects only while Cancel has the focus; with the focus on OK or in the text it
    // accepts. Other keys go to QDialog, which rejects on Escape.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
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
    painter.fillRect(rect(), Theme::Portal::surface());
    painter.setPen(QPen(Theme::Portal::line2(), 1));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace kovra
