/*
 * Draws the history page from its model. The constructor builds the lasting frame (header, refresh
 * button, tabs card), and render() empties and refills only the state area each time the model
 * reports a change. The first show starts the load. Clicks on links, Open and Refresh go to the
 * model, whose next change signal brings control back to render().
 */
#include "Views/Market/P2PHistoryView.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Kit/RPKit.hpp"
#include "Kit/Theme.hpp"
#include "Views/Market/P2PHistoryModel.hpp"
#include "Views/Market/P2PKit.hpp"
#include "Views/Market/P2PSegments.hpp"

namespace kovra {
namespace {

QLabel* cellText(const QString& text, const QColor& colour = Theme::textPrimary())
{
    return makeLabel(text, Theme::font(13), colour);
}

QLabel* secondary(const QString& text) { return cellText(text, Theme::textSecondary()); }

// Lays the parts out in a row and makes the new cell their parent, so they are destroyed with it.
// The closing stretch takes the spare width and keeps the parts together at the leading edge.
QWidget* beside(std::initializer_list<QWidget*> parts)
{
    auto* cell = new QWidget;
    auto* row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Theme::ipx(6));
    for (QWidget* part : parts) {
        part->setParent(cell);
        row->addWidget(part, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
    return cell;
}

QWidget* pill(const QString& text, bool open)
{
    // Wrapped in a row so that the pill keeps its own width instead of filling the table cell.
    return beside({new P2PPill(text, open ? P2PPill::Kind::open : P2PPill::Kind::closed)});
}

} // namespace

P2PHistoryView::P2PHistoryView(P2PHistoryModel* model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("p2pHistoryView"));
    // The view becomes the model's owner, so the plain pointer stays valid for the view's life and
    // the caller must not delete the model.
    model_->setParent(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    page_ = new P2PPage(QStringLiteral("History"), QStringLiteral("Your buys, sales, payouts and claims"), 1180, this);
    outer->addWidget(page_);
    connect(page_, &P2PPage::back, model_, &P2PHistoryModel::back);
    refresh_ = new P2PIconButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh"), page_);
    refresh_->setObjectName(QStringLiteral("p2pRefresh"));
    connect(refresh_, &QAbstractButton::clicked, model_, &P2PHistoryModel::load);
    page_->actions()->addWidget(refresh_);
    const P2PTabsCard tabs = p2pTabsCard(model_, P2PHistoryTexts::tabs, &P2PHistoryTexts::tabLabel, page_);
    tabs.card->setObjectName(QStringLiteral("p2pHistoryCard"));
    segments_ = tabs.segments;
    state_ = tabs.state;
    page_->content()->addWidget(tabs.card);
    connect(model_, &P2PHistoryModel::changed, this, &P2PHistoryView::render);
    // Draws once without waiting for a signal. A fresh model counts as loading, so the page opens
    // with the loading note rather than an empty card.
    render();
}

void P2PHistoryView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt sends a show event each time the page is shown again; only the first one loads, and later
    // loads come from the refresh buttons.
    if (started_) return;
    started_ = true;
    model_->load();
}

// Gives plain text when the transaction has no address to open, else a button that shows the short
// text and has the full address as its tooltip.
QWidget* P2PHistoryView::link(const P2PTxLink& tx)
{
    if (tx.url.isEmpty()) return secondary(tx.shown);
    auto* button = new RPLinkButton(tx.shown);
    button->setObjectName(QStringLiteral("p2pTxLink"));
    button->setFont(Theme::addressFont(13, Theme::Weight::medium));
    button->setToolTip(tx.url);
    // The address is captured by value because tx belongs to a row list that render() drops when
    // it returns, long before a click.
    connect(button, &QAbstractButton::clicked, model_, [model = model_, url = tx.url] { model->openLink(url); });
    return beside({button});
}

void P2PHistoryView::render()
{
    const P2PHistoryModel& m = *model_;
    refresh_->setSpinning(m.loading());
    segments_->follow();
    // The cast relies on the tabs card giving its state widget a vertical box layout.
    auto* box = static_cast<QVBoxLayout*>(state_->layout());
    clearLayout(box);
    // The old table was in the layout just cleared, and the note states below return early, so the
    // pointer must be reset here for table() to give null in them.
    table_ = nullptr;
    switch (m.content()) {
    case P2PHistoryModel::Content::loading: box->addWidget(new P2PNote(QStringLiteral("Loading…"), false, state_)); return;
    // The text can be dereferenced because content() reports an error only when one is set.
    case P2PHistoryModel::Content::error: box->addWidget(new P2PNote(*m.error(), true, state_)); return;
    case P2PHistoryModel::Content::empty: box->addWidget(new P2PNote(m.emptyText(), false, state_)); return;
    case P2PHistoryModel::Content::claimsFailed: {
        auto* note = new P2PNote(QString::fromLatin1(P2PHistoryModel::claimsFailedText), true, state_);
        note->setObjectName(QStringLiteral("p2pClaimsFailed"));
        box->addWidget(note);
        auto* retry = new P2PButton(QStringLiteral("Refresh"), false, true, QString(), state_);
        retry->setObjectName(QStringLiteral("p2pClaimsRetry"));
        connect(retry, &QAbstractButton::clicked, model_, &P2PHistoryModel::load);
        box->addWidget(retry, 0, Qt::AlignHCenter);
        return;
    }
    case P2PHistoryModel::Content::rows: break;
    }
    // One inner list per row. Its cells must come in the same order and number as headers() gives
    // for the tab, so a new column has to be added in both places.
    std::vector<std::vector<QWidget*>> cells;
    switch (m.tab()) {
    case P2PHistoryTexts::Tab::buys:
        for (const auto& buy : m.buys()) {
            // A buy without a payment route still gets this blank widget, which keeps the row at
            // five cells.
            QWidget* open = new QWidget;
            if (!buy.paymentRoute.isEmpty()) {
                auto* button = new P2PButton(QStringLiteral("Open"), false, true, QString(), open);
                button->setObjectName(QStringLiteral("p2pOpenPayment"));
                connect(button, &QAbstractButton::clicked, model_, [model = model_, route = buy.paymentRoute] { model->openPayment(route); });
                auto* row = new QHBoxLayout(open);
                row->setContentsMargins(0, 0, 0, 0);
                row->addWidget(button);
            }
            cells.push_back({secondary(buy.date), cellText(buy.amount), pill(buy.status, buy.settled), link(buy.tx), open});
        }
        break;
    case P2PHistoryTexts::Tab::sales:
        for (const auto& sale : m.sales()) {
            // Three cases: a dash when the sale has no payout, the status with a link when the
            // payout has a transaction, and the status alone otherwise.
            QWidget* payout = !sale.payout        ? secondary(QStringLiteral("—"))
                              : sale.payoutHasTx ? beside({secondary(sale.payoutStatus), link(sale.payoutTx)})
                                                 : beside({secondary(sale.payoutStatus)});
            cells.push_back({secondary(sale.date), cellText(sale.price), cellText(sale.sold), cellText(sale.received), payout});
        }
        break;
    case P2PHistoryTexts::Tab::claims:
        for (const auto& claim : m.claims())
            cells.push_back({secondary(claim.date), cellText(claim.kind), cellText(claim.value), pill(claim.status, claim.paid), link(claim.tx)});
        break;
    }
    // Reached only in the rows state, so table() gives a table exactly when rows are on show.
    table_ = new P2PTable(P2PHistoryTexts::headers(m.tab()), cells, {}, state_);
    table_->setObjectName(QStringLiteral("p2pHistoryTable"));
    box->addWidget(table_);
}

} // namespace kovra
