/*
 * Holds the fixed tables of the deposit flow, decides from them which token a network accepts, and
 * formats token amounts. Each table is a function-local static, built on the first call and shared
 * from then on. The token checks look up an expected address and compare it without letter case.
 * Loose Json values are read by JavaScript's rules, which settle what null, empty and non-numeric
 * input becomes.
 */
#include "Vantri/VantriNewPositionCatalogue.hpp"

#include <cmath>

#include "Encoding/Graphemes.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Settings/BundleSettings.hpp"
#include "Vantri/VantriPortfolioFigures.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra::VantriNewPosition {

namespace {

const std::string kGrey = "#6B7385";
// Canonical on Arbitrum only for brisel_seeker; it also stands in the extra list, which ignores
// the mode.
const std::string kArbitrumUsdc = "0xaf88d065e77c8cC2239327C5EDb3A432268e5831";

} // namespace

Json PlanItem::json() const
{
    return Json::objectOf({{"amount", amount}, {"label", label}, {"mode", mode}, {"pct", pct}});
}

int64_t ulvarChainId()
{
    // Read once, so a settings change after the first call is not seen. A setting that is not an
    // exact 64-bit integer becomes 0 just like a missing one.
    static const int64_t id = [] {
        const Json* setting = BundleSettings::all().find("ulvarChainId");
        auto exact = setting ? setting->exactInt64() : std::nullopt;
        return exact.value_or(0);
    }();
    return id;
}

const std::vector<Network>& networks()
{
    static const std::vector<Network> table = {
        {"#627EEA", "eth", "Ethereum", "ETH"},       {"#F3BA2F", "bsc", "BNB Chain", "BSC"},
        {"#28A0F0", "arbitrum", "Arbitrum", "ARB"},  {"#2B6CFF", "base", "Base", "BASE"},
        {"#FF0420", "optimism", "Optimism", "OP"},   {"#8247E5", "polygon", "Polygon", "POL"},
        {"#A56BFF", "ulvar", "Ulvar", "ULVAR"},
    };
    return table;
}

const std::map<std::string, int64_t, std::less<>>& networkChainIds()
{
    // The ulvar row is there even without a setting and then holds 0, so finding a row does not
    // prove that the network has a chain id.
    static const std::map<std::string, int64_t, std::less<>> table = {
        {"eth", 1}, {"bsc", 56}, {"arbitrum", 42161}, {"base", 8453}, {"optimism", 10}, {"polygon", 137},
        {"ulvar", ulvarChainId()},
    };
    return table;
}

const std::vector<Strategy>& strategies()
{
    // Rows are filled by position, so a field added in the middle of Strategy shifts the values
    // after it. Brisel and Brisel-Seeker share the backend mode brisel_seeker, so that mode does
    // not identify a single row; the id does.
    static const std::vector<Strategy> table = {
        {4.8, "ultra_safe", "#22C55E", "Stablecoin LP only, tight ranges", false, "ultra", "Ultra Safe",
         "(20% goes to Capital Safe)", 1, false},
        {26.3, "brisel_seeker", "#F26B1F", "Managed vault, auto-rebalanced", true, "brisel", "Brisel", std::nullopt, 4,
         false},
        {14.5, "balance_yield", "#4F86FF", "Delta-neutral + perp funding", false, "balance", "Balance-Yield",
         std::nullopt, 3, true},
        {32.0, "brisel_seeker", "#A56BFF", "Aggressive directional strategies", false, "briselSoon", "Brisel-Seeker",
         std::nullopt, 4, true},
    };
    return table;
}

namespace {

std::vector<Strategy> strategiesWhereSoonIs(bool soon)
{
    // Keeps the order of strategies(): false gives Ultra Safe and Brisel, true gives Balance-Yield
    // and Brisel-Seeker.
    std::vector<Strategy> out;
    for (const auto& strategy : strategies())
        if (strategy.soon == soon) out.push_back(strategy);
    return out;
}

} // namespace

const std::vector<Strategy>& activeStrategies()
{
    static const std::vector<Strategy> table = strategiesWhereSoonIs(false);
    return table;
}

const std::vector<Strategy>& soonStrategies()
{
    static const std::vector<Strategy> table = strategiesWhereSoonIs(true);
    return table;
}

const std::map<std::string, double, std::less<>>& defaultAllocations()
{
    // Keys are strategy ids, so brisel here and not the backend mode brisel_seeker.
    static const std::map<std::string, double, std::less<>> table = {{"brisel", 100}, {"ultra", 0}};
    return table;
}

const std::map<std::string, std::string, std::less<>>& canonicalTokenByChain()
{
    static const std::map<std::string, std::string, std::less<>> table = {
        {"arbitrum", "0xFd086bC7CD5C481DCC9C85ebE478A1C0b69FCbb9"},
        {"base", "0x833589fCD6eDb6E08f4c7C32D4f71b54bdA02913"},
        {"bsc", "0x55d398326f99059fF775485246999027B3197955"},
        {"eth", "0xdAC17F958D2ee523a2206206994597C13D831ec7"},
        {"optimism", "0x94b008aA00579c1307B0EF2c499aD98a8ce58e58"},
        {"polygon", "0xc2132D05D31c914a87C6611C10748AEb04B58e8F"},
    };
    return table;
}

const std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>>& canonicalTokenByStrategyChain()
{
    // The outer keys must have the form normStrategyMode returns, lower case with underscores, or
    // isCanonicalDepositToken misses them.
    static const std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> table = {
        {"brisel_seeker", {{"arbitrum", kArbitrumUsdc}}},
    };
    return table;
}

const std::map<std::string, std::vector<std::string>, std::less<>>& extraDepositTokensByChain()
{
    static const std::map<std::string, std::vector<std::string>, std::less<>> table = {{"arbitrum", {kArbitrumUsdc}}};
    return table;
}

std::string tokenColor(std::string_view tokenId)
{
    static const std::map<std::string, std::string, std::less<>> table = {
        {"busd", "#F3BA2F"}, {"usdc", "#2775CA"}, {"usdt", "#26A17B"}, {"tolk", "#A56BFF"}};
    auto found = table.find(tokenId);
    return found == table.end() ? kGrey : found->second;
}

std::string tokenName(std::string_view symbol)
{
    static const std::map<std::string, std::string, std::less<>> table = {
        {"rETH", "Rocket Pool ETH"}, {"USDC", "USD Coin"}, {"USDT", "Tether USD"}, {"wstETH", "Wrapped stETH"},
        {"TOLK", "Tolk"}};
    if (auto found = table.find(symbol); found != table.end()) return found->second;
    return symbol.empty() ? "Binance USD" : std::string(symbol);
}

std::string normStrategyMode(const Json* value)
{
    static const Json empty("");
    std::string text = TextCase::lower(Graphemes::trimWhitespace(JS::string(JS::logicalOr({value, &empty}))));
    for (char& c : text)
        if (c == '-') c = '_';
    return text;
}

// A mode's own token replaces the network's instead of joining it: brisel_seeker on arbitrum
// accepts only the USDC constant, while on base, where that mode has no entry, the general token
// applies. A network without a row in either table, such as ulvar, gives false for every address.
bool isCanonicalDepositToken(std::string_view chain, const Json* address, const Json* strategyMode)
{
    const std::string mode = normStrategyMode(strategyMode);
    const std::string* expected = nullptr;
    if (!mode.empty()) {
        const auto& byMode = canonicalTokenByStrategyChain();
        if (auto row = byMode.find(mode); row != byMode.end())
            if (auto token = row->second.find(chain); token != row->second.end()) expected = &token->second;
    }
    if (!expected) {
        const auto& table = canonicalTokenByChain();
        auto token = table.find(chain);
        if (token == table.end()) return false;
        expected = &token->second;
    }
    return JS::truthy(address) && TextCase::lower(*expected) == TextCase::lower(JS::string(address));
}

bool isEnabledExtraDepositToken(std::string_view chain, const Json* address)
{
    if (!JS::truthy(address)) return false;
    const auto& table = extraDepositTokensByChain();
    auto row = table.find(chain);
    if (row == table.end()) return false;
    const std::string wanted = TextCase::lower(JS::string(address));
    for (const auto& token : row->second)
        if (TextCase::lower(token) == wanted) return true;
    return false;
}

std::string fmtTokenAmount(const Json* value, std::optional<bool> isStable)
{
    static const Json zero(0);
    // The fallback for falsy values comes before the conversion, so null and an empty text count
    // as 0, while a text such as abc reaches the NaN test.
    const double x = JS::number(JS::logicalOr({value, &zero}));
    if (std::isnan(x)) return "NaN";
    if (isStable.value_or(true)) return WalletTokens::fixed(x, 2);
    if (x == 0) return "0";
    if (x >= 1000) return WalletTokens::fixed(x, 2);
    if (x >= 1) return WalletTokens::fixed(x, 4);
    // Reached by amounts below 1, including negative ones of any size. 0.500000 is cut to 0.5;
    // 0.0000001 is first rounded to 0.000000, then loses its zeros back to the point and the point
    // itself, and reads 0.
    std::string text = WalletTokens::fixed(x, 6);
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

std::string fmtGrouped(const Json* value, int decimals)
{
    const double x = JS::number(value);
    return VantriPortfolio::withSeparators(std::isfinite(x) ? x : 0, decimals);
}

std::string fmtTokenDisplay(const Json* value, std::optional<bool> isStable)
{
    // The branches differ on bad input: a text such as abc reads as zero when stable, but as NaN
    // otherwise.
    if (isStable.value_or(true)) return fmtGrouped(value, 2);
    return fmtTokenAmount(value, false);
}

} // namespace kovra::VantriNewPosition
