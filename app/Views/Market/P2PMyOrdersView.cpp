/*
 * Draws the sell orders page and rebuilds it from the model: the constructor sets up the fixed
 * parts (header, banner area, tabs card), and render() refills the banner and the card's state
 * area whenever changed() arrives. Clicks call the model, and what they change comes back through
 * changed(), so the view keeps no order data of its own. Widgets made in render() are replaced by
 * the next one, so nothing should hold on to them across a change.
 */
#include "Views/Market/P2PMyOrdersView.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Kit/Theme.hpp"
#include "Views/Market/P2PKit.hpp"
#include "Views/Market/P2PMyOrdersModel.hpp"
#include "Views/Market/P2PSegments.hpp"

namespace kovra {
namespace {

QLabel* cellText(const QString& text, const QColor& colour = Theme::textPrimary())
{
    return makeLabel(text, Theme::font(13), colour);
}

QLabel* smallLine(const QString& text, const QString& help, QWidget* parent)
{
    auto* line = makeLabel(text, Theme::font(12), Theme::textSecondary(), parent);
    line->setToolTip(help);
    return line;
}

// Stacks up to three lines: the amount with any reserved part beside it, then the queued and
// shrunk notes. Empty strings add no widget, so a plain order's cell is one line high.
QWidget* remainingCell(const P2POrderTexts::Remaining& remaining)
{
    auto* cell = new QWidget;
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::ipx(2));
    auto* amount = new QWidget(cell);
    auto* row = new QHBoxLayout(amount);
    row->setContentsMargins(0, 0, 0, 0);
    // No gap between the two labels, so amount and reserved part read as one text; any separating
    // space has to be in the strings.
    row->setSpacing(0);
    row->addWidget(makeLabel(remaining.amount, Theme::font(13), Theme::textPrimary(), amount));
    if (!remaining.reserved.isEmpty()) row->addWidget(makeLabel(remaining.reserved, Theme::font(13), Theme::textSecondary(), amount));
    row->addStretch(1);
    column->addWidget(amount);
    if (!remaining.queued.isEmpty())
        column->addWidget(smallLine(remaining.queued,
                                    QStringLiteral("The order book is full. Queued orders go on the book as room opens, "
                                                   "cheapest first, then oldest."),
                                    cell));
    if (!remaining.shrunk.isEmpty())
        column->addWidget(smallLine(remaining.shrunk, QStringLiteral("The pool sold some of these coins; listings don't lock them."), cell));
    return cell;
}

QWidget* pillCell(const QString& text, P2PPill::Kind kind)
{
    auto* cell = new QWidget;
    auto* row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new P2PPill(text, kind, cell));
    row->addStretch(1);
    return cell;
}

} // namespace

P2PMyOrdersView::P2PMyOrdersView(P2PMyOrdersModel* model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("p2pMyOrdersView"));
    // The Qt parent then deletes the model with the view; the pointer must not be null, and the
    // caller must not delete it as well.
    model_->setParent(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    page_ = new P2PPage(QStringLiteral("My Orders"), QStringLiteral("Open and past sell orders"), 1180, this);
    outer->addWidget(page_);
    connect(page_, &P2PPage::back, model_, &P2PMyOrdersModel::back);
    refresh_ = new P2PIconButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh"), page_);
    refresh_->setObjectName(QStringLiteral("p2pRefresh"));
    connect(refresh_, &QAbstractButton::clicked, model_, &P2PMyOrdersModel::load);
    page_->actions()->addWidget(refresh_);
    auto* newOrder = new P2PButton(QStringLiteral("New order"), true, false, QStringLiteral("tag"), page_);
    newOrder->setObjectName(QStringLiteral("p2pNewOrder"));
    connect(newOrder, &QAbstractButton::clicked, model_, &P2PMyOrdersModel::newOrder);
    page_->actions()->addWidget(newOrder);

    banner_ = new QWidget(page_);
    auto* bannerBox = new QVBoxLayout(banner_);
    bannerBox->setContentsMargins(0, 0, 0, 0);
    page_->content()->addWidget(banner_);
    const P2PTabsCard tabs = p2pTabsCard(model_, P2POrderTexts::tabs, &P2POrderTexts::tabLabel, page_);
    tabs.card->setObjectName(QStringLiteral("p2pOrdersCard"));
    segments_ = tabs.segments;
    state_ = tabs.state;
    page_->content()->addWidget(tabs.card);
    connect(model_, &P2PMyOrdersModel::changed, this, &P2PMyOrdersView::render);
    // Draws once before any load: loading_ starts out true in the model, so the page opens on the
    // loading note with Refresh spinning, though this view has sent no request yet.
    render();
}

void P2PMyOrdersView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt sends a show event each time the page reappears; the flag keeps that from loading again,
    // so later loads come from Refresh or a cancel.
    if (started_) return;
    started_ = true;
    model_->load();
}

void P2PMyOrdersView::render()
{
    const P2PMyOrdersModel& m = *model_;
    refresh_->setSpinning(m.loading());
    segments_->follow();

    clearLayout(banner_->layout());
    if (m.notice()) {
        auto* banner = new P2PBanner(P2PBanner::Tone::warn, {{*m.notice()}}, banner_);
        banner->setObjectName(QStringLiteral("p2pCancelFailed"));
        banner_->layout()->addWidget(banner);
    }
    // Both banners can show at once: cancel() clears both texts when it starts, so if A and B are
    // cancelled in turn and A succeeds while B fails, done() speaks of A and notice() of B.
    if (m.done()) {
        auto* done = new P2PNotice(true, *m.done(), banner_);
        done->setObjectName(QStringLiteral("p2pCancelDone"));
        banner_->layout()->addWidget(done);
    }
    if (m.confirming()) banner_->layout()->addWidget(confirmation());
    banner_->setVisible(banner_->layout()->count() > 0);

    // The cast is unchecked: it relies on p2pTabsCard() giving the state widget a QVBoxLayout.
    auto* box = static_cast<QVBoxLayout*>(state_->layout());
    clearLayout(box);
    // Must be reset before the switch: three of its cases return early, and table() has to be null
    // there rather than point at the table just cleared away.
    table_ = nullptr;
    switch (m.content()) {
    case P2PMyOrdersModel::Content::loading: box->addWidget(new P2PNote(QStringLiteral("Loading…"), false, state_)); return;
    case P2PMyOrdersModel::Content::error: box->addWidget(new P2PNote(*m.error(), true, state_)); return;
    case P2PMyOrdersModel::Content::empty: box->addWidget(new P2PNote(m.emptyText(), false, state_)); return;
    case P2PMyOrdersModel::Content::rows: break;
    }
    std::vector<std::vector<QWidget*>> cells;
    for (const auto& row : m.rows()) {
        std::vector<QWidget*> line;
        line.push_back(cellText(row.price));
        line.push_back(cellText(row.amount));
        line.push_back(remainingCell(row.remaining));
        line.push_back(pillCell(row.status, row.live ? P2PPill::Kind::open : P2PPill::Kind::closed));
        line.push_back(cellText(row.expires, Theme::textSecondary()));
        // Made for closed orders too, as an empty widget, so that each line has six cells to match
        // the six headers below.
        auto* actions = new QWidget;
        if (row.live) {
            auto* buttons = new QHBoxLayout(actions);
            buttons->setContentsMargins(0, 0, 0, 0);
            buttons->setSpacing(Theme::ipx(8));
            auto* change = new P2PButton(QStringLiteral("Change price"), false, true, QString(), actions);
            change->setObjectName(QStringLiteral("p2pChangePrice"));
            change->setToolTip(QStringLiteral("Cancel this and place a new order at a new price (new queue position)"));
            connect(change, &QAbstractButton::clicked, model_, &P2PMyOrdersModel::changePrice);
            buttons->addWidget(change);
            auto* cancel = new P2PButton(QStringLiteral("Cancel"), false, true, QString(), actions);
            cancel->setObjectName(QStringLiteral("p2pCancel:") + row.uuid);
            // Two things disable Cancel: busy, meaning a cancel sent through this model still
            // awaits its answer or the reload, which also gives the button its busy look; and
            // row.cancelPending, which comes with the order's row and disables without that look.
            const bool busy = m.cancelling(row.uuid);
            if (busy) cancel->setBusy(true, QStringLiteral("Cancel"));
            cancel->setEnabled(!busy && !row.cancelPending);
            // The uuid is copied because row ends with this pass of the loop, long before a click;
            // model_ as context ends the connection when the model goes.
            connect(cancel, &QAbstractButton::clicked, model_, [model = model_, uuid = row.uuid] { model->askCancel(uuid); });
            buttons->addWidget(cancel);
        }
        line.push_back(actions);
        cells.push_back(std::move(line));
    }
    table_ = new P2PTable({QStringLiteral("Price / Ulvar"), QStringLiteral("Amount"), QStringLiteral("Remaining"), QStringLiteral("Status"),
                           QStringLiteral("Expires"), QString()},
                          cells, {}, state_);
    table_->setObjectName(QStringLiteral("p2pOrdersTable"));
    box->addWidget(table_);
}

QWidget* P2PMyOrdersView::confirmation()
{
    const P2PMyOrdersModel& m = *model_;
    auto* card = new P2PCard(banner_);
    card->setObjectName(QStringLiteral("p2pCancelConfirm"));
    QVBoxLayout* stack = card->stack();
    stack->addWidget(makeLabel(QStringLiteral("Cancel this order?"), Theme::font(15, Theme::Weight::semibold), Theme::textPrimary(), card));
    // After a reload the order may no longer be in the list; then these rows are left out, while
    // the signed lines, which need only the uuid and the session, still show.
    if (const auto row = m.confirmingRow()) {
        stack->addWidget(new P2PRow(QStringLiteral("Price / Ulvar"), row->price, false, false, card));
        stack->addWidget(new P2PRow(QStringLiteral("Amount"), row->amount, false, false, card));
        stack->addWidget(new P2PRow(QStringLiteral("Remaining"), row->remaining.amount, false, false, card));
    }
    stack->addWidget(makeLabel(QStringLiteral("Check what you sign"), Theme::font(13, Theme::Weight::semibold), Theme::textPrimary(), card));
    stack->addWidget(p2pSignedLinesBlock(m.cancelLines(), card));
    stack->addWidget(new P2PNotice(true, QString::fromUtf8(P2PMyOrdersModel::signNote), card));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(Theme::ipx(10));
    auto* keep = new P2PButton(QStringLiteral("Keep order"), false, false, QString(), card);
    keep->setObjectName(QStringLiteral("p2pKeepOrder"));
    connect(keep, &QAbstractButton::clicked, model_, &P2PMyOrdersModel::keepOrder);
    buttons->addWidget(keep);
    auto* sign = P2PButton::wide(QStringLiteral("Sign & cancel"), card);
    sign->setObjectName(QStringLiteral("p2pSignCancel"));
    connect(sign, &QAbstractButton::clicked, model_, &P2PMyOrdersModel::confirmCancel);
    buttons->addWidget(sign, 1);
    stack->addLayout(buttons);
    return card;
}

} // namespace kovra
