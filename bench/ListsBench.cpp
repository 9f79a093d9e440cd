// The long lists of the wallet home and the portfolio page kept up to date: a refresh that brings
// one new rate, every rate new, or the same snapshot again, against building every row afresh (what a rebuild on
// each change cost); and the merge of the token lists at 10,000 tokens. Real widgets, offscreen.
#include <chrono>
#include <map>
#include <memory>
#include <string>

#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include "BenchRow.hpp"
#include "OffscreenApp.hpp"

#include "App/AppModel.hpp"
#include "Kit/ModelRowStack.hpp"
#include "Kit/TokenRow.hpp"
#include "Views/Market/AppMarketHost.hpp"
#include "Views/Market/P2PHomeModel.hpp"
#include "Views/Explorer/TransactionList.hpp"
#include "Views/Market/P2PHomeView.hpp"
#include "Views/Portal/AppPortalHost.hpp"
#include "Views/Portfolio/PoolsTable.hpp"
#include "Views/Wallet/TokenListModel.hpp"
#include "Wallet/WalletTokens.hpp"

using namespace kovra;
using namespace kovra::bench;

namespace {

// A window of the app's size whose page scrolls, as the screens' pages do: only what shows is painted.
struct ScrollWindow {
    QScrollArea window;
    QWidget* page = new QWidget;
    QVBoxLayout* column = new QVBoxLayout(page);

    ScrollWindow(int width, int height)
    {
        window.setWidgetResizable(true);
        window.setWidget(page);
        window.resize(width, height);
    }
    void show()
    {
        window.show();
        QApplication::processEvents();
    }
};

// Lets the turn finish as the event loop would: layouts, and the rows dropped by deleteLater().
void settle()
{
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

Json token(int i, double rate)
{
    Json token = Json::emptyObject();
    token.set("name", "Token " + std::to_string(i));
    token.set("symbol", "T" + std::to_string(i));
    token.set("tokenAddress", "0x" + std::to_string(1'000'000 + i));
    token.set("networkSymbol", i % 2 ? "ETH" : "BNB");
    token.set("balance", 1000.0 - i);
    token.set("usdRate", rate);
    return token;
}

JsonArray tokens(int count)
{
    JsonArray list;
    for (int i = 0; i < count; ++i) list.push_back(token(i, 1.5));
    return list;
}

// The wallet home's token rows: the list model and its widgets, as the view holds them.
struct TokenList {
    TokenListModel model;
    ScrollWindow window{920, 900};
    JsonArray list = tokens(1000);
    // The same tokens with every rate moved, as the periodic price refresh brings them.
    JsonArray moved = [] {
        JsonArray out = tokens(1000);
        for (Json& token : out) token.set("usdRate", 1.6);
        return out;
    }();
    int turn = 0;

    TokenList()
    {
        // As the wallet home makes and updates its rows.
        window.column->addWidget(new ModelRowStack(
            model, [this](const QModelIndex& index, QWidget* owner) { return new TokenRow(model.value(index.row()), {}, owner); },
            [this](QWidget* row, const QModelIndex& index) { return static_cast<TokenRow*>(row)->setToken(model.value(index.row())); }, 10,
            window.page));
        model.setTokens(list);
        window.show();
    }
    // Every token gets a new rate.
    void everyRate()
    {
        model.setTokens(++turn % 2 ? moved : list);
        settle();
    }
    // One token in the middle gets a new rate that keeps its place.
    void newRate()
    {
        list[500].set("usdRate", ++turn % 2 ? 1.6 : 1.5);
        model.setTokens(list);
        settle();
    }
    void same()
    {
        model.setTokens(list);
        settle();
    }
    void rebuild()
    {
        model.setTokens({});
        model.setTokens(list);
        settle();
    }
};

// A side that times `count` calls of `operation` on a token list made afresh for the round (made
// and destroyed outside the timing): what earlier rounds left in the model, the widgets and the
// heap does not weigh on this one, as it does not in a fresh process.
template <typename Operation>
Side onFreshTokenList(Operation operation)
{
    return [operation](std::size_t count) {
        offscreenApp();
        auto list = std::make_unique<TokenList>();
        settle();
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < count; ++i) operation(*list);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        list.reset();
        settle();
        return seconds;
    };
}

std::vector<VantriPortfolio::Position> positions(int count)
{
    std::vector<VantriPortfolio::Position> out;
    for (int i = 0; i < count; ++i) {
        VantriPortfolio::Position position;
        position.id = "p" + std::to_string(i);
        position.pair = "T" + std::to_string(i) + "/USDC";
        position.dex = i % 3 ? "uniswap" : "pancakeswap";
        position.network = i % 2 ? "ethereum" : "bsc";
        position.strategy = "ultra";
        position.deployed = 10'000.0 - i;
        position.fees = 12.5;
        position.apr = 14.2;
        out.push_back(std::move(position));
    }
    return out;
}

// The pools tab's table over `count` positions, one pool each.
struct Pools {
    std::unique_ptr<AppModel> app;
    std::unique_ptr<AppPortalHost> host;
    std::unique_ptr<ScrollWindow> window;
    PoolsTable* table = nullptr;
    std::vector<VantriPortfolio::Position> snapshot;

    explicit Pools(int count) : snapshot(positions(count))
    {
        offscreenApp();
        app = std::make_unique<AppModel>(nullptr);
        host = std::make_unique<AppPortalHost>(app->parts());
        window = std::make_unique<ScrollWindow>(1200, 900);
        table = new PoolsTable(*host, window->page);
        window->column->addWidget(table);
        table->setPositions(snapshot);
        window->show();
    }
    void same()
    {
        table->setPositions(snapshot);
        settle();
    }
    void rebuild()
    {
        table->setPositions({});
        table->setPositions(snapshot);
        settle();
    }
    // New fees on one position in the middle.
    void onePosition()
    {
        snapshot[snapshot.size() / 2].fees = ++turn % 2 ? 13.5 : 12.5;
        table->setPositions(snapshot);
        settle();
    }
    // Every position's figures move (the amounts keep their order).
    void everyPosition()
    {
        const double step = ++turn % 2 ? 0.5 : -0.5;
        for (auto& position : snapshot) {
            position.deployed += step;
            position.fees += step;
        }
        table->setPositions(snapshot);
        settle();
    }
    int turn = 0;
};

Pools& pools(int count)
{
    auto& entry = widgetFixture<std::map<int, std::unique_ptr<Pools>>>()[count];
    if (!entry) entry = std::make_unique<Pools>(count);
    return *entry;
}

// The market's home page with an order book of `count` offers, loaded again as its Refresh does.
struct Book {
    std::unique_ptr<AppModel> app;
    std::unique_ptr<AppMarketHost> host;
    std::unique_ptr<ScrollWindow> window;
    P2PHomeView* view = nullptr;
    Json config = Json::parse(R"({"enabled":true,"buyingEnabled":true})");
    Json book = Json::emptyObject();
    int turn = 0;

    explicit Book(int count)
    {
        offscreenApp();
        Json asks = Json::emptyArray();
        for (int i = 0; i < count; ++i) {
            Json ask = Json::emptyObject();
            ask.set("orderUuid", "order-" + std::to_string(i));
            ask.set("priceUsd", 0.000004 + i * 1e-9);
            ask.set("fillableUlvar", std::to_string(250 + i));
            ask.set("tooSmall", i % 10 == 9);
            Json payout = Json::emptyObject();
            payout.set("ulvar", 3.12);
            payout.set("usd", 0.01);
            ask.set("estPayoutPerMonth", std::move(payout));
            ask.set("sellerCategory", i % 2 ? 1 : 2);
            ask.set("seller", "0x" + std::string(36, 'a') + std::to_string(1000 + i));
            ask.set("createdAt", 1'700'000'000'000.0);
            asks.push(std::move(ask));
        }
        book.set("asks", std::move(asks));
        app = std::make_unique<AppModel>(nullptr);
        host = std::make_unique<AppMarketHost>(app->parts());
        window = std::make_unique<ScrollWindow>(1280, 900);
        view = new P2PHomeView(new P2PHomeModel(*host), window->page);
        window->column->addWidget(view);
        window->show();
        // Shown, the page starts a load of its own: what is shown here takes its place.
        view->model().show(config, book, std::nullopt);
        settle();
    }
    void same()
    {
        view->model().show(config, book, std::nullopt);
        settle();
    }
    // One offer in the middle gets a new price.
    void oneAsk()
    {
        JsonArray& asks = *book.find("asks")->array();
        asks[asks.size() / 2].set("priceUsd", ++turn % 2 ? 0.000005 : 0.000004);
        same();
    }
    void rebuild()
    {
        Json empty = Json::emptyObject();
        empty.set("asks", Json::emptyArray());
        view->model().show(config, empty, std::nullopt);
        same();
    }
};

Book& orderBook(int count)
{
    auto& entry = widgetFixture<std::map<int, std::unique_ptr<Book>>>()[count];
    if (!entry) entry = std::make_unique<Book>(count);
    return *entry;
}

// The explorer's transaction table of `count` records, replaced by the next page's as its pager does.
struct Transactions {
    ScrollWindow window{1280, 900};
    ExplorerTexts::Table pages[2];
    TransactionList* list = nullptr;
    int turn = 0;

    explicit Transactions(int count)
    {
        static const char* const actions[] = {"Deposit", "Withdraw", "Rebalance", "Collect fees"};
        static const char* const networks[] = {"Ethereum", "BNB Chain", "Arbitrum", "Base"};
        for (int p = 0; p < 2; ++p) {
            ExplorerTexts::Table& table = pages[p];
            table.page = p + 1;
            table.totalPages = 3;
            for (int i = 0; i < count; ++i) {
                const int n = p * count + i;
                ExplorerTexts::Row row;
                row.action = QString::fromLatin1(actions[n % 4]);
                row.pool = QStringLiteral("T%1/USDC").arg(n);
                row.network = QString::fromLatin1(networks[n % 4]);
                row.dex = n % 3 ? QStringLiteral("Uniswap V3") : QStringLiteral("PancakeSwap");
                row.status = n % 5 ? QStringLiteral("Confirmed") : QStringLiteral("Pending");
                row.statusColor = n % 5 ? 0x34C759 : 0xFF9F0A;
                row.date = QStringLiteral("Dec %1, 2026, 10:%2").arg(1 + n % 28).arg(n % 60, 2, 10, QLatin1Char('0'));
                if (n % 7) {
                    row.linkLabel = QStringLiteral("0x%1…%2").arg(1000 + n % 9000).arg(n % 10000, 4, 10, QLatin1Char('0'));
                    row.link = QStringLiteral("https://etherscan.io/tx/0x%1").arg(n, 64, 16, QLatin1Char('0'));
                } else {
                    row.linkLabel = QStringLiteral("\u2014");
                }
                table.rows.push_back(std::move(row));
            }
        }
        list = make(pages[0]);
        window.show();
        settle();
    }
    TransactionList* make(const ExplorerTexts::Table& table)
    {
        auto* made = new TransactionList(table, [](int64_t) {}, [](const QString&) {}, window.page);
        window.column->addWidget(made);
        return made;
    }
    // As the overview renders a page that came: the old table leaves, the new one takes its place.
    void nextPage()
    {
        list->hide();
        list->setParent(nullptr);
        list->deleteLater();
        list = make(pages[++turn % 2]);
        list->show();
        settle();
    }
};

Transactions& transactions(int count)
{
    auto& entry = widgetFixture<std::map<int, std::unique_ptr<Transactions>>>()[count];
    if (!entry) entry = std::make_unique<Transactions>(count);
    return *entry;
}

// The engine's list and a portfolio list of the same tokens with newer rates, and as many again.
struct MergeLists {
    JsonArray primary = tokens(10'000);
    JsonArray additional;
    MergeLists()
    {
        for (int i = 0; i < 20'000; ++i) additional.push_back(token(i, 1.7));
    }
};

const MergeLists& mergeLists()
{
    static const MergeLists shared;
    return shared;
}

const Target refreshTarget = Target::oursAtMost(0.005, "≤ 5 ms");

const Rows rows{
    {.name = "token list: one new rate, 1,000 rows",
     .ours = onFreshTokenList([](TokenList& list) { list.newRate(); }),
     .reference = "every row built again",
     .theirs = onFreshTokenList([](TokenList& list) { list.rebuild(); }),
     .target = refreshTarget,
     .minRounds = 15},
    {.name = "token list: every rate new, 1,000 rows",
     .ours = onFreshTokenList([](TokenList& list) { list.everyRate(); }),
     .reference = "every row built again",
     .theirs = onFreshTokenList([](TokenList& list) { list.rebuild(); }),
     .target = Target::oursAtMost(0.01, "≤ 10 ms"),
     .minRounds = 15},
    {.name = "token list: identical snapshot, 1,000 rows",
     .ours = onFreshTokenList([](TokenList& list) { list.same(); }),
     .target = refreshTarget,
     .minRounds = 15},
    {.name = "pools table: identical snapshot, 1,000 positions",
     .ours = repeat([] { pools(1000).same(); }),
     .reference = "every row built again",
     .theirs = repeat([] { pools(1000).rebuild(); }),
     .target = Target::oursAtMost(0.02, "≤ 20 ms")},
    {.name = "pools table: one position changed, 1,000 positions",
     .ours = repeat([] { pools(1000).onePosition(); }),
     .reference = "every row built again",
     .theirs = repeat([] { pools(1000).rebuild(); }),
     .target = Target::oursAtMost(0.005, "≤ 5 ms")},
    {.name = "pools table: every position changed, 1,000 positions",
     .ours = repeat([] { pools(1000).everyPosition(); }),
     .reference = "every row built again",
     .theirs = repeat([] { pools(1000).rebuild(); }),
     .target = Target::oursAtMost(0.02, "≤ 20 ms")},
    {.name = "pools table: identical snapshot, 10,000 positions",
     .ours = repeat([] { pools(10'000).same(); }),
     .target = Target::oursAtMost(0.2, "≤ 200 ms")},
    {.name = "market order book: identical book, 1,000 offers",
     .ours = repeat([] { orderBook(1000).same(); }),
     .reference = "the page built again",
     .theirs = repeat([] { orderBook(1000).rebuild(); }),
     .target = Target::oursAtMost(0.005, "≤ 5 ms")},
    {.name = "market order book: one offer changed, 1,000 offers",
     .ours = repeat([] { orderBook(1000).oneAsk(); }),
     .reference = "the page built again",
     .theirs = repeat([] { orderBook(1000).rebuild(); }),
     .target = Target::oursAtMost(0.01, "≤ 10 ms")},
    {.name = "market order book: identical book, 10,000 offers",
     .ours = repeat([] { orderBook(10'000).same(); }),
     .target = Target::oursAtMost(0.05, "≤ 50 ms")},
    {.name = "market order book: one offer changed, 10,000 offers",
     .ours = repeat([] { orderBook(10'000).oneAsk(); }),
     .target = Target::oursAtMost(0.1, "≤ 100 ms")},
    {.name = "explorer table: next page, 1,000 transactions",
     .ours = repeat([] { transactions(1000).nextPage(); }),
     .target = Target::oursAtMost(0.05, "≤ 50 ms")},
    {.name = "explorer table: next page, 10,000 transactions",
     .ours = repeat([] { transactions(10'000).nextPage(); }),
     .target = Target::oursAtMost(0.5, "≤ 500 ms")},
    {.name = "merge token lists, 10,000 + 20,000 tokens",
     .ours = repeat([] { benchmark::DoNotOptimize(WalletTokens::merge(mergeLists().primary, mergeLists().additional)); }),
     .target = Target::oursAtMost(0.1, "≤ 100 ms")},
};

} // namespace
