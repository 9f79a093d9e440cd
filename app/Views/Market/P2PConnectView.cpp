/*
 * Draws the market connection page as one card whose content depends on how far the sign-in has
 * come: the account list, the check of what is signed, or the positions. Each change of the model
 * throws the content away and builds it anew, so the widgets keep no state that must be updated.
 * Clicks go to the model, whose changed signal leads back to render. Work that a click on a widget
 * starts may replace that same widget, so deletion and account choice are put off to a later turn
 * of the event loop.
 */
#include "Views/Market/P2PConnectView.hpp"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "Kit/Paint.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Views/Market/P2PConnectModel.hpp"
#include "Views/Market/P2PKit.hpp"

namespace kovra {
namespace {

// One account: its name over its address, the wallet symbol at the right; orange outline when
// chosen. A click anywhere on it chooses it.
class AccountRow : public QWidget {
public:
    // The row is fixed once built: a new choice is shown by making the list again, not by updating
    // the row. The callback runs from inside the row's own mouse event, so it must not destroy the
    // row directly.
    AccountRow(const P2PService::Account& account, bool chosen, std::function<void()> choose, QWidget* parent)
        : QWidget(parent), chosen_(chosen), choose_(std::move(choose))
    {
        setObjectName(QStringLiteral("p2pAccount"));
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(Theme::ipx(14), Theme::ipx(12), Theme::ipx(14), Theme::ipx(12));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(Theme::ipx(2));
        texts->addWidget(makeLabel(QString::fromStdString(account.name), Theme::font(14, Theme::Weight::semibold), Theme::textPrimary(), this));
        texts->addWidget(makeLabel(QString::fromStdString(account.address), Theme::monoFont(12), Theme::textSecondary(), this));
        row->addLayout(texts, 1);
        auto* mark = new QLabel(this);
        // Drawn for the screen's pixel ratio at the time the row is built, so the symbol stays
        // sharp on dense displays.
        mark->setPixmap(Symbols::pixmap(QStringLiteral("wallet.pass"), Theme::textSecondary(), Theme::px(16), false, devicePixelRatioF()));
        row->addWidget(mark);
    }
    bool chosen() const { return chosen_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Qt sends the release to the widget that was pressed even when the pointer has left it,
        // so the position is checked: dragging off the row before letting go chooses nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) choose_();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Moved in by half a unit on each side so that a one-unit outline is not cut off at the
        // edge: a row of 100 by 40 is drawn as 99 by 39, starting at 0.5, 0.5.
        Paint::fillStrokeRounded(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::px(10), Theme::white(0.03),
                                 chosen_ ? Theme::Market::orange() : Theme::Market::glassBorder());
    }

private:
    bool chosen_;
    std::function<void()> choose_;
};

} // namespace

// The view becomes the model's parent, so the two end together. The page and card are made once;
// only the body inside the card is replaced later, and the first render fills it before the model
// has sent anything.
P2PConnectView::P2PConnectView(P2PConnectModel* model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("p2pConnectView"));
    model_->setParent(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new P2PPage(QStringLiteral("Connect to P2P"), QStringLiteral("Your P2P identity is the account's address"), 560, this);
    outer->addWidget(page);
    connect(page, &P2PPage::back, model_, &P2PConnectModel::back);
    card_ = new P2PCard(page);
    page->content()->addWidget(card_);
    connect(model_, &P2PConnectModel::changed, this, &P2PConnectView::render);
    render();
}

void P2PConnectView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Showing the page again, for instance after returning to it, must not read the accounts a
    // second time.
    if (started_) return;
    started_ = true;
    model_->start();
}

// Replaces the card's body and lets one of three methods fill it. Those methods add to body_ and
// expect its column, so they may be called only from here, after both are made.
void P2PConnectView::render()
{
    // The card's content is made anew; the old one leaves at once and goes on the next turn.
    if (body_) {
        body_->hide();
        // Not deleted at once, because the change may come from a click on a button inside this
        // body, whose signal is still being handled.
        body_->deleteLater();
    }
    body_ = new QWidget(card_);
    auto* stack = new QVBoxLayout(body_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(Theme::ipx(10));
    card_->stack()->addWidget(body_);
    // Positions come first, so a finished sign-in is shown whatever else is set. A waiting
    // challenge comes next, and the account list is what remains, also after a failure, which
    // drops the challenge.
    if (model_->position()) positions();
    else if (model_->confirming()) confirmation();
    else accountList();
    // Shown now rather than on the layout's next turn, so the card is never seen empty between
    // the old content leaving and the new one coming.
    body_->show();
}

// Fills the body for the first step. The list, the selection, the error and the button's state are
// all read from the model, so choosing another account shows up through the next render.
void P2PConnectView::accountList()
{
    QVBoxLayout* stack = static_cast<QVBoxLayout*>(body_->layout());
    stack->addWidget(makeLabel(QStringLiteral("Choose the account that holds your release-pool position"), Theme::font(13),
                               Theme::textSecondary(), body_));
    const auto& accounts = model_->accounts();
    if (accounts.empty())
        stack->addWidget(new P2PNote(QStringLiteral("No accounts found. Import your release-pool wallet first (see below)."), false, body_));
    // Before an account is chosen the selection is empty and equals no address, so no row gets the
    // orange outline.
    for (const auto& account : accounts) {
        const QString address = QString::fromStdString(account.address);
        // Chosen on the next turn: choosing makes the list anew, this row with it.
        QPointer<P2PConnectModel> model(model_);
        // The callback holds the address by value, since the model may replace its account list
        // before the queued call runs. The guarded pointer turns null when the model is destroyed,
        // and the call then does nothing.
        stack->addWidget(new AccountRow(account, model_->selected() == address, [model, address] {
            QMetaObject::invokeMethod(model, [model, address] { if (model) model->select(address); }, Qt::QueuedConnection);
        }, body_));
    }
    stack->addSpacing(Theme::ipx(6));
    stack->addWidget(new P2PBanner(
        P2PBanner::Tone::info,
        {{QStringLiteral("A native Ulvar address is the same as the EVM address of the same key. To bring a release-pool "
                         "wallet in: import its Helvo seed phrase (desktop account ")},
         {QStringLiteral("k"), false, true},
         {QStringLiteral(" = Helvo Ulvar account ")},
         {QStringLiteral("k"), false, true},
         {QStringLiteral("), or export the Helvo Ulvar account's private key and use Import Private Key. Helvo sync does ")},
         {QStringLiteral("not"), true},
         {QStringLiteral(" carry Ulvar accounts.")}},
        body_));
    // A failure of either step ends up here, as it returns the page to this list.
    if (model_->error()) stack->addWidget(new P2PNotice(false, *model_->error(), body_));
    stack->addSpacing(Theme::ipx(6));
    auto* connectButton = P2PButton::wide(QStringLiteral("Connect & Sign"), body_);
    connectButton->setObjectName(QStringLiteral("p2pConnect"));
    if (model_->busy()) connectButton->setBusy(true, QStringLiteral("Preparing…"));
    // Needs a chosen account and no running request, the same conditions that connect checks
    // itself, so an enabled button is not ignored for either reason.
    connectButton->setEnabled(model_->canConnect());
    connect(connectButton, &QAbstractButton::clicked, model_, &P2PConnectModel::connect);
    stack->addWidget(connectButton);
}

// Fills the body while a challenge waits: the lines that will be signed, the note on what the
// signature does, and the two ways on. Nothing is signed until the Sign button is clicked.
void P2PConnectView::confirmation()
{
    QVBoxLayout* stack = static_cast<QVBoxLayout*>(body_->layout());
    stack->addWidget(makeLabel(QStringLiteral("Check what you sign"), Theme::font(15, Theme::Weight::semibold), Theme::textPrimary(), body_));
    QWidget* lines = p2pSignedLinesBlock(model_->signedLines(), body_);
    stack->addWidget(lines);
    auto* note = new P2PNotice(true, QString::fromUtf8(P2PConnectModel::signNote), body_);
    note->setObjectName(QStringLiteral("p2pSignNote"));
    stack->addWidget(note);
    if (model_->error()) stack->addWidget(new P2PNotice(false, *model_->error(), body_));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(Theme::ipx(10));
    auto* back = new P2PButton(QStringLiteral("Back"), false, false, QString(), body_);
    // Matches the model's cancel, which ignores the call while signing; an enabled button would
    // then seem to do nothing.
    back->setEnabled(!model_->busy());
    connect(back, &QAbstractButton::clicked, model_, &P2PConnectModel::cancel);
    buttons->addWidget(back);
    auto* sign = P2PButton::wide(QStringLiteral("Sign"), body_);
    sign->setObjectName(QStringLiteral("p2pSign"));
    if (model_->busy()) sign->setBusy(true, QStringLiteral("Signing…"));
    // Set after the busy caption, so that a signature under way cannot be started again from here.
    sign->setEnabled(!model_->busy());
    connect(sign, &QAbstractButton::clicked, model_, &P2PConnectModel::sign);
    buttons->addWidget(sign, 1);
    stack->addLayout(buttons);
}

// Fills the body once the positions were read. Continue is offered even when the list is empty,
// since the account is signed in either way.
void P2PConnectView::positions()
{
    QVBoxLayout* stack = static_cast<QVBoxLayout*>(body_->layout());
    auto* title = makeLabel(model_->positionsTitle(), Theme::font(15, Theme::Weight::semibold), Theme::textPrimary(), body_);
    title->setObjectName(QStringLiteral("p2pPositionsTitle"));
    stack->addWidget(title);
    const auto rows = model_->positions();
    if (rows.empty())
        stack->addWidget(new P2PNote(
            QStringLiteral("This account has no release-pool position. Pick a different account, or import the right wallet."), false, body_));
    for (const auto& position : rows) {
        auto* row = new QHBoxLayout;
        row->addWidget(makeLabel(position.where, Theme::font(13), Theme::textSecondary(), body_));
        row->addStretch(1);
        // The unsold and free amounts are two labels so that they can differ in colour. The text
        // of the first already ends with the separator, and the row's spacing is 0, so they read
        // as one line.
        row->addWidget(makeLabel(position.unsold, Theme::font(13), Theme::textPrimary(), body_));
        row->addWidget(makeLabel(position.free, Theme::font(13), Theme::Market::green(), body_));
        row->setSpacing(0);
        stack->addLayout(row);
    }
    stack->addSpacing(Theme::ipx(6));
    auto* proceed = P2PButton::wide(QStringLiteral("Continue"), body_);
    proceed->setObjectName(QStringLiteral("p2pContinue"));
    connect(proceed, &QAbstractButton::clicked, model_, &P2PConnectModel::proceed);
    stack->addWidget(proceed);
}

} // namespace kovra
