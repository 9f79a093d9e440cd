// The explorer page's rules as tables of cases: search classes, tabs, action labels, UTC dates,
// short hashes, block-explorer links (from the shipped bundle and from hostile ones), ages,
// ranges, statuses and page counts; grouped counts and compact numbers against node's Intl
// (tests/fixtures/gen/explorer-numbers.mjs).
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <limits>

#include "Encoding/Units.hpp"
#include "Vantri/ExplorerFormat.hpp"
#include "Vantri/VantriTexts.hpp"
#include "VantriTestSupport.hpp"

using namespace kovra;
using Kind = ExplorerFormat::Search::Kind;

namespace {

// Lower-case and upper-case digits in one hash, so the tests notice if the case is changed on the
// way through.
const std::string hash64 = "0x" + std::string(32, 'a') + std::string(32, 'B');
// Three letters and 37 zeros make the 40 digits of an address.
const std::string address40 = "0xAbC" + std::string(37, '0');

// Rebuilds a double from the 16 hex digits of its bits, written without a prefix. Going through
// bits keeps the value exact, where a decimal text would depend on how each side parses it.
double fromBits(const std::string& hex)
{
    uint64_t bits = 0;
    std::from_chars(hex.data(), hex.data() + hex.size(), bits, 16);
    return std::bit_cast<double>(bits);
}

// Runs the body under bundle settings of the test's own.
template <typename Body>
void withBundle(const std::string& json, Body body)
{
    test::TempDir folder;
    const std::string settings = folder / "bundle.json";
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the settings are pointed at it.
    std::ofstream(settings) << json;
    test::ScopedBundleFile bundle(settings);
    body();
    BundleSettings::reload();
}

// Uses the configuration file in the source tree, so a change to its explorers has to be matched
// in the table the test expects.
template <typename Body>
void withShippedBundle(Body body)
{
    test::ScopedBundleFile bundle(std::string(KOVRA_SOURCE_DIR) + "/config/bundle.json");
    body();
    BundleSettings::reload();
}

// "2027-01-15T08:00:00.123Z" for milliseconds since 1970.
std::string isoText(int64_t ms)
{
    using namespace std::chrono;
    const sys_time<milliseconds> instant{milliseconds(ms)};
    // Rounds down and not towards zero, so the time left over is never negative, even before 1970.
    const sys_days day = floor<days>(instant);
    const year_month_day ymd{day};
    const hh_mm_ss<milliseconds> time{instant - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    return text;
}

} // namespace

// Space around the input is dropped, then a lower-case 0x and the exact number of hex digits
// decide: 64 for a transaction, 40 for an address. The text keeps its case, and an input that fits
// neither gives back no text at all, so a caller cannot search for it by accident.
TEST(ExplorerFormat, ClassifiesSearchInput)
{
    struct Case {
        std::string input;
        Kind kind;
        std::string text;
    };
    const Case cases[] = {
        {"", Kind::empty, ""},
        {" \n\t ", Kind::empty, ""},
        {hash64, Kind::transaction, hash64},
        {"  " + hash64 + "\n", Kind::transaction, hash64},
        {address40, Kind::address, address40},
        {"\t" + address40 + " ", Kind::address, address40},
        {"0X" + address40.substr(2), Kind::invalid, ""},
        {"0X" + hash64.substr(2), Kind::invalid, ""},
        {hash64.substr(0, 65), Kind::invalid, ""}, // 63 digits
        {hash64 + "a", Kind::invalid, ""},         // 65 digits
        {address40 + "0", Kind::invalid, ""},      // 41 digits
        {"0x" + std::string(39, 'g') + "0", Kind::invalid, ""},
        {"0x", Kind::invalid, ""},
        {"vitalik.eth", Kind::invalid, ""},
        {address40.substr(0, 20) + " " + address40.substr(20), Kind::invalid, ""},
    };
    for (const Case& c : cases) {
        const auto got = ExplorerFormat::classify(c.input);
        EXPECT_EQ(got.kind, c.kind) << c.input;
        EXPECT_EQ(got.text, c.text) << c.input;
    }
}

// One leading # is dropped, the rest is cut at the first slash and compared without regard to
// case; what is not a known tab becomes overview. That explains the last two: ##pools leaves
// #pools, and #/pools leaves nothing before the slash.
TEST(ExplorerFormat, TabOfTheFragment)
{
    const std::pair<const char*, const char*> cases[] = {
        {"#POOLS/extra", "pools"}, {"#Pools", "pools"},        {"#portfolio/x", "portfolio"}, {"#portfolio", "portfolio"},
        {"", "overview"},          {"#", "overview"},          {"#overview", "overview"},     {"#vaults", "overview"},
        {"pools", "pools"},        {"##pools", "overview"},    {"#/pools", "overview"},
    };
    for (const auto& [hash, tab] : cases) EXPECT_EQ(ExplorerFormat::tab(hash), tab) << hash;
}

// Known types are matched without outer spaces and in any case. Others are split at underscores,
// empty parts are dropped and each word gets a capital while its other letters stay, so
// fee__collect_ becomes Fee Collect. If nothing is left the label is Transaction.
TEST(ExplorerFormat, ActionLabels)
{
    const std::pair<const char*, const char*> cases[] = {
        {"swap", "Swap"},
        {"  MINT ", "Add Liquidity"},
        {"Burn", "Remove Liquidity"},
        {"collect_fees", "Collect Fees"},
        {"REBALANCE", "REBALANCE"},
        {"fee__collect_", "Fee Collect"},
        {" spaced out", " spaced out"},
        {"deposit", "Deposit"},
        {"", "Transaction"},
        {"__", "Transaction"},
        {"transaction", "Transaction"},
    };
    for (const auto& [type, label] : cases) EXPECT_EQ(ExplorerFormat::action(type), label) << type;
}

// Offsets are taken out first: 23:30:05 at +02:00 is 21:30:05 UTC. Fractions are cut towards the
// earlier second, which shows before 1970: half a second before the epoch reads 23:59:59 and not
// 00:00:00 of the next day. A text that is no date gives a dash.
TEST(ExplorerFormat, TimestampsInUTC)
{
    const std::pair<const char*, const char*> cases[] = {
        {"2026-10-02T09:13:00Z", "Oct 02, 2026 09:13:00 UTC"},
        {"2026-01-05T23:30:05+02:00", "Jan 05, 2026 21:30:05 UTC"},
        {"2024-02-29T00:00:00-05:30", "Feb 29, 2024 05:30:00 UTC"},
        {"2026-12-31", "Dec 31, 2026 00:00:00 UTC"},
        {"1969-12-31T23:59:59.500Z", "Dec 31, 1969 23:59:59 UTC"},
        {"", "\u2014"},
        {"yesterday", "\u2014"},
        {"2026-13-01T00:00:00Z", "\u2014"},
    };
    for (const auto& [date, text] : cases) EXPECT_EQ(ExplorerFormat::timestampUTC(date), text) << date;
}

TEST(ExplorerFormat, ShortHashes)
{
    // The first 8 characters, three dots and the last 6 make the 17 characters checked next.
    EXPECT_EQ(ExplorerFormat::shortHash(hash64), "0xaaaaaa...BBBBBB");
    EXPECT_EQ(ExplorerFormat::shortHash(hash64).size(), 17u);
    EXPECT_EQ(ExplorerFormat::shortHash(""), "\u2014");
    // No length test: a short text shows some characters twice.
    EXPECT_EQ(ExplorerFormat::shortHash("0x1234"), "0x1234...0x1234");
}

TEST(ExplorerFormat, TheShippedBundleHasNineHttpsExplorers)
{
    withShippedBundle([] {
        const auto table = ExplorerFormat::explorers();
        const std::map<std::string, std::string> want = {
            {"arbitrum", "https://arbiscan.io/tx/"},  {"avalanche", "https://snowtrace.io/tx/"},
            {"base", "https://basescan.org/tx/"},     {"bsc", "https://bscscan.com/tx/"},
            {"eth", "https://etherscan.io/tx/"},      {"linea", "https://lineascan.build/tx/"},
            {"monad", "https://monadscan.com/tx/"},   {"optimism", "https://optimistic.etherscan.io/tx/"},
            {"polygon", "https://polygonscan.com/tx/"},
        };
        // Compares whole maps, so a chain added to the bundle fails the test just as a missing one
        // does.
        EXPECT_EQ(table, want);
        struct Case {
            const char* chain;
            std::string hash;
            std::string link;
        };
        // The chain is looked up in lower case, and one without an entry, or an empty name, gets
        // the eth page. The hash may hold letters and digits, with or without 0x, which lets
        // base58 signatures through as well. Anything else gives an empty link, and so does a bare
        // 0x.
        const Case cases[] = {
            {"ETH", hash64, "https://etherscan.io/tx/" + hash64},
            {"Polygon", hash64, "https://polygonscan.com/tx/" + hash64},
            {"bsc", "deadBEEF01", "https://bscscan.com/tx/deadBEEF01"},
            {"", hash64, "https://etherscan.io/tx/" + hash64},
            {"ethereum", hash64, "https://etherscan.io/tx/" + hash64}, // not in the table: eth's
            {"solana", "5VERv8NMvzbJMEkV8xnrLkEaWRtSz9CosKDYjCJjBRnbJLgp8uirBgmQpjKhoR4tjF3ZpRzrFmBV6UjKdiSZkQUW",
             "https://etherscan.io/tx/5VERv8NMvzbJMEkV8xnrLkEaWRtSz9CosKDYjCJjBRnbJLgp8uirBgmQpjKhoR4tjF3ZpRzrFmBV6UjKdiSZkQUW"},
            // Hashes that would add a path, a query, a fragment or a scheme of their own open nothing.
            {"eth", "0xab/../../evil", ""},
            {"eth", "0xab?redirect=https://evil.example", ""},
            {"eth", "0xab#x", ""},
            {"eth", "0x", ""},
            {"eth", "", ""},
            {"eth", "0xab cd", ""},
            {"eth", "0xab%2f", ""},
            {"eth", "ab\xC3\xA9", ""},
        };
        for (const Case& c : cases) EXPECT_EQ(ExplorerFormat::txLink(c.chain, c.hash), c.link) << c.chain << " " << c.hash;
    });
}

// Two chains fail for reasons other than their page: linea names a network that does not exist,
// and arbitrum gives its chain id as a number. Its network has a proper https page, but the id has
// to be text to count.
TEST(ExplorerFormat, BundleExplorersThatAreNoHttpsPagesGiveNoLink)
{
    // Each chain names a network whose explorer is not an https page, or no network at all.
    withBundle(R"({
        "explorerChains": {"eth": "1", "bsc": "56", "base": "8453", "polygon": "137", "linea": "x1", "arbitrum": 42161,
                           "monad": "143"},
        "networks": {"EVM": {
            "1": {"Mainnet": {"rpc": "https://rpc.example", "explorer": "javascript:alert(1)//"}},
            "56": {"Mainnet": {"rpc": "https://rpc.example", "explorer": "file:///etc"}},
            "8453": {"Mainnet": {"rpc": "https://rpc.example", "explorer": "kovra://tx"}},
            "137": {"Mainnet": {"rpc": "https://rpc.example", "explorer": "/relative/explorer"}},
            "143": {"Mainnet": {"rpc": "https://rpc.example", "explorer": "http://plain.example"}},
            "42161": {"Mainnet": {"rpc": "https://rpc.example", "explorer": "https://arbiscan.io"}}
        }}
    })",
               [] {
                   // With eth out of the table too, the fallback has nothing to give, so unknown
                   // chains get no link either.
                   EXPECT_TRUE(ExplorerFormat::explorers().empty());
                   for (const char* chain : {"eth", "bsc", "base", "polygon", "linea", "monad", "arbitrum", "other"})
                       EXPECT_EQ(ExplorerFormat::txLink(chain, hash64), "") << chain;
               });
    // There are no built-in addresses to fall back on when the settings are empty.
    withBundle("{}", [] { EXPECT_EQ(ExplorerFormat::txLink("eth", hash64), ""); });
}

// Ages are cut down to whole units and change unit at 60 seconds, 60 minutes and 24 hours; days
// are the largest unit, so 400 days stay 400d. A time in the future counts as 0s. The largest
// possible now is held at 9.2 times 10^18 ms, which gives 106481481481 days.
TEST(ExplorerFormat, RelativeAges)
{
    const int64_t now = 1'800'000'000'000;
    const std::pair<int64_t, const char*> ages[] = {
        {59'999, "59s ago"},     {60'000, "1m ago"},      {3'599'999, "59m ago"}, {3'600'000, "1h ago"},
        {86'399'999, "23h ago"}, {86'400'000, "1d ago"},  {0, "0s ago"},          {-5'000, "0s ago"},
        {999, "0s ago"},         {400LL * 86'400'000, "400d ago"},
    };
    for (const auto& [age, text] : ages) EXPECT_EQ(ExplorerFormat::relative(isoText(now - age), now), text) << age;
    EXPECT_EQ(ExplorerFormat::relative("", now), "\u2014");
    EXPECT_EQ(ExplorerFormat::relative("not a date", now), "\u2014");
    // An age beyond 64 bits is held at the limit rather than failing.
    EXPECT_EQ(ExplorerFormat::relative("1970-01-01T00:00:00Z", std::numeric_limits<int64_t>::max()),
              std::to_string(9'200'000'000'000'000'000LL / 86'400'000) + "d ago");
}

// The range runs from (page - 1) * perPage + 1 to page * perPage, held at the total: page 3 of 50
// starts at 101 and stops at 120. Numbers given as text count. A page of 0 becomes 1 and a size of
// 0 becomes 50. Page 1.5 with 10 rows goes through the same sum and gives 6-15.
TEST(ExplorerFormat, PagingRanges)
{
    struct Case {
        Json page, perPage, total;
        const char* text;
    };
    const Case cases[] = {
        {Json(2), Json(50), Json(120), "51-100 of 120"},
        {Json(3), Json(50), Json(120), "101-120 of 120"},
        {Json(1), Json(50), Json(0), "0 recent"},
        {Json(), Json(), Json(), "0 recent"}, // null total
        {Json(1), Json(50), Json("abc"), "0 recent"},
        {Json("2"), Json("0"), Json("120"), "51-100 of 120"},
        {Json(0), Json(20), Json(7), "1-7 of 7"},
        {Json(1.5), Json(10), Json(100), "6-15 of 100"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExplorerFormat::range(&c.page, &c.perPage, &c.total), c.text) << c.page.dump() << " " << c.total.dump();
    // Null pointers stand for fields the answer did not have: without a total there is no range,
    // and with one the page is 1 and the size 50.
    EXPECT_EQ(ExplorerFormat::range(nullptr, nullptr, nullptr), "0 recent");
    const Json total(5);
    EXPECT_EQ(ExplorerFormat::range(nullptr, nullptr, &total), "1-5 of 5");
}

// Values from 1000 up are rounded to whole thousands, millions and so on, and rounding can move
// them to the next unit: 999999 would be 1000K and is written 1M. Beyond trillions the number
// grows instead, as in 2,500T. Negative values are not shortened.
TEST(ExplorerFormat, CompactNumbers)
{
    const std::pair<double, const char*> cases[] = {
        {999.5, "1,000"}, {0.125, "0.13"},  {1234, "1K"},       {1500, "2K"},   {999'999, "1M"},
        {12.345, "12.35"}, {-2500, "-2,500"}, {2.5e15, "2,500T"}, {1e12, "1T"}, {999'499'999, "999M"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(ExplorerFormat::compact(value), text) << value;
}

// The text is trimmed and written with one capital. Confirmed and failed have colours of their
// own; a status that is neither shares the one of pending, and an empty status is shown as
// Pending.
TEST(ExplorerFormat, Statuses)
{
    using Status = ExplorerFormat::Status;
    const std::pair<const char*, Status> cases[] = {
        {" Confirmed ", {"Confirmed", 0x22C55E}}, {"FAILED", {"Failed", 0xEF4444}},
        {"PROCESSING", {"Processing", 0xF59E0B}}, {"", {"Pending", 0xF59E0B}},
        {"  ", {"Pending", 0xF59E0B}},            {"queued", {"Queued", 0xF59E0B}},
    };
    for (const auto& [raw, want] : cases) EXPECT_EQ(ExplorerFormat::status(raw), want) << raw;
}

// A total_pages other than zero is used as it stands, with its fraction cut off, even when
// negative. If it is zero or absent, the total is divided by the page size, 50 by default, and
// rounded up, so 101 rows make 3 pages. That way the result is at least 1. 1e300 does not fit a
// 64-bit integer and is held at the limit.
TEST(ExplorerFormat, PageCounts)
{
    const std::pair<const char*, int64_t> cases[] = {
        {R"({"total_pages":3})", 3},
        {R"({"total":101,"per_page":50})", 3},
        {R"({"total":0})", 1},
        {R"({"total_pages":"4"})", 4},
        {R"({"total_pages":0,"total":120,"per_page":50})", 3},
        {R"({"total_pages":-2})", -2},
        {R"({"total_pages":2.9})", 2},
        {R"({"total":101})", 3},
        {R"({"total":"abc","per_page":0})", 1},
        {R"({"total_pages":1e300})", 9'200'000'000'000'000'000},
        {R"({})", 1},
    };
    for (const auto& [payload, pages] : cases) {
        const Json value = Json::parse(payload);
        EXPECT_EQ(ExplorerFormat::totalPages(&value), pages) << payload;
    }
    EXPECT_EQ(ExplorerFormat::totalPages(nullptr), 1);
}

// Gives the fallback for 0, negative zero and NaN, the numbers that count as false in JavaScript.
// Infinity and negative numbers pass unchanged.
TEST(ExplorerFormat, NonZero)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(ExplorerFormat::nonZero(0, 5), 5);
    EXPECT_EQ(ExplorerFormat::nonZero(-0.0, 5), 5);
    EXPECT_EQ(ExplorerFormat::nonZero(std::nan(""), 5), 5);
    EXPECT_EQ(ExplorerFormat::nonZero(inf, 5), inf);
    EXPECT_EQ(ExplorerFormat::nonZero(-3, 5), -3);
}

TEST(ExplorerFormat, GroupedCountsAndCompactNumbersMatchNode)
{
    // At most three decimals are kept, rounded, and a whole number shows none.
    EXPECT_EQ(VantriData::groupedInteger(1234567.8912), "1,234,567.891");
    EXPECT_EQ(VantriData::groupedInteger(42), "42");
    EXPECT_EQ(VantriData::groupedInteger(0.12345), "0.123");
    const Json fixture = test::vantriFixture("explorer-numbers.json");
    std::size_t compared = 0;
    for (const Json& c : *fixture.find("cases")->array()) {
        const double value = fromBits(*c.find("bits")->string());
        EXPECT_EQ(VantriData::groupedInteger(value), *c.find("grouped")->string()) << Units::jsString(value);
        EXPECT_EQ(ExplorerFormat::compact(value), *c.find("compact")->string()) << Units::jsString(value);
        ++compared;
    }
    // Without this a fixture with an empty list would pass, since the loop would compare nothing.
    EXPECT_GT(compared, 150u);
}
