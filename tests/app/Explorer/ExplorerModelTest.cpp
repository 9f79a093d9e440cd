// The explorer page's model over the application and the stand-in's portal: the start-up's
// outcomes, the tab each route fragment loads (once), the overview's figures and failures, paging,
// the search's classes and feedback lines, the wallet handed over between visits, links, and
// answers that arrive for a wallet or a search no longer current, and the portal session's wallet
// followed across account changes.
#include <QThreadPool>
#include <gtest/gtest.h>

#include "../Portal/FakePortalHost.hpp"
#include "ExplorerApp.hpp"

using namespace kovra;
using test::portal;
using test::until;
using Load = ExplorerModel::Load;

namespace {

// Adds nothing to the shared fixture and only gives these tests a suite name of their own; the
// portfolio tests further down derive from the same base.
class ExplorerModelTest : public test::ExplorerApp {};

// The tests expect the portal to know this transaction. The search wants all 64 hex digits after
// "0x", so the same text one character shorter is refused as malformed.
const std::string seededHash = "0x7a3c7a3c7a3c7a3c7a3c7a3c7a3c7a3c7a3c7a3c7a3c7a3c7a3c7a3c7a3c7a3c";
// A pool address has the same shape as a wallet address, so the search can't tell them apart by
// form and has to ask the portal.
const std::string seededPool = "0x36696169c63e42cd08ce11f5deebbcebae652050";

// The model keeps and sends wallet addresses in lower case, while the test keys carry mixed case,
// so expectations go through this first.
QString lower(const std::string& text)
{
    return QString::fromStdString(text).toLower();
}

// Holds the explorer route's answers for requests naming `wallet` in their header until the gate
// opens; every other request is answered at once.
void holdForWallet(const std::string& path, const std::string& wallet, test::Gate& gate)
{
    // The handler runs after this function has returned, so it holds its own copy of the wallet
    // and a waiter instead of references to the parameters. The header is compared exactly, so
    // callers pass the wallet in lower case, as the model sends it.
    portal().portal.on("GET", test::explorerPath + path,
                       [wait = gate.waiter(), wallet](const httplib::Request& request, httplib::Response& response) {
                           if (request.get_header_value("X-Wallet-Address") == wallet) wait();
                           // A held request gets the ordinary answer too once the gate opens, so
                           // the late answer is a valid one and can be dropped only for being out
                           // of date.
                           standin::answer(standin::RouteSet::standard(), portal().state, "portal", request, response);
                       });
}

} // namespace

// Opens a new page for each way the start-up can end and checks the load state, the line shown and
// the wallet known. Only a ready page may go on to ask for the overview.
TEST_F(ExplorerModelTest, StartUpOutcomes)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        Load load;
        const char* message; // "" for none
        bool signedIn;       // the top bar knows the wallet
    };
    // A 403 gives the page's own invitation line and ignores the server's "Forbidden". Other
    // failures show the server's message, or the status code when the body has none. A successful
    // answer whose data is an array still counts as ready.
    const Case cases[] = {
        {"the portal's configuration", [] {}, Load::ready, "", true},
        {"no EVM account", [this] { store({}, -1); }, Load::noWallet,
         "Connect an EVM wallet in the desktop app to use Explorer.", false},
        {"the configuration refused", [this] { answer("config", 403, R"({"ok":false,"error":{"message":"Forbidden"}})"); },
         Load::denied, "Explorer is currently invite-only for this wallet.", true},
        {"the configuration failed", [this] { answer("config", 500, R"({"ok":false,"error":{"message":"Explorer paused"}})"); },
         Load::error, "Explorer paused", true},
        {"a status without a message", [this] { answer("config", 503, ""); }, Load::error, "Vantri API error: 503", true},
        {"a configuration that is no object", [this] { answer("config", 200, R"({"ok":true,"data":[1,2]})"); }, Load::ready,
         "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Routes and accounts survive from one case to the next, so both are put back here;
        // otherwise the case without accounts would spoil those after it.
        portal().portal.clearRoutes();
        store({test::evmAccount(key0, "Main"), test::evmAccount(key1, "Second")}, 0);
        c.arrange();
        // The request log runs on through all cases, so the check below compares with the count
        // taken just before this page opens.
        const int overviews = explorerRequests("overview");
        auto& m = open();
        ASSERT_TRUE(started());
        EXPECT_EQ(m.load(), c.load);
        EXPECT_EQ(m.statusMessage(), c.message);
        EXPECT_EQ(m.sessionWallet(), c.signedIn ? QString::fromStdString(key0.address) : QString());
        EXPECT_EQ(m.agentName(), c.signedIn ? "Kestrel" : "");
        // Holds for refused, failed and malformed answers as well, so code reading the
        // configuration can look up keys without testing its type first.
        EXPECT_EQ(m.config().isObject(), true);
        if (c.load != Load::ready) {
            EXPECT_EQ(explorerRequests("overview"), overviews);
        }
    }
}

TEST_F(ExplorerModelTest, WithoutAClientOrSessionNothingIsAsked)
{
    test::FakePortalHost noClient;
    auto& a = open(noClient);
    // No wait is needed: without a client the start-up fails inside open itself, before the event
    // loop runs.
    EXPECT_EQ(a.load(), Load::error);
    EXPECT_EQ(a.statusMessage(), "Unable to load Explorer.");
    test::FakePortalHost noSession;
    // Now there is a client but no account, which ends in noWallet after a turn of the event loop.
    // Opening this page destroys the one before, so the reference a must not be used from here on.
    noSession.client = app->hub().vantri();
    auto& b = open(noSession);
    ASSERT_TRUE(started());
    EXPECT_EQ(b.load(), Load::noWallet);
    EXPECT_EQ(b.statusMessage(), "Connect an EVM wallet in the desktop app to use Explorer.");
    // The missing account is noticed before any sign-in is tried, and the configuration is not
    // requested either.
    EXPECT_EQ(signIns(), 0);
    EXPECT_EQ(explorerRequests("config"), 0);
}

// Whatever the portal sends, the page must leave its loading state: either it is ready with an
// object as its configuration, or it is in error with a line to show. Denied and noWallet are not
// accepted here.
TEST_F(ExplorerModelTest, HostileConfigurationAnswersEndTheStartUp)
{
    for (const test::HostileAnswer& hostile : test::hostileAnswers()) {
        SCOPED_TRACE(hostile.name);
        portal().portal.clearRoutes();
        test::answerWith(portal().portal, "GET", test::explorerPath + "config", hostile);
        auto& m = open();
        ASSERT_TRUE(started());
        if (m.load() == Load::ready) {
            EXPECT_TRUE(m.config().isObject());
        } else {
            EXPECT_EQ(m.load(), Load::error);
            EXPECT_FALSE(m.statusMessage().isEmpty());
        }
    }
}

TEST_F(ExplorerModelTest, SearchPlaceholders)
{
    // A non-empty text is used as it is and the number 5 is turned into text. An empty text, 0,
    // false, null and a missing key all give the default line.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"search_placeholder":"Wallet, pool or hash"})", "Wallet, pool or hash"},
        {R"({"search_placeholder":5})", "5"},
        {R"({"search_placeholder":""})", "Search by wallet address"},
        {R"({"search_placeholder":0})", "Search by wallet address"},
        {R"({"search_placeholder":false})", "Search by wallet address"},
        {R"({"search_placeholder":null})", "Search by wallet address"},
        {R"({})", "Search by wallet address"},
    };
    for (const auto& [config, placeholder] : cases) {
        answer("config", 200, std::string(R"({"ok":true,"data":)") + config + "}");
        auto& m = open();
        ASSERT_TRUE(started());
        EXPECT_EQ(m.placeholder(), placeholder) << config;
    }
}

TEST_F(ExplorerModelTest, TheOverviewLoadsOnceWhenReady)
{
    auto& m = open();
    // open only starts the work. Answers arrive through the event loop, which has not run yet, so
    // the loading texts can be checked without a race.
    EXPECT_EQ(m.load(), Load::loading);
    EXPECT_EQ(m.overview().activityTrailing(), "Loading\u2026");
    // Both conditions are needed: loading is also false before the overview's load has begun, and
    // a value alone does not show that the load has ended.
    ASSERT_TRUE(until([&] { return m.overview().transactions().has_value() && !m.overview().loading(); }));
    // Names what the current load depends on: the load state, the tab, then the mode, page, sort
    // column and direction that the pool request carries by default.
    EXPECT_EQ(m.loadKey(), "ready|overview|all|1|reported_apr_pct|desc||all");
    EXPECT_EQ(explorerRequests("overview"), 1);
    EXPECT_EQ(explorerRequests("protocol-transactions"), 1);
    EXPECT_EQ(lastTarget("protocol-transactions"), test::explorerPath + "protocol-transactions?page=1&per_page=50");
    const auto hero = m.overview().heroTexts();
    EXPECT_EQ(hero.tvl, "$6,406,400.00");
    EXPECT_EQ(hero.pools, "7");
    EXPECT_EQ(hero.apr, "11.36%");
    // 68 transactions at 50 a page make two pages, the first full and the second with 18 rows.
    EXPECT_EQ(m.overview().activityTrailing(), "Showing 1-50 of 68");
    const auto table = m.overview().table();
    EXPECT_EQ(table.rows.size(), 50u);
    EXPECT_EQ(table.page, 1);
    EXPECT_EQ(table.totalPages, 2);
    EXPECT_EQ(table.rows[0].action, "Swap");
    EXPECT_EQ(m.overview().error(), "");
}

// Feeds the headline figures with missing and mistyped values. Each figure falls back on its own,
// so one bad field must not blank the others.
TEST_F(ExplorerModelTest, HeadlineFiguresAndTheirGaps)
{
    struct Case {
        const char* name;
        const char* data;
        const char* tvl;
        const char* pools;
        const char* apr;
    };
    // 12.345 is shown as 12.35%. Among the wrong types, true is read as 1 and gives $1.00, while a
    // text and an array give zero. A tvl_usd outside the hero object is not used.
    const Case cases[] = {
        {"the figures", R"({"hero":{"weighted_apr_pct":12.345,"pools_universe_total":1234,"total_tvl_usd":1e6}})",
         "$1,000,000.00", "1,234", "12.35%"},
        {"no hero", R"({"tvl_usd":1})", "$0.00", "0", "0.00%"},
        {"figures of other types", R"({"hero":{"weighted_apr_pct":"x","pools_universe_total":[],"total_tvl_usd":true}})",
         "$1.00", "0", "0.00%"},
        {"no object", R"("overview")", "$0.00", "0", "0.00%"},
    };
    for (const Case& c : cases) {
        answer("overview", 200, std::string(R"({"ok":true,"data":)") + c.data + "}");
        auto& m = open();
        ASSERT_TRUE(until([&] { return m.overview().transactions().has_value() && !m.overview().loading(); })) << c.name;
        const auto hero = m.overview().heroTexts();
        EXPECT_EQ(hero.tvl, c.tvl) << c.name;
        EXPECT_EQ(hero.pools, c.pools) << c.name;
        EXPECT_EQ(hero.apr, c.apr) << c.name;
    }
}

// A reload makes two requests, the figures and the transactions. If either fails, the error is
// shown and both keep their former content, so figures and list can't come from different loads.
TEST_F(ExplorerModelTest, AFailedOverviewKeepsWhatWasShown)
{
    auto& m = open();
    ASSERT_TRUE(until([&] { return m.overview().transactions().has_value() && !m.overview().loading(); }));
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* error;
    };
    // The error line is the server's message if it has one, the status code if that message is
    // empty, and a fixed line when no usable answer came.
    const Case cases[] = {
        {"the transactions fail", [this] { answer("protocol-transactions", 500, R"({"ok":false,"error":{"message":"Indexer down"}})"); },
         "Indexer down"},
        {"the figures fail", [this] { answer("overview", 400, R"({"ok":false,"error":{"message":"Bad window"}})"); }, "Bad window"},
        {"no message", [this] { answer("overview", 400, R"({"ok":false,"error":{"message":""}})"); }, "Vantri API error: 400"},
        {"a transport failure", [] {
             test::answerWith(portal().portal, "GET", test::explorerPath + "overview", test::hostile("huge body"));
         }, "Failed to load overview."},
    };
    for (const Case& c : cases) {
        portal().portal.clearRoutes();
        c.arrange();
        // Page 2 is asked for in each round, yet the list stays on "Showing 1-50": a failed
        // request doesn't move the page shown.
        m.overview().requestPage(2);
        // loading turns true inside requestPage. The waits in these tests rely on that, since they
        // would otherwise pass before the request had started.
        EXPECT_TRUE(m.overview().loading()) << c.name;
        ASSERT_TRUE(until([&] { return !m.overview().loading(); })) << c.name;
        EXPECT_EQ(m.overview().error(), c.error) << c.name;
        EXPECT_EQ(m.overview().heroTexts().tvl, "$6,406,400.00") << c.name;
        EXPECT_EQ(m.overview().activityTrailing(), "Showing 1-50 of 68") << c.name;
    }
    // With the ordinary answers back, the same request succeeds, clears the error and shows the
    // remaining rows, 51 to 68.
    portal().portal.clearRoutes();
    m.overview().requestPage(2);
    ASSERT_TRUE(until([&] { return !m.overview().loading(); }));
    EXPECT_EQ(m.overview().error(), "");
    EXPECT_EQ(m.overview().activityTrailing(), "Showing 51-68 of 68");
}

// The page asked for is held between 1 and the last page, which follows from the total of the
// loaded list: 68 rows at 50 a page give 2, so 5 becomes 2, and 0 and -3 become 1. The first load
// must therefore have ended before paging.
TEST_F(ExplorerModelTest, PagesOutsideTheListAreHeldWithinIt)
{
    auto& m = open();
    ASSERT_TRUE(until([&] { return m.overview().transactions().has_value() && !m.overview().loading(); }));
    const std::pair<int64_t, const char*> cases[] = {{5, "page=2"}, {0, "page=1"}, {-3, "page=1"}, {2, "page=2"}, {1, "page=1"}};
    for (const auto& [asked, sent] : cases) {
        m.overview().requestPage(asked);
        ASSERT_TRUE(until([&] { return !m.overview().loading(); }));
        EXPECT_EQ(lastTarget("protocol-transactions"),
                  test::explorerPath + "protocol-transactions?" + sent + "&per_page=50")
            << asked;
    }
}

TEST_F(ExplorerModelTest, EachFragmentLoadsItsTabOnce)
{
    auto& m = open();
    ASSERT_TRUE(started());
    ASSERT_TRUE(idle());
    EXPECT_EQ(explorerRequests("overview"), 1);

    // The fragment is compared in lower case and only up to its first slash, so "Pools/extra"
    // means the pools tab.
    at("/explorer#Pools/extra");
    ASSERT_TRUE(idle());
    EXPECT_EQ(m.tab(), "pools");
    EXPECT_EQ(explorerRequests("pool-discovery"), 1);
    EXPECT_EQ(lastTarget("pool-discovery"),
              test::explorerPath + "pool-discovery?mode=all&page=1&per_page=50&sort_by=reported_apr_pct&sort_dir=desc");
    ASSERT_TRUE(m.pools().list().has_value());
    EXPECT_EQ(m.pools().list()->find("pools")->size(), 50u); // the first of three pages
    // The same tab in another spelling is no new load.
    at("/explorer#pools");
    ASSERT_TRUE(idle());
    EXPECT_EQ(explorerRequests("pool-discovery"), 1);

    // The portfolio tab without a wallet asks nothing and shows nothing.
    at("/explorer#portfolio/x");
    ASSERT_TRUE(idle());
    EXPECT_EQ(m.tab(), "portfolio");
    EXPECT_EQ(explorerRequests("vaults"), 0);
    EXPECT_EQ(explorerRequests("transactions"), 0);
    EXPECT_FALSE(m.portfolio().vaults());
    EXPECT_FALSE(m.portfolio().transactions());
    EXPECT_EQ(m.portfolio().error(), "");

    // An empty fragment, no fragment and an unknown one all mean the overview.
    for (const char* other : {"/explorer#", "/explorer", "/explorer#vaults"}) {
        at(other);
        ASSERT_TRUE(idle()) << other;
        EXPECT_EQ(m.tab(), "overview") << other;
    }
    // One reload on the way back to the overview; the other spellings are the same tab.
    EXPECT_EQ(explorerRequests("overview"), 2);
    // Another page's route is no tab of the explorer.
    at("/wallet");
    // Runs whatever the route change may have queued, so that an unwanted reload would show in the
    // count below.
    QCoreApplication::processEvents();
    EXPECT_EQ(explorerRequests("overview"), 2);
}

// Runs one page through every class of search input in turn. The order matters: the checks after
// the loop read what the last three searches left behind, namely the open transaction, the
// expanded pool and the chosen wallet.
TEST_F(ExplorerModelTest, SearchClassesAndTheirFeedback)
{
    auto& m = open();
    ASSERT_TRUE(started());
    ASSERT_TRUE(idle());
    struct Case {
        std::string input;
        const char* feedback;
        int tone;
        const char* tab;
    };
    // Only the digits are put in upper case. The prefix has to stay "0x", since "0X" is refused as
    // malformed.
    const std::string upperPool = "0x" + QString::fromStdString(seededPool.substr(2)).toUpper().toStdString();
    // Tone 2 goes with a refusal or a miss, 1 with a find and 0 with no line at all. Blanks and
    // line breaks around the input are ignored. 64 zeros are well formed, so that search does
    // reach the portal and fails only because no such transaction exists.
    const Case cases[] = {
        {"", "Enter a wallet, transaction hash, or pool address.", 2, "overview"},
        {" \n ", "Enter a wallet, transaction hash, or pool address.", 2, "overview"},
        {"vitalik.eth", "Search expects a wallet address, pool address, or transaction hash.", 2, "overview"},
        {"0X" + key1.address.substr(2), "Search expects a wallet address, pool address, or transaction hash.", 2, "overview"},
        {seededHash.substr(0, 65), "Search expects a wallet address, pool address, or transaction hash.", 2, "overview"},
        {"0x" + std::string(64, '0'), "Transaction not found in the Explorer queue.", 2, "overview"},
        {" 0x7A3C7A3C7A3C7A3C7A3C7A3C7A3C7A3C7A3C7A3C7A3C7A3C7A3C7A3C7A3C7A3C\n", "Transaction found.", 1, "overview"},
        {upperPool, "Opening matching pool in Pools.", 1, "pools"},
        {"  " + key1.address + " ", "", 0, "portfolio"},
    };
    for (const Case& c : cases) {
        m.setSearchValue(QString::fromStdString(c.input));
        m.search();
        // Malformed input is answered at once and passes straight through, while the other
        // searches show the searching line until their answer is in.
        ASSERT_TRUE(until([&] { return m.feedback().text != ExplorerModel::searching; })) << c.input;
        EXPECT_EQ(m.feedback().text, c.feedback) << c.input;
        EXPECT_EQ(m.feedback().tone, c.tone) << c.input;
        EXPECT_EQ(m.tab(), c.tab) << c.input;
        ASSERT_TRUE(idle()) << c.input;
    }
    // The found transaction stays open until a transaction lookup or the sheet closes it; the
    // pool and the wallet opened in lower case.
    EXPECT_TRUE(m.txModal());
    EXPECT_EQ(m.pools().state().expanded, lower(seededPool));
    EXPECT_EQ(m.pools().state().highlighted, lower(seededPool));
    EXPECT_EQ(m.pools().state().mode, "all");
    EXPECT_EQ(m.pools().state().page, 1);
    EXPECT_EQ(m.portfolio().wallet(), lower(key1.address));
    EXPECT_EQ(m.searchValue(), lower(key1.address));
    // The wallet is also left with the host, which outlives the page, so that the next visit can
    // start from it.
    EXPECT_EQ(portalHost->handoffs().explorerWallet, lower(key1.address));
    // The last pool request is the lookup the wallet search made. An address is first tried as a
    // pool, with at most 5 results, and taken for a wallet only when no pool matches.
    EXPECT_EQ(lastTarget("pool-discovery"),
              test::explorerPath + "pool-discovery?page=1&per_page=5&query=" + lower(key1.address).toStdString());
}

TEST_F(ExplorerModelTest, AFoundTransactionOpensTheSheet)
{
    auto& m = open();
    ASSERT_TRUE(started());
    m.setSearchValue(QString::fromStdString(seededHash));
    m.search();
    // The sheet opens with the answer, so waiting for the transaction itself also shows that the
    // lookup succeeded.
    ASSERT_TRUE(until([&] { return m.txModal().has_value(); }));
    EXPECT_EQ(lastTarget("tx/" + seededHash), test::explorerPath + "tx/" + seededHash);
    const auto sheet = m.sheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->status, "confirmed");
    EXPECT_EQ(sheet->chain, "bsc");
    EXPECT_EQ(sheet->action, "deposit");
    EXPECT_EQ(sheet->hash, QString::fromStdString(seededHash));
    EXPECT_EQ(sheet->link, ""); // the seed gives no explorer page of its own
    EXPECT_EQ(m.searchValue(), QString::fromStdString(seededHash));
    m.closeTransaction();
    EXPECT_FALSE(m.txModal());
}

// A lookup that fails is treated like one without a match: the address opens as a wallet and no
// error is shown. The address used is a pool the portal knows, so landing on the portfolio can
// only come from the failure.
TEST_F(ExplorerModelTest, APoolLookupThatFailsOpensTheWallet)
{
    auto& m = open();
    ASSERT_TRUE(started());
    for (const char* name : {"500 with a message", "bad JSON", "top-level array", "huge body"}) {
        portal().portal.clearRoutes();
        test::answerWith(portal().portal, "GET", test::explorerPath + "pool-discovery", test::hostile(name));
        m.setSearchValue(QString::fromStdString(seededPool));
        m.search();
        ASSERT_TRUE(until([&] { return m.feedback().text != ExplorerModel::searching; })) << name;
        EXPECT_EQ(m.feedback().text, "") << name;
        EXPECT_EQ(m.portfolio().wallet(), lower(seededPool)) << name;
        EXPECT_EQ(m.tab(), "portfolio") << name;
    }
}

TEST_F(ExplorerModelTest, TheLastSearchedWalletReturnsOnTheNextVisit)
{
    {
        // The inner block ends the life of this reference, because the next open destroys the page
        // it refers to.
        auto& m = open();
        ASSERT_TRUE(started());
        EXPECT_EQ(m.searchValue(), "");
        EXPECT_EQ(m.portfolio().wallet(), "");
        m.setSearchValue(QString::fromStdString(key1.address));
        m.search();
        ASSERT_TRUE(until([&] { return m.portfolio().wallet() == lower(key1.address); }));
    }
    // A new model, which can know the wallet only through the host's handoff that the first page
    // wrote.
    auto& again = open("/explorer#portfolio");
    // Checked before any wait: the wallet is taken over while the page opens, not when the
    // start-up ends.
    EXPECT_TRUE(again.seeded());
    EXPECT_EQ(again.searchValue(), lower(key1.address));
    EXPECT_EQ(again.portfolio().wallet(), lower(key1.address));
    ASSERT_TRUE(until([&] { return again.portfolio().transactions().has_value() && !again.portfolio().loading(); }));
    EXPECT_EQ(*again.portfolio().transactions()->find("total"), Json(1));
}

TEST_F(ExplorerModelTest, ASlowPortfolioOfAnEarlierWalletIsDropped)
{
    const std::string walletA = lower(key0.address).toStdString();
    // Leaves wallet A with the host before the page exists, so the portfolio starts loading for it
    // without a search.
    portalHost->handoffs().explorerWallet = lower(key0.address);
    test::Gate gate;
    holdForWallet("transactions", walletA, gate);
    auto& m = open("/explorer#portfolio");
    ASSERT_TRUE(until([&] { return m.portfolio().loading(); }));
    // Wallet A's request must have reached the portal before B is searched; otherwise there would
    // be no late answer to drop.
    ASSERT_TRUE(gate.held(1));
    EXPECT_TRUE(m.portfolio().loading());

    // Wallet B is searched while A's answer is still on its way, with the wallet locked, so the
    // tab stays where it is and only the wallet changes.
    app->shell().setState(AuthSession::State::locked);
    m.setSearchValue(QString::fromStdString(key1.address));
    m.search();
    // The gate holds requests naming wallet A only, so B's answer gets through while A's is still
    // waiting.
    ASSERT_TRUE(until([&] { return m.portfolio().transactions().has_value() && !m.portfolio().loading(); }));
    // The two wallets differ in their totals, 1 for this one and 73 for the first account, so the
    // figure shows whose transactions are on the page.
    EXPECT_EQ(*m.portfolio().transactions()->find("total"), Json(1));
    EXPECT_EQ(path(), "/explorer#portfolio");

    gate.open();
    ASSERT_TRUE(test::poolDrained()); // wallet A's answer has come, and is dropped
    EXPECT_EQ(*m.portfolio().transactions()->find("total"), Json(1)) << "wallet A's transactions under wallet B";
    EXPECT_FALSE(m.portfolio().loading());
    EXPECT_EQ(m.portfolio().error(), "");
    EXPECT_EQ(m.portfolio().wallet(), lower(key1.address));
}

// The page's wallet is the portal session's: a Solana account made active has no portal wallet of
// its own, and the session chooses the EVM account with a key; the page starts again for it, shows
// it and its requests carry its session. When the session then chooses another wallet for the
// same account (its wallet left the lists and the access gate asked again), the page's next
// request starts it again for that one.
TEST_F(ExplorerModelTest, RequestsFollowThePortalSessionsWallet)
{
    auto& m = open();
    ASSERT_TRUE(started());
    ASSERT_TRUE(idle());
    ASSERT_EQ(m.sessionWallet().toStdString(), key0.address);

    solanaActiveWith({test::evmAccount(key1, "Second")});
    // The page was already ready for the former wallet, so the load state alone would pass too
    // early; the new address has to be there as well.
    ASSERT_TRUE(until([&] { return m.load() == Load::ready && m.sessionWallet().toStdString() == key1.address; }));
    ASSERT_TRUE(idle());
    EXPECT_EQ(sessionOf("GET", test::explorerPath + "config"), key1.address);
    EXPECT_EQ(sessionOf("GET", test::explorerPath + "protocol-transactions"), key1.address);

    // The same account, another choice: the pools tab is asked for the new wallet only.
    Wallets lists = Wallets::fromJson(*stack.storage->object("wallets"));
    // Takes the second account out of the stored lists, behind the page's back, and leaves the
    // first as the only EVM account with a key.
    lists.EVM = {test::evmAccount(key0, "Main")};
    stack.storage->setObject("wallets", lists.toJson());
    // This call is itself a step of the test: it makes the portal session choose again, now for
    // the first account. The page still shows the former wallet until it makes its next request.
    ASSERT_EQ(portalHost->portal()->account(portalHost->publicKey()).wallet.address, key0.address);
    const int pools = explorerRequests("pool-discovery");
    m.setTab("pools");
    ASSERT_TRUE(until([&] { return m.load() == Load::ready && m.sessionWallet().toStdString() == key0.address; }));
    ASSERT_TRUE(idle());
    // Exactly one more: the page restarts before the pools are fetched, so no second request goes
    // out for the wallet it is leaving.
    EXPECT_EQ(explorerRequests("pool-discovery"), pools + 1);
    EXPECT_EQ(sessionOf("GET", test::explorerPath + "pool-discovery"), key0.address);
}

// An answer asked for the former portal wallet never lands once the page has started again for
// the next one.
TEST_F(ExplorerModelTest, AnAnswerForTheFormerPortalWalletIsDropped)
{
    test::Gate gate;
    // Requests are told apart by their session token. It is looked up on each request, because it
    // exists only after the page has signed in. The held answer carries a "stale" key, which marks
    // it should it ever reach the page.
    portal().portal.on("GET", test::explorerPath + "protocol-transactions",
                       [this, wait = gate.waiter()](const httplib::Request& request, httplib::Response& response) {
                           const auto former = app->hub().vantri()->sessions().token(key0.address);
                           if (former && request.get_header_value("X-Session-Token") == *former) {
                               wait();
                               response.status = 200;
                               response.set_content(R"({"ok":true,"data":{"stale":true,"total":0}})", "application/json");
                               return;
                           }
                           standin::answer(standin::RouteSet::standard(), portal().state, "portal", request, response);
                       });
    auto& m = open();
    ASSERT_TRUE(until([&] { return gate.arrived() == 1; })); // the overview, asked once the start has signed in
    ASSERT_EQ(m.sessionWallet().toStdString(), key0.address);

    solanaActiveWith({test::evmAccount(key1, "Second")});
    // The new wallet's overview must be complete before the gate opens, so that the late answer
    // would have something to overwrite.
    ASSERT_TRUE(until([&] {
        return m.sessionWallet().toStdString() == key1.address && m.overview().transactions().has_value() &&
               !m.overview().loading();
    }));
    gate.open();
    ASSERT_TRUE(test::poolDrained()); // the former wallet's answer has come, and is dropped
    QCoreApplication::processEvents();
    // Checks the content and not just the state: a late answer that was accepted would leave
    // loading and error looking the same.
    EXPECT_FALSE(m.overview().transactions()->find("stale")) << "the former wallet's transactions under the next one";
    EXPECT_FALSE(m.overview().loading());
    EXPECT_EQ(m.overview().error(), "");
}

// Starts a transaction lookup, holds its answer, searches for something else and then lets the old
// answer in. A newer search makes the older one void even when the newer one is refused without
// asking the portal.
TEST_F(ExplorerModelTest, AnOlderSearchNeverReplacesTheNewerFeedback)
{
    auto& m = open();
    ASSERT_TRUE(started());
    ASSERT_TRUE(idle());
    struct Case {
        const char* name;
        std::string newer;
        const char* feedback;
    };
    const Case cases[] = {
        {"a malformed search", "nonsense", "Search expects a wallet address, pool address, or transaction hash."},
        {"an empty search", "", "Enter a wallet, transaction hash, or pool address."},
        {"a wallet", key1.address, ""},
    };
    for (const Case& c : cases) {
        test::Gate gate;
        portal().hold("GET", test::explorerPath + "tx/" + seededHash, gate);
        m.setSearchValue(QString::fromStdString(seededHash));
        m.search();
        // Makes sure that the older lookup is really on its way; if it were replaced before it was
        // sent, nothing would be tested.
        ASSERT_TRUE(gate.held(1)) << c.name;
        EXPECT_EQ(m.feedback().text, ExplorerModel::searching) << c.name;
        m.setSearchValue(QString::fromStdString(c.newer));
        m.search();
        ASSERT_TRUE(until([&] { return m.feedback().text != ExplorerModel::searching; })) << c.name;
        gate.open();
        ASSERT_TRUE(test::poolDrained()) << c.name; // the older search's answer has come, and is dropped
        EXPECT_EQ(m.feedback().text, c.feedback) << c.name;
        // The old lookup would have succeeded, so both its feedback line and its sheet have to be
        // kept out.
        EXPECT_FALSE(m.txModal()) << c.name << ": the older transaction opened";
        portal().portal.clearRoutes();
    }
}

TEST_F(ExplorerModelTest, LinksOpenOnlyAsWholeWebAddresses)
{
    test::FakePortalHost host;
    // A host without a client is enough, since opening a link needs nothing from the portal.
    auto& m = open(host);
    std::vector<QString> opened;
    // Takes the place of the real opener, so accepted links are recorded and no browser starts.
    m.openLink = [&](const QString& link) { opened.push_back(link); };
    for (const char* link : {"javascript:alert(1)", "file:///etc/passwd", "kovra://send?to=0x1", "/tx/0x1", "bscscan.com/tx/0x1",
                             "https://", "https://bscscan.com/tx/0x1 2", "https://bscscan.com/tx/0x1", "http://explorer.local/tx/1"})
        m.open(QString::fromLatin1(link));
    EXPECT_EQ(opened, (std::vector<QString>{"https://bscscan.com/tx/0x1", "http://explorer.local/tx/1"}));
}

TEST_F(ExplorerModelTest, TabsChangeOnlyWhileUnlocked)
{
    auto& m = open();
    // Called while the page is still starting up: changing tabs depends on the lock state, not on
    // the load state. The tab is changed through the route, which is why the checks read the path.
    m.setTab("pools");
    EXPECT_EQ(path(), "/explorer#pools");
    app->shell().setState(AuthSession::State::locked);
    m.setTab("portfolio");
    EXPECT_EQ(path(), "/explorer#pools");
}

TEST_F(ExplorerModelTest, TheSearchFieldTakesAtMost256Characters)
{
    test::FakePortalHost host;
    auto& m = open(host);
    m.setSearchValue(QString(300, QLatin1Char('a')));
    EXPECT_EQ(m.searchValue().size(), 256);
    // A character beyond the basic plane is never cut in half.
    m.setSearchValue(QString(255, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80"));
    // The length counts UTF-16 units, and this character takes two. 255 and 2 make 257, and a cut
    // at 256 would leave half of the pair, so the whole character goes and 255 remain.
    EXPECT_EQ(m.searchValue().size(), 255);
}

namespace {

// The last explorer request whose target (as sent) starts with the prefix; "" for none.
test::FakeServer::Logged lastSent(const std::string& prefix)
{
    test::FakeServer::Logged found;
    // Compares the target with its query and returns the whole log entry, headers included. A
    // prefix ending in "?" or "/" therefore tells the list request "positions?" from the detail
    // request "positions/".
    for (const auto& logged : portal().portal.requests())
        if (logged.target.rfind(test::explorerPath + prefix, 0) == 0) found = logged;
    return found;
}

// As until(), for the hostile answers that take their time.
bool slowly(const std::function<bool()>& done)
{
    // Waits up to three times the usual limit and returns as soon as the condition holds.
    for (int i = 0; i < 3; ++i)
        if (until(done)) return true;
    return false;
}

// Lets every request under way end and the main thread run the answers that came in.
void drain()
{
    // The order matters: the workers finish first and leave their answers to the main thread,
    // which then handles them. A failed ASSERT here ends only this helper; the calling test goes
    // on.
    ASSERT_TRUE(test::poolDrained());
    QCoreApplication::processEvents();
}

// Adds the steps that the portfolio tests share: a page whose portfolio has finished loading for a
// given wallet, and the wait for a selected vault's lists.
class ExplorerPortfolioTest : public test::ExplorerApp {
protected:
    // The page on the Portfolio tab for the first account's wallet (in its mixed letter case),
    // its portfolio loaded.
    ExplorerModel& portfolioOf(const std::string& wallet)
    {
        // Has to be set before the page opens, because the page takes the wallet over while
        // opening.
        portalHost->handoffs().explorerWallet = QString::fromStdString(wallet);
        auto& m = open("/explorer#portfolio");
        // EXPECT and not ASSERT, since ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(until([&] { return m.portfolio().transactions().has_value() && !m.portfolio().loading(); }));
        return m;
    }
    bool vaultLoaded(ExplorerModel& m)
    {
        // Relies on selectVault setting its loading flag at once; otherwise this would return
        // before the request had gone out.
        return until([&] { return !m.portfolio().vaultLoading(); });
    }
};

} // namespace

TEST_F(ExplorerPortfolioTest, VaultAndPositionRequestsNameTheWalletAndOneEscapedSegment)
{
    auto& m = portfolioOf(key0.address);
    const std::string lowerWallet = lower(key0.address).toStdString();
    // Each id holds a character with a meaning of its own in a URL. Unescaped, "a/b" would become
    // two path segments and "what?now" would start a query. The ids need not exist, as only the
    // requests sent are checked.
    const struct {
        const char* id;
        const char* segment;
    } cases[] = {{"a/b", "a%2Fb"}, {"what?now", "what%3Fnow"}, {"two words", "two%20words"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        m.portfolio().selectVault(QString::fromLatin1(c.id));
        ASSERT_TRUE(vaultLoaded(m));
        // Selecting a vault sends two requests, its value history and its positions, and both must
        // name the wallet in the header.
        const auto history = lastSent("vaults/");
        EXPECT_EQ(history.target, test::explorerPath + "vaults/" + c.segment + "/nav-history?days=30");
        EXPECT_EQ(history.header("X-Wallet-Address"), lowerWallet);
        const auto positions = lastSent("positions?");
        EXPECT_EQ(positions.target, test::explorerPath + "positions?vault_id=" + c.segment);
        EXPECT_EQ(positions.header("X-Wallet-Address"), lowerWallet);

        m.portfolio().openPosition(QString::fromLatin1(c.id));
        // No loading flag is checked for a position, so the test waits until the request shows up
        // in the portal's log.
        ASSERT_TRUE(until([&] { return lastSent("positions/").target == test::explorerPath + "positions/" + c.segment; }));
        EXPECT_EQ(lastSent("positions/").header("X-Wallet-Address"), lowerWallet);
    }
}

TEST_F(ExplorerPortfolioTest, APositionWithoutAnIdOrAPageWithoutAWalletAsksNothing)
{
    auto& m = portfolioOf(key0.address);
    m.portfolio().selectVault("ultra-safe-bsc");
    ASSERT_TRUE(vaultLoaded(m));
    // Counts requests to every route, so a request sent to the wrong place would be noticed too.
    const auto sent = portal().portal.requests().size();
    m.portfolio().openPosition("");
    // Gives a request sent by mistake time to reach the log; comparing at once would prove
    // nothing.
    drain();
    EXPECT_EQ(portal().portal.requests().size(), sent);

    test::FakePortalHost noWallet;
    noWallet.client = app->hub().vantri();
    auto& other = open(noWallet);
    ASSERT_TRUE(until([&] { return other.load() != Load::loading; }));
    ASSERT_TRUE(idle());
    // Taken after the start-up has settled, so its own requests are not counted against
    // openPosition.
    const auto earlier = portal().portal.requests().size();
    other.portfolio().openPosition("101");
    drain();
    EXPECT_EQ(portal().portal.requests().size(), earlier);
    EXPECT_FALSE(other.portfolio().selectedPosition());
}

// Selects vault A, then B with its answer held, then A again. B's late answer must change neither
// list, although B was the current vault when it was asked.
TEST_F(ExplorerPortfolioTest, ASlowVaultAnswerAfterAnotherVaultWasSelectedIsDropped)
{
    auto& m = portfolioOf(key0.address);
    m.portfolio().selectVault("balance-yield-bsc");
    ASSERT_TRUE(vaultLoaded(m));
    // Shows that the first vault does have positions, so the empty list expected below can only
    // come from the change of vault.
    ASSERT_EQ(m.portfolio().vaultPositions().size(), 1u);

    test::Gate gate;
    // Holds only the history route of this vault. One request outstanding is enough to keep the
    // vault loading.
    portal().hold("GET", test::explorerPath + "vaults/ultra-safe-bsc/nav-history", gate);
    m.portfolio().selectVault("ultra-safe-bsc");
    ASSERT_TRUE(gate.held(1));
    // The new vault shows its loading state, never the lists of the vault before.
    EXPECT_TRUE(m.portfolio().vaultLoading());
    EXPECT_EQ(m.portfolio().vaultPositions(), Json(JsonArray())) << "the vault before's positions under the new title";
    EXPECT_EQ(m.portfolio().vaultHistory(), Json(JsonArray()));

    m.portfolio().selectVault("balance-yield-bsc");
    EXPECT_TRUE(m.portfolio().vaultLoading());
    ASSERT_TRUE(vaultLoaded(m));
    ASSERT_EQ(m.portfolio().vaultPositions().size(), 1u);
    // The strategy name tells whose position this is; the count alone would not.
    EXPECT_EQ(*m.portfolio().vaultPositions().at(0)->find("strategy_name"), Json("balance_yield"));
    // A copy to compare with once the late answer has been let in.
    const Json history = m.portfolio().vaultHistory();
    EXPECT_EQ(history.size(), 30u);

    gate.open();
    drain();
    ASSERT_EQ(m.portfolio().vaultPositions().size(), 1u) << "the first vault's positions under the second";
    EXPECT_EQ(*m.portfolio().vaultPositions().at(0)->find("strategy_name"), Json("balance_yield"));
    EXPECT_EQ(m.portfolio().vaultHistory(), history);
    EXPECT_FALSE(m.portfolio().vaultLoading());
}

TEST_F(ExplorerPortfolioTest, APositionAnswerAfterAnotherClickOrVaultIsDropped)
{
    auto& m = portfolioOf(key0.address);
    m.portfolio().selectVault("ultra-safe-bsc");
    ASSERT_TRUE(vaultLoaded(m));

    // Another position clicked while the first one's answer is on its way.
    {
        test::Gate gate;
        portal().hold("GET", test::explorerPath + "positions/101", gate);
        m.portfolio().openPosition("101");
        ASSERT_TRUE(gate.held(1));
        m.portfolio().openPosition("103");
        ASSERT_TRUE(until([&] { return m.portfolio().selectedPosition().has_value(); }));
        // The later click is answered while the earlier one is still held, so the answers arrive
        // in the reverse order of the clicks.
        EXPECT_EQ(*m.portfolio().selectedPosition()->find("public_id"), Json("103"));
        gate.open();
        drain();
        EXPECT_EQ(*m.portfolio().selectedPosition()->find("public_id"), Json("103")) << "the earlier click's answer replaced the later";
        portal().portal.clearRoutes();
    }
    // Another vault selected while a position's answer is on its way: the detail closes and stays
    // closed.
    {
        test::Gate gate;
        portal().hold("GET", test::explorerPath + "positions/101", gate);
        m.portfolio().openPosition("101");
        ASSERT_TRUE(gate.held(1));
        m.portfolio().selectVault("balance-yield-bsc");
        // Checked before the gate opens: selecting a vault closes the detail by itself, without
        // waiting for an answer.
        EXPECT_FALSE(m.portfolio().selectedPosition());
        gate.open();
        drain();
        EXPECT_FALSE(m.portfolio().selectedPosition()) << "a position of the vault before opened under this one";
        portal().portal.clearRoutes();
    }
}

TEST_F(ExplorerPortfolioTest, PositionAnswersThatAreNoDetailCloseItQuietly)
{
    auto& m = portfolioOf(key0.address);
    m.portfolio().selectVault("ultra-safe-bsc");
    ASSERT_TRUE(vaultLoaded(m));
    for (const test::HostileAnswer& hostile : test::hostileAnswers()) {
        SCOPED_TRACE(hostile.name);
        portal().portal.clearRoutes();
        m.portfolio().openPosition("101");
        // Opens a good detail first in each round. Without it the wait for the detail to close
        // would pass at once and show nothing.
        ASSERT_TRUE(until([&] { return m.portfolio().selectedPosition().has_value(); }));
        test::answerWith(portal().portal, "GET", test::explorerPath + "positions/101", hostile);
        m.portfolio().openPosition("101");
        // Every hostile answer is a failure or a body whose data is no object.
        ASSERT_TRUE(slowly([&] { return !m.portfolio().selectedPosition().has_value(); }));
        // A failed detail reports nothing, neither in the portfolio's error line nor in the search
        // feedback.
        EXPECT_EQ(m.portfolio().error(), "");
        EXPECT_EQ(m.feedback().text, "");
    }
    portal().portal.clearRoutes();
    // The data is an array that holds a valid position. It must not be unwrapped: only an object
    // counts as a detail.
    portal().portal.reply("GET", test::explorerPath + "positions/101", 200, R"({"ok":true,"data":[{"public_id":"101"}]})");
    m.portfolio().openPosition("101");
    // The detail is already closed at this point, so waiting for it to close would prove nothing;
    // the answer has to be in before the check.
    drain();
    EXPECT_FALSE(m.portfolio().selectedPosition());
}

TEST_F(ExplorerPortfolioTest, FailedVaultListsAreEmpty)
{
    auto& m = portfolioOf(key0.address);
    // One failing route at a time, while the other still answers. Either failure empties both
    // lists, so a vault is not shown with half of its data.
    for (const char* route : {"vaults/ultra-safe-bsc/nav-history", "positions"}) {
        SCOPED_TRACE(route);
        portal().portal.clearRoutes();
        // Loads a vault with positions first, so that the empty lists below are the result of the
        // failure and not left from before.
        m.portfolio().selectVault("balance-yield-bsc");
        ASSERT_TRUE(vaultLoaded(m));
        ASSERT_GT(m.portfolio().vaultPositions().size(), 0u);
        answer(route, 500, R"({"ok":false,"error":{"message":"down"}})");
        m.portfolio().selectVault("ultra-safe-bsc");
        ASSERT_TRUE(vaultLoaded(m));
        EXPECT_EQ(m.portfolio().vaultPositions(), Json(JsonArray()));
        EXPECT_EQ(m.portfolio().vaultHistory(), Json(JsonArray()));
    }
}

TEST_F(ExplorerPortfolioTest, TheFilterAndThePagerReloadTheTransactions)
{
    auto& m = portfolioOf(key0.address);
    EXPECT_EQ(lastSent("transactions?").target, test::explorerPath + "transactions?page=1&per_page=50");
    // 73 transactions at 50 a page give two pages, the second with 23 rows. That is also why page
    // 9 is held at 2 below.
    EXPECT_EQ(*m.portfolio().transactions()->find("total"), Json(73));

    m.portfolio().requestPage(2);
    // The former list stays in place until the new one arrives, so the wait also looks at the page
    // number inside the answer.
    ASSERT_TRUE(until([&] { return !m.portfolio().loading() && *m.portfolio().transactions()->find("page") == Json(2); }));
    EXPECT_EQ(lastSent("transactions?").target, test::explorerPath + "transactions?page=2&per_page=50");
    EXPECT_EQ(m.portfolio().transactions()->find("transactions")->size(), 23u);
    // A stale pager asking past the end gets the last page.
    m.portfolio().requestPage(9);
    ASSERT_TRUE(until([&] { return !m.portfolio().loading(); }));
    EXPECT_EQ(lastSent("transactions?").target, test::explorerPath + "transactions?page=2&per_page=50");

    // Changing the filter goes back to page 1, since page 2 of the full list may not exist in the
    // filtered one. "all" is not sent as a name: it takes the parameter out of the request.
    m.portfolio().setStrategyFilter("balance_yield");
    ASSERT_TRUE(until([&] { return !m.portfolio().loading() && *m.portfolio().transactions()->find("total") == Json(20); }));
    EXPECT_EQ(lastSent("transactions?").target, test::explorerPath + "transactions?page=1&per_page=50&strategy_name=balance_yield");
    m.portfolio().setStrategyFilter("all");
    ASSERT_TRUE(until([&] { return !m.portfolio().loading() && *m.portfolio().transactions()->find("total") == Json(73); }));
    EXPECT_EQ(lastSent("transactions?").target, test::explorerPath + "transactions?page=1&per_page=50");
}

TEST_F(ExplorerPortfolioTest, PoolHistoryFollowsTheOpenPoolAndAFailureEmptiesIt)
{
    auto& m = open("/explorer#pools");
    ASSERT_TRUE(started());
    ASSERT_TRUE(until([&] { return m.pools().list().has_value() && !m.pools().loading(); }));
    // pressRow toggles a pool: the first press opens it and loads its history, a second press on
    // the same pool closes it.
    m.pools().pressRow(QString::fromStdString(seededPool));
    ASSERT_TRUE(until([&] { return m.pools().history().size() == 30; }));
    EXPECT_EQ(lastSent("pool/").target, test::explorerPath + "pool/" + seededPool + "/history?days=30");

    // Another pool: the rows of the one before go at once, and a late answer of it is dropped.
    const std::string other = "0x92b7807bf19b7dddf89b706143896d05228f3121";
    test::Gate gate;
    portal().hold("GET", test::explorerPath + "pool/" + other + "/history", gate);
    m.pools().pressRow(QString::fromStdString(other));
    ASSERT_TRUE(gate.held(1));
    EXPECT_EQ(m.pools().history(), Json(JsonArray()));
    EXPECT_TRUE(m.pools().historyLoading());
    m.pools().pressRow(QString::fromStdString(other)); // closed again
    // Closing ends the loading state at once, though the request is still held at the portal.
    EXPECT_FALSE(m.pools().historyLoading());
    gate.open();
    drain();
    // The late answer finds its pool closed and is dropped.
    EXPECT_EQ(m.pools().history(), Json(JsonArray()));

    for (const test::HostileAnswer& hostile : test::hostileAnswers()) {
        SCOPED_TRACE(hostile.name);
        portal().portal.clearRoutes();
        // The round before leaves the pool open with its failed history. It is closed first,
        // because the next press has to open it and not close it.
        if (m.pools().state().expanded == QString::fromStdString(seededPool)) m.pools().pressRow(QString::fromStdString(seededPool));
        m.pools().pressRow(QString::fromStdString(seededPool));
        // Loads a full history before the bad answer is set up. Opening the pool again must fetch
        // anew and end empty, not fall back on these 30 rows.
        ASSERT_TRUE(until([&] { return m.pools().history().size() == 30; }));
        m.pools().pressRow(QString::fromStdString(seededPool)); // closed
        test::answerWith(portal().portal, "GET", test::explorerPath + "pool/" + seededPool + "/history", hostile);
        m.pools().pressRow(QString::fromStdString(seededPool));
        ASSERT_TRUE(slowly([&] { return !m.pools().historyLoading(); }));
        EXPECT_EQ(m.pools().history(), Json(JsonArray()));
        // A failed history leaves the tab's error line alone.
        EXPECT_EQ(m.pools().error(), "");
    }
}

TEST_F(ExplorerPortfolioTest, SortModeAndPagerLoadTheirPools)
{
    auto& m = open("/explorer#pools");
    ASSERT_TRUE(started());
    ASSERT_TRUE(until([&] { return m.pools().list().has_value() && !m.pools().loading(); }));
    // Each step builds on the state the one before left, so they can't be reordered. A new column
    // starts in its own direction, descending for TVL and ascending for the pair. The same column
    // again flips the direction and keeps page 3. A new mode keeps the sort but returns to page 1.
    const struct {
        const char* name;
        std::function<void()> act;
        const char* query;
    } steps[] = {
        {"TVL", [&] { m.pools().pressHeader("tvl_usd"); }, "mode=all&page=1&per_page=50&sort_by=tvl_usd&sort_dir=desc"},
        {"the pager", [&] { m.pools().requestPage(3); }, "mode=all&page=3&per_page=50&sort_by=tvl_usd&sort_dir=desc"},
        {"TVL again", [&] { m.pools().pressHeader("tvl_usd"); }, "mode=all&page=3&per_page=50&sort_by=tvl_usd&sort_dir=asc"},
        {"past the last page", [&] { m.pools().requestPage(7); }, "mode=all&page=3&per_page=50&sort_by=tvl_usd&sort_dir=asc"},
        {"a mode", [&] { m.pools().pressMode("capital_safe"); }, "mode=capital_safe&page=1&per_page=50&sort_by=tvl_usd&sort_dir=asc"},
        {"a disabled mode", [&] { m.pools().pressMode("balanced"); }, "mode=capital_safe&page=1&per_page=50&sort_by=tvl_usd&sort_dir=asc"},
        {"Pair", [&] { m.pools().pressHeader("pair"); }, "mode=capital_safe&page=1&per_page=50&sort_by=pair&sort_dir=asc"},
    };
    for (const auto& step : steps) {
        step.act();
        ASSERT_TRUE(until([&] { return m.pools().list().has_value() && !m.pools().loading(); })) << step.name;
        // After the disabled mode the expected query is that of the step before, because pressing
        // it changes neither mode nor page.
        EXPECT_EQ(lastSent("pool-discovery").target, test::explorerPath + "pool-discovery?" + step.query) << step.name;
        EXPECT_EQ(m.pools().error(), "") << step.name;
    }
    EXPECT_EQ(*m.pools().list()->find("counts")->find("capital_safe"), Json(61));
}
