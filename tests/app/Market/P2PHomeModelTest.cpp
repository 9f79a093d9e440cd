// The market home page's model over the stand-in's market routes: which screen it shows, the
// book's columns and rows (own offers, small offers, payouts), the trade history's figures and
// fills, failures of each request, and the resume job started once, only when signed in.
#include <atomic>

#include <gtest/gtest.h>

#include "Gate.hpp"
#include "MarketPagesRig.hpp"
#include "Views/Market/P2PHomeModel.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

using Kind = P2PFormat::Screen::Kind;

// Loads a P2PHomeModel from canned or seeded market answers and reads the texts and flags it
// derives from them. A load brings together the configuration, the order book and the trades, and
// the tests replace one of these answers at a time to see what the others still show. Routes,
// session and clock belong to the rig and outlive a model, so they are set before the load that
// should see them. Loads finish later, so results are read after loaded(), except where show() is
// handed the data directly.
class Home : public MarketPagesRig {
protected:
    void SetUp() override
    {
        MarketPagesRig::SetUp();
        // Pins the clock one hour after 1797420600, the second from which the tests below date
        // their fills and offers, so ages come out the same on every run.
        host.at = std::chrono::system_clock::time_point(std::chrono::seconds(1797420600 + 3600));
    }
    // Relies on load() raising the loading flag before it returns; otherwise this would pass at
    // once and the checks would read the previous results.
    bool loaded(const P2PHomeModel& model) { return eventually([&] { return !model.loading(); }); }
    // A model that finished its first load.
    std::unique_ptr<P2PHomeModel> opened()
    {
        auto model = std::make_unique<P2PHomeModel>(host);
        model->start();
        // Not an ASSERT, which cannot be used in a function that returns a value. A load that
        // never ends is reported here and the test goes on.
        EXPECT_TRUE(loaded(*model));
        return model;
    }
    // Replaces only the configuration, so the book and the trades still come from the seed. It
    // takes effect with the next load.
    void config(const std::string& data) { answer("GET", "ulvar_p2pConfig", data); }
};

} // namespace

TEST_F(Home, ShowsTheScreenTheConfigurationCallsFor)
{
    // One configuration answer and the screen it leads to, with whether the market counts as out
    // of reach and whether buying is offered.
    struct Row {
        std::string config; // the answer's data; "500" for a failure
        Kind kind;
        bool unreachable;
        bool buying;
    };
    // Only the boolean true switches something on: 1 and "true" leave the market off, and "true"
    // leaves buying off. An object without the flag is a readable answer, so the explainer appears
    // with the market in reach; null and a list are not, so it counts as out of reach. Paused
    // still trades.
    const std::vector<Row> rows = {
        {R"({"enabled":true})", Kind::trading, false, false},
        {R"({"enabled":true,"buyingEnabled":true})", Kind::trading, false, true},
        {R"({"enabled":true,"buyingEnabled":"true"})", Kind::trading, false, false},
        {R"({"enabled":true,"paused":true})", Kind::trading, false, false},
        {R"({"enabled":1})", Kind::explainer, false, false},
        {R"({"enabled":"true"})", Kind::explainer, false, false},
        {R"({"enabled":false,"commissionBps":250})", Kind::explainer, false, false},
        {R"({})", Kind::explainer, false, false},
        {"null", Kind::explainer, true, false},
        {"[1,2]", Kind::explainer, true, false},
        {"500", Kind::explainer, true, false},
    };
    for (const Row& row : rows) {
        // Drops the last row's canned answer or refusal, so the rows do not depend on their order.
        rig.market.clearRoutes();
        if (row.config == "500") refuse("GET", "ulvar_p2pConfig", 500, "BROKEN", "Something broke");
        else config(row.config);
        auto model = opened();
        EXPECT_EQ(model->screen().kind, row.kind) << row.config;
        EXPECT_EQ(model->screen().unreachable, row.unreachable) << row.config;
        EXPECT_EQ(model->buyingEnabled(), row.buying) << row.config;
        // Failing and being unreadable are told apart: null and the list put the market out of
        // reach without counting as a failed request.
        EXPECT_EQ(model->configFailed(), row.config == "500") << row.config;
    }
}

TEST_F(Home, AnyHostileConfigurationAnswerShowsTheExplainerOutOfReach)
{
    for (const HostileAnswer& hostileAnswer : hostileAnswers()) {
        rig.market.clearRoutes();
        answerWith(rig.market, "GET", kMarketPath + "ulvar_p2pConfig", hostileAnswer);
        auto model = opened();
        EXPECT_EQ(model->screen().kind, Kind::explainer) << hostileAnswer.name;
        EXPECT_TRUE(model->screen().unreachable) << hostileAnswer.name;
        // A configuration that cannot be used is told through the screen alone. The error text
        // stays empty here, unlike when the book fails.
        EXPECT_FALSE(model->error()) << hostileAnswer.name;
    }
}

TEST_F(Home, TheBookHasAColumnForBuyingOnlyWhileBuyingIsOn)
{
    auto open = opened(); // the seed: enabled, buying on
    // The sixth header is blank because that column holds the Buy buttons; with buying off the
    // column goes away altogether.
    EXPECT_EQ(open->bookHeaders(), (QStringList{"Price / Ulvar", "Amount", "Est. payout / month", "Seller", "Age", ""}));
    config(R"({"enabled":true,"buyingEnabled":false})");
    auto closed = opened();
    EXPECT_EQ(closed->bookHeaders(), (QStringList{"Price / Ulvar", "Amount", "Est. payout / month", "Seller", "Age"}));
}

TEST_F(Home, ShowsTheSeededOffersCheapestFirst)
{
    auto model = opened();
    EXPECT_EQ(model->subtitle(), "Release pool order book");
    const auto asks = model->asks();
    ASSERT_EQ(asks.size(), 3u);
    // The seed's prices keep their third decimal and amounts get a thousands separator, while
    // sellers are shortened to six leading and four trailing characters.
    EXPECT_EQ(asks[0].price, "$0.041");
    EXPECT_EQ(asks[0].amount, "1,200.5 Ulvar");
    EXPECT_FALSE(asks[0].categoryA);
    EXPECT_EQ(asks[0].seller, "0x3C44…93BC");
    EXPECT_EQ(asks[0].age, "2d");
    // A payout without "usd", or with a null one, shows the Ulvar alone.
    EXPECT_EQ(asks[0].payout, "15 Ulvar");
    EXPECT_EQ(asks[1].payout, "3.12 Ulvar · $0.13");
    EXPECT_TRUE(asks[1].categoryA);
    EXPECT_EQ(asks[2].payout, "0 Ulvar");
    // An offer below the minimum stays in the list, marked, but cannot be bought.
    EXPECT_TRUE(asks[2].tooSmall);
    EXPECT_FALSE(asks[2].buyEnabled);
    EXPECT_TRUE(asks[0].buyEnabled);
    // One opening asks for the book once; a second request would mean that start() loads twice.
    EXPECT_EQ(count("GET", "ulvar_p2pOrderBook"), 1);
}

TEST_F(Home, AnOwnOfferCannotBeBoughtWhateverTheLetterCase)
{
    // The signed-in wallet's address in capitals. The session holds it in lower case, so a plain
    // string comparison would take this offer for someone else's.
    const std::string upper = "0xF39FD6E51AAD88F6F4CE6AB8827279CFFFB92266";
    answer("GET", "ulvar_p2pOrderBook",
           R"({"asks":[{"priceUsd":"0.1","fillableUlvar":"5","seller":")" + upper +
               R"(","sellerCategory":"x"},{"priceUsd":"0.2","fillableUlvar":"5","seller":"0x70997970C51812dc3A010C7d01b50e0d17dc79C8"},7]})");
    auto signedOut = opened();
    auto asks = signedOut->asks();
    // The bare 7 at the end of the list still takes up a row, so positions in the list match those
    // in the answer.
    ASSERT_EQ(asks.size(), 3u);
    EXPECT_TRUE(asks[0].buyEnabled); // without a session nothing is one's own
    EXPECT_FALSE(asks[0].categoryA);
    EXPECT_EQ(asks[2].price, "$0.00"); // an element that is no object reads as an empty one
    signIn();
    // The same book is loaded by a new model after signing in, so the session is the only thing
    // that differs between the two results.
    auto signedInModel = opened();
    asks = signedInModel->asks();
    EXPECT_FALSE(asks[0].buyEnabled);
    EXPECT_TRUE(asks[1].buyEnabled);
    EXPECT_EQ(signedInModel->subtitle(), "Release pool order book · 0xf39f…2266");
}

TEST_F(Home, TheTradeHistoryShowsOnlyWhenThereIsSomethingToShow)
{
    // One trades answer, whether the card appears and, if so, its four figures in the order they
    // are drawn.
    struct Row {
        std::string trades;
        bool shown;
        std::vector<QString> stats; // when shown
    };
    // Zeros, empty lists and missing fields hide the card, while a reference price alone is enough
    // to show it. The text "0" counts as a last price where the number 0 does not. In the last row
    // 80.456 is cut to 80.45, not rounded up, and 0.0000031 keeps only its first significant
    // digit.
    const std::vector<Row> rows = {
        {R"({"lastPriceUsd":0,"h24":{"volumeUlvar":0},"fills":[]})", false, {}},
        {R"({})", false, {}},
        {R"({"referenceMarketPrice":"0.1"})", true, {"—", "0 Ulvar", "—", "0 Ulvar"}},
        {R"({"lastPriceUsd":"0","h24":{"vwapUsd":"0"}})", true, {"$0.00", "0 Ulvar", "—", "0 Ulvar"}},
        {R"({"lastPriceUsd":"0.5","h24":[1],"d30":"x","fills":[{}]})", true, {"$0.50", "0 Ulvar", "—", "0 Ulvar"}},
        {R"({"lastPriceUsd":"0.000003","h24":{"volumeUlvar":"80.456","vwapUsd":"0.0000031"},"d30":{"volumeUlvar":1480.25}})",
         true, {"$0.000003", "80.45 Ulvar", "$0.000003", "1,480.25 Ulvar"}},
    };
    for (const Row& row : rows) {
        answer("GET", "ulvar_p2pTrades", row.trades);
        auto model = opened();
        EXPECT_EQ(model->showTrades(), row.shown) << row.trades;
        // Hidden rows list no figures, so there is nothing to compare for them.
        if (!row.shown) continue;
        std::vector<QString> values;
        // The figures read last price, day's volume, day's average price, then the 30-day volume.
        // Parts of the wrong type, such as a list for h24, read as missing.
        for (const auto& stat : model->stats()) values.push_back(stat.value);
        EXPECT_EQ(values, row.stats) << row.trades;
    }
    // A trades fetch that fails only hides the card.
    refuse("GET", "ulvar_p2pTrades", 503, "DOWN", "Trades are resting");
    auto model = opened();
    EXPECT_FALSE(model->showTrades());
    EXPECT_EQ(model->asks().size(), 3u);
    EXPECT_FALSE(model->error());
}

TEST_F(Home, ShowsTheFirstTenFillsWithWashFillsMarked)
{
    std::string fills;
    // Builds fifteen fills, newest first and a minute apart, priced 0.100 to 0.114 with amounts 1
    // to 15. The amount tells which fill a row came from, and the suspect ones are 1, 5, 9 and 13.
    for (int i = 0; i < 15; ++i)
        fills += std::string(i ? "," : "") + R"({"time":)" + std::to_string(1797420600 - i * 60) + R"(,"priceUsd":"0.)" +
                 std::to_string(100 + i) + R"(","amountUlvar":")" + std::to_string(i + 1) + R"(","washSuspect":)" +
                 (i % 4 == 1 ? "true" : "false") + "}";
    answer("GET", "ulvar_p2pTrades", R"({"fills":[)" + fills + "]}");
    auto model = opened();
    const auto shown = model->fills();
    // Fifteen were sent and ten are kept; ASSERT because the checks below index up to 9.
    ASSERT_EQ(shown.size(), 10u);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].amount, QString::number(i + 1) + " Ulvar") << i;
        EXPECT_EQ(shown[i].washSuspect, i % 4 == 1) << i;
    }
    EXPECT_EQ(shown[0].time, "1h");
    // Fill 9 is 540 seconds older than fill 0, so its age is 4140 seconds, or 69 minutes, which
    // still reads as one hour.
    EXPECT_EQ(shown[9].time, "1h");
    EXPECT_EQ(shown[0].price, "$0.10");
}

TEST_F(Home, ABookThatFailsAfterAGoodLoadKeepsEverythingElse)
{
    auto model = opened();
    ASSERT_EQ(model->screen().kind, Kind::trading);
    ASSERT_TRUE(model->showTrades());
    // The configuration changes together with the failing book. Had it stayed the same, the test
    // could not tell whether the failed load's configuration was dropped or taken over.
    answerWith(rig.market, "GET", kMarketPath + "ulvar_p2pOrderBook", hostile("503 without a message"));
    config(R"({"enabled":false})");
    model->load();
    EXPECT_FALSE(model->error()); // the next load clears it at its start
    ASSERT_TRUE(loaded(*model));
    ASSERT_TRUE(model->error());
    EXPECT_FALSE(model->error()->isEmpty());
    // The configuration of the failed load is dropped: still trading, with the earlier trades.
    EXPECT_EQ(model->screen().kind, Kind::trading);
    EXPECT_TRUE(model->showTrades());
    EXPECT_EQ(model->asks().size(), 3u);
    // Removes both canned answers, so this load is served from the seed and must clear the error
    // left by the one before.
    rig.market.clearRoutes();
    model->load();
    ASSERT_TRUE(loaded(*model));
    EXPECT_FALSE(model->error());
}

TEST_F(Home, ABookFailureOnTheFirstLoadShowsTheExplainer)
{
    refuse("GET", "ulvar_p2pOrderBook", 500, "BROKEN", "The book is broken");
    auto model = opened();
    EXPECT_EQ(model->error(), "The book is broken");
    // The configuration itself was answered, but a failed book drops the whole load. With no
    // earlier load to fall back on, the model has no configuration and shows the market as out of
    // reach.
    EXPECT_EQ(model->screen().kind, Kind::explainer);
    EXPECT_TRUE(model->screen().unreachable);
}

TEST_F(Home, ADisabledBookIsNoFailure)
{
    // With these two codes the refusal reads as an empty book: the load still succeeds, so its
    // configuration and trades are taken over. Another code on the same route would end in an
    // error.
    for (const char* code : {"P2P_DISABLED", "P2P_NOT_CONFIGURED"}) {
        refuse("GET", "ulvar_p2pOrderBook", 403, code, "P2P is off");
        auto model = opened();
        EXPECT_FALSE(model->error()) << code;
        EXPECT_TRUE(model->asks().empty()) << code;
        EXPECT_EQ(model->screen().kind, Kind::trading) << code;
        EXPECT_TRUE(model->showTrades()) << code;
    }
}

TEST_F(Home, ResumesOnceWhenTheFirstLoadStartsAndOnlyWhenSignedIn)
{
    auto signedOut = opened();
    // Signing in afterwards does not reach back to this model, whose first load has already begun
    // without a session.
    EXPECT_EQ(signedOut->resumesStarted(), 0);
    signIn();
    auto model = opened();
    EXPECT_EQ(model->resumesStarted(), 1);
    // Refreshing loads again without a second resume; the job belongs to the service.
    model->load();
    ASSERT_TRUE(loaded(*model));
    EXPECT_EQ(model->resumesStarted(), 1);
    // Three loads in all: the signed-out model's, the signed-in model's and its refresh. The
    // refresh therefore did ask again, although it started no resume.
    EXPECT_EQ(count("GET", "ulvar_p2pConfig"), 3);
}

TEST_F(Home, NavigatesOnlyWhileUnlockedAndSendsTheSignedOutToConnect)
{
    auto model = opened();
    model->needConnect("/p2p/orders");
    model->back();
    host.setState(AuthSession::State::locked);
    model->needConnect("/p2p/sell");
    model->openConnect();
    host.setState(AuthSession::State::unlocked);
    signIn();
    // The same call that led to the connect page while signed out now goes straight to the page it
    // names.
    model->needConnect("/p2p/sell");
    // The two calls made while locked leave no trace: the visits are the signed-out detour, the
    // step back and the signed-in step.
    EXPECT_EQ(host.visited, (std::vector<QString>{"/p2p/connect", "/release-pool", "/p2p/sell"}));
}

TEST_F(Home, TheNewestLoadWins)
{
    // The first load's book is held until the refresh after it has settled, and is empty; the
    // refresh answers at once from the seed.
    Gate gate;
    // Shared rather than captured by value, because the route's handler must be copyable and an
    // atomic is not; every copy has to see the same flag.
    auto first = std::make_shared<std::atomic<bool>>(true);
    rig.market.on("GET", kMarketPath + "ulvar_p2pOrderBook", [this, first, wait = gate.waiter()](const httplib::Request& request,
                                                                                                httplib::Response& response) {
        // exchange() returns the old value and clears it in one step, so exactly one request is
        // held even if both arrive together.
        if (first->exchange(false)) {
            wait();
            response.set_content(R"({"status":"success","data":{"asks":[]}})", "application/json");
            return;
        }
        standin::answer(standin::RouteSet::standard(), rig.state, "market", request, response);
    });
    P2PHomeModel model(host);
    model.load();
    // The first request must be waiting at the gate before the second load starts, or the refresh
    // could be the one that is held.
    ASSERT_TRUE(gate.held(1));
    model.load();
    // Loading ends with the refresh alone, although the older request is still open.
    ASSERT_TRUE(loaded(model));
    EXPECT_EQ(model.asks().size(), 3u);
    // The gate has to open before the pool is drained, since the held request keeps a worker busy
    // until it is answered.
    gate.open();
    ASSERT_TRUE(poolDrained()); // the first load's empty book has come, and is dropped
    EXPECT_EQ(model.asks().size(), 3u);
    EXPECT_FALSE(model.loading());
}

// The book's texts are kept between loads: whatever came before, a load shows what a page that
// loads the same book for the first time shows (the ages at the time of asking, an offer changed
// or moved, one's own offers once signed in).
TEST_F(Home, ABookLoadedAgainShowsWhatAFirstLoadShows)
{
    const Json config = Json::parse(R"({"enabled":true,"buyingEnabled":true})");
    const std::string own = "0xF39FD6E51AAD88F6F4CE6AB8827279CFFFB92266";
    // Offers share their amount, payout and category, so two of them differ only in the id, price,
    // seller and time given here.
    auto offer = [&](const char* id, const char* price, const std::string& by, double created) {
        Json ask = Json::parse(R"({"fillableUlvar":"250","estPayoutPerMonth":{"ulvar":3.12,"usd":0.01},"sellerCategory":1})");
        ask.set("orderUuid", id);
        ask.set("priceUsd", price);
        ask.set("seller", by);
        ask.set("createdAt", created);
        return ask;
    };
    const std::string other = "0x70997970C51812dc3A010C7d01b50e0d17dc79C8";
    const double hourAgo = 1797420600;
    // Takes the list by value so that its offers can be moved into the JSON array.
    auto book = [](std::vector<Json> asks) {
        Json list = Json::emptyArray();
        for (Json& ask : asks) list.push(std::move(ask));
        Json out = Json::emptyObject();
        out.set("asks", std::move(list));
        return out;
    };
    // Steps from one book to the next: nothing changed, b at a new price, b gone with c moved to
    // the front and d added, then c twice beside an element that is no object. Texts kept by
    // position or by id alone would go wrong in one of them.
    const std::vector<Json> books = {
        book({offer("a", "0.1", other, hourAgo), offer("b", "0.2", own, hourAgo), offer("c", "0.3", other, hourAgo - 86400)}),
        book({offer("a", "0.1", other, hourAgo), offer("b", "0.2", own, hourAgo), offer("c", "0.3", other, hourAgo - 86400)}),
        book({offer("a", "0.1", other, hourAgo), offer("b", "0.25", own, hourAgo), offer("c", "0.3", other, hourAgo - 86400)}),
        book({offer("c", "0.3", other, hourAgo - 86400), offer("d", "0.4", other, hourAgo), offer("a", "0.1", other, hourAgo)}),
        book({offer("c", "0.3", other, hourAgo - 86400), offer("c", "0.3", other, hourAgo - 86400), Json(7)}),
    };
    P2PHomeModel model(host);
    // An ASSERT in here leaves only this lambda, so the later steps still run; the step's name
    // tells which one failed.
    auto expectAsFirstLoad = [&](const Json& shown, const std::string& step) {
        // show() takes the answers directly, without requests, so the rows can be read at once.
        // The long-lived model carries its kept texts from step to step, while the new one below
        // has none.
        model.show(config, shown, std::nullopt);
        P2PHomeModel first(host);
        first.show(config, shown, std::nullopt);
        const auto asks = model.asks(), wanted = first.asks();
        ASSERT_EQ(asks.size(), wanted.size()) << step;
        for (std::size_t i = 0; i < asks.size(); ++i) {
            EXPECT_EQ(asks[i].price, wanted[i].price) << step << " " << i;
            EXPECT_EQ(asks[i].age, wanted[i].age) << step << " " << i;
            EXPECT_EQ(asks[i].buyEnabled, wanted[i].buyEnabled) << step << " " << i;
            // Compares the whole row, including fields not checked above; the single checks are
            // there to name the field that differs.
            EXPECT_TRUE(asks[i] == wanted[i]) << step << " " << i;
        }
    };
    for (std::size_t i = 0; i < books.size(); ++i) expectAsFirstLoad(books[i], "book " + std::to_string(i));
    // Later, the same offers are older.
    host.at += std::chrono::hours(30);
    // Offer c was 25 hours old and is now 55, while the book itself is unchanged, so an age kept
    // from the earlier load would show here.
    expectAsFirstLoad(books.back(), "a day later");
    // Signed in, one's own offer can no longer be bought.
    expectAsFirstLoad(books[2], "signed out");
    // The same book is shown just before and just after signing in, so a kept row that ignored the
    // session would leave the offer for sale.
    signIn();
    expectAsFirstLoad(books[2], "signed in");
    // Row 1 of that book is b, listed under the signed-in wallet's address in capitals. Checked
    // outright, because comparing two models would also pass if both were wrong.
    EXPECT_FALSE(model.asks()[1].buyEnabled);
}
