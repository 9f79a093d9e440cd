/*
 * Turns the portal's intake configuration and balances into a list of depositable assets, then
 * works out limits, amounts, button state and the split over strategies for the chosen one.
 * balancesByChain keys the balances, supportedAssets joins them to the configuration, and
 * resolveAsset completes the row that is picked. Portal fields are read by JavaScript rules, where
 * a zero or empty value often gives way to a default. An infinite maximum and a zero minimum both
 * mean no limit. Apart from the constant preview data, nothing is kept between calls.
 */
#include "Vantri/VantriNewPositionRules.hpp"

#include <cmath>
#include <limits>

#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Encoding/Units.hpp"
#include "Vantri/VantriPortfolioFigures.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra::VantriNewPosition {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Built during program start, while previewConfig and previewBalances read it on their first call;
// neither may be called from another source file's static initialiser, which could run earlier.
const std::string kBscUsdt = "0x55d398326f99059fF775485246999027B3197955";

// Accepts null and values that are no objects, so lookups can be chained without a check at each
// step.
const Json* member(const Json* object, std::string_view key)
{
    return object && object->isObject() ? object->find(key) : nullptr;
}

// JS.string(value || fallback) and JS.number(value || fallback).
std::string textOr(const Json* value, std::string_view fallback)
{
    return JS::truthy(value) ? JS::string(value) : std::string(fallback);
}

double numberOr(const Json* value, double fallback)
{
    // Zero is falsy and takes the fallback too: a "decimals" of 0 with fallback 18 reads as 18. A
    // truthy text that is no number gives NaN, not the fallback.
    return JS::truthy(value) ? JS::number(value) : fallback;
}

const JsonArray& listOf(const Json* value)
{
    // Static because a reference is returned. For a real list the reference points into value,
    // which must outlive its use.
    static const JsonArray none;
    return value && value->isArray() ? *value->array() : none;
}

// The integer part of a chain id, when it is one the engine can carry; none for NaN, the
// infinities and values past a 64-bit integer, which would make no usable chain id.
std::optional<int64_t> usableChainId(double value)
{
    if (!std::isfinite(value)) return std::nullopt;
    const double whole = std::trunc(value);
    // Converting a double outside the 64-bit range is undefined behaviour. The upper test uses >=
    // because 2^63 is an exact double yet one more than the largest integer. 56.9 passes and
    // becomes 56.
    if (whole < -9223372036854775808.0 || whole >= 9223372036854775808.0) return std::nullopt;
    return static_cast<int64_t>(whole);
}

Asset baseAsset()
{
    Asset asset;
    // A placeholder until resolveAsset sets the network that matches networkId. The list of
    // networks must not be empty.
    asset.network = networks().front();
    return asset;
}

void appendSupportedTokens(const Json& config, const Balances& balances, std::vector<Asset>& out)
{
    for (const auto& chain : listOf(config.find("chains"))) {
        if (!chain.isObject()) continue;
        const std::string chainKey = JS::string(chain.find("chain"));
        // Both maps hold pointers into balances, valid while that map is unchanged. If two held
        // tokens share a contract or a symbol, the later one wins.
        std::map<std::string, const Json*> byContract, bySymbol;
        if (auto entry = balances.find(chainKey); entry != balances.end()) {
            for (const auto& token : listOf(member(&entry->second, "tokens"))) {
                if (!token.isObject()) continue;
                if (const Json* contract = token.find("contract"); JS::truthy(contract))
                    byContract[TextCase::lower(JS::string(contract))] = &token;
                if (const Json* symbol = token.find("symbol"); JS::truthy(symbol))
                    bySymbol[TextCase::upper(JS::string(symbol))] = &token;
            }
        }
        for (const auto& token : listOf(chain.find("supported_tokens"))) {
            if (!token.isObject()) continue;
            const Json* address = token.find("address");
            // A token is offered only if it is marked stable and is also the chain's canonical
            // deposit token or an enabled extra one.
            if (!JS::truthy(token.find("is_stable"))) continue;
            if (!isCanonicalDepositToken(chainKey, address) && !isEnabledExtraDepositToken(chainKey, address)) continue;
            const std::string symbol = TextCase::upper(textOr(token.find("symbol"), ""));
            const Json* held = nullptr;
            // The contract address is the surer match, so the symbol is tried only when no held
            // token has that address.
            if (auto found = byContract.find(TextCase::lower(textOr(address, ""))); found != byContract.end())
                held = found->second;
            else if (auto bySym = bySymbol.find(symbol); bySym != bySymbol.end())
                held = bySym->second;
            Asset asset = baseAsset();
            asset.address = JS::string(address);
            asset.balance = numberOr(member(held, "amount"), 0);
            const Json* usd = member(held, "usd_value");
            // A stable token without a dollar value counts as one dollar each: 250 tokens give
            // 250. With no match held stays null and both figures are 0.
            asset.balanceUsd = JS::truthy(usd) ? JS::number(usd) : numberOr(member(held, "amount"), 0);
            asset.decimals = JS::number(token.find("decimals"));
            asset.isStable = true;
            asset.networkId = chainKey;
            asset.symbol = symbol;
            asset.tokenId = TextCase::lower(symbol);
            out.push_back(std::move(asset));
        }
    }
}

void appendTolkEntry(const Json& config, std::vector<Asset>& out)
{
    const Json* tolk = config.find("brisel_ulvar_tolk");
    if (!tolk || !tolk->isObject()) return;
    // Read loosely, as the portal has always sent it: the text "false" is truthy and keeps the entry.
    if (!JS::truthy(tolk->find("enabled")) || !JS::truthy(tolk->find("token"))) return;
    // A missing or zero chain id takes the Ulvar one; an id that cannot be carried drops the
    // entry. No balance is looked up for this asset.
    auto chainId = usableChainId(numberOr(tolk->find("chain_id"), static_cast<double>(ulvarChainId())));
    if (!chainId) return;
    Asset asset = baseAsset();
    asset.address = JS::string(tolk->find("token"));
    asset.briselOnly = true;
    asset.chainId = *chainId;
    asset.decimals = numberOr(tolk->find("decimals"), 18);
    asset.isStable = true;
    asset.networkId = textOr(tolk->find("chain"), "ulvar");
    asset.symbol = TextCase::upper(textOr(tolk->find("symbol"), "TOLK"));
    asset.tokenId = "tolk";
    out.push_back(std::move(asset));
}

void appendCollateral(const Json& config, const Balances& balances, std::vector<Asset>& out)
{
    for (const auto& entry : listOf(config.find("collateral_assets"))) {
        if (!entry.isObject()) continue;
        const Json* token = entry.find("token");
        // The deposit is a plain transfer to the custody address, so an entry without one has
        // nowhere to go and is left out.
        if (!JS::truthy(entry.find("enabled")) || !JS::truthy(token) || !JS::truthy(entry.find("custody_address")))
            continue;
        const double chainNumber = numberOr(entry.find("chain_id"), 0);
        // A chain id that is no finite number becomes 0 and keeps the entry, while a finite one
        // too large for 64 bits, such as 1e30, drops it.
        std::optional<int64_t> chainId = std::isfinite(chainNumber) ? usableChainId(chainNumber) : int64_t{0};
        if (!chainId) continue;
        const std::string tokenKey = TextCase::lower(JS::string(token));
        const Json* held = nullptr;
        if (auto chain = balances.find(JS::string(entry.find("chain"))); chain != balances.end()) {
            for (const auto& candidate : listOf(member(&chain->second, "tokens"))) {
                if (candidate.isObject() && TextCase::lower(textOr(candidate.find("contract"), "")) == tokenKey) {
                    held = &candidate;
                    // The first matching token is taken, unlike the maps in appendSupportedTokens,
                    // where the last one stays.
                    break;
                }
            }
        }
        Asset asset = baseAsset();
        asset.address = JS::string(token);
        asset.briselOnly = true;
        asset.balance = numberOr(member(held, "amount"), 0);
        // No one-dollar assumption here: without a dollar value this stays 0, and unitPriceUsd
        // then reports no price.
        asset.balanceUsd = numberOr(member(held, "usd_value"), 0);
        asset.chainId = *chainId;
        asset.custodyAddress = JS::string(entry.find("custody_address"));
        asset.decimals = numberOr(entry.find("decimals"), 18);
        // This value is what makes route choose the collateral flow.
        asset.depositMethod = "transfer";
        asset.isCollateral = true;
        asset.networkId = textOr(entry.find("chain"), "arbitrum");
        asset.symbol = textOr(entry.find("symbol"), "");
        asset.tokenId = TextCase::lower(asset.symbol);
        if (const Json* venue = entry.find("venue"); JS::truthy(venue)) asset.venue = JS::string(venue);
        out.push_back(std::move(asset));
    }
}

std::vector<Asset> largestFirst(std::vector<Asset> assets, double Asset::*field)
{
    // The comparison returns a signed difference, as a JavaScript sort expects, not the bool that
    // std::sort needs. The member pointer lets one function sort by tokens or by dollars.
    return JS::sorted(std::move(assets), [field](const Asset& a, const Asset& b) { return b.*field - a.*field; });
}

std::string money(double value)
{
    return VantriPortfolio::withSeparators(value, 2);
}

} // namespace

Balances balancesByChain(const Json* value)
{
    Balances out;
    for (const auto& entry : listOf(value)) {
        const Json* chain = member(&entry, "chain");
        // Entries without a chain are skipped, and a later entry for the same chain replaces the
        // earlier one.
        if (JS::truthy(chain)) out[JS::string(chain)] = entry;
    }
    return out;
}

std::vector<Asset> supportedAssets(const Json* config, const Balances& balances)
{
    std::vector<Asset> out;
    if (!config || !config->isObject()) return out;
    // The order of these calls matters: resolveAsset takes the first match and pickDefaultAsset
    // may fall back to the first row, so supported tokens take precedence over the two kinds after
    // them.
    appendSupportedTokens(*config, balances, out);
    appendTolkEntry(*config, out);
    appendCollateral(*config, balances, out);
    return out;
}

std::optional<Asset> resolveAsset(const std::vector<Asset>& assets, std::string_view tokenId, std::string_view networkId)
{
    for (const auto& candidate : assets) {
        if (candidate.tokenId != tokenId || candidate.networkId != networkId) continue;
        // Works on a copy, so the rows in the list keep their placeholder network.
        Asset asset = candidate;
        const std::string id(networkId);
        // A network outside the known list still gets something to show, its own id, and the loop
        // below replaces this when the network is known.
        asset.network = {"#6B7385", id, id, id};
        for (const auto& network : networks())
            if (network.id == networkId) asset.network = network;
        asset.tokenColor = tokenColor(tokenId);
        asset.tokenName = tokenName(asset.symbol);
        return asset;
    }
    return std::nullopt;
}

std::optional<Asset> pickDefaultAsset(const std::vector<Asset>& assets)
{
    // Three choices in order: the largest dollar balance above zero, USDT on BSC, then the first
    // row. Only an empty list gives none.
    for (const auto& asset : largestFirst(assets, &Asset::balanceUsd))
        if (asset.balanceUsd > 0) return asset;
    for (const auto& asset : assets)
        if (asset.networkId == "bsc" && asset.tokenId == "usdt") return asset;
    if (assets.empty()) return std::nullopt;
    return assets.front();
}

std::vector<Asset> filterPickerRows(const std::vector<Asset>& assets, std::string_view query)
{
    const std::string q = TextCase::lower(query);
    std::vector<Asset> kept;
    for (const auto& asset : assets) {
        // Matching by token name or network name needs resolved rows, since supportedAssets fills
        // in neither. An empty query keeps every row.
        if (q.empty() || TextCase::lower(asset.symbol).find(q) != std::string::npos ||
            TextCase::lower(asset.tokenName).find(q) != std::string::npos ||
            TextCase::lower(asset.network.name).find(q) != std::string::npos)
            kept.push_back(asset);
    }
    // Sorted by token count, not by dollar value as in pickDefaultAsset.
    return largestFirst(std::move(kept), &Asset::balance);
}

double unitPriceUsd(const std::optional<Asset>& asset)
{
    // 300 dollars held as 0.1 tokens give 3000 each. Both figures must be positive, which rules
    // out a division by zero; 0 means the price is unknown.
    if (asset && asset->balanceUsd > 0 && asset->balance > 0) return asset->balanceUsd / asset->balance;
    return 0;
}

double tokensForUsd(const std::optional<Asset>& asset, const Json* usd, const Json* unitPrice,
                    const std::optional<std::string>& exactTokens)
{
    const double u = JS::finite(usd);
    // With no asset or a stable one, a dollar counts as one token and the price is not consulted.
    if (!asset || asset->isStable) return u;
    // An exact token text, such as the one applyPreset returns, wins over dividing dollars rounded
    // to cents, which could come out above the balance.
    if (exactTokens && !exactTokens->empty()) {
        const double tokens = JS::parseNumber(*exactTokens);
        return std::isfinite(tokens) ? tokens : 0;
    }
    double price = JS::number(unitPrice);
    // Written as a negation so that NaN also falls through to the price implied by the balance. At
    // 3000 a token, 150 dollars then give 0.05.
    if (!(price > 0)) {
        if (!(asset->balanceUsd > 0 && asset->balance > 0)) return 0;
        price = asset->balanceUsd / asset->balance;
    }
    return u / price;
}

Bounds resolveBounds(const Json* min, const Json* max)
{
    const double maxNumber = JS::number(max), minNumber = JS::number(min);
    // Bounds is filled by position with the maximum first, the reverse of the parameters. A limit
    // that is zero, negative or not finite is no limit.
    return {std::isfinite(maxNumber) && maxNumber > 0 ? maxNumber : kInfinity,
            std::isfinite(minNumber) && minNumber > 0 ? minNumber : 0};
}

double maxDeposit(const Json& config, double fallback)
{
    const Json* maximum = config.isObject() ? config.find("maximum_deposit_usd") : nullptr;
    if (!maximum) return fallback;
    // Only a missing field takes the fallback; one that is present but null, 0 or unreadable means
    // no maximum.
    const double value = JS::number(maximum);
    return std::isfinite(value) && value > 0 ? value : kInfinity;
}

std::string defaultAmount(const Json* value)
{
    const double x = JS::number(value);
    return std::isfinite(x) && x > 0 ? Units::jsString(x) : "100";
}

std::string amountBoundMessage(double amountUsd, const Asset& asset, bool haveTokenView, double maxD, double minD,
                               double tokenAmount)
{
    // Limits are checked before the balance, and an amount of 0 passes both. The bounds themselves
    // are allowed: with a minimum of 100, 99.99 is refused and 100 is not.
    if (amountUsd > 0 && minD > 0 && amountUsd < minD)
        return "Minimum deposit is $" + money(minD) + ". You'll need to increase the amount.";
    if (amountUsd > 0 && std::isfinite(maxD) && amountUsd > maxD)
        return "Maximum deposit is $" + money(maxD) + ". Please reduce the amount.";
    // Applies to a zero balance too, whereas summaryCta does not count that as exceeding.
    if (haveTokenView && tokenAmount > asset.balance) {
        const Json balance(asset.balance);
        return "That is more " + asset.symbol + " than you hold (" + fmtTokenAmount(&balance, false) + ").";
    }
    return {};
}

std::optional<PresetAmount> applyPreset(const Asset& asset, const Preset& preset, double price, double maxD)
{
    const double b = asset.balance;
    // Nothing held, or a NaN balance, gives no preset amount.
    if (!(b > 0)) return std::nullopt;
    const double t = preset.kind == Preset::Kind::max ? b : b * preset.percent / 100;
    if (asset.isStable) {
        // Dollars and tokens are the same for a stable asset, so the dollar maximum caps the
        // tokens directly and no separate token text is needed.
        const Json amount(std::min(maxD, t));
        return PresetAmount{fmtTokenAmount(&amount, true), std::nullopt};
    }
    // The dollar maximum is turned into tokens first: 500 dollars at a price of 2000 cap the
    // amount at 0.25, so the max preset on a holding of 1 gives "500.00" and 0.25 tokens. Without
    // a price there is no cap.
    const double cap = price > 0 && std::isfinite(maxD) ? maxD / price : kInfinity;
    const double tokens = std::min(cap, t);
    // The dollars are rounded for the field, while the token text keeps full precision for
    // tokensForUsd.
    return PresetAmount{WalletTokens::fixed(price * tokens, 2), Units::jsString(tokens)};
}

Cta summaryCta(std::optional<double> allocSumPct, std::string_view amount, const std::optional<Asset>& asset, bool paused,
               bool submitting, const Json* tokenAmount)
{
    const double usd = parseFloat(amount.empty() ? std::string_view("0") : amount);
    const double tokensNum = !asset || asset->isStable ? usd : JS::finite(tokenAmount);
    // A balance of 0 may only mean that no figure was found, so it does not block the deposit
    // here.
    const bool exceeds = asset && asset->balance > 0 && tokensNum > asset->balance;
    const bool hasAmount = usd > 0;
    // Allows for rounding in the percentages: a sum of 99.6 passes, 99.5 does not. Without a sum
    // the check is skipped.
    const bool ready = hasAmount && !exceeds && (!allocSumPct || std::fabs(*allocSumPct - 100) < 0.5);
    auto disabled = [&](std::string label) { return Cta{false, std::move(label), tokensNum}; };
    // Paused and submitting come before ready, so a valid amount cannot enable the button in
    // either state. The last label is reached only when the allocation sum is what fails.
    if (paused) return disabled("Deposits paused");
    if (submitting) return disabled("Processing\u2026");
    if (ready) return {true, asset && !asset->symbol.empty() ? "Deposit " + asset->symbol : "Deposit \u2014", tokensNum};
    if (!hasAmount) return disabled("Enter amount");
    if (exceeds) return disabled("Exceeds balance");
    return disabled("Set allocations to 100%");
}

double parseFloat(std::string_view text)
{
    // As in JavaScript, a leading number is enough: "12abc" reads 12, and text without one reads
    // 0.
    const double x = JS::parseFloat(text);
    return std::isnan(x) ? 0 : x;
}

Allocations selectStrategy(Allocations allocations, std::string_view id)
{
    // Only active strategies are written, so other entries stay as they were; an id that is not
    // active leaves every active one at 0.
    for (const auto& strategy : activeStrategies()) allocations[strategy.id] = strategy.id == id ? 100 : 0;
    return allocations;
}

namespace {

// A missing or NaN entry counts as none.
std::optional<double> entryOf(const Allocations& allocations, const std::string& id)
{
    auto found = allocations.find(id);
    if (found == allocations.end() || std::isnan(found->second)) return std::nullopt;
    return found->second;
}

} // namespace

double allocationSum(const Allocations& allocations)
{
    double sum = 0;
    // Entries for strategies that are not active do not count towards the sum.
    for (const auto& strategy : activeStrategies()) sum += entryOf(allocations, strategy.id).value_or(0);
    return sum;
}

std::vector<PlanItem> allocationPlan(double total, const Allocations& allocations)
{
    std::vector<PlanItem> plan;
    for (const auto& strategy : activeStrategies()) {
        auto pct = entryOf(allocations, strategy.id);
        if (!pct || !(*pct > 0)) continue;
        // Rounded half up to six decimals, the precision splitReceived uses for its weights:
        // 33.3333333 percent of 100 gives 33.333333. Each item is rounded alone, so the amounts
        // may differ from the total by a few millionths.
        const double amount = std::floor(*pct / 100 * total * 1000000 + 0.5) / 1000000;
        plan.push_back({amount, strategy.name, strategy.backendMode, *pct});
    }
    return plan;
}

double weightedTargetApr(const Allocations& allocations)
{
    double weights = 0, weighted = 0;
    // Goes through all strategies, not just the active ones as allocationSum does. Dividing by the
    // weights' own sum means they need not reach 100: 60 at 10 and 40 at 5 give 8.
    for (const auto& strategy : strategies()) {
        auto found = allocations.find(strategy.id);
        const double entry = found == allocations.end() ? 0 : found->second;
        weights += entry;
        weighted += entry * strategy.apy;
    }
    return weights > 0 ? weighted / weights : 0;
}

const Json& previewConfig()
{
    // Has the shape of the portal's configuration, so it can pass through supportedAssets like a
    // real one. Built on the first call and shared afterwards.
    static const Json config = Json::objectOf({
        {"chains", JsonArray{Json::objectOf({
                       {"chain", "bsc"},
                       {"chain_id", 56},
                       {"intake_router", "0x0000000000000000000000000000000000000001"},
                       {"canonical_token", Json::objectOf({{"address", kBscUsdt}, {"decimals", 18}, {"symbol", "USDT"}})},
                       {"supported_tokens", JsonArray{Json::objectOf({{"address", kBscUsdt},
                                                                      {"decimals", 18},
                                                                      {"is_native", false},
                                                                      {"is_stable", true},
                                                                      {"symbol", "USDT"}})}},
                   })}},
        {"maximum_deposit_usd", 500},
        {"minimum_deposit_usd", 100},
    });
    return config;
}

const Balances& previewBalances()
{
    // The key and the contract repeat those of previewConfig, which is how appendSupportedTokens
    // finds this balance for the preview token.
    static const Balances balances = {
        {"bsc", Json::objectOf({{"chain", "bsc"},
                                {"tokens", JsonArray{Json::objectOf({{"amount", 500},
                                                                     {"contract", kBscUsdt},
                                                                     {"symbol", "USDT"},
                                                                     {"usd_value", 500}})}}})},
    };
    return balances;
}

} // namespace kovra::VantriNewPosition
