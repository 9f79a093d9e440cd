/*
 * Builds the unlock screen and the wallet-reset dialog and ties their widgets to LoginModel and
 * ResetWalletModel, which hold the state and the rules. Input goes from the widgets to the model's
 * slots; the model answers with its changed signal, and a render step copies its state back into
 * the widgets. Writing text back could start that circle again, so both render steps set a field
 * only when it differs from the model. Each constructor renders once at its end, because the first
 * state is not announced by a signal the view could hear.
 */
#include "Views/Onboarding/LoginView.hpp"

#include <memory>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Theme.hpp"
#include "Views/Onboarding/AuthBackdrop.hpp"
#include "Views/Onboarding/AuthCard.hpp"
#include "Views/Onboarding/AuthHost.hpp"
#include "Views/Onboarding/AuthLinkButton.hpp"
#include "Views/Onboarding/AuthPasswordField.hpp"
#include "Views/Onboarding/AuthPrimaryButton.hpp"
#include "Views/Onboarding/OrbitLogo.hpp"
#include "Views/Onboarding/TitleGlow.hpp"
#include "Views/Onboarding/LoginModel.hpp"
#include "Views/Onboarding/OnboardingKit.hpp"

namespace kovra {

namespace {

// A symbol and text row on a rounded, faintly orange panel. The base class's icon and text are
// child widgets, so they are drawn over what is painted here.
class Notice : public SymbolLabel {
public:
    using SymbolLabel::SymbolLabel;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = Theme::orange();
        fill.setAlphaF(0.11f);
        QColor border = Theme::orange();
        border.setAlphaF(0.18f);
        Paint::fillStrokeRounded(painter, rect(), Theme::px(16), fill, border);
    }
};

} // namespace

LoginView::LoginView(AuthHost& host, QWidget* parent)
    : QWidget(parent), host_(host), model_(new LoginModel(host, this))
{
    auto* backdrop = new AuthBackdrop(this);
    auto* layout = new QVBoxLayout(this);
    // Without margins the backdrop covers the whole view; the card brings its own.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(backdrop);

    auto* card = new AuthCard;
    auto* stack = new QVBoxLayout(card);
    // The painted card sits inside margins that leave room for its shadow.
    stack->setContentsMargins(Theme::ipx(24 + 38), Theme::ipx(8 + 34), Theme::ipx(24 + 38), Theme::ipx(40 + 36));
    stack->setSpacing(Theme::ipx(22));

    auto* header = new QVBoxLayout;
    header->setSpacing(Theme::ipx(12));
    header->addWidget(new OrbitLogo(132), 0, Qt::AlignHCenter);
    QFont eyebrow = Theme::font(11.5, Theme::Weight::semibold);
    eyebrow.setLetterSpacing(QFont::AbsoluteSpacing, Theme::px(1.2));
    header->addWidget(makeLabel(QStringLiteral("Welcome Back to").toUpper(), eyebrow, Theme::textSecondary()), 0,
                      Qt::AlignHCenter);
    auto* name = makeLabel(QStringLiteral("Kovra"), Theme::font(48, Theme::Weight::bold), Theme::textPrimary());
    header->addWidget(name, 0, Qt::AlignHCenter);
    header->addWidget(makeLabel(QStringLiteral("Your crypto wallet. Smarter."), Theme::font(15), Theme::textSecondary()), 0,
                      Qt::AlignHCenter);
    stack->addLayout(header);
    QColor glowColour = Theme::orange();
    glowColour.setAlphaF(0.12f);
    new TitleGlow(name, glowColour, Theme::px(30), card);

    // The lockout notice is made when a lockout first shows it, in the place kept here.
    cardStack_ = stack;
    // Read before the password field is added. Only the header is in the stack by now, so the
    // index is 1 and the notice later lands between header and field.
    noticeIndex_ = stack->count();

    password_ = new AuthPasswordField(QStringLiteral("Enter your password"), card);
    stack->addWidget(password_);

    unlock_ = new AuthPrimaryButton(card);
    // This comes on top of the stack's own spacing, so the gap above the button is 22 + 4 = 26
    // before scaling.
    stack->addSpacing(Theme::ipx(4));
    stack->addWidget(unlock_);

    forgot_ = new AuthLinkButton(QStringLiteral("Forgot Password?"), card);
    stack->addSpacing(-Theme::ipx(2));
    stack->addWidget(forgot_, 0, Qt::AlignHCenter);

    // The card was made without a parent; adding it here gives it one, which then owns it.
    backdrop->content()->addWidget(card, 0, Qt::AlignHCenter);

    // The sheet gets a function that makes the dialog, not a finished one. Each dialog made has
    // its own ResetWalletModel, so its confirmation starts empty. The inner lambda reads the sheet
    // pointer only when the dialog asks to close, after this assignment is done.
    resetSheet_ = new AppSheet(this, [this]() -> QWidget* {
        auto* sheet = new ResetWalletSheet(host_);
        connect(sheet, &ResetWalletSheet::closeRequested, this, [this] { resetSheet_->setPresented(false); });
        return sheet;
    });

    // The field and the button lead to the same slot, which itself ignores an empty password, a
    // lockout or a check already running, so neither connection needs a condition.
    connect(password_, &AuthPasswordField::textChanged, model_, &LoginModel::setPassword);
    connect(password_, &AuthPasswordField::submitted, model_, &LoginModel::unlock);
    connect(unlock_, &QAbstractButton::clicked, model_, &LoginModel::unlock);
    connect(forgot_, &QAbstractButton::clicked, this, [this] { resetSheet_->setPresented(true); });
    connect(model_, &LoginModel::changed, this, &LoginView::render);
    // A wrong password is typed afresh: the emptied field takes the keyboard (and gets it back
    // when the alert that follows closes).
    connect(model_, &LoginModel::rejected, this, [this] { password_->edit()->setFocus(Qt::OtherFocusReason); });
    // The model read the lockout in its own constructor, before the connection above existed, so a
    // lockout already running would otherwise not show until the next change.
    render();
}

QWidget* LoginView::lockoutNotice() const
{
    return notice_;
}

// Runs on every change of the model, about once a second during a lockout, so it must stay cheap
// and leave unchanged text alone.
void LoginView::render()
{
    QString notice = model_->lockoutNotice();
    if (notice_ && !notice.isEmpty()) {
        notice_->set(QStringLiteral("exclamationmark.shield"), notice, Theme::orange());
    } else if (!notice.isEmpty()) {
        // Made as a child of the card, then inserted at the kept index. It is reused from then on,
        // with only its text replaced as the countdown runs.
        notice_ = new Notice(QStringLiteral("exclamationmark.shield"), notice, Theme::font(13.5), Theme::orange(), false,
                             cardStack_->parentWidget());
        notice_->layout()->setContentsMargins(Theme::ipx(14), Theme::ipx(12), Theme::ipx(14), Theme::ipx(12));
        cardStack_->insertWidget(noticeIndex_, notice_);
    }
    // Shows a notice that was just made and hides one whose lockout has ended; a hidden widget
    // takes no room in the layout, so the field moves up again.
    if (notice_) notice_->setVisible(!notice.isEmpty());
    // After a check the model has emptied its password, and this empties the field to match. While
    // typing the two are equal, and skipping the write keeps the cursor where it is. The text
    // change it causes ends in setPassword, which returns early on an equal value.
    if (password_->edit()->text() != model_->password()) password_->edit()->setText(model_->password());
    unlock_->setContent(model_->buttonTitle(), model_->isUnlocking(), model_->showsArrow());
    unlock_->setEnabled(model_->buttonEnabled());
}

ResetWalletSheet::ResetWalletSheet(AuthHost& host, QWidget* parent)
    : QWidget(parent), model_(new ResetWalletModel(host, this))
{
    setFixedWidth(Theme::ipx(420));
    auto* stack = new QVBoxLayout(this);
    int p = Theme::ipx(24);
    stack->setContentsMargins(p, p, p, p);
    stack->setSpacing(Theme::ipx(14));
    stack->addWidget(makeLabel(QStringLiteral("Reset Wallet"), Theme::font(20, Theme::Weight::bold), Theme::textPrimary()));
    stack->addWidget(wrappedLabel(QStringLiteral("This permanently removes all local wallet data. You will need your "
                                                 "recovery phrase to restore access."),
                                  Theme::font(13), Theme::textPrimary()));
    stack->addWidget(new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"),
                                     QStringLiteral("If you do not have your recovery phrase, you will lose access to your funds."),
                                     Theme::font(12.5), Theme::orange(), true));
    stack->addWidget(makeLabel(QStringLiteral("Type RESET to confirm"), Theme::font(12), Theme::textSecondary()));
    auto* input = new InputField(QStringLiteral("RESET"), false, this);
    field_ = input->edit();
    stack->addWidget(input);
    auto* row = new QHBoxLayout;
    cancel_ = new Button(QStringLiteral("Cancel"), Button::Kind::secondary, this);
    reset_ = new Button(QStringLiteral("Reset Wallet"), Button::Kind::primary, this);
    row->addWidget(cancel_);
    row->addWidget(reset_);
    stack->addLayout(row);

    // textEdited reports the user's edits only, not setText, so the upper-cased text written back
    // below does not come in again as input.
    connect(field_, &QLineEdit::textEdited, model_, &ResetWalletModel::setConfirmation);
    connect(cancel_, &QAbstractButton::clicked, this, &ResetWalletSheet::closeRequested);
    connect(reset_, &QAbstractButton::clicked, model_, &ResetWalletModel::reset);
    // The model asks to close after a failed reset as well as a successful one; Cancel sends the
    // same signal without going through the model.
    connect(model_, &ResetWalletModel::closeRequested, this, &ResetWalletSheet::closeRequested);
    auto render = [this] {
        if (field_->text() != model_->confirmation()) {
            // setText moves the cursor to the end, so its place is kept. Typing "e" after the R of
            // "RST" gives "ReST" with the cursor at 2; the text becomes "REST" and the cursor
            // stays at 2.
            int cursor = field_->cursorPosition();
            field_->setText(model_->confirmation());
            field_->setCursorPosition(cursor);
        }
        reset_->setText(model_->resetTitle());
        // Typing "reset" is enough, as the model upper-cases it, but a trailing space keeps the
        // button disabled. It is disabled too while the reset runs.
        reset_->setEnabled(model_->canReset());
    };
    connect(model_, &ResetWalletModel::changed, this, render);
    render();
}

// Draws the dialog's own rounded background and border, over which the child widgets are then
// painted.
void ResetWalletSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Paint::fillStrokeRounded(painter, rect(), Theme::px(16), Theme::background(), Theme::border());
}

} // namespace kovra
