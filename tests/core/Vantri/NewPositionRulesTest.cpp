// The new-position page's catalogue and rules: assets from the intake configuration, amounts,
// presets, the deposit button and the allocation plan.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Encoding/Json.hpp"
#include "Vantri/VantriDeposit.hpp"
#include "Vantri/VantriNewPositionRules.hpp"

using namespace kovra;
using namespace kovra::VantriNewPosition;

namespace {

// Infinity is how these rules say "no upper limit": resolveBounds and maxDeposit return it, and
// amountBoundMessage and applyPreset take it as a cap that is never reached.
const double inf = std::numeric_limits<double>::infinity();
// The three addresses are kept in mixed case on purpose, because the tests below feed the same
// contracts in upper and lower case and expect them to match.
const std::string bscUsdt = "0x55d398326f99059fF775485246999027B3197955";
const std::string arbUsdc = "0xaf88d065e77c8cC2239327C5EDb3A432268e5831";
const std::string arbUsdt = "0xFd086bC7CD5C481DCC9C85ebE478A1C0b69FCbb9";

// Fragments are allowed so that a bare value such as null, 0.5 or "abc" parses, not just an object
// or array.
Json parse(const std::string& text) { return Json::parse(text, {.allowFragments = true}); }

// The word absent is not valid JSON, so it can stand for a null pointer without clashing with a
// real case. That keeps a missing value apart from a JSON null, which goes in as a pointer to a
// null value.
std::string fmt(const std::string& json, std::optional<bool> stable)
{
    if (json == "absent") return fmtTokenAmount(nullptr, stable);
    Json value = parse(json);
    return fmtTokenAmount(&value, stable);
}

// Balance and dollar value are the same number, so one token is worth one dollar. Network and
// token ids stay at their defaults, so the result suits the amount, preset and button rules but
// not lookups by id.
Asset stableAsset(const std::string& symbol, double balance)
{
    Asset asset;
    asset.symbol = symbol;
    asset.isStable = true;
    asset.balance = balance;
    asset.balanceUsd = balance;
    return asset;
}

// The symbol is just a copy of the token id, usually in lower case, so tests that depend on the
// symbol overwrite it. isStable is not set, so the price has to come from usd / balance: 2 tokens
// worth 3000 give 1500.
Asset held(const std::string& network, const std::string& token, double balance, double usd)
{
    Asset asset;
    asset.networkId = network;
    asset.tokenId = token;
    asset.symbol = token;
    asset.balance = balance;
    asset.balanceUsd = usd;
    return asset;
}

// Input order is kept, so comparing the result with a list checks the sorting as well as the
// members.
std::vector<std::string> keys(const std::vector<Asset>& assets)
{
    std::vector<std::string> out;
    for (const auto& asset : assets) out.push_back(asset.tokenId + "@" + asset.networkId);
    return out;
}

} // namespace

TEST(NewPositionCatalogue, CanonicalAndExtraTokens)
{
    // Address and mode are JSON texts inside an optional: no value becomes a null pointer, while
    // the text null becomes a JSON null. Strings therefore need their own quotes in the table.
    struct Case {
        std::string chain;
        std::optional<std::string> address; // none: absent
        std::optional<std::string> mode;    // JSON text of the mode; none: absent
        bool canonical;
    };
    // Even the 0x prefix is in upper case, so a comparison that folds just the hex digits would
    // fail.
    const std::string upperUsdc = "0XAF88D065E77C8CC2239327C5EDB3A432268E5831";
    // The canonical token depends on chain and mode together. On arbitrum, USDC counts with the
    // Brisel mode and not without a mode, and for USDT it is the reverse. A JSON null mode acts
    // like a missing one, and the same address on a chain without a canonical entry is refused.
    const Case cases[] = {
        {"arbitrum", "\"" + upperUsdc + "\"", R"("Brisel-Seeker ")", true},
        {"arbitrum", "\"" + upperUsdc + "\"", std::nullopt, false},
        {"arbitrum", "\"" + arbUsdt + "\"", std::nullopt, true},
        {"arbitrum", "\"" + arbUsdt + "\"", R"("brisel_seeker")", false},
        {"base", R"("0x833589fcd6edb6e08f4c7c32d4f71b54bda02913")", R"("brisel_seeker")", true},
        {"bsc", "\"" + bscUsdt + "\"", "null", true},
        {"ulvar", "\"" + bscUsdt + "\"", std::nullopt, false},
        {"solana", "\"" + bscUsdt + "\"", std::nullopt, false},
        {"bsc", R"("")", std::nullopt, false},
        {"bsc", "null", std::nullopt, false},
        {"bsc", std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        // The empty Json is a placeholder that keeps the variable alive for the call; when the
        // value is absent the call gets a null pointer instead.
        Json address = c.address ? parse(*c.address) : Json();
        Json mode = c.mode ? parse(*c.mode) : Json();
        EXPECT_EQ(c.canonical,
                  isCanonicalDepositToken(c.chain, c.address ? &address : nullptr, c.mode ? &mode : nullptr))
            << c.chain << " " << c.address.value_or("absent") << " " << c.mode.value_or("absent");
    }
    for (const std::string& text : {arbUsdc, upperUsdc, std::string("0xaf88d065e77c8cc2239327c5edb3a432268e5831")}) {
        Json address(text);
        EXPECT_TRUE(isEnabledExtraDepositToken("arbitrum", &address)) << text;
        // Walking through networks() means that a network added later is checked too: arbitrum's
        // extra token must not become accepted there.
        for (const auto& network : networks()) {
            if (network.id == "arbitrum") continue;
            EXPECT_FALSE(isEnabledExtraDepositToken(network.id, &address)) << network.id;
        }
    }
    EXPECT_FALSE(isEnabledExtraDepositToken("arbitrum", nullptr));
    // Normalising trims white space including the newline, lowers the case and turns the hyphen
    // into an underscore. A missing mode becomes empty text, not an error.
    Json mode(" Brisel-Seeker\n");
    EXPECT_EQ("brisel_seeker", normStrategyMode(&mode));
    EXPECT_EQ("", normStrategyMode(nullptr));
}

TEST(NewPositionCatalogue, TokenAmountTexts)
{
    struct Case {
        std::string value;
        std::optional<bool> stable;
        std::string text;
    };
    // With the flag false, values below 1 are printed short, values from 1 get four decimals and
    // values in the thousands get two. The format is chosen before rounding, so 999.99999 stays in
    // the four-decimal range and prints 1000.0000. Negative numbers take the short form, as -3
    // shows. An unset flag acts like true: null gives 0.00 there and 0 when the flag is false.
    const Case cases[] = {
        {"0", false, "0"},           {"0.5", false, "0.5"},         {"0.0000004", false, "0"},
        {"1", false, "1.0000"},      {"999.99999", false, "1000.0000"}, {"1234.5", false, "1234.50"},
        {R"("abc")", false, "NaN"},  {"-3", false, "-3"},           {"-0.25", false, "-0.25"},
        {"null", false, "0"},        {"absent", false, "0"},        {R"("")", false, "0"},
        {"1234.5", std::nullopt, "1234.50"}, {"1234.5", true, "1234.50"}, {"null", std::nullopt, "0.00"},
        {R"("abc")", true, "NaN"},   {"false", true, "0.00"},       {R"("12.345")", true, "12.35"},
    };
    // In the failure message, -1 marks an unset flag.
    for (const auto& c : cases)
        EXPECT_EQ(c.text, fmt(c.value, c.stable)) << c.value << " stable " << (c.stable ? *c.stable : -1);

    // Text that is no number is zero for fmtGrouped, whereas fmtTokenAmount above prints NaN for
    // it. Thousands separators also appear here and not there.
    Json big(1234567.891), word("abc");
    EXPECT_EQ("1,234,567.89", fmtGrouped(&big, 2));
    EXPECT_EQ("0.00", fmtGrouped(&word, 2));
    EXPECT_EQ("0", fmtGrouped(&word, 0));
    EXPECT_EQ("1,234,567.89", fmtTokenDisplay(&big));
    Json small(0.5);
    EXPECT_EQ("0.5", fmtTokenDisplay(&small, false));
}

TEST(NewPositionCatalogue, StrategiesAndFailures)
{
    // The defaults of the active strategies must add up to exactly 100. Using at() makes the test
    // fail with an exception if an active strategy has no default share, so a new strategy needs
    // an entry and a rebalanced split.
    double sum = 0;
    for (const auto& strategy : activeStrategies()) {
        EXPECT_NE("balance", strategy.id);
        EXPECT_NE("briselSoon", strategy.id);
        sum += defaultAllocations().at(strategy.id);
    }
    EXPECT_EQ(100, sum);
    ASSERT_EQ(2u, soonStrategies().size());
    EXPECT_EQ("balance", soonStrategies()[0].id);
    EXPECT_EQ(ulvarChainId(), networkChainIds().at("ulvar"));

    // There are two Failure types, one per namespace, so both are written with their namespace.
    // This one is read through what(), the other through message(), and equality follows the text.
    VantriDeposit::Failure failure("The withdrawal could not be sent.");
    EXPECT_STREQ("The withdrawal could not be sent.", failure.what());
    EXPECT_EQ(failure, VantriDeposit::Failure("The withdrawal could not be sent."));
    EXPECT_FALSE(failure == VantriDeposit::Failure("Other."));
    EXPECT_EQ("Quote failed.", VantriNewPosition::Failure("Quote failed.").message());
    // The braces list amount, label, mode and pct in that order; the two numbers could be swapped
    // without a compile error. The outer parentheses are needed because the macro would otherwise
    // split its arguments at the commas inside the braces.
    EXPECT_EQ(R"({"amount":333.333,"label":"Ultra Safe","mode":"ultra_safe","pct":33.3333})",
              (PlanItem{333.333, "Ultra Safe", "ultra_safe", 33.3333}.json().dump()));
    EXPECT_EQ(Preset::all(), Preset::all());
    EXPECT_EQ(Preset::share(25), Preset::share(25));
    EXPECT_FALSE(Preset::share(25) == Preset::share(50));
    // all() is its own kind of preset and not a share of 100, so code that compares presets must
    // not treat them as the same.
    EXPECT_FALSE(Preset::share(100) == Preset::all());
}

TEST(NewPositionRules, BalancesByChain)
{
    // When a chain appears twice the later entry replaces the earlier one, so bsc ends up with
    // tokens [2]. Entries with an empty or null chain, and the number 7, are skipped. eth is kept
    // although it has no tokens, which makes two.
    Json list = parse(R"([{"chain":"bsc","tokens":[1]},{"chain":""},{"chain":null},7,{"chain":"bsc","tokens":[2]},
                          {"chain":"eth"}])");
    auto balances = balancesByChain(&list);
    ASSERT_EQ(2u, balances.size());
    EXPECT_EQ(parse(R"({"chain":"bsc","tokens":[2]})"), balances.at("bsc"));
    // The list must be an array; a single entry that is not wrapped in one gives an empty result,
    // just like a null pointer.
    Json object = parse(R"({"chain":"bsc"})");
    EXPECT_TRUE(balancesByChain(&object).empty());
    EXPECT_TRUE(balancesByChain(nullptr).empty());
}

TEST(NewPositionRules, PreviewDataOffersBnbUsdt)
{
    // Without a configuration nothing is offered, even when balances are known: the configuration
    // decides the rows and the balances just fill them in.
    EXPECT_TRUE(supportedAssets(nullptr, previewBalances()).empty());
    auto assets = supportedAssets(&previewConfig(), previewBalances());
    ASSERT_EQ(1u, assets.size());
    const Asset& usdt = assets[0];
    EXPECT_EQ("bsc", usdt.networkId);
    EXPECT_EQ("USDT", usdt.symbol);
    EXPECT_EQ("usdt", usdt.tokenId);
    EXPECT_EQ(500, usdt.balance);
    EXPECT_EQ(500, usdt.balanceUsd);
    EXPECT_EQ(18, usdt.decimals);
    EXPECT_TRUE(usdt.isStable);
    EXPECT_FALSE(usdt.briselOnly);
    EXPECT_FALSE(usdt.chainId);
    EXPECT_EQ(networks().front(), usdt.network);
    EXPECT_EQ("", usdt.tokenName);
    // The 1 is the fallback for a configuration without a maximum, so getting 500 shows that the
    // preview configuration sets its own.
    EXPECT_EQ(500, maxDeposit(previewConfig(), 1));
}

TEST(NewPositionRules, SupportedTokensTakeStableCanonicalOrExtraOnly)
{
    // A token needs a truthy is_stable and must be canonical or an enabled extra for its chain.
    // The bsc USDC is stable but neither, so it is left out. On arbitrum the number 1 is truthy,
    // and USDC gets in as the extra token. The group without a chain, the junk texts and the
    // object in place of a token array add nothing and stop nothing.
    Json config = parse(R"({"chains":[
      {"chain":"bsc","supported_tokens":[
        {"address":"0x55d398326f99059fF775485246999027B3197955","symbol":"usdt","is_stable":false,"decimals":18},
        {"address":"0x55d398326f99059fF775485246999027B3197955","symbol":"usdt","is_stable":0},
        {"address":"0x55d398326f99059fF775485246999027B3197955","symbol":"usdt","is_stable":""},
        {"address":"0x55d398326f99059fF775485246999027B3197955","symbol":"usdt","is_stable":null},
        {"address":"0x8AC76a51cc950d9822D68b83fE1Ad97B32Cd580d","symbol":"USDC","is_stable":true},
        "junk",
        {"address":"0x55d398326f99059fF775485246999027B3197955","symbol":"usdt","is_stable":true}]},
      {"chain":"arbitrum","supported_tokens":[
        {"address":"0xaf88d065e77c8cC2239327C5EDb3A432268e5831","symbol":"USDC","is_stable":true,"decimals":6},
        {"address":"0xFd086bC7CD5C481DCC9C85ebE478A1C0b69FCbb9","symbol":"USDT","is_stable":1,"decimals":6}]},
      {"supported_tokens":[{"address":"0x55d398326f99059fF775485246999027B3197955","is_stable":true}]},
      "junk", {"chain":"eth","supported_tokens":{}}]})");
    // The two chains test the two ways of matching a balance: bsc has a foreign contract but the
    // right symbol, arbitrum has the right contract and no symbol. The amount "7.5" is text and
    // must still become a number.
    Json balancesList = parse(R"([
      {"chain":"bsc","tokens":[{"contract":"0x0000000000000000000000000000000000000009","symbol":"USDT","amount":"7.5"}]},
      {"chain":"arbitrum","tokens":[{"contract":"0xAF88D065E77C8CC2239327C5EDB3A432268E5831","amount":2,"usd_value":2.01},
                                    "junk"]}])");
    auto assets = supportedAssets(&config, balancesByChain(&balancesList));
    // Rows follow the order of the configuration. Ids are lower case and symbols upper case,
    // whatever case the configuration used.
    ASSERT_EQ((std::vector<std::string>{"usdt@bsc", "usdc@arbitrum", "usdt@arbitrum"}), keys(assets));
    // Matched by symbol only (the contract differs), and without usd_value the amount is its value.
    EXPECT_EQ("USDT", assets[0].symbol);
    EXPECT_EQ(7.5, assets[0].balance);
    EXPECT_EQ(7.5, assets[0].balanceUsd);
    // Missing decimals are NaN, which equals nothing, itself included, so isnan is the one check
    // that works. It also shows that the accepted row is not the first bsc entry, which has 18.
    EXPECT_TRUE(std::isnan(assets[0].decimals));
    // Matched by contract in any letter case.
    EXPECT_EQ(2, assets[1].balance);
    EXPECT_EQ(2.01, assets[1].balanceUsd);
    EXPECT_EQ(6, assets[1].decimals);
    // No balance token: nothing held.
    EXPECT_EQ(0, assets[2].balance);
    EXPECT_EQ(0, assets[2].balanceUsd);
}

TEST(NewPositionRules, TolkEntry)
{
    // chainId is ignored when listed is false, so those rows carry 0.
    struct Case {
        std::string entry;
        bool listed;
        int64_t chainId;
    };
    const int64_t ulvar = ulvarChainId();
    // Fractions are cut off, so "777.9" gives 777, and a missing chain_id means ulvarChainId().
    // The last two rows mark the edges of 64 bits: 9223372036854775808 is one past INT64_MAX,
    // while its negative is exactly INT64_MIN. Take care with the upper check: INT64_MAX converted
    // to double rounds up to that same number, so a <= comparison in doubles would let it through.
    const Case cases[] = {
        {R"({"enabled":true,"token":"0x77"})", true, ulvar},
        // Read as the portal has always sent it: the text "false" is truthy.
        {R"({"enabled":"false","token":"0x77"})", true, ulvar},
        {R"({"enabled":false,"token":"0x77"})", false, 0},
        {R"({"enabled":true,"token":""})", false, 0},
        {R"({"enabled":true})", false, 0},
        {R"({"enabled":true,"token":"0x77","chain_id":"777.9"})", true, 777},
        {R"({"enabled":true,"token":"0x77","chain_id":-5})", true, -5},
        // Chain ids that are no usable integer leave the entry out instead of stopping.
        {R"({"enabled":true,"token":"0x77","chain_id":"abc"})", false, 0},
        {R"({"enabled":true,"token":"0x77","chain_id":"Infinity"})", false, 0},
        {R"({"enabled":true,"token":"0x77","chain_id":1e300})", false, 0},
        {R"({"enabled":true,"token":"0x77","chain_id":9223372036854775808})", false, 0},
        {R"({"enabled":true,"token":"0x77","chain_id":-9223372036854775808})", true, INT64_MIN},
    };
    for (const auto& c : cases) {
        Json config = parse(R"({"brisel_ulvar_tolk":)" + c.entry + "}");
        auto assets = supportedAssets(&config, {});
        // The size has to be asserted before assets[0] is read. A failed ASSERT leaves the whole
        // test, so the remaining cases are not run.
        ASSERT_EQ(c.listed ? 1u : 0u, assets.size()) << c.entry;
        if (!c.listed) continue;
        const Asset& tolk = assets[0];
        EXPECT_EQ(c.chainId, tolk.chainId) << c.entry;
        EXPECT_EQ("ulvar", tolk.networkId);
        EXPECT_EQ("TOLK", tolk.symbol);
        EXPECT_EQ("tolk", tolk.tokenId);
        EXPECT_EQ(18, tolk.decimals);
        EXPECT_EQ(0, tolk.balance);
        EXPECT_TRUE(tolk.briselOnly);
        EXPECT_TRUE(tolk.isStable);
        EXPECT_EQ("0x77", tolk.address);
    }
    // A configured symbol is put in upper case, but the token id stays tolk, so a lookup by id
    // keeps working when the symbol changes.
    Json named = parse(R"({"brisel_ulvar_tolk":{"enabled":1,"token":"0x77","symbol":"wTolk","chain":"ulvar2","decimals":6}})");
    auto assets = supportedAssets(&named, {});
    ASSERT_EQ(1u, assets.size());
    EXPECT_EQ("WTOLK", assets[0].symbol);
    EXPECT_EQ("tolk", assets[0].tokenId);
    EXPECT_EQ("ulvar2", assets[0].networkId);
    EXPECT_EQ(6, assets[0].decimals);
}

TEST(NewPositionRules, CollateralAssets)
{
    // Both a token and a custody address are required, so the first 0xBB entry is dropped and the
    // second kept. The text "false" is truthy here as well, while 0 is not. A chain id that is no
    // number becomes 0 and keeps the row, unlike in the Tolk entry; just the finite 1e300, too
    // large for 64 bits, removes it. That leaves 0xAA, 0xBB, 0xCC and 0xEE.
    Json config = parse(R"({"collateral_assets":[
      {"enabled":true,"token":"0xAA","custody_address":"0xC0","chain":"eth","symbol":"wstETH","chain_id":1,"decimals":18,
       "venue":"hyper"},
      {"enabled":true,"token":"0xBB","symbol":"rETH"},
      {"enabled":true,"token":"0xBB","custody_address":"0xC1"},
      {"enabled":"false","token":"0xCC","custody_address":"0xC2","chain":"eth","chain_id":"x"},
      {"enabled":true,"token":"0xDD","custody_address":"0xC3","chain_id":1e300},
      {"enabled":true,"token":"0xEE","custody_address":"0xC4","chain_id":"-Infinity","venue":""},
      {"enabled":0,"token":"0xFF","custody_address":"0xC5"}, "junk"]})");
    // Both eth tokens are the same contract in different case, so the amounts 2 and 9 tell which
    // one was taken.
    Json balancesList = parse(R"([{"chain":"eth","tokens":[{"contract":"0xaa","amount":2,"symbol":"X"},
                                                          {"contract":"0xAA","amount":9,"usd_value":1}]},
                                  {"chain":"arbitrum","tokens":[{"contract":"0xbb","amount":4,"usd_value":4}]}])");
    auto assets = supportedAssets(&config, balancesByChain(&balancesList));
    ASSERT_EQ(4u, assets.size());
    const Asset& first = assets[0];
    EXPECT_EQ(2, first.balance); // the first token of that contract
    EXPECT_EQ(0, first.balanceUsd); // no usd_value: no fallback to the amount
    EXPECT_EQ(1, first.chainId);
    EXPECT_EQ("0xC0", first.custodyAddress);
    EXPECT_EQ("transfer", first.depositMethod);
    EXPECT_TRUE(first.isCollateral);
    EXPECT_FALSE(first.isStable);
    EXPECT_TRUE(first.briselOnly);
    // The collateral symbol keeps its letter case, unlike the Tolk symbol; just the token id is
    // lowered.
    EXPECT_EQ("wstETH", first.symbol);
    EXPECT_EQ("wsteth", first.tokenId);
    EXPECT_EQ("hyper", first.venue);
    EXPECT_EQ("eth", first.networkId);
    // Without "chain": Arbitrum's key, but no balance (the lookup uses the chain as given).
    EXPECT_EQ("arbitrum", assets[1].networkId);
    EXPECT_EQ(0, assets[1].balance);
    EXPECT_EQ(0, assets[1].chainId);
    EXPECT_EQ("", assets[1].symbol);
    EXPECT_EQ(std::nullopt, assets[1].venue);
    EXPECT_EQ(0, assets[2].chainId); // "x" is no number: 0
    EXPECT_EQ(0, assets[3].chainId); // -Infinity: 0
    for (const auto& asset : assets) {
        EXPECT_NE("0xDD", asset.address) << "a chain id past 64 bits is left out";
    }
}

TEST(NewPositionRules, ResolveAndPick)
{
    // BNB Chain USDT is put last on purpose, so that the default pick further down cannot succeed
    // by position.
    std::vector<Asset> assets = {held("ulvar", "tolk", 0, 0), held("solana", "zzz", 0, 0), held("bsc", "usdt", 0, 0)};
    assets[0].symbol = "TOLK";
    // Token id and network id must both match. The result is the asset with its display data
    // filled in: network, colour and name.
    auto tolk = resolveAsset(assets, "tolk", "ulvar");
    ASSERT_TRUE(tolk);
    EXPECT_EQ("Ulvar", tolk->network.name);
    EXPECT_EQ("#A56BFF", tolk->tokenColor);
    EXPECT_EQ("Tolk", tolk->tokenName);
    auto other = resolveAsset(assets, "zzz", "solana");
    ASSERT_TRUE(other);
    // An unknown network is no error: it gets a neutral grey and its own id for the texts. The
    // unknown token gets the same grey.
    EXPECT_EQ((Network{"#6B7385", "solana", "solana", "solana"}), other->network);
    EXPECT_EQ("#6B7385", other->tokenColor);
    EXPECT_EQ("zzz", other->tokenName);
    EXPECT_FALSE(resolveAsset(assets, "usdt", "eth"));
    // With symbol and token id both empty there is nothing to build a name from, so the fixed name
    // is the last resort.
    Asset blank = held("x", "", 0, 0);
    blank.symbol = "";
    EXPECT_EQ("Binance USD", resolveAsset({blank}, "", "x")->tokenName);

    // All balances 0: USDT on BNB Chain even when not first.
    EXPECT_EQ("usdt@bsc", keys({*pickDefaultAsset(assets)})[0]);
    // The ranking goes by dollar value, since the balances are all 1. The tie at 9 goes to the
    // earlier of the two.
    std::vector<Asset> worth = {held("eth", "usdc", 1, 5), held("bsc", "usdt", 1, 9), held("base", "usdc", 1, 9)};
    EXPECT_EQ("usdt@bsc", keys({*pickDefaultAsset(worth)})[0]);
    // The NaN asset comes first because that is the hard case: any comparison with NaN is false,
    // so a simple search for the largest value would start there and never move on.
    std::vector<Asset> nan = {held("eth", "usdc", 1, std::nan("")), held("base", "usdc", 1, 3)};
    EXPECT_EQ("usdc@base", keys({*pickDefaultAsset(nan)})[0]);
    // With no value anywhere and no USDT on BNB Chain, the first asset is taken. An empty list
    // gives no asset, so callers must check before dereferencing.
    std::vector<Asset> none = {held("eth", "usdc", 1, 0), held("base", "usdt", 1, 0)};
    EXPECT_EQ("usdc@eth", keys({*pickDefaultAsset(none)})[0]);
    EXPECT_FALSE(pickDefaultAsset({}));
}

TEST(NewPositionRules, PickerRows)
{
    std::vector<Asset> raw = {held("bsc", "usdt", 5, 5), held("arbitrum", "usdc", 7, 7), held("arbitrum", "usdt", 9, 9),
                              held("eth", "usdc", 1, 1)};
    for (auto& asset : raw) asset.symbol = asset.tokenId == "usdt" ? "USDT" : "USDC";
    std::vector<Asset> assets;
    // The rows have to be resolved first: the search also looks at display names, and "usd coin"
    // matches a token name that is in neither the id nor the symbol.
    for (const auto& asset : raw) assets.push_back(*resolveAsset(raw, asset.tokenId, asset.networkId));
    EXPECT_EQ((std::vector<std::string>{"usdt@arbitrum", "usdc@arbitrum"}), keys(filterPickerRows(assets, "ARB")));
    // An empty query keeps every row and shows the order, largest holding first: 9, 7, 5, 1.
    EXPECT_EQ((std::vector<std::string>{"usdt@arbitrum", "usdc@arbitrum", "usdt@bsc", "usdc@eth"}),
              keys(filterPickerRows(assets, "")));
    EXPECT_EQ((std::vector<std::string>{"usdc@arbitrum", "usdc@eth"}), keys(filterPickerRows(assets, "usd coin")));
    EXPECT_TRUE(filterPickerRows(assets, " usdc").empty()); // not trimmed
}

TEST(NewPositionRules, UsdAndTokenAmounts)
{
    Asset eth = held("eth", "eth", 2, 3000);
    Json hundred(100), none;
    // Without a given price the unit price is value / balance, 3000 / 2 = 1500, so 100 dollars are
    // 100 / 1500 tokens.
    EXPECT_DOUBLE_EQ(100.0 / 1500, tokensForUsd(eth, &hundred, nullptr));
    // An exact token amount wins over the division. If it is not a number the result is 0, with no
    // return to the computed amount.
    EXPECT_EQ(0.5, tokensForUsd(eth, &hundred, nullptr, "0.5"));
    EXPECT_EQ(0, tokensForUsd(eth, &hundred, nullptr, "abc"));
    Json price(400);
    // A price passed in replaces the derived 1500: 100 / 400 = 0.25.
    EXPECT_EQ(0.25, tokensForUsd(eth, &hundred, &price));
    // A stable asset converts one to one even with a zero balance, and so does a missing asset. A
    // non-stable asset with no balance has no price, and gives 0 instead of dividing by zero.
    EXPECT_EQ(100, tokensForUsd(stableAsset("USDT", 0), &hundred, nullptr));
    EXPECT_EQ(100, tokensForUsd(std::nullopt, &hundred, nullptr));
    Json word("abc");
    EXPECT_EQ(0, tokensForUsd(std::nullopt, &word, nullptr));
    EXPECT_EQ(0, tokensForUsd(held("eth", "eth", 0, 0), &hundred, nullptr));
    EXPECT_EQ(1500, unitPriceUsd(eth));
    EXPECT_EQ(0, unitPriceUsd(std::nullopt));
    EXPECT_EQ(0, unitPriceUsd(held("eth", "eth", 2, 0)));

    // The minimum is the first argument. A maximum of 0 means no limit, and a negative minimum is
    // raised to 0. A minimum above the maximum (250 and 100) is passed on unchanged, so callers
    // cannot rely on minD <= maxD.
    Json zero(0), text("250"), negative(-4);
    EXPECT_EQ(inf, resolveBounds(&zero, &zero).maxD);
    EXPECT_EQ(0, resolveBounds(&negative, nullptr).minD);
    EXPECT_EQ(250, resolveBounds(&text, &hundred).minD);
    EXPECT_EQ(100, resolveBounds(&text, &hundred).maxD);

    // The fallback 7 is for a missing key. A key that is present but 0, null or not a number means
    // no limit instead.
    EXPECT_EQ(inf, maxDeposit(parse(R"({"maximum_deposit_usd":0})"), 7));
    EXPECT_EQ(inf, maxDeposit(parse(R"({"maximum_deposit_usd":null})"), 7));
    EXPECT_EQ(inf, maxDeposit(parse(R"({"maximum_deposit_usd":"x"})"), 7));
    EXPECT_EQ(50, maxDeposit(parse(R"({"maximum_deposit_usd":"50"})"), 7));
    EXPECT_EQ(7, maxDeposit(parse(R"({})"), 7));

    Json half(0.5), fiveHundredish(250);
    EXPECT_EQ("250", defaultAmount(&fiveHundredish));
    EXPECT_EQ("0.5", defaultAmount(&half));
    // Text that is no number, zero and null all lead to the default of 100.
    EXPECT_EQ("100", defaultAmount(&word));
    EXPECT_EQ("100", defaultAmount(&zero));
    Json null(nullptr);
    EXPECT_EQ("100", defaultAmount(&null));
}

TEST(NewPositionRules, AmountBoundMessages)
{
    Asset usdt = stableAsset("USDT", 2);
    // After the asset come the flag for the balance check, the maximum, the minimum and the token
    // amount.
    EXPECT_EQ("Minimum deposit is $100.00. You'll need to increase the amount.",
              amountBoundMessage(50, usdt, false, inf, 100, 0));
    // The 9 tokens also exceed the 2 held, but the maximum is reported first.
    EXPECT_EQ("Maximum deposit is $1,000.00. Please reduce the amount.", amountBoundMessage(1500, usdt, true, 1000, 0, 9));
    // An amount of 0 does not trigger the minimum message although the minimum is 100, so an
    // untouched field is not reported as too low. The next call differs just in the flag, which
    // silences the balance message.
    EXPECT_EQ("That is more USDT than you hold (2.0000).", amountBoundMessage(0, usdt, true, inf, 100, 3));
    EXPECT_EQ("", amountBoundMessage(0, usdt, false, inf, 100, 3));
    // Exactly the whole balance, 2 of 2, is allowed.
    EXPECT_EQ("", amountBoundMessage(150, usdt, true, 1000, 100, 2));
}

TEST(NewPositionRules, Presets)
{
    Asset stable = stableAsset("USDT", 800);
    // Half of 800 is 400 and stays below the cap of 500; the full 800 on the next line is cut to
    // 500. Stable assets carry no exact token amount, since dollars and tokens are the same
    // number.
    EXPECT_EQ((PresetAmount{"400.00", std::nullopt}), applyPreset(stable, Preset::share(50), 1, 500));
    EXPECT_EQ((PresetAmount{"500.00", std::nullopt}), applyPreset(stable, Preset::all(), 1, 500));
    EXPECT_EQ((PresetAmount{"200.00", std::nullopt}), applyPreset(stable, Preset::share(25), 1, inf));
    EXPECT_FALSE(applyPreset(stableAsset("USDT", 0), Preset::all(), 1, 500));

    Asset eth = held("eth", "eth", 2, 3000);
    // The holding is worth 2 * 1500 = 3000 and the cap is 1000, so the tokens are 1000 / 1500.
    auto preset = applyPreset(eth, Preset::all(), 1500, 1000);
    ASSERT_TRUE(preset);
    EXPECT_EQ("1000.00", preset->amount);
    EXPECT_EQ("0.6666666666666666", preset->exactTokens);
    Json exact(*preset->exactTokens), any(5);
    // The exact text must read back as the same double, hence EXPECT_EQ. The 5 dollars in any are
    // ignored, which shows that the preset's tokens and not the rounded dollar text decide the
    // amount.
    EXPECT_EQ(1000.0 / 1500, tokensForUsd(eth, &any, nullptr, preset->exactTokens));
    EXPECT_EQ((PresetAmount{"1500.00", "1"}), applyPreset(eth, Preset::share(50), 1500, inf));
    // With a price of 0 the dollar cap cannot be turned into tokens, so the whole balance of 2
    // goes through with the amount 0.00.
    EXPECT_EQ((PresetAmount{"0.00", "2"}), applyPreset(eth, Preset::all(), 0, 1000));
}

TEST(NewPositionRules, DepositButton)
{
    Json none;
    auto empty = summaryCta(std::nullopt, "", std::nullopt, false, false, nullptr);
    EXPECT_FALSE(empty.canDeposit);
    EXPECT_EQ("Enter amount", empty.label);
    EXPECT_EQ(0, empty.tokensNum);

    Asset usdc = stableAsset("USDC", 50);
    struct Case {
        std::optional<double> sum;
        std::string amount;
        bool paused, submitting;
        bool can;
        std::string label;
    };
    // The sum must be less than 0.5 away from 100: 99.6 and 100.4 pass, but 99.5 does not, so
    // rounding to a whole number would be wrong here. An unset sum skips the check. Paused comes
    // before submitting, and both come before amount and allocation problems. "10abc" counts as
    // 10, since the leading number is read.
    const Case cases[] = {
        {99.6, "10", false, false, true, "Deposit USDC"},
        {100.4, "10", false, false, true, "Deposit USDC"},
        {99.4, "10", false, false, false, "Set allocations to 100%"},
        {99.5, "10", false, false, false, "Set allocations to 100%"},
        {std::nullopt, "10", false, false, true, "Deposit USDC"},
        {100, "60", false, false, false, "Exceeds balance"},
        {100, "abc", false, false, false, "Enter amount"},
        {100, "10abc", false, false, true, "Deposit USDC"},
        {100, "10", true, true, false, "Deposits paused"},
        {99, "", true, false, false, "Deposits paused"},
        {100, "10", false, true, false, "Processing\u2026"},
        {99, "0", false, true, false, "Processing\u2026"},
    };
    for (const auto& c : cases) {
        auto cta = summaryCta(c.sum, c.amount, usdc, c.paused, c.submitting, nullptr);
        EXPECT_EQ(c.can, cta.canDeposit) << c.amount << " " << c.sum.value_or(-1);
        EXPECT_EQ(c.label, cta.label) << c.amount << " " << c.sum.value_or(-1);
    }
    EXPECT_EQ("Deposit \u2014", summaryCta(100, "5", std::nullopt, false, false, nullptr).label);
    Asset eth = held("eth", "eth", 2, 3000);
    Json three("3");
    // The given token amount replaces the conversion: 10 dollars would be 10 / 1500 tokens and
    // fit, but 3 is more than the 2 held.
    auto over = summaryCta(100, "10", eth, false, false, &three);
    EXPECT_EQ("Exceeds balance", over.label);
    EXPECT_EQ(3, over.tokensNum);
    Json word("x");
    EXPECT_EQ(0, summaryCta(100, "10", eth, false, false, &word).tokensNum);
    // Unreadable text gives 0 and not NaN, in line with the "Enter amount" label for "abc" above.
    EXPECT_EQ(inf, VantriNewPosition::parseFloat("Infinity"));
    EXPECT_EQ(0, VantriNewPosition::parseFloat("abc"));
}

TEST(NewPositionRules, AllocationPlan)
{
    // balance is not an active strategy, so its 50 must be missing from both the plan and the sum,
    // which would otherwise be 150.
    Allocations allocations = {{"ultra", 33.3333}, {"brisel", 66.6667}, {"balance", 50}};
    auto plan = allocationPlan(1000, allocations);
    ASSERT_EQ(2u, plan.size());
    // The amount is total * share / 100, so 1000 * 33.3333 / 100 = 333.333. The id ultra is
    // replaced by its label and mode.
    EXPECT_EQ((PlanItem{333.333, "Ultra Safe", "ultra_safe", 33.3333}), plan[0]);
    EXPECT_EQ((PlanItem{666.667, "Brisel", "brisel_seeker", 66.6667}), plan[1]);
    EXPECT_EQ(100, allocationSum(allocations));
    // A NaN share counts as 0, so one bad value does not spoil the sum. In the plan, NaN and zero
    // shares produce no item at all.
    EXPECT_EQ(0, allocationSum({{"ultra", std::nan("")}, {"balance", 100}}));
    EXPECT_TRUE(allocationPlan(1000, {{"ultra", std::nan("")}, {"brisel", 0}}).empty());

    EXPECT_DOUBLE_EQ(15.55, weightedTargetApr({{"ultra", 50}, {"brisel", 50}}));
    EXPECT_EQ(0, weightedTargetApr({}));
    // Unlike the plan and the sum, the weighted rate also counts strategies that are not active.
    // Empty allocations give 0 instead of 0 / 0.
    EXPECT_DOUBLE_EQ((14.5 + 32.0) / 2, weightedTargetApr({{"balance", 50}, {"briselSoon", 50}}));

    // Selecting sets the chosen strategy to 100 and the other active ones to 0, adding missing
    // keys. An unknown key such as other keeps its value.
    Allocations selected = selectStrategy({{"other", 7}, {"ultra", 100}}, "brisel");
    EXPECT_EQ((Allocations{{"other", 7}, {"ultra", 0}, {"brisel", 100}}), selected);
    // balance cannot be selected because it is not active: no strategy gets 100 and the active
    // ones are left at 0.
    EXPECT_EQ((Allocations{{"ultra", 0}, {"brisel", 0}}), selectStrategy({}, "balance"));
}
