#include <gtest/gtest.h>

#include "TestSupport.hpp"

#include <atomic>
#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Encoding/Json.hpp"
#include "Fixtures.hpp"
#include "Wallet/WalletTexts.hpp"
#include "WalletLocales.hpp"

using namespace kovra;
using kovra::test::GroupingLocale;
using kovra::test::ScopedLocale;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double fromBits(const std::string& hexBits) { return std::bit_cast<double>(std::stoull(hexBits, nullptr, 16)); }

// The texts that do not depend on the grouping locale, with their expected results. Run once in
// the C locale and once with a German process locale, which must change nothing.
void checkLocaleIndependentTexts()
{
    struct Truncation {
        const char* text;
        int head, tail;
        const char* result;
    };
    const Truncation truncations[] = {
        {"abcdefghijklmnopqr", 8, 6, "abcdefgh...mnopqr"},
        {"abcdefghijklmn", 8, 6, "abcdefghijklmn"},             // 14 characters: head + tail is not less
        {"abcdefghijklmno", 8, 6, "abcdefgh...jklmno"},
        {"", 8, 6, ""},
        {"0x1234567890abcdef1234567890abcdef12345678", 8, 6, "0x123456...345678"},
        {"👨‍👩‍👧‍👦e\u0301xyz👍🏽", 1, 1, "👨‍👩‍👧‍👦...👍🏽"},           // clusters, not bytes or code points
        {"ab", 0, 1, "...b"},
        {"abc", -1, 1, "...c"},
    };
    for (const auto& c : truncations)
        EXPECT_EQ(WalletTokens::truncate(c.text, c.head, c.tail), c.result) << c.text << " " << c.head << "/" << c.tail;

    struct Fixed {
        double value;
        int places;
        const char* text;
    };
    const Fixed fixedCases[] = {
        {1.005, 2, "1.00"},     // stored just below 1.005
        {0.125, 2, "0.13"},     // an exact half goes away from zero
        {-2.5, 0, "-3"},
        {kNaN, 2, "0.00"},
        {1234567.891, 2, "1234567.89"},
        {0, 4, "0.0000"},
        {-0.0, 2, "0.00"},
        {-0.001, 2, "0.00"},     // no "-0.00"
        {0.995, 2, "1.00"},
        {9.9999, 2, "10.00"},
        {12.3456789, 4, "12.3457"},
        {1e21, 2, "1000000000000000000000.00"},
        {1.5e-7, 8, "0.00000015"},
        {5e-324, 8, "0.00000000"},
        {3, 0, "3"},
    };
    for (const auto& c : fixedCases) EXPECT_EQ(WalletTokens::fixed(c.value, c.places), c.text) << c.value << " " << c.places;

    struct Fee {
        const char* gas;
        std::optional<std::string> price, symbol;
        const char* text;
    };
    const Fee fees[] = {
        {"", "1000000000", "ETH", "Calculating..."},
        {"21000", "1000000000", "ETH", "~0.000021"},
        {"5000", std::nullopt, "SOL", "~0.000005"},
        {"0", "5", "BNB", "<0.000001"},
        {"21000", std::nullopt, "ETH", "21000"},
        {"21000", std::nullopt, std::nullopt, "21000"},
        {"Unknown", "5", "ETH", "Unknown"},
        {"Unable to estimate", "5", "ETH", "Unable to estimate"},
        {"gas?", "5", "ETH", "gas?"},                         // no number: unchanged
        {"21000.50", std::nullopt, "ETH", "21000.5"},         // the decimal's own text
        {"  21000abc", std::nullopt, "ETH", "21000"},          // leading spaces skipped, the leading number taken
        {"2.1e4", std::nullopt, "ETH", "21000"},
        {"21000", "abc", "ETH", "21000"},                     // unreadable gas price: no fee
        {"1", "1", "ETH", "~0.000000"},                       // positive but below half a millionth
        {"500000", "1000000", "ETH", "~0.000001"},            // exactly half a millionth rounds up
        {"499999", "1000000", "ETH", "~0.000000"},
        {"5000", "1000000000", "SOL", "~0.000005"},           // SOL ignores a gas price
        {"0", std::nullopt, "SOL", "<0.000001"},
        {"1234567890123", std::nullopt, "SOL", "~1234.567890"},
        {"21000", "123456789012345678901234567890", "ETH", "~2592592569259259.256926"}, // beyond a double's digits
        {"21000", "1000000000", "sol", "~0.000021"},           // only "SOL" exactly is Solana
    };
    for (const auto& c : fees)
        EXPECT_EQ(WalletTokens::estimatedFee(c.gas, c.price, c.symbol), c.text) << c.gas << " " << c.price.value_or("-");

    // Spreadsheet formulas never run from a cell: any text beginning with = + - @ is made inert.
    JsonArray rows{
        Json::objectOf({{"a", "x\"y"}, {"b", true}}),
        Json::objectOf({{"a", 3}, {"b", 0.1}}),
        Json::objectOf({{"a", nullptr}, {"c", "ignored"}}),
        Json::objectOf({{"a", "=HYPERLINK(\"http://evil\")"}, {"b", "+1"}}),
        Json::objectOf({{"a", "-2+3"}, {"b", "@SUM(A1)"}}),
        Json::objectOf({{"a", -1.5}, {"b", "a=b"}}),
        Json::objectOf({{"a", Json::parse("[1,\"=x\"]")}, {"b", Json::parse("{\"k\":false}")}}),
        Json::objectOf({{"a", "line\nbreak"}, {"b", 1e21}}),
    };
    EXPECT_EQ(WalletTokens::csv({"a", "b"}, rows),
              "\"a\",\"b\"\n"
              "\"x\"\"y\",\"true\"\n"
              "\"3\",\"0.1\"\n"
              "\"\",\"\"\n"
              "\"'=HYPERLINK(\"\"http://evil\"\")\",\"'+1\"\n"
              "\"'-2+3\",\"'@SUM(A1)\"\n"
              "\"-1.5\",\"a=b\"\n"
              "\"[1,\"\"=x\"\"]\",\"{\"\"k\"\":false}\"\n"
              "\"line\nbreak\",\"1e+21\"\n");
    EXPECT_EQ(WalletTokens::csv({"=cmd", "b"}, {}), "\"'=cmd\",\"b\"\n");
    EXPECT_EQ(WalletTokens::csv({}, {Json::objectOf({{"a", 1}}), Json::objectOf({})}), "\n\n\n");
}

} // namespace

// Spreadsheets also start a formula at a full-width sign, after leading blanks, and split a cell at
// a leading tab or line break: every such text is made inert with a leading "'", in every CSV
// export (headers included), and nothing else is touched.
TEST(WalletTexts, CSVCellsNeverStartAFormula)
{
    struct Case {
        std::string cell;
        bool inert; // prefixed with "'"
    };
    const Case cases[] = {
        {"=1+1", true},
        {"+1", true},
        {"-1", true},
        {"@SUM(A1)", true},
        {"\t", true},
        {"\tplain", true},
        {"\r=1", true},
        {"\rplain", true},
        {"\nplain", true},
        {"\xEF\xBC\x9D" "1+1", true},           // ＝
        {"\xEF\xBC\x8B" "1", true},             // ＋
        {"\xEF\xBC\x8D" "1", true},             // －
        {"\xEF\xBC\xA0" "SUM(A1)", true},       // ＠
        {"  =1+1", true},
        {" \t+1", true},
        {"\u00a0-1", true},                     // no-break space
        {"\u3000\xEF\xBC\x9D" "1", true},       // ideographic space, then ＝
        {" \n=1", true},
        {" \r\n @x", true},
        {"", false},
        {"   ", false},
        {"plain", false},
        {" plain", false},
        {"a=b", false},
        {"1-2", false},
        {"plain\t", false},
        {"'=1", false},
        {"\xEF\xBC\x91", false},                 // full-width digit one
        {"\xEF\xBC", false},                     // a cut-off sequence
        {"\u200b=1", false},                    // zero-width space is no blank
    };
    for (const Case& c : cases) {
        const std::string cell = (c.inert ? "'" : "") + c.cell;
        EXPECT_EQ(WalletTokens::csv({"a"}, {Json::objectOf({{"a", c.cell}})}), "\"a\"\n\"" + cell + "\"\n") << c.cell;
        EXPECT_EQ(WalletTokens::csv({c.cell}, {}), "\"" + cell + "\"\n") << c.cell;
    }
}

TEST(WalletTexts, LocaleIndependentTexts)
{
    checkLocaleIndependentTexts();
}

TEST(WalletTexts, LocaleIndependentTextsUnderAGermanProcessLocale)
{
    ScopedLocale german("de_DE.UTF-8");
    ASSERT_TRUE(german.ok()) << "the de_DE.UTF-8 locale is generated by scripts/setup";
    ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
    checkLocaleIndependentTexts();
    // balance() below 1000 is fixed(), so it keeps its point whatever the locale.
    GroupingLocale english("en_US");
    EXPECT_EQ(WalletTokens::balance(12.3456789), "12.3457");
    EXPECT_EQ(WalletTokens::balance(999.99994), "999.9999");
}

TEST(WalletTexts, FixedMatchesBigIntRoundingOfSeventeenDigits)
{
    auto fixture = test::fixture("wallet/intl-texts.json");
    ASSERT_GT(fixture["fixed"].size(), 900u);
    for (const auto& c : fixture["fixed"]) {
        double value = fromBits(c["bits"]);
        EXPECT_EQ(WalletTokens::fixed(value, c["places"]), c["text"].get<std::string>()) << c.dump();
    }
}

TEST(WalletTexts, GroupedUsdAndBalanceMatchIntl)
{
    auto fixture = test::fixture("wallet/intl-texts.json");
    ASSERT_GT(fixture["texts"].size(), 1000u);
    for (const auto& c : fixture["texts"]) {
        GroupingLocale locale(c["locale"]);
        double value = fromBits(c["bits"]);
        for (const auto& g : c["grouped"])
            EXPECT_EQ(WalletTokens::grouped(value, g["min"], g["max"]), g["text"].get<std::string>()) << c["locale"] << " " << value;
        EXPECT_EQ(WalletTokens::usd(value, false), c["usd"].get<std::string>()) << c["locale"] << " " << value;
        EXPECT_EQ(WalletTokens::usd(value, true), c["usdCompact"].get<std::string>()) << c["locale"] << " " << value;
        EXPECT_EQ(WalletTokens::balance(value), c["balance"].get<std::string>()) << c["locale"] << " " << value;
    }
}

TEST(WalletTexts, FeesMatchBigIntArithmetic)
{
    auto fixture = test::fixture("wallet/intl-texts.json");
    for (const auto& c : fixture["fees"])
        EXPECT_EQ(WalletTokens::estimatedFee(c["gas"].get<std::string>(), c["price"].get<std::string>(), "ETH"),
                  c["text"].get<std::string>())
            << c.dump();
}

TEST(WalletTexts, MoneyTextsInAnEnglishLocale)
{
    GroupingLocale english("en_US");
    struct Case {
        std::string text, expected;
    };
    const Case cases[] = {
        {WalletTokens::usd(0, true), "$0.00"},
        {WalletTokens::usd(0.004, true), "<$0.01"},
        {WalletTokens::usd(-5, true), "<$0.01"},       // negatives are "small" too
        {WalletTokens::usd(0.004, false), "$0.00"},     // through the formatter
        {WalletTokens::usd(0.005, false), "$0.01"},     // half up
        {WalletTokens::usd(1234567.891, false), "$1,234,567.89"},
        {WalletTokens::balance(0), "0"},
        {WalletTokens::balance(0.00005), "<0.0001"},
        {WalletTokens::balance(-3), "<0.0001"},
        {WalletTokens::balance(12.3456789), "12.3457"},
        {WalletTokens::balance(1234.5678), "1,234.57"},
        {WalletTokens::balance(1000), "1,000"},
        {WalletTokens::grouped(1234.5, 0, 2), "1,234.5"},
        {WalletTokens::grouped(2.5, 0, 0), "3"},
        {WalletTokens::grouped(-2.5, 0, 0), "-3"},
        {WalletTokens::grouped(1.005, 2, 2), "1.01"},   // the formatter rounds the shortest digits
        {WalletTokens::grouped(1, 3, 2), "1"},          // a range the formatter refuses: the plain text
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

// A rate of 0 (or none, or an unreadable one) means the price is unknown: tokens held then have no
// known worth and read "—", never "$0.00"; nothing held is worth $0.00 whatever the price.
TEST(WalletTexts, WorthIsUnknownWithoutAPrice)
{
    GroupingLocale english("en_US");
    const struct {
        double balance, rate;
        const char* compact;
    } cases[] = {
        {12.5, 182.4, "$2,280.00"},
        {2, 0.004, "<$0.01"},
        {0, 0, "$0.00"},
        {0, kNaN, "$0.00"},
        {12.5, 0, "\u2014"},
        {2450000, -1, "\u2014"},
        {0.00001, kNaN, "\u2014"},
        {kNaN, 1, "\u2014"},
        {-3, 0, "\u2014"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WalletTokens::usdWorth(c.balance, c.rate, true), c.compact) << c.balance << " at " << c.rate;
        EXPECT_EQ(WalletTokens::worth(c.balance, c.rate).has_value(), std::string(c.compact) != "\u2014");
    }
}

// One form for a wallet's short address, wherever it stands.
TEST(WalletTexts, ShortAddress)
{
    const struct {
        const char* address;
        const char* text;
    } cases[] = {
        {"0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266", "0xf39F...2266"},
        {"oeYf6KAJkLYhBuR8CiGc6L4D4Xtfepr85fuDgA9kq96", "oeYf6K...kq96"},
        {"", ""},
        {"0x1234567890ab", "0x1234567890ab"},    // 14 characters: shortening would not shorten it
        {"0x1234567890abc", "0x1234...0abc"},    // 15
        {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB" "12345678901234", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB" "12345...1234"},
    };
    for (const auto& c : cases) EXPECT_EQ(WalletTokens::shortAddress(c.address), c.text) << c.address;
}

TEST(WalletTexts, GroupingFollowsTheSetLocaleOnly)
{
    {
        GroupingLocale german("de_DE");
        EXPECT_EQ(WalletTokens::grouped(1234.5, 0, 2), "1.234,5");
        EXPECT_EQ(WalletTokens::usd(1234.5, false), "$1.234,50");
        EXPECT_EQ(WalletTokens::fixed(1234.5, 2), "1234.50"); // fixed never follows it
    }
    {
        ScopedLocale german("de_DE.UTF-8");
        ASSERT_TRUE(german.ok());
        GroupingLocale english("en_US");
        EXPECT_EQ(WalletTokens::grouped(1234.5, 0, 2), "1,234.5"); // nor does grouped follow the C locale
    }
}

// The formatters are kept per locale and fraction range: a change of locale, another range and
// several threads at once must each get the text their own call asks for.
TEST(WalletTexts, GroupingKeepsEachLocaleAndRangeApartAcrossThreads)
{
    struct Case {
        const char* locale;
        int minimum, maximum;
        const char* text; // of 1234567.125
    };
    const Case cases[] = {
        {"en_US", 0, 2, "1,234,567.13"},     {"en_US", 0, 0, "1,234,567"},
        {"en_US", 3, 3, "1,234,567.125"},    {"de_DE", 0, 2, "1.234.567,13"},
        {"de_DE", 0, 0, "1.234.567"},        {"fr_FR", 0, 1, "1\u202f234\u202f567,1"},
        {"de_CH", 4, 4, "1\u2019234\u2019567.1250"}, {"en_US", 0, 2, "1,234,567.13"},
    };
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& c : cases) {
            GroupingLocale locale(c.locale);
            EXPECT_EQ(WalletTokens::grouped(1234567.125, c.minimum, c.maximum), c.text) << c.locale << " " << c.minimum;
        }

    struct Threaded {
        double value;
        int places;
        const char* text; // in de_DE
    };
    const Threaded threaded[] = {
        {1234.5, 0, "1.235"}, {1234.5, 2, "1.234,50"}, {0.125, 2, "0,13"}, {1234567.891, 0, "1.234.568"},
    };
    GroupingLocale german("de_DE");
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 400; ++i) {
                const auto& c = threaded[static_cast<std::size_t>(i + t) % std::size(threaded)];
                if (WalletTokens::grouped(c.value, c.places, c.places) != c.text) ++wrong;
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(WalletTexts, ExplorerLinks)
{
    struct Case {
        std::string text, expected;
    };
    const Case cases[] = {
        {WalletTokens::stripExplorerPublic("explorer/tx/"), "explorer"},
        {WalletTokens::stripExplorerPublic("explorer/tx//"), "explorer/tx"},
        {WalletTokens::stripExplorerPublic("explorer/tx"), "explorer"},
        {WalletTokens::stripExplorerPublic("https://scan.io///"), "https://scan.io"},
        {WalletTokens::stripExplorerPublic("https://scan.io/txs"), "https://scan.io/txs"},
        {WalletTokens::addressExplorerURL("https://etherscan.io/tx", "0xabc"), "https://etherscan.io/address/0xabc"},
        {WalletTokens::transactionExplorerURL("https://etherscan.io/tx/", "0xdef"), "https://etherscan.io/tx/0xdef"},
        {WalletTokens::transactionExplorerURL("HTTP://scan.local:8080/", "5Abc"), "HTTP://scan.local:8080/tx/5Abc"},
        {WalletTokens::transactionExplorerURL("", "0xabc"), ""},
        {WalletTokens::addressExplorerURL("https://etherscan.io", ""), ""},
        // Bases from stored networks and remote data become links only with http or https.
        {WalletTokens::addressExplorerURL("explorer/tx", "0xabc"), ""},
        {WalletTokens::addressExplorerURL("javascript:alert(1)//", "0xabc"), ""},
        {WalletTokens::addressExplorerURL("file:///etc/tx", "0xabc"), ""},
        {WalletTokens::addressExplorerURL("https://", "0xabc"), ""},
        {WalletTokens::addressExplorerURL("https://scan.io evil", "0xabc"), ""},
        // The address or hash is one path segment, whatever it holds.
        {WalletTokens::transactionExplorerURL("https://scan.io", "../../admin?x=1#y"), "https://scan.io/tx/..%2F..%2Fadmin%3Fx%3D1%23y"},
        {WalletTokens::transactionExplorerURL("https://scan.io", ".."), "https://scan.io/tx/%2E%2E"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);

    struct Link {
        const char* url;
        bool web;
    };
    const Link links[] = {
        {"https://etherscan.io/tx/0x1", true}, {"http://localhost:8545", true}, {"HTTPS://Scan.IO", true},
        {"https://user@host/x", true},         {"javascript:alert(1)", false},  {"file:///etc/passwd", false},
        {"ftp://host/x", false},               {"https:/host", false},         {"https://", false},
        {"https:///path", false},              {"https://@/x", false},          {"https://host/a b", false},
        {"https://host/\n", false},            {" https://host", false},        {"", false},
        {"mailto:a@b.c", false},               {"httpx://host", false},
    };
    for (const auto& l : links) EXPECT_EQ(WalletTokens::isWebLink(l.url), l.web) << l.url;
}
