// The long lists of the wallet home and the portfolio page kept up to date: a refresh that brings
// one new rate, or the same snapshot again, against building every row afresh (what a rebuild on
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
    int turn = 0;

    TokenList()
    {
        window.column->addWidget(new ModelRowStack(
            model, [this](const QModelIndex& index, QWidget* owner) { return new TokenRow(model.value(index.row()), {}, owner); }, 10,
            window.page));
        model.setTokens(list);
        window.show();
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
};

Pools& pools(int count)
{
    auto& entry = widgetFixture<std::map<int, std::unique_ptr<Pools>>>()[count];
    if (!entry) entry = std::make_unique<Pools>(count);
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
    {.name = "token list: identical snapshot, 1,000 rows",
     .ours = onFreshTokenList([](TokenList& list) { list.same(); }),
     .target = refreshTarget,
     .minRounds = 15},
    {.name = "pools table: identical snapshot, 1,000 positions",
     .ours = repeat([] { pools(1000).same(); }),
     .reference = "every row built again",
     .theirs = repeat([] { pools(1000).rebuild(); }),
     .target = Target::oursAtMost(0.02, "≤ 20 ms")},
    {.name = "pools table: identical snapshot, 10,000 positions",
     .ours = repeat([] { pools(10'000).same(); }),
     .target = Target::oursAtMost(0.2, "≤ 200 ms")},
    {.name = "merge token lists, 10,000 + 20,000 tokens",
     .ours = repeat([] { benchmark::DoNotOptimize(WalletTokens::merge(mergeLists().primary, mergeLists().additional)); }),
     .target = Target::oursAtMost(0.1, "≤ 100 ms")},
};

} // namespace
