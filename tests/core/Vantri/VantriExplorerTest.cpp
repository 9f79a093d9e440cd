// The portal client's explorer reads over the stand-in's explorer routes: each request's path,
// query and wallet header, what the explorer answers from the seed, and hostile answers.
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "Network/TransportError.hpp"
#include "PortalRig.hpp"
#include "TestSupport.hpp"
#include "Vantri/VantriClient.hpp"

using namespace kovra;

namespace {

// Prefix of the explorer targets expected or faked here. The client adds it by itself, so the
// calls pass only ids and filters.
const std::string x = "/api/explorer/";

// Runs one client call and folds its outcome into a number, so that a table row can state it: 0
// when the call returns, the error's own status for a VantriError, -2 for a transport failure. The
// call's result is dropped, and an exception of another type passes through and fails the test.
int statusOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const VantriError& error) {
        return error.status();
    } catch (const TransportError&) {
        // Negative, so it cannot be mistaken for an HTTP status such as 404 or for the 0 of a call
        // that returned.
        return -2;
    }
    return 0;
}

// Each TEST_F gets a fresh fixture, so replies faked in one test and a session opened in another
// do not carry over. The declaration order matters: members are initialised from top to bottom,
// and the client is made from the rig, the two address texts from key0.
class VantriExplorer : public ::testing::Test {
protected:
    test::PortalRig rig;
    std::shared_ptr<VantriClient> client = rig.makeClient();
    test::DevAccount key0 = test::devAccount(0);
    test::DevAccount key1 = test::devAccount(1);
    const std::string mixed = key0.address;             // EIP-55, mixed case
    // The form the wallet header must have: the tests pass the mixed-case address and expect this
    // one to be sent.
    const std::string lower = TextCase::lower(key0.address);
};

} // namespace

TEST_F(VantriExplorer, EveryReadSendsItsPathQueryAndWalletHeader)
{
    struct Case {
        std::string name;
        std::function<void()> call;
        std::string target;
        std::string wallet; // the header expected; "" for none
    };
    // "0x" and 64 hex digits (4 + 60), the length of a transaction hash. The capitals show that
    // the client sends a hash as given, whereas it lowers a wallet address.
    const std::string hash = "0xAbCd" + std::string(60, 'e');
    // The targets pin the client's query rules. Parameters stand in alphabetical order whatever
    // the argument order, so vault_id comes after strategy_name. An absent value is left out, and
    // with none left there is no "?" either. A space becomes %20, and a slash inside an id becomes
    // %2F so that the id stays one path segment. Only the exact word "all" drops the strategy
    // filter; "All" is sent as a name. The lambdas capture by reference and run while hash and the
    // fixture are still alive.
    const std::vector<Case> cases = {
        {"config", [&] { client->explorerConfig(); }, x + "config", ""},
        {"overview", [&] { client->explorerOverview(); }, x + "overview", ""},
        {"protocol transactions", [&] { client->explorerProtocolTransactions(2, 50); },
         x + "protocol-transactions?page=2&per_page=50", ""},
        {"a transaction keeps its hash", [&] { client->explorerTransaction(hash); }, x + "tx/" + hash, ""},
        {"vaults of a wallet", [&] { client->explorerVaults(mixed); }, x + "vaults", lower},
        {"vaults of nobody", [&] { client->explorerVaults(std::nullopt); }, x + "vaults", ""},
        {"wallet transactions of all strategies", [&] { client->explorerWalletTransactions(mixed, 2, 50, "all"); },
         x + "transactions?page=2&per_page=50", lower},
        {"wallet transactions of \"All\"", [&] { client->explorerWalletTransactions(mixed, 2, 50, "All"); },
         x + "transactions?page=2&per_page=50&strategy_name=All", lower},
        {"positions with nothing", [&] { client->explorerPositions(std::nullopt, std::nullopt, std::nullopt, std::nullopt); },
         x + "positions", ""},
        {"positions with everything", [&] { client->explorerPositions(mixed, "active", "v 1", "ultra_safe"); },
         x + "positions?status=active&strategy_name=ultra_safe&vault_id=v%201", lower},
        {"value history keeps one segment", [&] { client->explorerVaultNavHistory("a/b", mixed, 7); },
         x + "vaults/a%2Fb/nav-history?days=7", lower},
        {"value history of nobody", [&] { client->explorerVaultNavHistory("ultra-safe-bsc", std::nullopt, 30); },
         x + "vaults/ultra-safe-bsc/nav-history?days=30", ""},
        {"position detail", [&] { client->explorerPositionDetail("101", mixed); }, x + "positions/101", lower},
        {"pool search with an empty text", [&] {
             client->explorerPoolDiscovery(std::nullopt, std::nullopt, std::nullopt, "", std::nullopt, std::nullopt);
         }, x + "pool-discovery", ""},
        {"pool search with everything", [&] { client->explorerPoolDiscovery("stable", 1, 10, "usdt usdc", "apr", "asc"); },
         x + "pool-discovery?mode=stable&page=1&per_page=10&query=usdt%20usdc&sort_by=apr&sort_dir=asc", ""},
        {"pool history keeps one segment", [&] { client->explorerPoolHistory("0xPool/x", 14); },
         x + "pool/0xPool%2Fx/history?days=14", ""},
    };
    for (const Case& c : cases) {
        statusOf(c.call); // unknown ids are refused; the request is what counts
        // Must be read right after the call, since it is the portal's latest request and the next
        // case replaces it.
        auto sent = rig.portal.last();
        EXPECT_EQ(sent.method, "GET") << c.name;
        EXPECT_EQ(sent.target, c.target) << c.name;
        EXPECT_EQ(sent.body, "") << c.name;
        EXPECT_EQ(sent.header("X-Wallet-Address"), c.wallet) << c.name;
        // The comparison above would also accept a header sent with an empty value; this one
        // requires that it is absent when no wallet was given.
        EXPECT_EQ(sent.hasHeader("X-Wallet-Address"), !c.wallet.empty()) << c.name;
        EXPECT_FALSE(sent.hasHeader("Cache-Control")) << c.name;
    }
    // A held session token goes along; the explorer needs none.
    EXPECT_FALSE(rig.portal.last().hasHeader("X-Session-Token"));
    // The sign-in has to come before the read through forWallet, which then carries the session's
    // token. The count of one sign-in below shows that the explorer read did not ask for a second
    // signature.
    client->signAndConnect(key0.address, "bsc", key0.signer().sign);
    client->forWallet(key0.address)->explorerConfig();
    EXPECT_FALSE(rig.portal.last().header("X-Session-Token").empty());
    EXPECT_EQ(rig.signIns(), 1);
}

TEST_F(VantriExplorer, TheExplorerAnswersFromTheSeed)
{
    Json config = client->explorerConfig();
    EXPECT_EQ(*config.find("strategies"), Json::parse(R"(["balance_yield","brisel_seeker","capital_safe","ultra_safe"])"));
    EXPECT_EQ(*config.find("chains"), Json::parse(R"([{"chain":"bsc","chain_id":56},{"chain":"ethereum","chain_id":1},{"chain":"arbitrum","chain_id":42161}])"));
    Json overview = client->explorerOverview();
    EXPECT_EQ(*overview.find("tvl_usd"), Json(6406400));
    // Only the seeded transactions are counted here; the protocol list further down reports 68,
    // these 4 and the 64 of its own activity.
    EXPECT_EQ(*overview.find("transaction_count"), Json(4));
    EXPECT_EQ(*overview.find("wallet_count"), Json(2));
    EXPECT_EQ(*overview.find("active_positions"), Json(2));

    EXPECT_EQ(*overview.find("hero"),
              Json::parse(R"({"total_tvl_usd":6406400,"weighted_apr_pct":11.358980082417583,"pools_universe_total":7})"));

    // The seeded transactions and the protocol's own activity (64, every 41 minutes), newest first.
    Json page = client->explorerProtocolTransactions(1, 2);
    EXPECT_EQ(page.find("transactions")->size(), 2u);
    EXPECT_EQ(*page.find("total"), Json(68));
    // 68 transactions at 2 to a page make 34 pages.
    EXPECT_EQ(*page.find("total_pages"), Json(34));
    const Json& newest = *page.find("transactions")->at(0);
    EXPECT_EQ(*newest.find("action_type"), Json("swap"));
    EXPECT_EQ(*newest.find("created_at"), Json("2026-12-15T18:00:00Z"));
    EXPECT_EQ(*newest.find("pair"), Json("USDT/USDC"));
    // One step of 41 minutes before the newest: 18:00 less 41 minutes is 17:19.
    EXPECT_EQ(*page.find("transactions")->at(1)->find("created_at"), Json("2026-12-15T17:19:00Z"));
    // The first page of 50 leaves 68 - 50 = 18 rows for the second, so index 17 is the end of the
    // whole list.
    Json last = client->explorerProtocolTransactions(2, 50);
    EXPECT_EQ(last.find("transactions")->size(), 18u);
    EXPECT_EQ(*last.find("transactions")->at(17)->find("action_type"), Json("deposit")); // the oldest
    std::string seededHash = "0x";
    // Sixteen times four digits give the 64 of a hash. It is asked for in capitals, and the answer
    // must hold it in lower case.
    for (int i = 0; i < 16; ++i) seededHash += "7A3C";
    Json found = client->explorerTransaction(seededHash); // looked up in any letter case
    EXPECT_EQ(*found.find("action_type"), Json("deposit"));
    EXPECT_EQ(*found.find("tx_hash"), Json(TextCase::lower(seededHash)));
    EXPECT_EQ(*found.find("on_chain_tx_hash"), Json(TextCase::lower(seededHash)));
    EXPECT_EQ(*found.find("status"), Json("confirmed"));
    EXPECT_EQ(*found.find("confirmed_at"), Json("2026-10-02T09:13:00Z"));
    EXPECT_EQ(*found.find("amount_usd"), Json(2000));
    std::string processingHash = "0x";
    for (int i = 0; i < 16; ++i) processingHash += "9e2b";
    const Json processing = client->explorerTransaction(processingHash);
    EXPECT_EQ(*processing.find("status"), Json("processing"));
    // The key is present with a null value while the transaction is processing; it is not left
    // out.
    EXPECT_TRUE(processing.find("confirmed_at")->isNull());

    // The wallet's share of each vault: its active positions there, and the portal's own record of
    // a strategy (or of its Brisel vault holding), which adds value but no position.
    Json vaults = client->explorerVaults(key0.address);
    // An assertion that stops the test, because the lines below index the entries up to 3.
    ASSERT_EQ(vaults.find("vaults")->size(), 4u);
    // A reference into vaults, as find and at give pointers into the document, so vaults has to
    // outlive it.
    const Json& first = *vaults.find("vaults")->at(0);
    EXPECT_EQ(*first.find("vault_id"), Json("ultra-safe-bsc"));
    EXPECT_EQ(*first.find("strategy_name"), Json("ultra_safe"));
    EXPECT_EQ(*first.find("deposit_token"), Json("USDC"));
    EXPECT_EQ(*first.find("user_position_count"), Json(1));
    // The deposit of 2,000 and the 61.35 of fees that position 101 reports below.
    EXPECT_EQ(*first.find("user_value_usd"), Json(2061.35));
    EXPECT_EQ(*first.find("user_deposited_usd"), Json(2000));
    const Json& ledgerOnly = *vaults.find("vaults")->at(2);
    EXPECT_EQ(*ledgerOnly.find("deposit_token"), Json("USDT"));
    EXPECT_EQ(*ledgerOnly.find("user_position_count"), Json(0));
    EXPECT_EQ(*ledgerOnly.find("user_value_usd"), Json(762.4));
    const Json& brisel = *vaults.find("vaults")->at(3);
    EXPECT_EQ(*brisel.find("vault_id"), Json("brisel-seeker-arbitrum"));
    EXPECT_EQ(*brisel.find("user_position_count"), Json(0));
    EXPECT_EQ(*brisel.find("user_value_usd"), Json(1046.3));
    EXPECT_EQ(*brisel.find("user_deposited_usd"), Json(1000));
    // The holdings are the portfolio's: the capital in the pools (the Brisel vault's 1,046.30
    // among it), the pools' fees and the execution savings.
    EXPECT_EQ(*vaults.find("wallet_summary")->find("total_holdings_usdt"), Json(5472.45));
    // 101's four pools, 102's two and the ledger's two; the Brisel vault's shares sit in none.
    EXPECT_EQ(*vaults.find("wallet_summary")->find("pool_count"), Json(8));
    // Without a wallet the vaults are still listed, but the wallet's own figures are zero.
    const Json nobody = client->explorerVaults(std::nullopt);
    EXPECT_EQ(*nobody.find("vaults")->at(0)->find("user_value_usd"), Json(0));
    EXPECT_EQ(*nobody.find("wallet_summary")->find("total_holdings_usdt"), Json(0));

    // The seeded transactions and the wallet's own made-up operations (70, over its vaults in turn).
    EXPECT_EQ(*client->explorerWalletTransactions(key0.address, 1, 20, "all").find("total"), Json(73));
    EXPECT_EQ(*client->explorerWalletTransactions(key0.address, 1, 20, "balance_yield").find("total"), Json(20));
    EXPECT_EQ(*client->explorerWalletTransactions(key1.address, 1, 20, "all").find("total"), Json(1));
    Json active = client->explorerPositions(key0.address, "active", std::nullopt, std::nullopt);
    ASSERT_EQ(active.size(), 2u);
    // Two positions in this vault, though its entry above counts one, since that count takes
    // active positions only. With no status given, the closed ones come too.
    EXPECT_EQ(client->explorerPositions(key0.address, std::nullopt, "ultra-safe-bsc", std::nullopt).size(), 2u);
    EXPECT_EQ(client->explorerPositions(std::nullopt, std::nullopt, std::nullopt, std::nullopt).size(), 3u);
    const Json detail = client->explorerPositionDetail("101", key0.address);
    EXPECT_EQ(detail.find("pools")->size(), 4u);
    EXPECT_EQ(*detail.find("public_id"), Json("101"));
    EXPECT_EQ(*detail.find("position_name"), Json("USDT/USDC"));
    EXPECT_EQ(*detail.find("fees_earned_usd"), Json(61.35));
    ASSERT_EQ(detail.find("snapshots")->size(), 30u);
    // Snapshots run from oldest to newest, so the last of the 30 equals the wallet's value in the
    // vault list above.
    EXPECT_EQ(*detail.find("snapshots")->at(29)->find("value_usd"), Json(2061.35)); // today's

    Json history = client->explorerVaultNavHistory("ultra-safe-bsc", std::nullopt, 7);
    ASSERT_EQ(history.size(), 7u);
    EXPECT_EQ(*history.at(6)->find("nav"), Json(1.0842)); // today's
    EXPECT_LT(*history.at(0)->find("nav")->number(), 1.0842);
    EXPECT_EQ(*history.at(6)->find("date"), Json("2027-01-15"));
    EXPECT_EQ(*history.at(6)->find("total_value_usd"), Json(1842500)); // the vault's whole value
    // The same vault and day as the line above; passing a wallet changes the total from the
    // vault's to the wallet's share.
    EXPECT_EQ(*client->explorerVaultNavHistory("ultra-safe-bsc", key0.address, 7).at(6)->find("total_value_usd"),
              Json(2061.35)); // the wallet's

    // The seeded pools and 120 made up, half in each enabled mode, 50 to a page at most.
    Json ultraSafe = client->explorerPoolDiscovery("ultra_safe", 1, 50, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_EQ(ultraSafe.find("pools")->size(), 50u);
    EXPECT_EQ(*ultraSafe.find("pools")->at(0)->find("pair"), Json("USDT/USDC")); // the larger TVL first
    // The counts cover every mode although one was asked for: 60 made up in each enabled mode and
    // 3 seeded pools give 62 + 61 = 123. The total in meta follows the mode, and 62 rows at 50 to
    // a page make 2 pages.
    EXPECT_EQ(*ultraSafe.find("counts"), Json::parse(R"({"all":123,"ultra_safe":62,"capital_safe":61,"balanced":0,"performance":0})"));
    EXPECT_EQ(*ultraSafe.find("meta"), Json::parse(R"({"page":1,"per_page":50,"total":62,"total_pages":2})"));
    EXPECT_EQ(client->explorerPoolDiscovery("balanced", 1, 50, std::nullopt, std::nullopt, std::nullopt).find("pools")->size(), 0u);
    // The text is the beginning of a pool address, so the search covers addresses too. Unlike the
    // mode, it narrows the counts, as the 1 below shows.
    Json search = client->explorerPoolDiscovery(std::nullopt, 1, 10, "0x47A90A2D", "apr", "asc");
    ASSERT_EQ(search.find("pools")->size(), 1u);
    EXPECT_EQ(*search.find("pools")->at(0)->find("dex"), Json("uniswap"));
    EXPECT_EQ(*search.find("counts")->find("all"), Json(1));
    // Figures sort as numbers, texts as texts; the explorer page's own sort key is the reported APR.
    auto column = [&](const char* sortBy, const char* direction, const char* key) {
        std::vector<Json> values;
        const Json rows = client->explorerPoolDiscovery("all", 1, 100, std::nullopt, sortBy, direction);
        for (const Json& row : *rows.find("pools")->array())
            values.push_back(*row.find(key));
        return values;
    };
    const auto rising = column("apr", "asc", "apr");
    // The comparison is strict, so equal neighbours still count as sorted.
    EXPECT_TRUE(std::is_sorted(rising.begin(), rising.end(), [](const Json& a, const Json& b) { return *a.number() < *b.number(); }));
    const auto reported = column("reported_apr_pct", "desc", "reported_apr_pct");
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end(), [](const Json& a, const Json& b) { return *a.number() > *b.number(); }));
    const auto pairs = column("pair", "asc", "pair");
    EXPECT_TRUE(std::is_sorted(pairs.begin(), pairs.end(), [](const Json& a, const Json& b) { return *a.string() < *b.string(); }));
    // A column of one repeated text would pass the sort check above whatever the order; differing
    // ends rule that out.
    EXPECT_NE(pairs.front(), pairs.back());
    const Json poolHistory = client->explorerPoolHistory("0x36696169C63E42CD08CE11F5DEEBBCEBAE652050", 5);
    ASSERT_EQ(poolHistory.size(), 5u);
    EXPECT_NE(poolHistory.at(4)->find("apr_pct"), nullptr);
    EXPECT_NE(poolHistory.at(4)->find("volume_24h_usd"), nullptr);
    // A pool the portal has no history for.
    EXPECT_EQ(client->explorerPoolHistory("0x47A90A2D92A8367A91EFA1906BFC8C1E05BF10C4", 5), Json(JsonArray()));

    struct Refusal {
        std::string name;
        std::function<void()> call;
        int status;
    };
    // Arguments that are malformed, missing or out of range give 400, and things not found give
    // 404. Position 101 belongs to key0, so asking with key1's address gets the same 404 as an
    // unknown id. Any row the portal answered would yield 0 and fail.
    const std::vector<Refusal> refusals = {
        {"an unknown transaction", [&] { client->explorerTransaction("0x" + std::string(64, '0')); }, 404},
        {"another wallet's position", [&] { client->explorerPositionDetail("101", test::devAccount(1).address); }, 404},
        {"wallet transactions without a wallet", [&] { client->explorerWalletTransactions(std::nullopt, 1, 20, std::nullopt); },
         400},
        {"a wallet that is no address", [&] { client->explorerVaults("not-a-wallet"); }, 400},
        {"days out of range", [&] { client->explorerVaultNavHistory("ultra-safe-bsc", std::nullopt, 0); }, 400},
        {"an unknown vault", [&] { client->explorerVaultNavHistory("a/b", std::nullopt, 7); }, 404},
        {"an unknown sort", [&] { client->explorerPoolDiscovery(std::nullopt, 1, 10, std::nullopt, "name", std::nullopt); },
         400},
        {"a page too large", [&] { client->explorerProtocolTransactions(1, 101); }, 400},
    };
    for (const Refusal& r : refusals) EXPECT_EQ(statusOf(r.call), r.status) << r.name;
}

TEST_F(VantriExplorer, HostileAnswersAreDataOrTheEnvelopesFailure)
{
    // What statusOf must give for each shared hostile answer. 0 means the read returned normally,
    // even for bad JSON or an empty body; the huge body ends as a transport failure, and the HTML
    // page is reported as 502.
    const std::map<std::string, int> expected = {
        {"bad JSON", 0},  {"wrong types", 0},          {"top-level array", 0}, {"empty body", 0},
        {"huge body", -2}, {"400 with a message", 400}, {"404 without a message", 404}, {"500 with a message", 500},
        {"503 without a message", 503}, {"HTML error page", 502}, {"slow", 0},
    };
    for (const auto& answer : test::hostileAnswers()) {
        // An answer added to the shared list without a row here stops the test with its name,
        // before the lookup below could throw.
        ASSERT_TRUE(expected.count(answer.name)) << answer.name;
        test::answerWith(rig.portal, "GET", x + "overview", answer);
        EXPECT_EQ(statusOf([&] { client->explorerOverview(); }), expected.at(answer.name)) << answer.name;
    }
    // The client hands back what is under "data", whatever its type; with no such key, as in the
    // next reply, the result is null and no error is thrown.
    rig.portal.reply("GET", x + "overview", 200, R"({"ok":true,"data":"none"})");
    EXPECT_EQ(client->explorerOverview(), Json("none"));
    rig.portal.reply("GET", x + "overview", 200, R"({"ok":true})");
    EXPECT_TRUE(client->explorerOverview().isNull());
}
