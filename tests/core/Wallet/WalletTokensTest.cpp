#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "Encoding/Json.hpp"
#include "Wallet/WalletTokens.hpp"

using namespace kovra;

namespace {

Json token(const char* json)
{
    return Json::parse(json);
}

JsonArray list(std::initializer_list<const char*> tokens)
{
    JsonArray out;
    for (const char* t : tokens) out.push_back(token(t));
    return out;
}

std::vector<std::string> names(const JsonArray& tokens)
{
    std::vector<std::string> out;
    for (const auto& t : tokens) out.push_back(t.find("name") ? *t.find("name")->string() : "?");
    return out;
}

using Names = std::vector<std::string>;

} // namespace

TEST(WalletTokens, Key)
{
    struct Case {
        const char* token;
        const char* key;
    };
    const Case cases[] = {
        {R"({"isNative":true,"symbol":"eth","networkSymbol":"eth"})", "native:ETH:ETH"},
        {R"({"tokenAddress":"0xAbC","networkSymbol":"bsc"})", "0xabc:BSC"},
        {R"({})", ":"},
        {R"({"isNative":1,"symbol":"eth","tokenAddress":"0xAA","networkSymbol":"eth"})", "0xaa:ETH"},   // only a Boolean true is native
        {R"({"isNative":"true","symbol":"eth","networkSymbol":"eth"})", ":ETH"},
        {R"({"isNative":false,"symbol":"eth","tokenAddress":"MintAbc","networkSymbol":"sol"})", "mintabc:SOL"},
        {R"({"isNative":true,"symbol":5,"networkSymbol":null})", "native::"},
        {R"({"isNative":true,"symbol":"straße","networkSymbol":"x"})", "native:STRASSE:X"},
    };
    for (const auto& c : cases) EXPECT_EQ(WalletTokens::key(token(c.token)), c.key) << c.token;
}

TEST(WalletTokens, ToDouble)
{
    struct Case {
        const char* json;
        double value;
    };
    const Case cases[] = {
        {"1.5", 1.5}, {"true", 1}, {"false", 0}, {"\"0.5\"", 0.5}, {"\"-3e2\"", -300}, {"\" 1\"", 0},
        {"\"1 \"", 0}, {"\"1,5\"", 0}, {"\"abc\"", 0}, {"\"\"", 0}, {"null", 0}, {"[1]", 0}, {"{}", 0},
    };
    for (const auto& c : cases) {
        Json value = Json::parse(c.json, {.allowFragments = true});
        EXPECT_EQ(WalletTokens::toDouble(&value), c.value) << c.json;
    }
    EXPECT_EQ(WalletTokens::toDouble(nullptr), 0);
}

// The total counts what is known and names what it leaves out, each symbol once.
TEST(WalletTokens, PricedTotalLeavesOutTokensWithoutAPrice)
{
    const struct {
        JsonArray tokens;
        double usd;
        std::vector<std::string> unpriced;
        std::vector<std::string> unread = {};
    } cases[] = {
        {{}, 0, {}},
        {list({R"({"symbol":"ETH","balance":2,"usdRate":3000})", R"({"symbol":"USDC","balance":"100.5","usdRate":1})"}), 6100.5, {}},
        {list({R"({"symbol":"ETH","balance":2,"usdRate":3000})", R"({"symbol":"SOL","balance":12.5,"usdRate":0})",
               R"({"symbol":"BONK","balance":2450000})", R"({"symbol":"SOL","balance":1,"usdRate":0})"}),
         6000, {"SOL", "BONK"}},
        // Nothing held of an unpriced token leaves nothing out.
        {list({R"({"symbol":"TOLK","balance":0,"usdRate":0})"}), 0, {}},
        {list({R"({"name":"No Symbol","balance":1})", R"({"symbol":"X","balance":1,"usdRate":"abc"})"}), 0, {"No Symbol", "X"}},
        // A balance that could not be read is named apart, priced or not, and never counts as 0 held.
        {list({R"({"symbol":"ETH","balance":2,"usdRate":3000})", R"({"symbol":"Ulvar","balance":0,"usdRate":0.04,"balanceUnread":true})",
               R"({"symbol":"TOLK","balance":0,"usdRate":0,"balanceUnread":true})", R"({"symbol":"Ulvar","balance":0,"balanceUnread":true})"}),
         6000, {}, {"Ulvar", "TOLK"}},
        {list({R"({"symbol":"SOL","balance":1,"usdRate":0})", R"({"symbol":"BNB","balance":1,"usdRate":600,"balanceUnread":false})"}), 600, {"SOL"}},
    };
    for (const auto& c : cases) {
        const auto total = WalletTokens::pricedTotal(c.tokens);
        EXPECT_DOUBLE_EQ(total.usd, c.usd);
        EXPECT_EQ(total.unpriced, c.unpriced);
        EXPECT_EQ(total.unread, c.unread);
    }
}

// One coin, one name: the portfolio's "Ether" and "BNB" read as the network list first names them,
// on every network whose coin it is.
TEST(WalletTokens, CoinsTakeTheNetworkListsNames)
{
    const JsonArray networks = list({
        R"({"symbol":"ETH","nativeToken":{"name":"Ethereum","symbol":"ETH"}})",
        R"({"symbol":"BNB","nativeToken":{"name":"Binance","symbol":"BNB"}})",
        R"({"symbol":"LINEA","nativeToken":{"name":"Ether","symbol":"ETH"}})",
        R"({"symbol":"ODD","nativeToken":{"name":"","symbol":"ODD"}})",
    });
    const JsonArray rows = WalletTokens::withNetworkCoinNames(
        list({
            R"({"name":"Ether","symbol":"ETH","isNative":true,"networkSymbol":"ETH"})",
            R"({"name":"BNB","symbol":"bnb","isNative":true,"networkSymbol":"bnb"})",
            R"({"name":"Ether","symbol":"ETH","isNative":true,"networkSymbol":"LINEA"})",
            R"({"name":"Wrapped Ether","symbol":"WETH","isNative":false,"networkSymbol":"ETH"})", // a token keeps its name
            R"({"name":"Ether","symbol":"ETH","isNative":"true","networkSymbol":"ETH"})",        // not exactly true
            R"({"name":"Odd","symbol":"ODD","isNative":true,"networkSymbol":"ODD"})",            // no name to give
            R"({"name":"Other","symbol":"XYZ","isNative":true,"networkSymbol":"ETH"})",          // not the network's coin
            R"({"name":"Ether","symbol":"ETH","isNative":true})",                                // no network
            R"({"name":"Ether","symbol":"ETH","isNative":true,"networkSymbol":"MINE"})",         // a network not listed
        }),
        networks);
    EXPECT_EQ(names(rows), (Names{"Ethereum", "Binance", "Ethereum", "Wrapped Ether", "Ether", "Odd", "Other", "Ether", "Ether"}));
}

// A row the engine read before the price table was filled takes the known rate of its symbol; a
// rate of its own stays.
TEST(WalletTokens, RowsWithoutARateTakeTheKnownRateOfTheirSymbol)
{
    const std::map<std::string, double> rates{{"ULVAR", 0.0421}, {"WULVAR", 0.0421}, {"ETH", 3000}, {"ZERO", 0}};
    const JsonArray rows = WalletTokens::priced(
        list({
            R"({"symbol":"Ulvar","usdRate":0})",       // any case
            R"({"symbol":"WUlvar"})",                  // no rate at all
            R"({"symbol":"ETH","usdRate":2990})",      // its own rate stays
            R"({"symbol":"ETH","usdRate":"abc"})",     // not a rate
            R"({"symbol":"TOLK","usdRate":0})",        // nothing known
            R"({"symbol":"ZERO","usdRate":0})",        // a known 0 is no rate
            R"({"name":"No symbol","usdRate":0})",
        }),
        rates);
    std::vector<double> got;
    for (const Json& row : rows) got.push_back(WalletTokens::toDouble(row.find("usdRate")));
    EXPECT_EQ(got, (std::vector<double>{0.0421, 0.0421, 2990, 3000, 0, 0, 0}));
}

TEST(WalletTokens, MergeRates)
{
    // A positive rate of the first additional copy replaces the primary's, stored as it was.
    auto merged = WalletTokens::merge(
        list({R"({"name":"a","tokenAddress":"0xA","networkSymbol":"ETH","balance":1,"usdRate":0})",
              R"({"name":"b","tokenAddress":"0xB","networkSymbol":"ETH","balance":1,"usdRate":7})",
              R"({"name":"c","tokenAddress":"0xC","networkSymbol":"ETH","balance":1,"usdRate":3})",
              R"({"name":"d","tokenAddress":"0xD","networkSymbol":"ETH","balance":1,"usdRate":1})"}),
        list({R"({"name":"a2","tokenAddress":"0xa","networkSymbol":"eth","balance":0,"usdRate":2.5})",
              R"({"name":"b2","tokenAddress":"0xb","networkSymbol":"eth","balance":5,"usdRate":0})",
              R"({"name":"c2","tokenAddress":"0xc","networkSymbol":"eth","usdRate":"9"})",
              R"({"name":"d2","tokenAddress":"0xd","networkSymbol":"eth","usdRate":"abc"})",
              R"({"name":"d3","tokenAddress":"0xd","networkSymbol":"eth","usdRate":4})"}));
    ASSERT_EQ(merged.size(), 4u);
    EXPECT_EQ(names(merged), (Names{"c", "b", "a", "d"}));
    EXPECT_EQ(*merged[0].find("usdRate"), Json("9"));  // a text stays a text, and replaces even a positive rate
    EXPECT_EQ(*merged[1].find("usdRate"), Json(7));    // a zero rate changes nothing
    EXPECT_EQ(*merged[2].find("usdRate"), Json(2.5));
    EXPECT_EQ(*merged[3].find("usdRate"), Json(1));    // only the first copy of a key is asked
}

TEST(WalletTokens, MergeAppendsOnlyNewPositiveBalances)
{
    struct Case {
        const char* additional;
        bool appended;
    };
    const Case cases[] = {
        {R"({"name":"n","tokenAddress":"0xN","balance":"0.5"})", true},
        {R"({"name":"n","tokenAddress":"0xN","balance":0})", false},
        {R"({"name":"n","tokenAddress":"0xN","balance":"abc"})", false},
        {R"({"name":"n","tokenAddress":"0xN"})", false},
        {R"({"name":"n","tokenAddress":"0xN","balance":-1})", false},
        {R"({"name":"n","tokenAddress":"0xP","balance":5})", false},   // the primary's key
        {R"({"name":"n","tokenAddress":"0xN","balance":true})", true}, // a Boolean reads as 1
    };
    for (const auto& c : cases) {
        auto merged = WalletTokens::merge(list({R"({"name":"p","tokenAddress":"0xp"})"}), list({c.additional}));
        EXPECT_EQ(merged.size(), c.appended ? 2u : 1u) << c.additional;
    }

    // Of two new copies with positive balances only the first is appended; a later one is skipped
    // even when the first had none.
    auto merged = WalletTokens::merge(
        {}, list({R"({"name":"x0","tokenAddress":"0xX","balance":0})", R"({"name":"x1","tokenAddress":"0xX","balance":1})",
                  R"({"name":"x2","tokenAddress":"0xx","balance":2})"}));
    EXPECT_EQ(names(merged), (Names{"x1"}));

    // Duplicates inside the primary list stay.
    merged = WalletTokens::merge(list({R"({"name":"p1","tokenAddress":"0xp"})", R"({"name":"p2","tokenAddress":"0xP"})"}), {});
    EXPECT_EQ(names(merged), (Names{"p1", "p2"}));
}

TEST(WalletTokens, MergeOrder)
{
    struct Case {
        std::vector<const char*> primary, additional;
        Names order;
    };
    const Case cases[] = {
        // Values 10, 0, 10: first, third, second.
        {{R"({"name":"1","tokenAddress":"1","balance":10,"usdRate":1})", R"({"name":"2","tokenAddress":"2","balance":5})",
          R"({"name":"3","tokenAddress":"3","balance":2,"usdRate":5})"},
         {},
         {"1", "3", "2"}},
        // Tokens without a rate keep their merged order behind every positive value.
        {{R"({"name":"a","tokenAddress":"a","balance":3})", R"({"name":"b","tokenAddress":"b","balance":1,"usdRate":"0.5"})"},
         {R"({"name":"c","tokenAddress":"c","balance":9})", R"({"name":"d","tokenAddress":"d","balance":1,"usdRate":100})"},
         {"d", "b", "a", "c"}},
        // Negative values come after zero values.
        {{R"({"name":"neg","tokenAddress":"n","balance":-1,"usdRate":1})", R"({"name":"zero","tokenAddress":"z"})"}, {}, {"zero", "neg"}},
        // An infinite balance times a zero rate is NaN: it stays where it was.
        {{R"({"name":"big","tokenAddress":"b","balance":"1e400","usdRate":0})", R"({"name":"one","tokenAddress":"o","balance":1,"usdRate":1})"},
         {},
         {"big", "one"}},
    };
    for (const auto& c : cases) {
        JsonArray primary, additional;
        for (auto t : c.primary) primary.push_back(token(t));
        for (auto t : c.additional) additional.push_back(token(t));
        EXPECT_EQ(names(WalletTokens::merge(primary, additional)), c.order);
    }
}

TEST(WalletTokens, Transferable)
{
    auto primary = list({R"({"name":"eth","isNative":true,"symbol":"ETH","networkSymbol":"ETH","balance":1,"usdRate":3000})",
                         R"({"name":"nonet","tokenAddress":"0x1","balance":2})",
                         R"({"name":"zero-bal","tokenAddress":"0x2","networkSymbol":"eth","balance":0,"usdRate":5})",
                         R"({"name":"bsc","tokenAddress":"0x3","networkSymbol":"BSC","balance":4})",
                         R"({"name":"lower","tokenAddress":"0x4","networkSymbol":"eth","balance":"0.1"})"});
    auto additional = list({R"({"name":"extra","tokenAddress":"0x5","networkSymbol":"ETH","balance":1,"usdRate":1})",
                            R"({"name":"extra-bsc","tokenAddress":"0x6","networkSymbol":"BSC","balance":1})"});
    EXPECT_EQ(names(WalletTokens::transferable(primary, additional, "eth")), (Names{"eth", "extra", "nonet", "lower"}));
    EXPECT_EQ(names(WalletTokens::transferable(primary, additional, "BSC")), (Names{"nonet", "bsc", "extra-bsc"}));
    EXPECT_EQ(names(WalletTokens::transferable({}, {}, "ETH")), Names{});
}

TEST(WalletTokens, TheEnginesRowsMeetThePortfolioRowsOfTheirNetwork)
{
    // The engines' tables name no network; the portfolio does. Untagged, Ether and USDC on the
    // active network were listed (and counted) twice.
    auto engine = list({R"({"name":"Ether","isNative":true,"symbol":"ETH","balance":1.5,"usdRate":0})",
                        R"({"name":"USD Coin","tokenAddress":"0xA0b8","balance":100,"usdRate":1})",
                        R"({"name":"Other chain's","tokenAddress":"0xB1","networkSymbol":"BNB","balance":1,"usdRate":1})"});
    auto portfolio = list({R"({"name":"Portfolio Ether","isNative":true,"symbol":"ETH","networkSymbol":"ETH","balance":1.5,"usdRate":3000})",
                           R"({"name":"Portfolio USD Coin","tokenAddress":"0xa0b8","networkSymbol":"ETH","balance":100,"usdRate":1})",
                           R"({"name":"CAKE","tokenAddress":"0xc","networkSymbol":"BNB","balance":10,"usdRate":2.35})"});
    const JsonArray tagged = WalletTokens::onNetwork(engine, "ETH");
    EXPECT_EQ(*tagged[0].find("networkSymbol"), Json("ETH"));
    EXPECT_EQ(*tagged[2].find("networkSymbol"), Json("BNB")); // a row's own network stays
    const JsonArray merged = WalletTokens::merge(tagged, portfolio);
    EXPECT_EQ(names(merged), (Names{"Ether", "USD Coin", "CAKE", "Other chain's"}));
    EXPECT_EQ(*merged[0].find("usdRate"), Json(3000)); // the portfolio's rate for the engine's coin
    EXPECT_EQ(names(WalletTokens::merge(engine, portfolio)).size(), 6u); // what the mend prevents
    EXPECT_EQ(WalletTokens::onNetwork(engine, ""), engine);
}

TEST(WalletTokens, DictionaryOfAPortfolioToken)
{
    PortfolioToken portfolio{"USDT", "Tether", "https://icons/usdt.png", "0xdAC1", 12.5, 1.0, 6, false, "ETH"};
    Json record = WalletTokens::dictionary(portfolio);
    EXPECT_EQ(record.dump(), R"({"symbol":"USDT","name":"Tether","icon":"https://icons/usdt.png","tokenAddress":"0xdAC1",)"
                             R"("balance":12.5,"usdRate":1,"decimals":6,"isNative":false,"networkSymbol":"ETH","total_supply":0})");
    EXPECT_TRUE(record.find("balance")->isNumber());
    EXPECT_EQ(record.find("decimals")->exactInt64(), 6);
    EXPECT_EQ(record.find("total_supply")->exactInt64(), 0);
}
