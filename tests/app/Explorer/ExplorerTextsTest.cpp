// What the explorer page shows of loose payloads, from tables: headline figures, transaction rows
// with their fallbacks and links, the pager's page, the activity range, the transaction sheet,
// and the sparkline's bars.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Kit/Portal/PortalFormat.hpp"
#include "Settings/BundleFile.hpp"
#include "Settings/BundleSettings.hpp"
#include "TestSupport.hpp"
#include "Views/Explorer/ExplorerKit.hpp"
#include "Views/Explorer/ExplorerTexts.hpp"

using namespace kovra;

namespace {

// Zero x and 64 hex digits, the form a row needs before it gets a link. Being one repeated digit,
// it makes the shortened label easy to predict.
const std::string hash64 = "0x" + std::string(64, 'c');

class ExplorerTextsTest : public ::testing::Test {
protected:
    // Runs before each test, so every case reads the same bundle file and none depends on which
    // test ran earlier.
    void SetUp() override
    {
        BundleSettings::useFile(KOVRA_BUNDLE_FILE);
    }
};

// Always hands over a parsed payload. The case with no payload at all cannot be written through
// this helper, so that test calls ExplorerTexts::table with std::nullopt itself.
ExplorerTexts::Table tableOf(const std::string& payload)
{
    return ExplorerTexts::table(Json::parse(payload));
}

} // namespace

TEST_F(ExplorerTextsTest, HeadlineFigures)
{
    struct Case {
        const char* name;
        const char* overview;
        const char* tvl;
        const char* pools;
        const char* apr;
    };
    // Each figure falls back to zero by itself, whether the hero is absent, of the wrong type, or
    // holds a value that is no number. Numbers written as texts still count: "7" gives $7.00.
    // Money and percent keep two decimals, while the pool count keeps up to three, so
    // "1234567.8912" reads 1,234,567.891.
    const Case cases[] = {
        {"the portal's figures",
         R"({"hero":{"weighted_apr_pct":12.345,"pools_universe_total":1234,"total_tvl_usd":1000000}})",
         "$1,000,000.00", "1,234", "12.35%"},
        {"no hero", R"({"tvl_usd":5})", "$0.00", "0", "0.00%"},
        {"a hero that is no object", R"({"hero":[1,2]})", "$0.00", "0", "0.00%"},
        {"figures that are no numbers", R"({"hero":{"weighted_apr_pct":"abc","pools_universe_total":null,"total_tvl_usd":{}}})",
         "$0.00", "0", "0.00%"},
        {"figures as texts", R"({"hero":{"weighted_apr_pct":"-3.5","pools_universe_total":"1234567.8912","total_tvl_usd":"7"}})",
         "$7.00", "1,234,567.891", "-3.50%"},
        {"not an object", R"([1])", "$0.00", "0", "0.00%"},
    };
    for (const Case& c : cases) {
        // Two steps are checked as one: hero() picks the figures out of the loose payload, then
        // heroTexts() formats them.
        const auto texts = ExplorerTexts::heroTexts(ExplorerTexts::hero(Json::parse(c.overview)));
        EXPECT_EQ(texts.tvl, c.tvl) << c.name;
        EXPECT_EQ(texts.pools, c.pools) << c.name;
        EXPECT_EQ(texts.apr, c.apr) << c.name;
    }
}

TEST_F(ExplorerTextsTest, GroupedIntegers)
{
    // Whole numbers get thousands separators only, and a fraction is kept to at most three
    // decimals without padding: 2.5 stays 2.5, while 0.12345 becomes 0.123.
    const std::pair<double, const char*> cases[] = {
        {0, "0"}, {1000, "1,000"}, {2.5, "2.5"}, {0.12345, "0.123"}, {1234567.8912, "1,234,567.891"}, {42, "42"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(PortalFormat::groupedInteger(value), text) << value;
}

TEST_F(ExplorerTextsTest, RowsTakeTheirFallbacks)
{
    // Four entries for the fallbacks: one that is no object, one complete but for a null pair, one
    // with an empty pair and no chain, and one with little more than a status. All four must come
    // out as rows, in order, since the checks below go by index.
    const auto table = tableOf(R"({"transactions":[
        7,
        {"action_type":"collect_fees","pair":null,"token_symbol":"USDC","chain":"BSC","dex":"pancake","status":" confirmed ",
         "created_at":"2026-10-02T09:13:00Z","tx_hash":")" + hash64 + R"("},
        {"action_type":"swap","pair":"","token_symbol":"USDC","status":"PROCESSING","tx_hash":")" + hash64 + R"("},
        {"status":"failed","tx_hash":""}
    ],"page":1,"total":4})");
    ASSERT_EQ(table.rows.size(), 4u);
    // The bare 7 is not dropped: it becomes a row made wholly of fallbacks, so a bad entry cannot
    // shift the rows after it. A missing status counts as pending.
    const auto& number = table.rows[0];
    EXPECT_EQ(number.action, "Transaction");
    EXPECT_EQ(number.pool, "\u2014");
    EXPECT_EQ(number.network, "\u2014");
    EXPECT_EQ(number.dex, "\u2014");
    EXPECT_EQ(number.date, "\u2014");
    EXPECT_EQ(number.status, "Pending");
    EXPECT_EQ(number.statusColor, 0xF59E0Bu);
    EXPECT_EQ(number.linkLabel, "\u2014");
    EXPECT_EQ(number.link, "");

    // The null pair gives way to the token symbol, the spaces around the status are trimmed before
    // it is matched, and the upper-case chain name still finds its explorer.
    const auto& full = table.rows[1];
    EXPECT_EQ(full.action, "Collect Fees");
    EXPECT_EQ(full.pool, "USDC");
    EXPECT_EQ(full.network, "BSC");
    EXPECT_EQ(full.status, "Confirmed");
    EXPECT_EQ(full.statusColor, 0x22C55Eu);
    EXPECT_EQ(full.date, "Oct 02, 2026 09:13:00 UTC");
    EXPECT_EQ(full.link, QString::fromStdString("https://bscscan.com/tx/" + hash64));
    // The label keeps the first eight characters, 0x included, then three dots and the last six.
    EXPECT_EQ(full.linkLabel, "0xcccccc...cccccc");

    // An empty pair is a pair; no chain links through the fallback explorer.
    EXPECT_EQ(table.rows[2].pool, "");
    EXPECT_EQ(table.rows[2].status, "Processing");
    EXPECT_EQ(table.rows[2].link, QString::fromStdString("https://etherscan.io/tx/" + hash64));
    EXPECT_EQ(table.rows[3].status, "Failed");
    // An empty hash gives no link, even though an unknown chain alone would have fallen back to an
    // explorer.
    EXPECT_EQ(table.rows[3].link, "");
}

TEST_F(ExplorerTextsTest, HashesThatAreNoHashOpenNothing)
{
    // Pasted behind an explorer's address, these would change the link's path, query or fragment,
    // or are whole links themselves. Such a value is refused entirely rather than trimmed to its
    // good part, so the label falls back to the dash as well.
    for (const char* hash : {"0xab/../../evil", "0xab?x=https://evil.example", "javascript:alert(1)", "0xab#top", "0x ab",
                             "https://evil.example/tx"}) {
        // dump() quotes and escapes the text, so the payload stays valid JSON whatever the hash
        // holds. The chain is a known one, which leaves the hash as the only reason for a missing
        // link.
        const auto table = tableOf(std::string(R"({"transactions":[{"chain":"eth","tx_hash":)") + Json(hash).dump() + "}]}");
        ASSERT_EQ(table.rows.size(), 1u) << hash;
        EXPECT_EQ(table.rows[0].link, "") << hash;
        EXPECT_EQ(table.rows[0].linkLabel, "\u2014") << hash;
    }
}

TEST_F(ExplorerTextsTest, AnEmptyListShowsItsMessage)
{
    struct Case {
        const char* name;
        // Optional, because a payload that has not arrived is a case of its own, apart from one
        // that arrived with nothing usable.
        std::optional<Json> payload;
        const char* message;
    };
    // The server's message is shown only when it has text. An object under "transactions" and a
    // bare list at the top both count as no rows, even where they hold something like a record.
    const Case cases[] = {
        {"no payload", std::nullopt, "No transaction history available."},
        {"the server's message", Json::parse(R"({"transactions":[],"error_message":"Indexer is catching up"})"),
         "Indexer is catching up"},
        {"an empty message", Json::parse(R"({"transactions":[],"error_message":""})"), "No transaction history available."},
        {"rows that are no list", Json::parse(R"({"transactions":{"a":1}})"), "No transaction history available."},
        {"a payload that is no object", Json::parse(R"([{"tx_hash":"0x1"}])"), "No transaction history available."},
    };
    for (const Case& c : cases) {
        const auto table = ExplorerTexts::table(c.payload);
        EXPECT_TRUE(table.rows.empty()) << c.name;
        EXPECT_EQ(table.emptyMessage, c.message) << c.name;
    }
}

TEST_F(ExplorerTextsTest, ThePagerPageIsHeldWithinThePages)
{
    struct Case {
        const char* paging;
        int64_t page;
        int64_t pages;
    };
    // Page texts are read as numbers and fractions cut off, so 2.9 is page 2. Without total_pages
    // the count is the total divided by the page size, rounded up: 101 by 50 gives 3, and 120 with
    // no per_page also gives 3, as with a size of 50.
    const Case cases[] = {
        {R"("page":"3","total_pages":5)", 3, 5},
        {R"("total_pages":5)", 1, 5},
        {R"("page":0,"total_pages":5)", 1, 5},
        {R"("page":"abc","total_pages":5)", 1, 5},
        {R"("page":2.9,"total_pages":5)", 2, 5},
        {R"("page":9,"total_pages":2)", 2, 2},    // past the end: the last page
        {R"("page":-4,"total_pages":2)", 1, 2},   // before the first
        {R"("page":1e300,"total":120)", 1, 3},    // beyond 64 bits: no page of its own
        {R"("page":2,"total":101,"per_page":50)", 2, 3},
        {R"("page":1,"total_pages":-2)", 1, -2},  // a negative count stands; the pager draws nothing
    };
    for (const Case& c : cases) {
        // The single empty row keeps the list from being empty, and the paging fields are pasted
        // in as written, so those a case leaves out are truly absent.
        const auto table = tableOf(std::string(R"({"transactions":[{}],)") + c.paging + "}");
        EXPECT_EQ(table.page, c.page) << c.paging;
        EXPECT_EQ(table.totalPages, c.pages) << c.paging;
    }
    EXPECT_EQ(ExplorerTexts::clampedPage(0, 3), 1);
    EXPECT_EQ(ExplorerTexts::clampedPage(4, 3), 3);
    // With no pages the lower bound wins, so the result is page 1 and not 0.
    EXPECT_EQ(ExplorerTexts::clampedPage(5, 0), 1);
}

TEST_F(ExplorerTextsTest, ActivityTrailingText)
{
    // No payload means the request is still under way. With one, page 2 of 50 starts at (2 - 1) *
    // 50 + 1 = 51 and ends at 100, within the total of 120.
    EXPECT_EQ(ExplorerTexts::activityTrailing(std::nullopt), "Loading\u2026");
    EXPECT_EQ(ExplorerTexts::activityTrailing(Json::parse(R"({"page":2,"per_page":50,"total":120})")),
              "Showing 51-100 of 120");
    EXPECT_EQ(ExplorerTexts::activityTrailing(Json::parse(R"({"transactions":[]})")), "Showing 0 recent");
}

TEST_F(ExplorerTextsTest, TheTransactionSheet)
{
    // The time is passed in, so the ages are fixed: 07:58:00 lies 120 seconds back and reads 2m
    // ago, 07:59:30 reads 30s ago.
    const int64_t now = 1'800'000'000'000; // 2027-01-15T08:00:00Z
    struct Case {
        const char* name;
        const char* record;
        ExplorerTexts::Sheet want;
    };
    // submitted_at goes before created_at, and on_chain_tx_hash before tx_hash; the third case
    // shows both second choices. Status and action stay as the server wrote them, unlike in the
    // table's rows. A refused link leaves only the link empty. The script case needs the json
    // delimiter, because its text contains the characters that would end a plain raw string.
    const Case cases[] = {
        {"every field",
         R"({"status":"confirmed","chain":"bsc","action_type":"collect_fees","submitted_at":"2027-01-15T07:58:00Z",
             "created_at":"2027-01-10T00:00:00Z","confirmed_at":"2027-01-15T07:59:30Z","on_chain_tx_hash":"0xaa",
             "tx_hash":"0xbb","block_explorer_url":"https://bscscan.com/tx/0xaa"})",
         {"confirmed", "bsc", "collect_fees", "2m ago", "30s ago", "0xaa", "https://bscscan.com/tx/0xaa"}},
        {"nothing", "{}", {"unknown", "--", "--", "\u2014", "Pending", "--", ""}},
        {"created only, confirmation null",
         R"({"created_at":"2027-01-14T08:00:00Z","confirmed_at":null,"tx_hash":"0xbb","block_explorer_url":""})",
         {"unknown", "--", "--", "1d ago", "Pending", "0xbb", ""}},
        {"a script link", R"json({"block_explorer_url":"javascript:alert(1)"})json",
         {"unknown", "--", "--", "\u2014", "Pending", "--", ""}},
        {"a file link", R"({"block_explorer_url":"file:///etc/passwd"})", {"unknown", "--", "--", "\u2014", "Pending", "--", ""}},
        {"an app link", R"({"block_explorer_url":"kovra://send?to=0x1"})", {"unknown", "--", "--", "\u2014", "Pending", "--", ""}},
        {"a relative link", R"({"block_explorer_url":"/tx/0x1"})", {"unknown", "--", "--", "\u2014", "Pending", "--", ""}},
        {"a link with a space", R"({"block_explorer_url":"https://bscscan.com/tx/0x1 x"})",
         {"unknown", "--", "--", "\u2014", "Pending", "--", ""}},
    };
    for (const Case& c : cases) {
        const auto sheet = ExplorerTexts::sheet(Json::parse(c.record), now);
        EXPECT_EQ(sheet.status, c.want.status) << c.name;
        EXPECT_EQ(sheet.chain, c.want.chain) << c.name;
        EXPECT_EQ(sheet.action, c.want.action) << c.name;
        EXPECT_EQ(sheet.submitted, c.want.submitted) << c.name;
        EXPECT_EQ(sheet.confirmed, c.want.confirmed) << c.name;
        EXPECT_EQ(sheet.hash, c.want.hash) << c.name;
        EXPECT_EQ(sheet.link, c.want.link) << c.name;
    }
}

TEST_F(ExplorerTextsTest, SparklineBars)
{
    using Heights = std::vector<double>;
    // Heights are percentages of the largest value, but the divisor does not go below 1: 0.25 and
    // 0.5 give 25 and 50, not 50 and 100. No bar is lower than 8, which is also what zero,
    // negative and NaN values get. A NaN must not spoil the maximum either, so the 4 beside it
    // still reaches 100.
    const std::pair<Heights, Heights> cases[] = {
        {{0, 0, 0}, {8, 8, 8}},
        {{0.25, 0.5}, {25, 50}},
        {{10, 5, 0}, {100, 50, 8}},
        {{-3, 2}, {8, 100}},
        {{std::nan(""), 4}, {8, 100}},
        {{}, {}},
    };
    for (const auto& [values, heights] : cases) EXPECT_EQ(sparklineHeights(values), heights);
}
