/*
 * Keeps the market's home page in step with its model: each changed signal runs render, which
 * picks the loading, explainer or trading content. If the trading page already stands and all that
 * surrounds the book's rows equals the stored frame, only the table hears of the new offers, and
 * it calls back into makeAsk and updateAsk. Otherwise the content is cleared and built anew. Both
 * callbacks read asks_ by row index, so it must hold the new offers before the table is given
 * their keys. rows_ remembers what each row displays, so an offer that didn't change costs one
 * comparison.
 */
#include "Views/Market/P2PHomeView.hpp"

#include <algorithm>

#include <QGridLayout>
#include <QResizeEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Kit/LineLabel.hpp"
#include "Kit/Theme.hpp"
#include "Views/Market/P2PExplainerView.hpp"
#include "Views/Market/P2PHomeModel.hpp"
#include "Views/Market/P2PKit.hpp"

namespace kovra {
namespace {

QLabel* secondary(const QString& text, QWidget* parent)
{
    return makeLabel(text, Theme::font(13), Theme::textSecondary(), parent);
}

QLabel* cardTitle(const QString& text, QWidget* parent)
{
    return makeLabel(text, Theme::font(15, Theme::Weight::semibold), Theme::textPrimary(), parent);
}

// A cell of widgets side by side.
QWidget* beside(std::initializer_list<QWidget*> parts, double spacing)
{
    // The cell starts without a parent, as the table sets one when it adopts the row; adding the
    // parts to the layout makes them the cell's children.
    auto* cell = new QWidget;
    auto* row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Theme::ipx(spacing));
    for (QWidget* part : parts) row->addWidget(part, 0, Qt::AlignVCenter);
    return cell;
}

// The book's rows are known by their offer.
std::vector<QString> offerKeys(const std::vector<P2PHomeModel::Ask>& asks)
{
    // Key i stands for offer i, the same index the table hands back to makeAsk and updateAsk.
    std::vector<QString> keys;
    keys.reserve(asks.size());
    for (const auto& ask : asks) keys.push_back(ask.orderUuid);
    return keys;
}

// The order book with the trade history at its right, or under it where the page is too narrow
// for both side by side: neither card is ever cut.
class BookAndTrades : public QWidget {
public:
    BookAndTrades(QWidget* book, QWidget* trades, QWidget* parent)
        : QWidget(parent), book_(book), trades_(trades), box_(new QBoxLayout(QBoxLayout::LeftToRight, this))
    {
        setObjectName(QStringLiteral("p2pBookAndTrades"));
        box_->setContentsMargins(0, 0, 0, 0);
        box_->setSpacing(Theme::ipx(14));
        // The book's stretch gives it the width the trades leave, and the top alignment keeps the
        // shorter card from being centred against the taller one.
        box_->addWidget(book_, 1, Qt::AlignTop);
        if (trades_) box_->addWidget(trades_, 0, Qt::AlignTop);
        // The width here is just the one a new widget starts with; resizeEvent decides again once
        // the real one is known.
        arrange(width());
    }
    bool stacked() const { return box_->direction() == QBoxLayout::TopToBottom; }
    // As narrow as the wider card: the two go one under the other before anything is cut.
    QSize minimumSizeHint() const override
    {
        // The layout's own minimum would be the sum of both cards while they stand side by side,
        // and that would keep the page from ever getting narrow enough to stack them.
        const QSize book = book_->minimumSizeHint();
        if (!trades_) return book;
        return {std::max(book.width(), sideWidth()), book.height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        arrange(event->size().width());
    }

private:
    static int sideWidth() { return Theme::ipx(340); }
    void arrange(int width)
    {
        if (!trades_) return;
        // With a book that needs 500, at scale one, both fit side by side from 500 + 14 + 340 =
        // 854; at 853 they stack.
        const bool side = width >= book_->minimumSizeHint().width() + box_->spacing() + sideWidth();
        const auto direction = side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        // The width is checked along with the direction because the box starts left to right: by
        // direction alone it would look settled before the trades ever got their fixed width.
        if (box_->direction() == direction && trades_->minimumWidth() == (side ? sideWidth() : 0)) return;
        box_->setDirection(direction);
        if (side) trades_->setFixedWidth(sideWidth());
        else {
            // Undoes setFixedWidth, which set both bounds, so the stacked card can take the full
            // width.
            trades_->setMinimumWidth(0);
            trades_->setMaximumWidth(QWIDGETSIZE_MAX);
        }
    }

    QWidget* book_;
    // Null when the page shows no trade history; the book then has the whole width and arrange
    // does nothing.
    QWidget* trades_;
    QBoxLayout* box_;
};

} // namespace

P2PHomeView::P2PHomeView(P2PHomeModel* model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("p2pHomeView"));
    // As a child of the view the model is deleted with it, which is what lets the button handlers
    // keep plain pointers to the model.
    model_->setParent(this);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    connect(model_, &P2PHomeModel::changed, this, &P2PHomeView::render);
    // Shows the model's present state at once; otherwise the page would stay empty until the first
    // changed signal.
    render();
}

void P2PHomeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A show event comes each time the page is hidden and shown again, but the first load and the
    // resume job belong to the first one alone.
    if (started_) return;
    started_ = true;
    model_->start();
}

// The emptiness of the book is passed in because render compares the frame of the new offers
// before asks_ holds them. It belongs to the frame since an empty book shows a note where the
// table would be; the rows are left out, as the table updates those in place.
P2PHomeView::Frame P2PHomeView::frame(bool emptyBook) const
{
    return {model_->subtitle(), model_->buyingEnabled(), model_->signedIn(), model_->showTrades(), model_->error(),
            emptyBook, model_->stats(), model_->fills()};
}

void P2PHomeView::render()
{
    const auto kind = model_->screen().kind;
    // Offers are asked for only when the trading view will use them; for the other views the list
    // stays empty.
    auto asks = kind == P2PFormat::Screen::Kind::trading ? model_->asks() : std::vector<P2PHomeModel::Ask>();
    // book_ is null while the card shows an error or the empty note, so such a page is built again
    // on each change even if its frame is the same.
    if (kind == P2PFormat::Screen::Kind::trading && shown_ && book_ && *shown_ == frame(asks.empty())) {
        // Loading isn't part of the frame, so the button is told here; a refresh that starts or
        // ends doesn't rebuild a trading page that stays on screen.
        refresh_->setSpinning(model_->loading());
        if (asks == asks_) return;
        // Has to come before setKeys, whose callbacks read the new offers from asks_.
        asks_ = std::move(asks);
        // Rows made or removed leave what they showed behind: only the rows now in the book stay.
        if (!book_->setKeys(offerKeys(asks_))) return;
        // Without this the map would keep an entry for each first cell ever removed. Extracting
        // moves the entry over without copying its offer.
        std::unordered_map<const QWidget*, P2PHomeModel::Ask> shown;
        for (int row = 0; row < book_->rowCount(); ++row) {
            const auto found = rows_.find(book_->cell(row, 0));
            if (found != rows_.end()) shown.insert(rows_.extract(found));
        }
        rows_ = std::move(shown);
        return;
    }
    // The button, the table and the cells that key rows_ all belong to the content about to go, so
    // every reference to them is dropped before it is cleared.
    shown_.reset();
    refresh_ = nullptr;
    book_ = nullptr;
    asks_.clear();
    rows_.clear();
    clearLayout(layout_);
    QWidget* shown = nullptr;
    switch (kind) {
    case P2PFormat::Screen::Kind::loading: shown = loadingView(); break;
    case P2PFormat::Screen::Kind::explainer: shown = new P2PExplainerView(*model_, this); break;
    case P2PFormat::Screen::Kind::trading:
        // The offers go in first because tradingView builds the book from asks_; the frame is
        // stored last, as what the next render compares with.
        asks_ = std::move(asks);
        shown = tradingView();
        shown_ = frame(asks_.empty());
        break;
    }
    layout_->addWidget(shown);
    // The old content has already left: the new one shows now rather than on the next turn, so
    // the page is never drawn empty in between.
    shown->show();
}

QWidget* P2PHomeView::loadingView()
{
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("p2pLoading"));
    auto* column = new QVBoxLayout(view);
    column->setSpacing(Theme::ipx(10));
    // Equal stretches above and below hold the spinner and its text at the middle of the height.
    column->addStretch(1);
    column->addWidget(new P2PSpinner(22, view), 0, Qt::AlignHCenter);
    column->addWidget(makeLabel(QStringLiteral("Loading P2P…"), Theme::font(13.5), Theme::textSecondary(), view), 0, Qt::AlignHCenter);
    column->addStretch(1);
    return view;
}

QWidget* P2PHomeView::tradingView()
{
    auto* page = new P2PPage(QStringLiteral("P2P"), model_->subtitle(), 1180, this);
    page->setObjectName(QStringLiteral("p2pTrading"));
    connect(page, &P2PPage::back, model_, &P2PHomeModel::back);
    // Kept in a member so render can start and stop its turning without building the page again.
    refresh_ = new P2PIconButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh"), page);
    refresh_->setSpinning(model_->loading());
    connect(refresh_, &QAbstractButton::clicked, model_, &P2PHomeModel::load);
    page->actions()->addWidget(refresh_);
    // The model is the context of each connection, so a handler can't run once the model is gone.
    // Buttons stand in the order of the calls below.
    auto add = [&](const char* text, const char* symbol, bool primary, auto action) {
        auto* button = new P2PButton(QString::fromUtf8(text), primary, false, QString::fromUtf8(symbol), page);
        connect(button, &QAbstractButton::clicked, model_, action);
        page->actions()->addWidget(button);
    };
    P2PHomeModel* model = model_;
    add("My Position", "square.grid.2x2", false, [model] { model->needConnect(QStringLiteral("/p2p/position")); });
    add("My Orders", "checklist", false, [model] { model->needConnect(QStringLiteral("/p2p/orders")); });
    add("History", "clock.arrow.circlepath", false, [model] { model->needConnect(QStringLiteral("/p2p/history")); });
    // Whether buying is enabled is part of the frame, so a change of it rebuilds the page with or
    // without this button and the table's Buy column.
    if (model_->buyingEnabled()) add("Buy", "cart", true, [model] { model->needConnect(QStringLiteral("/p2p/buy")); });
    add("Sell", "tag", false, [model] { model->needConnect(QStringLiteral("/p2p/sell")); });
    if (!model_->signedIn()) add("Connect", "wallet.pass", false, [model] { model->openConnect(); });

    if (!model_->buyingEnabled())
        page->content()->addWidget(new P2PBanner(
            P2PBanner::Tone::info,
            {{QStringLiteral("Buying opens soon."), true},
             {QStringLiteral(" In this phase you can list your release-pool positions for sale and cancel them. Taking offers "
                             "will be enabled in a later update.")}},
            page));
    page->content()->addWidget(new BookAndTrades(orderBook(page), model_->showTrades() ? tradeHistory(page) : nullptr, page));
    return page;
}

QWidget* P2PHomeView::orderBook(QWidget* parent)
{
    auto* card = new P2PCard(parent);
    card->setObjectName(QStringLiteral("p2pOrderBook"));
    card->stack()->addWidget(cardTitle(QStringLiteral("Order Book"), card));
    // Both early returns below leave book_ null, which is how render knows there is no table to
    // update in place.
    if (model_->error()) {
        card->stack()->addWidget(new P2PNote(*model_->error(), true, card));
        return card;
    }
    if (asks_.empty()) {
        card->stack()->addWidget(new P2PNote(QStringLiteral("No offers yet. Be the first to list your position."), false, card));
        return card;
    }
    // The table asks makeAsk for a row it doesn't have and updateAsk for one it has. It is a
    // descendant of this view, so it doesn't outlive the captured pointer.
    book_ = new P2PTable(
        model_->bookHeaders(), [this](int index) { return makeAsk(index); },
        [this](const std::vector<QWidget*>& cells, int index) { return updateAsk(cells, index); }, card);
    // The table starts without rows; this first call makes one for each offer and fills rows_
    // through makeAsk.
    book_->setKeys(offerKeys(asks_));
    card->stack()->addWidget(book_);
    return card;
}

std::vector<QWidget*> P2PHomeView::makeAsk(int index)
{
    // The order of the cells is a contract with updateAsk: price, amount, payout, category with
    // seller, age, and Buy as the sixth only when buying is enabled.
    const auto& ask = asks_.at(static_cast<std::size_t>(index));
    std::vector<QWidget*> cells;
    cells.push_back(makeLineLabel(ask.price, Theme::font(13), Theme::textPrimary()));
    auto* amount = makeLineLabel(ask.amount, Theme::font(13), Theme::textPrimary());
    // A plain label or a wrapper with the pill: updateAsk tells the two shapes apart by whether
    // this cell is itself a QLabel.
    cells.push_back(ask.tooSmall ? beside({amount, new P2PPill(QStringLiteral("Too small"), P2PPill::Kind::small)}, 8) : amount);
    cells.push_back(makeLineLabel(ask.payout, Theme::font(13), Theme::textSecondary()));
    auto* seller = makeLineLabel(ask.seller, Theme::monoFont(12), Theme::textSecondary());
    cells.push_back(beside({new P2PPill(ask.categoryA ? QStringLiteral("A") : QStringLiteral("B"), ask.categoryA ? P2PPill::Kind::a : P2PPill::Kind::b),
                            seller},
                           6));
    cells.push_back(makeLineLabel(ask.age, Theme::font(13), Theme::textSecondary()));
    if (model_->buyingEnabled()) {
        auto* buy = new P2PButton(QStringLiteral("Buy"), false, true);
        buy->setEnabled(ask.buyEnabled);
        buy->setObjectName(QStringLiteral("p2pBookBuy"));
        // The offer's id is captured by value. Rows are keyed by that id, so the handler stays
        // right when the row moves to another index.
        connect(buy, &QAbstractButton::clicked, model_, [model = model_, uuid = ask.orderUuid] { model->buyOffer(uuid); });
        cells.push_back(buy);
    }
    rows_[cells[0]] = ask;
    return cells;
}

// Writes the offer at index into a row that exists; false tells the table to have the row made
// again. The shape is checked before anything is written, so a refused row is left as it was.
bool P2PHomeView::updateAsk(const std::vector<QWidget*>& cells, int index)
{
    const auto& ask = asks_.at(static_cast<std::size_t>(index));
    // A row that shows this offer as it is needs nothing (a book loaded again is mostly such rows).
    const auto shown = rows_.find(cells[0]);
    if (shown != rows_.end() && shown->second == ask) return true;
    // A row of another shape (the "Too small" mark, the seller's category) is made again.
    auto* amount = qobject_cast<QLabel*>(cells[1]);
    auto* category = cells[3]->findChild<P2PPill*>();
    // A null amount means the row was made with the mark. For a plain label whose offer is now too
    // small the test reads false != true, and the row is refused.
    if ((amount == nullptr) != ask.tooSmall || (category->kind() == P2PPill::Kind::a) != ask.categoryA) return false;
    // Past the check a null means the wrapper, so the label is the one inside it; the pill beside
    // it is no QLabel and can't be found by mistake.
    if (!amount) amount = cells[1]->findChild<QLabel*>();
    // Cells 0, 2 and 4 are labels in each row makeAsk builds, hence the unchecked casts.
    static_cast<QLabel*>(cells[0])->setText(ask.price);
    amount->setText(ask.amount);
    static_cast<QLabel*>(cells[2])->setText(ask.payout);
    cells[3]->findChild<QLabel*>()->setText(ask.seller);
    static_cast<QLabel*>(cells[4])->setText(ask.age);
    if (cells.size() > 5) cells[5]->setEnabled(ask.buyEnabled);
    rows_[cells[0]] = ask;
    return true;
}

QWidget* P2PHomeView::tradeHistory(QWidget* parent)
{
    auto* card = new P2PCard(parent);
    card->setObjectName(QStringLiteral("p2pTradeHistory"));
    card->stack()->addWidget(cardTitle(QStringLiteral("Trade History"), card));
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(Theme::ipx(10));
    const auto stats = model_->stats();
    for (std::size_t i = 0; i < stats.size(); ++i) {
        auto* stat = new QWidget(card);
        auto* column = new QVBoxLayout(stat);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(Theme::ipx(3));
        QFont small = Theme::font(11);
        small.setLetterSpacing(QFont::AbsoluteSpacing, Theme::px(0.4));
        column->addWidget(makeLabel(stats[i].label.toUpper(), small, Theme::textSecondary(), stat));
        column->addWidget(makeLabel(stats[i].value, Theme::font(14, Theme::Weight::semibold), Theme::textPrimary(), stat));
        // Two figures to a line: the fourth, i = 3, goes to row 3 / 2 = 1 and column 3 % 2 = 1.
        grid->addWidget(stat, static_cast<int>(i / 2), static_cast<int>(i % 2), Qt::AlignLeft);
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    card->stack()->addLayout(grid);
    const auto fills = model_->fills();
    if (fills.empty()) return card;
    auto* heading = makeLabel(QStringLiteral("Transactions"), Theme::font(13, Theme::Weight::semibold), Theme::textPrimary(), card);
    heading->setContentsMargins(0, Theme::ipx(6), 0, 0);
    card->stack()->addWidget(heading);
    std::vector<std::vector<QWidget*>> rows;
    // Runs parallel to rows: entry i has the table fade row i.
    std::vector<bool> dim;
    for (const auto& fill : fills) {
        QWidget* amount = makeLabel(fill.amount, Theme::font(13), Theme::textPrimary());
        if (fill.washSuspect) {
            auto* cell = new QWidget;
            auto* column = new QVBoxLayout(cell);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(Theme::ipx(2));
            // The label moves into a cell with the remark under it, and that cell takes its place
            // in the row.
            amount->setParent(cell);
            column->addWidget(amount);
            column->addWidget(makeLabel(QStringLiteral("Not counted in the average"), Theme::font(11.5), Theme::textSecondary(), cell));
            amount = cell;
        }
        rows.push_back({secondary(fill.time, nullptr), makeLabel(fill.price, Theme::font(13), Theme::textPrimary()), amount});
        dim.push_back(fill.washSuspect);
    }
    // This is the table's fixed form, without keys: the fills are part of the frame, so a new fill
    // rebuilds the page instead of updating a row.
    card->stack()->addWidget(new P2PTable({QStringLiteral("Time"), QStringLiteral("Price / Ulvar"), QStringLiteral("Amount")}, rows, dim, card));
    return card;
}

} // namespace kovra
