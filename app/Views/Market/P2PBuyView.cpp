/*
 * Draws the purchase page from what its model reports and sends clicks and typed amounts back to
 * it. Two signals drive the drawing: offersChanged empties the page body and builds it anew, while
 * changed only refreshes the amount fields and replaces the card at the bottom. The body is a
 * single column, with a message card or the offers table first and the summary or pay card after
 * it. The amount fields are kept in a map by the offer's key, so a refresh can reach them without
 * building the table again. No purchase state is kept here; each drawing reads the model afresh.
 */
#include "Views/Market/P2PBuyView.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "Encoding/JS.hpp"
#include "Kit/Theme.hpp"
#include "Views/Market/P2PBuyModel.hpp"
#include "Views/Market/P2PKit.hpp"

namespace kovra {
namespace {

// Lays the parts out left to right in one widget, so that they fit into a single table cell. The
// layout makes the new box their parent, and the stretch at the end keeps them together at the
// left when the cell is wider. The parent may be null when the box is handed on to a table.
QWidget* beside(std::initializer_list<QWidget*> parts, double spacing, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Theme::ipx(spacing));
    for (QWidget* part : parts) row->addWidget(part);
    row->addStretch(1);
    return box;
}

QLabel* heading(const QString& text, QWidget* parent)
{
    return makeLabel(text, Theme::font(15, Theme::Weight::semibold), Theme::textPrimary(), parent);
}

// Wraps the lines in a box of their own, so that they sit closer together than the spacing of the
// card's stack would put them. Whether a line is drawn as a total or an error comes from the
// model's line.
void rows(QVBoxLayout* stack, const std::vector<P2PBuyModel::Line>& lines, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::ipx(2));
    for (const auto& line : lines) column->addWidget(new P2PRow(line.label, line.value, line.total, line.error, box));
    stack->addWidget(box);
}

} // namespace

// The view becomes the model's parent, so the model is destroyed with it and must not be owned
// elsewhere. The body gets its column here once; the rebuilds only empty and refill it.
P2PBuyView::P2PBuyView(P2PBuyModel* model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("p2pBuyView"));
    model_->setParent(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    page_ = new P2PPage(QStringLiteral("Buy Ulvar"), QStringLiteral("Pay in Tolk · you receive unsold Ulvar in a category A position"),
                        1180, this);
    outer->addWidget(page_);
    connect(page_, &P2PPage::back, model_, &P2PBuyModel::back);
    body_ = new QWidget(page_);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::ipx(14));
    page_->content()->addWidget(body_);
    // The two signals must stay apart: if changed also led to rebuild, the amount field would be
    // replaced while the user is typing in it, and would lose its focus and cursor.
    connect(model_, &P2PBuyModel::offersChanged, this, &P2PBuyView::rebuild);
    connect(model_, &P2PBuyModel::changed, this, &P2PBuyView::renderCard);
    // Drawn once right away, so the page has content before the model sends its first signal.
    rebuild();
}

// Qt calls this each time the page becomes visible, so the flag lets only the first showing start
// the model.
void P2PBuyView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (started_) return;
    started_ = true;
    model_->start();
}

P2PInput* P2PBuyView::amountInput(const std::string& orderUuid) const
{
    // The map holds a field only for offers that were picked when the table was last built, so
    // other keys give null, and so does any key on the pay step, where no table is built.
    auto found = inputs_.find(orderUuid);
    return found == inputs_.end() ? nullptr : found->second;
}

// Empties the body and fills it for the model's current content, then lets renderCard add the card
// below. Use it when the set of rows or the step changes; for a changed amount renderCard is
// enough.
void P2PBuyView::rebuild()
{
    // The cast holds because the constructor gave the body a QVBoxLayout and nothing replaces it.
    auto* column = static_cast<QVBoxLayout*>(body_->layout());
    clearLayout(column);
    // The fields and the bottom card lived in the layout just emptied. Their pointers are dropped
    // with it, or renderCard would write to, or remove, widgets of the previous drawing.
    inputs_.clear();
    dynamic_ = nullptr;
    const P2PBuyModel& m = *model_;
    // Made ahead for the three contents that are just a message. The pay and select cases delete
    // it and set it to null, so that no empty card is added after the switch.
    auto* card = new P2PCard(body_);
    switch (m.content()) {
    case P2PBuyModel::Content::loading:
        card->stack()->addWidget(new P2PNote(QStringLiteral("Loading offers…"), false, card));
        break;
    case P2PBuyModel::Content::opensSoon:
        card->stack()->addWidget(new P2PBanner(P2PBanner::Tone::info,
                                               {{QStringLiteral("Buying opens soon."), true},
                                                {QStringLiteral(" You can already list and cancel sell orders.")}},
                                               card));
        break;
    case P2PBuyModel::Content::firstGroup:
        card->stack()->addWidget(new P2PBanner(
            P2PBanner::Tone::info, {{QStringLiteral("Buying is open to a first group of addresses for now.")}}, card));
        break;
    case P2PBuyModel::Content::pay:
        delete card;
        card = nullptr;
        break;
    case P2PBuyModel::Content::select:
        delete card;
        card = nullptr;
        column->addWidget(offersCard(body_));
        break;
    }
    if (card) column->addWidget(card);
    // Must come after the table is in the column: it fills the new fields, marks the invalid ones,
    // and appends the summary or pay card, which is to stand below the offers.
    renderCard();
}

// Brings the page up to date without touching the offers table: first the text and outline of each
// picked offer's field, then the bottom card, which is thrown away and made anew from the model.
void P2PBuyView::renderCard()
{
    const P2PBuyModel& m = *model_;
    for (const auto& pick : m.pickList()) {
        // This key must be the same text as the offer key under which offersCard stored the field;
        // otherwise the lookup finds nothing and the field is passed over.
        const std::string key = JS::string(pick.ask.find("orderUuid"));
        if (P2PInput* input = amountInput(key)) {
            input->setText(pick.amount); // unchanged while typing: the field already holds it
            input->setError(!m.valid(key));
        }
    }
    // At most one of the two is true, as they need different contents. For example, select with no
    // picks gives no card, select with one pick gives the summary, and the pay step gives the pay
    // card whatever the number of picks.
    const bool pay = m.content() == P2PBuyModel::Content::pay;
    const bool summary = m.content() == P2PBuyModel::Content::select && m.pickCount() > 0;
    if (dynamic_) {
        // Its buttons may be the ones whose click brought this change: it goes once that ends.
        body_->layout()->removeWidget(dynamic_);
        dynamic_->hide();
        dynamic_->deleteLater();
        dynamic_ = nullptr;
    }
    // Checked only after the old card was taken away, so that unpicking the last offer makes the
    // summary disappear.
    if (!pay && !summary) return;
    auto* card = new P2PCard(body_);
    card->setObjectName(pay ? QStringLiteral("p2pPayCard") : QStringLiteral("p2pBuySummary"));
    if (pay) payCard(card->stack(), card);
    else summaryCard(card->stack(), card);
    body_->layout()->addWidget(card);
    dynamic_ = card;
}

// Builds the offers table, one row per offer with five cells in the order of the headers below:
// box, price, available amount, buy amount, seller. As a side effect it records the field of each
// picked offer in inputs_, so rebuild clears that map first.
QWidget* P2PBuyView::offersCard(QWidget* parent)
{
    const P2PBuyModel& m = *model_;
    auto* card = new P2PCard(parent);
    card->setObjectName(QStringLiteral("p2pOffers"));
    card->stack()->addWidget(heading(m.offersTitle(), card));
    const QString queue = m.queueNote();
    if (!queue.isEmpty()) card->stack()->addWidget(p2pWrapped(queue, Theme::font(13), Theme::textSecondary(), card));
    const auto offers = m.offers();
    if (offers.empty()) {
        card->stack()->addWidget(new P2PNote(QStringLiteral("No offers available right now."), false, card));
        return card;
    }
    // The cell widgets are made without a parent and collected by row; the table is given them all
    // at the end.
    std::vector<std::vector<QWidget*>> cells;
    for (const auto& offer : offers) {
        std::vector<QWidget*> row;
        auto* pick = new QCheckBox;
        pick->setObjectName(QStringLiteral("p2pPickOffer"));
        pick->setAccessibleName(QStringLiteral("Pick offer"));
        // Set before the signal is connected, as the initial check mark would otherwise arrive at
        // the model as a toggle and undo the pick.
        pick->setChecked(offer.picked);
        // A picked offer stays enabled even when it no longer counts as pickable, so the user can
        // still take it out of the purchase.
        pick->setEnabled(offer.pickable || offer.picked);
        // Queued: the table is made anew by the toggle, this box with it.
        connect(pick, &QCheckBox::toggled, model_, [model = model_, ask = offer.ask] { model->toggle(ask); }, Qt::QueuedConnection);
        row.push_back(pick);
        row.push_back(makeLabel(offer.price, Theme::font(13), Theme::textPrimary()));
        QWidget* available = makeLabel(offer.available, Theme::font(13), Theme::textPrimary());
        // The plain label is moved into a box with the mark beside it, and that box takes its
        // place as the cell, so the row keeps its five cells.
        if (offer.yours) available = beside({available, makeLabel(QStringLiteral("(yours)"), Theme::font(13), Theme::textSecondary())}, 4, nullptr);
        row.push_back(available);
        if (offer.picked) {
            auto* input = new P2PInput(QString(), QStringLiteral("Ulvar"), !offer.amountValid);
            input->setObjectName(QStringLiteral("p2pBuyAmount"));
            input->setMaximumWidth(Theme::ipx(160));
            // Filled before edited is connected, so putting the stored amount back is not reported
            // as typing. The key is captured by value because the offer belongs to a list that
            // ends with this method.
            input->setText(offer.amount);
            connect(input, &P2PInput::edited, model_, [model = model_, key = offer.key](const QString& text) { model->setAmount(key, text); });
            inputs_[offer.key] = input;
            row.push_back(input);
        } else {
            row.push_back(makeLabel(QStringLiteral("—"), Theme::font(13), Theme::textSecondary()));
        }
        row.push_back(beside({new P2PPill(offer.categoryA ? QStringLiteral("A") : QStringLiteral("B"),
                                          offer.categoryA ? P2PPill::Kind::a : P2PPill::Kind::b),
                              makeLabel(offer.seller, Theme::addressFont(13), Theme::textSecondary())},
                             6, nullptr));
        cells.push_back(std::move(row));
    }
    card->stack()->addWidget(new P2PTable({QString(), QStringLiteral("Price / Ulvar"), QStringLiteral("Available"),
                                           QStringLiteral("Buy amount"), QStringLiteral("Seller")},
                                          cells, {}, card));
    return card;
}

// Fills the card shown while offers are picked: the cost lines, the warnings that apply, what the
// next step does, and the button that starts the reservation. The balance and gas warnings are
// independent, so both can show at once.
void P2PBuyView::summaryCard(QVBoxLayout* stack, QWidget* card)
{
    const P2PBuyModel& m = *model_;
    stack->addWidget(heading(QStringLiteral("Summary"), card));
    rows(stack, m.summaryLines(), card);
    if (m.balanceShort())
        stack->addWidget(new P2PBanner(P2PBanner::Tone::warn, {{QStringLiteral("Your Tolk balance does not cover this payment.")}}, card));
    if (m.needsGas()) stack->addWidget(new P2PBanner(P2PBanner::Tone::warn, {{P2PBuy::gasNote()}}, card));
    stack->addWidget(p2pWrapped(QStringLiteral("The next step signs the order and reserves these offers for 5 minutes. You then pay "
                                               "the exact Tolk amount. If you don't pay, the offers are released."),
                                Theme::font(13), Theme::textSecondary(), card));
    // One place serves two messages. A notice from the model comes first; the one about unread
    // terms shows only without a notice, and only once the configuration is there, so it does not
    // appear while that is still loading.
    if (m.notice()) stack->addWidget(new P2PNotice(m.notice()->ok, m.notice()->text, card));
    else if (m.config() && !m.termsVersion())
        stack->addWidget(new P2PNotice(false, QString::fromUtf8(P2PBuyModel::termsUnread), card));
    auto* reserve = P2PButton::wide(QStringLiteral("Sign & reserve"), card);
    reserve->setObjectName(QStringLiteral("p2pReserve"));
    if (m.busy()) reserve->setBusy(true, QStringLiteral("Reserving…"));
    // Set after the busy state, so the model's canReserve decides last whether the button can be
    // clicked.
    reserve->setEnabled(m.canReserve());
    connect(reserve, &QAbstractButton::clicked, model_, &P2PBuyModel::reserve);
    stack->addWidget(reserve);
}

// Fills the card of the pay step. It is drawn again on each change of the model, which is how the
// remaining time, the busy state and the sent transfer come into view.
void P2PBuyView::payCard(QVBoxLayout* stack, QWidget* card)
{
    const P2PBuyModel& m = *model_;
    stack->addWidget(heading(QStringLiteral("Pay in Tolk"), card));
    auto* lines = new QWidget(card);
    auto* column = new QVBoxLayout(lines);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::ipx(2));
    for (const auto& line : m.payLines()) {
        auto* row = new P2PRow(line.label, line.value, line.total, line.error, lines);
        // The recipient and the exact amount can be copied and checked.
        row->value()->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The name is tied to the exact label "Time left" from the model; if that label is
        // reworded, the row loses its name. The other rows get an empty one.
        row->setObjectName(line.label == QStringLiteral("Time left") ? QStringLiteral("p2pTimeLeft") : QString());
        if (line.address) row->value()->setFont(Theme::addressFont(13.5, Theme::Weight::semibold));
        column->addWidget(row);
    }
    stack->addWidget(lines);
    stack->addWidget(p2pWrapped(QStringLiteral("This sends an Tolk transfer of the exact amount to the collection wallet. The amount's "
                                               "last digits identify your payment, so it still settles even if the network is slow."),
                                Theme::font(13), Theme::textSecondary(), card));
    // The order matters: once a transfer is sent, its hash is shown and the expiry warnings are
    // passed over, as telling the user to start again could lead to a second payment. Expired
    // comes before nearly expired, so only one of them shows.
    if (m.sent()) {
        // The model's sentence may be empty, and the general one then stands in, so the
        // transaction hash has words before it.
        QString text = m.sent()->sentence.isEmpty() ? QStringLiteral("Your Tolk transfer was sent.") : m.sent()->sentence;
        auto* sent = new P2PBanner(P2PBanner::Tone::info, {{text + QStringLiteral(" Transaction: ")}, {m.sent()->hash, true}}, card);
        sent->setObjectName(QStringLiteral("p2pSent"));
        sent->text()->setTextInteractionFlags(Qt::TextSelectableByMouse);
        sent->text()->setFont(Theme::addressFont(13));
        stack->addWidget(sent);
    } else if (m.expired()) {
        stack->addWidget(new P2PBanner(P2PBanner::Tone::warn, {{QStringLiteral("This reservation expired. Go back and start again.")}}, card));
    } else if (m.nearlyExpired()) {
        stack->addWidget(new P2PBanner(P2PBanner::Tone::warn,
                                       {{QStringLiteral("Less than a minute left — it's safer to let this expire and start again.")}}, card));
    }
    if (m.needsGas()) stack->addWidget(new P2PBanner(P2PBanner::Tone::warn, {{P2PBuy::gasNote()}}, card));
    if (m.notice()) stack->addWidget(new P2PNotice(m.notice()->ok, m.notice()->text, card));
    auto* buttons = new QWidget(card);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Theme::ipx(10));
    auto* cancel = new P2PButton(QStringLiteral("Cancel"), false, false, QString(), buttons);
    cancel->setObjectName(QStringLiteral("p2pCancel"));
    // While a request is under way the reservation cannot be cancelled from here.
    cancel->setEnabled(!m.busy());
    connect(cancel, &QAbstractButton::clicked, model_, &P2PBuyModel::cancel);
    row->addWidget(cancel);
    // After the transfer the pay button is not made at all; a button to the payment's status takes
    // its place, so this card offers no way to pay twice.
    if (m.sent()) {
        auto* view = new P2PButton(QStringLiteral("View payment status"), true, false, QString(), buttons);
        view->setObjectName(QStringLiteral("p2pViewPayment"));
        connect(view, &QAbstractButton::clicked, model_, &P2PBuyModel::viewPayment);
        row->addWidget(view, 1);
    } else {
        auto* pay = new P2PButton(m.payLabel(), true, false, QStringLiteral("cart"), buttons);
        pay->setObjectName(QStringLiteral("p2pPay"));
        // The caption comes from the model in both states, so the button says the same thing when
        // idle and when busy as far as this view is concerned.
        if (m.busy()) pay->setBusy(true, m.payLabel());
        pay->setEnabled(m.canPay());
        connect(pay, &QAbstractButton::clicked, model_, &P2PBuyModel::pay);
        row->addWidget(pay, 1);
    }
    stack->addWidget(buttons);
}

} // namespace kovra
