// What the explorer's portfolio and pools tabs show of loose payloads, and their selection, sort
// and paging transitions, from tables: the active-vault rule, the summary and card texts, the
// panel's states, the vault grid's columns, the vault and position details, the pools table's
// modes, headers, rows and pager, the pool detail with its link, and the history's one measure.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "Views/Explorer/ExplorerPanels.hpp"

using namespace kovra;
namespace P = ExplorerPanels;

namespace {

// Wraps the members in braces, so a table row spells out only what matters to it. An empty text
// gives {}, a vault with no members at all.
Json vaultOf(const std::string& members)
{
    return Json::parse("{" + members + "}");
}

// Returns an optional because the panel functions take one, with std::nullopt standing for no
// payload. Malformed JSON in a test would be a mistake of the test, not a case under test; odd
// payloads here are well-formed JSON of the wrong shape.
std::optional<Json> portfolioOf(const std::string& payload)
{
    return Json::parse(payload);
}

} // namespace

TEST(ExplorerPanels, WhichVaultsAreActive)
{
    // Either figure above 0 is enough, and a number written as text counts like a number. Missing,
    // null, unreadable, negative and infinite figures all count as nothing, so a row is active
    // only through the other figure. For example, a count of 0 with a value of 0.01 is active,
    // while a count of 0 with -5 is not.
    const struct {
        const char* name;
        const char* members;
        bool active;
    } cases[] = {
        {"a count as the text 2 with value 0", R"("user_position_count":"2","user_value_usd":0)", true},
        {"a value without positions", R"("user_position_count":0,"user_value_usd":0.01)", true},
        {"a value as text", R"("user_value_usd":"12.5")", true},
        {"both 0", R"("user_position_count":0,"user_value_usd":0)", false},
        {"both missing", R"("strategy_name":"x")", false},
        {"a negative value without positions", R"("user_position_count":0,"user_value_usd":-5)", false},
        {"a negative count", R"("user_position_count":-1)", false},
        {"texts that are no numbers", R"("user_position_count":"two","user_value_usd":"lots")", false},
        {"null values", R"("user_position_count":null,"user_value_usd":null)", false},
        {"an infinite count", R"("user_position_count":"Infinity")", false},
    };
    // The row's name is streamed into the failure message, since the loop has one source line for
    // all rows.
    for (const auto& c : cases) EXPECT_EQ(P::isActiveVault(vaultOf(c.members)), c.active) << c.name;

    // Order kept; elements that are no object and vaults of nothing left out.
    const auto active = P::activeVaults(portfolioOf(R"({"vaults":[
        {"vault_id":"a","user_value_usd":1},7,{"vault_id":"b"},{"vault_id":"c","user_position_count":1}]})"));
    // ASSERT rather than EXPECT, because the next lines index the list and would read past its end
    // if it came back shorter. Of the four elements, 7 is no object and "b" has neither figure,
    // which leaves "a" and "c".
    ASSERT_EQ(active.size(), 2u);
    EXPECT_EQ(P::vaultId(active[0]), "a");
    EXPECT_EQ(P::vaultId(active[1]), "c");
    // An object under "vaults" is not taken for a list, even though it has a member, and gives no
    // vaults just like a missing payload.
    EXPECT_TRUE(P::activeVaults(portfolioOf(R"({"vaults":{"a":1}})")).empty());
    EXPECT_TRUE(P::activeVaults(std::nullopt).empty());
}

TEST(ExplorerPanels, VaultIdsAndTheirSelection)
{
    // An id sent as a number becomes its text, so it can be compared with the selection. Null and
    // missing ids both become the empty text, which isSelected never matches.
    EXPECT_EQ(P::vaultId(vaultOf(R"("vault_id":42)")), "42");
    EXPECT_EQ(P::vaultId(vaultOf(R"("vault_id":null)")), "");
    EXPECT_EQ(P::vaultId(vaultOf("")), "");
    // A vault without an id is not selected by the empty selection of the start.
    EXPECT_FALSE(P::isSelected("", ""));
    EXPECT_TRUE(P::isSelected("a", "a"));
    // Vault ids are compared exactly, letter case included.
    EXPECT_FALSE(P::isSelected("a", "A"));
}

TEST(ExplorerPanels, SummaryTexts)
{
    // The expected texts stand in the order pools, poolsSub, value, apr. The vault count comes
    // from the active argument, not from the payload, and only 1 takes the singular. The value
    // falls back to total_current_value_usdt when the holdings are null but not when they are 0:
    // null with 99 gives $99.00, while 0 with 500 stays $0.00.
    const struct {
        const char* name;
        const char* summary;
        std::size_t active;
        P::Summary expected;
    } cases[] = {
        {"one vault", R"({"pool_count":3,"total_holdings_usdt":1234.5,"weighted_apr_pct":12.345})", 1,
         {"3", "Across 1 vault", "$1,234.50", "12.35%"}},
        {"a null holding falls back", R"({"total_holdings_usdt":null,"total_current_value_usdt":99})", 2,
         {"0", "Across 2 vaults", "$99.00", "0.00%"}},
        {"a holding of 0 is kept", R"({"total_holdings_usdt":0,"total_current_value_usdt":500})", 0,
         {"0", "Across 0 vaults", "$0.00", "0.00%"}},
        {"figures as texts", R"({"pool_count":"7","total_holdings_usdt":"10","weighted_apr_pct":"-1.5"})", 3,
         {"7", "Across 3 vaults", "$10.00", "-1.50%"}},
        {"a summary that is no object", R"([1])", 1, {"0", "Across 1 vault", "$0.00", "0.00%"}},
    };
    for (const auto& c : cases) {
        // The summary text is spliced in as raw JSON, so a row can also put something other than
        // an object there, as [1] does.
        const P::Summary got = P::summary(portfolioOf(std::string(R"({"wallet_summary":)") + c.summary + "}"), c.active);
        EXPECT_EQ(got.pools, c.expected.pools) << c.name;
        EXPECT_EQ(got.poolsSub, c.expected.poolsSub) << c.name;
        EXPECT_EQ(got.value, c.expected.value) << c.name;
        EXPECT_EQ(got.apr, c.expected.apr) << c.name;
    }
    // Without a payload the figures read as zeros instead of being blank.
    EXPECT_EQ(P::summary(std::nullopt, 0).value, "$0.00");
}

TEST(ExplorerPanels, VaultCardTexts)
{
    // An empty text is treated like a missing one: the title becomes "Vault", the chain "Chain"
    // and the token "USDC". A chain that is given is shown in capitals, so "bsc" reads BSC, but
    // the fallback word is not.
    const struct {
        const char* name;
        const char* members;
        const char* title;
        const char* subLine;
        const char* token;
    } cases[] = {
        {"everything", R"("strategy_name":"Ultra Safe","chain":"bsc","deposit_token":"USDT","user_position_count":2)", "Ultra Safe",
         "BSC \u00B7 2 positions", "USDT"},
        {"no chain and no count", R"("strategy_name":"x")", "x", "Chain \u00B7 0 positions", "USDC"},
        {"an empty strategy name", R"("strategy_name":"","chain":"","deposit_token":"")", "Vault", "Chain \u00B7 0 positions", "USDC"},
        {"one position stays plural", R"("user_position_count":"1","chain":"eth")", "Vault", "ETH \u00B7 1 positions", "USDC"},
        {"markup is text", R"("strategy_name":"<b>x</b>")", "<b>x</b>", "Chain \u00B7 0 positions", "USDC"},
    };
    for (const auto& c : cases) {
        const P::VaultCard card = P::vaultCard(vaultOf(c.members));
        EXPECT_EQ(card.title, QString::fromUtf8(c.title)) << c.name;
        EXPECT_EQ(card.subLine, QString::fromUtf8(c.subLine)) << c.name;
        EXPECT_EQ(card.token, c.token) << c.name;
    }
    // Money keeps its cents while shares are shortened: 1901.25 shares read 2K, whereas a value of
    // 2061.35 reads $2,061.35.
    const P::VaultCard figures =
        P::vaultCard(vaultOf(R"("user_value_usd":"2061.35","user_deposited_usd":2000,"user_shares":1901.25)"));
    EXPECT_EQ(figures.value, "$2,061.35");
    EXPECT_EQ(figures.deposited, "$2,000.00");
    EXPECT_EQ(figures.shares, "2K");
}

TEST(ExplorerPanels, WhatThePortfolioPanelShows)
{
    using Kind = P::PanelState::Kind;
    // Three different inputs: no transactions payload, a payload with one entry, and a payload
    // with an empty list. The single entry is an empty object, since its presence alone counts as
    // activity.
    const std::optional<Json> none;
    const std::optional<Json> someTx = Json::parse(R"({"transactions":[{}]})");
    const std::optional<Json> noTx = Json::parse(R"({"transactions":[]})");
    // The rows pin the order in which the conditions are tested: wallet, loading, error, then
    // content. Each of the first three also sets a condition of lower rank, so swapping two checks
    // would change a result. The first row has everything set and still prompts; the third has
    // vaults and transactions, yet the error hides them.
    const struct {
        const char* name;
        QString wallet;
        bool loading;
        QString error;
        std::size_t active;
        std::optional<Json> transactions;
        Kind kind;
        const char* title;
    } cases[] = {
        {"no wallet, even while loading with an error", "", true, "boom", 2, someTx, Kind::prompt,
         "Enter your wallet address to view your portfolio"},
        {"loading wins over an error", "0xa", true, "boom", 0, none, Kind::loading, "Portfolio"},
        {"an error over held payloads", "0xa", false, "boom", 2, someTx, Kind::error, "Portfolio unavailable"},
        {"vaults without transactions yet", "0xa", false, "", 1, none, Kind::content, ""},
        {"transactions without vaults", "0xa", false, "", 0, someTx, Kind::content, ""},
        {"nothing at all", "0xa", false, "", 0, noTx, Kind::nothing, "No portfolio activity yet"},
    };
    for (const auto& c : cases) {
        const P::PanelState state = P::portfolioState(c.wallet, c.loading, c.error, c.active, c.transactions);
        EXPECT_EQ(state.kind, c.kind) << c.name;
        EXPECT_EQ(state.title, c.title) << c.name;
    }
    EXPECT_EQ(P::portfolioState("0xa", true, "", 0, none).message, QString::fromUtf8("Loading wallet portfolio\u2026"));
    // The caller's error text is passed on as the message unchanged, under the fixed title checked
    // in the table.
    EXPECT_EQ(P::portfolioState("0xa", false, "Failed to load portfolio.", 0, none).message, "Failed to load portfolio.");
    EXPECT_EQ(P::portfolioState("", false, "", 0, none).message,
              QString::fromUtf8("Use the universal search bar above to connect a wallet. Once a wallet is set, we\u2019ll show "
                                "your live portfolio totals and on-chain transaction history."));
}

TEST(ExplorerPanels, VaultGridColumns)
{
    // The widths sit on both sides of each step. From the second column on, n columns need a width
    // of 312 * n - 12: 612 for two, 924 for three, 1236 for four, so 611 still gives one and 923
    // two. Widths too small for a single column, 0 and negative ones included, still give 1.
    const std::pair<double, int> cases[] = {{0, 1},   {-5, 1},  {299, 1}, {300, 1}, {611, 1},
                                            {612, 2}, {923, 2}, {924, 3}, {1200, 3}, {1236, 4}};
    for (const auto& [width, columns] : cases) EXPECT_EQ(P::gridColumns(width), columns) << width;
    // NaN compares false with everything and converting it to an integer is undefined in C++, so
    // it needs its own answer, which is one column.
    EXPECT_EQ(P::gridColumns(std::numeric_limits<double>::quiet_NaN()), 1);
}

TEST(ExplorerPanels, VaultDetailTexts)
{
    // The second argument is the value history and the third the positions, both as bare lists.
    // The history has four entries, two of them without a usable figure.
    const P::VaultDetail full = P::vaultDetail(vaultOf(R"("strategy_name":"Ultra Safe","chain":"bsc")"),
                                               Json::parse(R"([{"total_value_usd":10},{"total_value_usd":"12"},{},5])"),
                                               Json::parse(R"([{}])"));
    EXPECT_EQ(full.title, "Ultra Safe Detail");
    EXPECT_EQ(full.copy, "BSC");
    // A fixed label for any history that has entries, not a count: four entries still read 30
    // days. The positions subtitle below does count.
    EXPECT_EQ(full.navSubtitle, "30 days");
    // Entries without a figure, or that are no object, become 0 and are not dropped, so the chart
    // keeps one point for each entry.
    EXPECT_EQ(full.nav, (std::vector<double>{10, 12, 0, 0}));
    EXPECT_EQ(full.positionsSubtitle, "1 found");
    // No chain: an empty copy line, no "Chain" word.
    const P::VaultDetail bare = P::vaultDetail(vaultOf(""), Json(JsonArray()), Json(JsonArray()));
    EXPECT_EQ(bare.title, "Vault Detail");
    EXPECT_EQ(bare.copy, "");
    EXPECT_EQ(bare.navSubtitle, "No history");
    EXPECT_TRUE(bare.nav.empty());
    EXPECT_EQ(bare.positionsSubtitle, "0 found");
}

TEST(ExplorerPanels, PositionRowsAndDetail)
{
    // The name is taken from position_name, then strategy_name, then the word "Position", and
    // empty texts are skipped on the way. The last element is a bare number: it still makes a row,
    // filled with the defaults.
    const auto rows = P::positionRows(Json::parse(R"([
        {"public_id":"pos 1","position_name":"USDT/USDC","strategy_name":"s","duration_days":"7","current_value_usd":5,"pnl_usd":-1.5},
        {"strategy_name":"Ultra","status":"exited"},
        {"position_name":"","strategy_name":""},
        3])"));
    // The rows are indexed below, so a wrong count must end the test here.
    ASSERT_EQ(rows.size(), 4u);
    // The id keeps its space; a row holds the id as it came, without any encoding for an address.
    EXPECT_EQ(rows[0].id, "pos 1");
    EXPECT_EQ(rows[0].name, "USDT/USDC");
    EXPECT_EQ(rows[0].age, QString::fromUtf8("7 days \u00B7 active"));
    EXPECT_EQ(rows[0].value, "$5.00");
    // The minus sign stands before the currency sign.
    EXPECT_EQ(rows[0].pnl, "-$1.50");
    EXPECT_EQ(rows[1].id, "");
    EXPECT_EQ(rows[1].name, "Ultra");
    EXPECT_EQ(rows[1].age, QString::fromUtf8("0 days \u00B7 exited"));
    EXPECT_EQ(rows[2].name, "Position");
    EXPECT_EQ(rows[3].age, QString::fromUtf8("0 days \u00B7 active"));

    const P::PositionDetail detail = P::positionDetail(Json::parse(
        R"({"strategy_name":"Ultra","deposit_amount_usd":100,"current_value_usd":"110","pnl_usd":10,"fees_earned_usd":1.5,
            "snapshots":[{"value_usd":100},{"value_usd":"105"},{},"x"]})"));
    EXPECT_EQ(detail.name, "Ultra");
    // A missing status counts as active here as in the rows, but the detail shows it in capitals
    // while the rows keep it as sent.
    EXPECT_EQ(detail.status, "ACTIVE");
    EXPECT_EQ(detail.entry, "$100.00");
    EXPECT_EQ(detail.current, "$110.00");
    EXPECT_EQ(detail.pnl, "$10.00");
    EXPECT_EQ(detail.fees, "$1.50");
    // The same rule as for the vault's history: an unusable snapshot counts 0 and keeps its place.
    EXPECT_EQ(detail.values, (std::vector<double>{100, 105, 0, 0}));
    // Snapshots that are an object instead of a list give no values, and figures that are absent
    // read $0.00.
    const P::PositionDetail empty = P::positionDetail(Json::parse(R"({"status":"closed","snapshots":{"a":1}})"));
    EXPECT_EQ(empty.name, "Position");
    EXPECT_EQ(empty.status, "CLOSED");
    EXPECT_EQ(empty.fees, "$0.00");
    EXPECT_TRUE(empty.values.empty());
}

TEST(ExplorerPanels, ModeLabels)
{
    // The counts leave out capital_safe, which must read 0, and give one for balanced, which must
    // not show because that mode is marked as coming soon.
    const std::optional<Json> pools = Json::parse(R"({"counts":{"all":12,"ultra_safe":"5","balanced":9}})");
    std::vector<QString> labels;
    for (const P::Mode& mode : P::modes()) labels.push_back(P::modeLabel(mode, pools));
    EXPECT_EQ(labels, (std::vector<QString>{"Eligible (12)", "Ultra Safe (5)", "Capital Safe (0)", "Balanced (Coming Soon)",
                                            "Performance (Coming Soon)"}));
    EXPECT_EQ(P::modeLabel(P::modes()[0], std::nullopt), "Eligible (0)");
}

TEST(ExplorerPanels, HeaderTexts)
{
    const P::Column tvl{"tvl_usd", "TVL"};
    // A column that is not the sorted one shows its bare label, whatever the direction.
    EXPECT_EQ(P::headerText(tvl, "reported_apr_pct", "desc"), "TVL");
    EXPECT_EQ(P::headerText(tvl, "tvl_usd", "asc"), QString::fromUtf8("TVL \u25B2"));
    EXPECT_EQ(P::headerText(tvl, "tvl_usd", "desc"), QString::fromUtf8("TVL \u25BC"));
    // Only "asc" gives the upward arrow; an unknown direction falls to the downward one.
    EXPECT_EQ(P::headerText(tvl, "tvl_usd", "sideways"), QString::fromUtf8("TVL \u25BC"));
    // Ties the default sort to a column that exists: the column at index 5 has the key that a
    // fresh PoolsState sorts by. Moving the columns or changing the default breaks this line.
    EXPECT_EQ(P::headerText(P::columns()[5], P::PoolsState().sortBy, P::PoolsState().sortDir), QString::fromUtf8("APR % \u25BC"));
}

TEST(ExplorerPanels, PoolsTransitions)
{
    P::PoolsState start;
    // Page 4 is neither the default nor a result any step would reach by itself, so each row shows
    // whether its step kept the page or set it.
    start.page = 4;
    // Each step is a std::function, so one row can chain several presses. Pressing a new column
    // sets that column's own first direction, and pressing the sorted one flips it; both keep the
    // page. Only a change of mode returns to page 1. requestPage takes the wanted page and the
    // number of pages and keeps the result between 1 and that number: 9 of 3 gives 3, 0 of 3 gives
    // 1, and with 0 pages the lower bound wins.
    const struct {
        const char* name;
        std::function<P::PoolsState(P::PoolsState)> step;
        const char* sortBy;
        const char* sortDir;
        int64_t page;
        const char* mode;
    } cases[] = {
        {"TVL starts descending", [](P::PoolsState s) { return P::pressHeader(s, "tvl_usd"); }, "tvl_usd", "desc", 4, "all"},
        {"TVL twice turns ascending",
         [](P::PoolsState s) { return P::pressHeader(P::pressHeader(s, "tvl_usd"), "tvl_usd"); }, "tvl_usd", "asc", 4, "all"},
        {"TVL thrice is descending again",
         [](P::PoolsState s) { return P::pressHeader(P::pressHeader(P::pressHeader(s, "tvl_usd"), "tvl_usd"), "tvl_usd"); },
         "tvl_usd", "desc", 4, "all"},
        {"Pair starts ascending", [](P::PoolsState s) { return P::pressHeader(s, "pair"); }, "pair", "asc", 4, "all"},
        {"Network starts ascending", [](P::PoolsState s) { return P::pressHeader(s, "network"); }, "network", "asc", 4, "all"},
        {"the sorted column turns", [](P::PoolsState s) { return P::pressHeader(s, "reported_apr_pct"); }, "reported_apr_pct",
         "asc", 4, "all"},
        {"a new mode goes to page 1", [](P::PoolsState s) { return P::pressMode(s, "ultra_safe"); }, "reported_apr_pct", "desc", 1,
         "ultra_safe"},
        {"a disabled mode does nothing", [](P::PoolsState s) { return P::pressMode(s, "balanced"); }, "reported_apr_pct", "desc",
         4, "all"},
        {"an unknown mode does nothing", [](P::PoolsState s) { return P::pressMode(s, "exotic"); }, "reported_apr_pct", "desc",
         4, "all"},
        {"a page past the end is the last", [](P::PoolsState s) { return P::requestPage(s, 9, 3); }, "reported_apr_pct", "desc",
         3, "all"},
        {"a page before the first is the first", [](P::PoolsState s) { return P::requestPage(s, 0, 3); }, "reported_apr_pct",
         "desc", 1, "all"},
        {"a page without pages is 1", [](P::PoolsState s) { return P::requestPage(s, 2, 0); }, "reported_apr_pct", "desc", 1,
         "all"},
    };
    for (const auto& c : cases) {
        // The step gets a copy of the start state, so no row depends on the one before it.
        const P::PoolsState got = c.step(start);
        EXPECT_EQ(got.sortBy, c.sortBy) << c.name;
        EXPECT_EQ(got.sortDir, c.sortDir) << c.name;
        EXPECT_EQ(got.page, c.page) << c.name;
        EXPECT_EQ(got.mode, c.mode) << c.name;
    }

    // Rows: a click highlights and opens, a second closes but keeps the highlight, another row
    // takes both; a row without an id does nothing. Highlight and expansion survive a mode change.
    P::PoolsState s = P::pressRow(start, "0xa");
    EXPECT_EQ(s.highlighted, "0xa");
    EXPECT_EQ(s.expanded, "0xa");
    s = P::pressRow(s, "0xb");
    EXPECT_EQ(s.highlighted, "0xb");
    EXPECT_EQ(s.expanded, "0xb");
    s = P::pressRow(s, "0xb");
    EXPECT_EQ(s.highlighted, "0xb");
    EXPECT_EQ(s.expanded, "");
    // Compares the whole state, so a row without an id may change neither the highlight, the
    // expansion nor anything else.
    EXPECT_EQ(P::pressRow(s, ""), s);
    // The row was closed above, so it is pressed once more to open it; otherwise the mode change
    // would have no expansion to preserve.
    s = P::pressMode(P::pressRow(s, "0xb"), "capital_safe");
    EXPECT_EQ(s.expanded, "0xb");
    EXPECT_EQ(s.highlighted, "0xb");
    // A row without an address matches neither the empty start nor anything else.
    EXPECT_FALSE(P::matches("", ""));
    EXPECT_TRUE(P::matches("0xb", "0xb"));
}

TEST(ExplorerPanels, PoolRows)
{
    // Unlike the active vaults, pool records keep elements that are no object, so "x" counts as
    // the fourth row.
    const auto rows = P::poolRecords(Json::parse(R"({"pools":[
        {"pool_address":"0xAbCdEf0123456789aBcDeF0123456789AbCdEf01","pair":"USDT/USDC","dex":"uniswap","network":"bsc",
         "tvl_usd":"1234.5","volume_24h_usd":10,"reported_apr_pct":12.34},
        {"dex":"","network":"","pair":null},
        {"network":null},
        "x"]})"));
    ASSERT_EQ(rows.size(), 4u);
    const P::PoolRow first = P::poolRow(rows[0]);
    // The id is the address in lower case, so the same pool sent in another letter case gets the
    // same id. The shown address is cut from it: the first six characters, three dots and the last
    // four.
    EXPECT_EQ(first.id, "0xabcdef0123456789abcdef0123456789abcdef01");
    EXPECT_EQ(first.pair, "USDT/USDC");
    EXPECT_EQ(first.address, "0xabcd...ef01");
    EXPECT_EQ(first.tvl, "$1,234.50");
    EXPECT_EQ(first.volume, "$10.00");
    // Rows round the APR to one decimal, while the portfolio summary shows two.
    EXPECT_EQ(first.apr, "12.3%");
    const P::PoolRow second = P::poolRow(rows[1]);
    EXPECT_EQ(second.id, "");
    EXPECT_EQ(second.address, "");
    EXPECT_EQ(second.pair, "Pool");
    EXPECT_EQ(second.dex, "--");
    EXPECT_EQ(second.network, ""); // an empty network stays empty
    EXPECT_EQ(second.apr, "0.0%");
    // A null network gets the dashes, unlike the empty one above. For dex, the empty text gets
    // them as well.
    EXPECT_EQ(P::poolRow(rows[2]).network, "--");
    EXPECT_EQ(P::poolRow(rows[3]).tvl, "$0.00");
    EXPECT_TRUE(P::poolRecords(std::nullopt).empty());
}

TEST(ExplorerPanels, PoolPaging)
{
    // Both figures are at least 1, and a fraction is cut, not rounded: 2.9 gives page 2. Text that
    // is a number is read, other text counts as 1. The row with 1e300 lies far outside int64_t,
    // where a plain conversion is undefined in C++, and must come out as 1 of 1.
    const struct {
        const char* meta;
        int64_t page;
        int64_t total;
    } cases[] = {
        {R"({"page":2,"total_pages":5})", 2, 5},  {R"({"page":0,"total_pages":"x"})", 1, 1},
        {R"({"page":2.9,"total_pages":"3"})", 2, 3}, {R"({"page":1e300,"total_pages":-1e300})", 1, 1},
        {R"([1])", 1, 1},
    };
    for (const auto& c : cases) {
        const P::Paging paging = P::poolPaging(Json::parse(std::string(R"({"meta":)") + c.meta + "}"));
        EXPECT_EQ(paging.page, c.page) << c.meta;
        EXPECT_EQ(paging.total, c.total) << c.meta;
    }
    EXPECT_EQ(P::poolPaging(std::nullopt).total, 1);
}

TEST(ExplorerPanels, PoolDetailTexts)
{
    // The row has no pool_address; the detail takes the address from its own argument.
    const Json row = Json::parse(R"({"token0_address":"0x55d398326f99059ff775485246999027b3197955","token1_address":null,
        "fee_tier":3000,"trades_24h":1234567})");
    const P::PoolDetail detail = P::poolDetail(row, "0xabcdef0123456789abcdef0123456789abcdef01", Json::parse("[{}]"));
    EXPECT_EQ(detail.subtitle, "0xabcd...ef01");
    EXPECT_EQ(detail.token0, "0x55d398326f99059ff775485246999027b3197955");
    EXPECT_EQ(detail.token1, "--");
    // The fee tier is shown as sent, without the thousands separators that the trade count gets.
    EXPECT_EQ(detail.feeTier, "3000");
    EXPECT_EQ(detail.trades, "1,234,567");
    EXPECT_EQ(detail.historySubtitle, "30 days");
    // An empty address and a null fee tier both show dashes, but missing trades show 0.
    const P::PoolDetail bare = P::poolDetail(Json::parse(R"({"fee_tier":null})"), "", Json(JsonArray()));
    EXPECT_EQ(bare.subtitle, "--");
    EXPECT_EQ(bare.feeTier, "--");
    EXPECT_EQ(bare.trades, "0");
    EXPECT_EQ(bare.historySubtitle, "No history");
    EXPECT_EQ(P::poolDetail(Json::parse(R"({"fee_tier":"0.05"})"), "", Json(JsonArray())).feeTier, "0.05");
}

TEST(ExplorerPanels, OnlyAWebAddressGivesThePoolPageLink)
{
    // A link needs the http or https scheme with something after it; anything else gives an empty
    // link. The values are JSON source, so their quotes are part of the text. The javascript row
    // needs the delimiter x because its own closing bracket followed by a quote would end a plain
    // raw string early.
    const struct {
        const char* value;
        const char* link;
    } cases[] = {
        {R"("https://www.geckoterminal.com/bsc/pools/0x1")", "https://www.geckoterminal.com/bsc/pools/0x1"},
        {R"("http://127.0.0.1:7999/pools/0x1")", "http://127.0.0.1:7999/pools/0x1"},
        {R"("file:///etc/passwd")", ""},
        {R"x("javascript:alert(1)")x", ""},
        {R"("kovra://send?to=0x1")", ""},
        {R"("/bsc/pools/0x1")", ""},
        {R"("www.geckoterminal.com/bsc/pools/0x1")", ""},
        {R"("https://")", ""},
        {R"("")", ""},
        {"null", ""},
        {"1", ""},
    };
    for (const auto& c : cases) {
        // Splicing the value in without adding quotes lets the last rows send a real null and a
        // number instead of texts.
        const Json row = Json::parse(std::string(R"({"gecko_terminal_url":)") + c.value + "}");
        EXPECT_EQ(P::poolDetail(row, "0xa", Json(JsonArray())).link, c.link) << c.value;
    }
}

TEST(ExplorerPanels, TheHistoryChartsOneMeasure)
{
    // One measure is chosen for the whole list, never day by day, so that the chart does not mix
    // percentages with dollars. APR comes first, then TVL, then volume, and a measure whose
    // figures are all 0 or missing is passed over. In the row with volumes 5 and "7", the only APR
    // is 0 and there is no TVL, so the result is 5, 7.
    const struct {
        const char* name;
        const char* rows;
        std::vector<double> values;
    } cases[] = {
        {"APR of 0 counts 0, not the day's TVL", R"([{"apr_pct":5},{"apr_pct":0,"tvl_usd":1000}])", {5, 0}},
        {"a day without APR counts 0", R"([{"apr_pct":"4.5","tvl_usd":9},{"tvl_usd":1000},{"apr_pct":null}])", {4.5, 0, 0}},
        {"no APR at all: TVL", R"([{"tvl_usd":1000,"volume_24h_usd":5},{"tvl_usd":"1200"},{"volume_24h_usd":7}])",
         {1000, 1200, 0}},
        {"neither: volume", R"([{"volume_24h_usd":5},{"apr_pct":0,"volume_24h_usd":"7"}])", {5, 7}},
        {"nothing: zeros", R"([{},{"apr_pct":0}])", {0, 0}},
        {"elements that are no object count as days", R"([{"apr_pct":2},"x",3])", {2, 0, 0}},
        {"no list", R"({"apr_pct":2})", {}},
    };
    // The length matters as much as the figures: a list gives one value for each element, even
    // when all are 0, while a payload that is no list gives none.
    for (const auto& c : cases) EXPECT_EQ(P::historyValues(Json::parse(c.rows)), c.values) << c.name;
}
