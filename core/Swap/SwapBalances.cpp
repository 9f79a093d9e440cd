// The swap form's signing account, balances and USD prices.
#include <algorithm>
#include <array>

#include "Accounts/AccountStore.hpp"
#include "Accounts/ChainCatalog.hpp"
#include "Encoding/Blanks.hpp"
#include "Encoding/TextCase.hpp"
#include "Encoding/Units.hpp"
#include "Network/EVMClient.hpp"
#include "Network/HTTPClient.hpp"
#include "Settings/BundleSettings.hpp"
#include "Swap/SwapBalances.hpp"
#include "Swap/SwapContext.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra {
namespace {

// A price answer holds one number; anything much larger is not one.
constexpr std::size_t maximumPriceAnswer = 64 << 10;

bool isLineBreak(char c) { return c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Trimmed of blanks and line breaks, as addresses typed into settings are.
std::string trimmed(std::string_view text)
{
    // Blanks and line breaks can alternate, so passes repeat until one removes nothing. A newline,
    // a space and another newline before an address take more than one pass.
    for (;;) {
        std::string_view cut = Blanks::trim(text);
        while (!cut.empty() && isLineBreak(cut.front())) cut.remove_prefix(1);
        while (!cut.empty() && isLineBreak(cut.back())) cut.remove_suffix(1);
        if (cut.size() == text.size()) return std::string(cut);
        text = cut;
    }
}

} // namespace

SwapBalances::SwapBalances(SwapContext& context) : context_(context) {}

const std::map<std::string, std::string>& SwapBalances::coingeckoIds()
{
    static const std::map<std::string, std::string> ids = [] {
        // Read once, at the first call, and kept for the life of the process. Without the setting
        // the id is empty, and usdPrice then gives 0 for ULVAR and WULVAR without a request.
        const std::string ulvar = BundleSettings::string(ulvarPriceIdSetting).value_or("");
        return std::map<std::string, std::string>{
            {"ARB", "arbitrum"},  {"AVAX", "avalanche-2"}, {"BASE", "ethereum"},   {"BNB", "binancecoin"},
            {"ETH", "ethereum"},  {"ULVAR", ulvar},        {"MATIC", "matic-network"}, {"OP", "optimism"},
            {"USDC", "usd-coin"}, {"USDT", "tether"},      {"WETH", "ethereum"},   {"WULVAR", ulvar},
        };
    }();
    return ids;
}

std::optional<AccountInfo> SwapBalances::swapAccount(int64_t chainId) const
{
    if (!context_.storage()) return std::nullopt;
    std::optional<AccountInfos> wallets;
    try {
        wallets = AccountStore(context_.storage()).infos();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!wallets) return std::nullopt;
    const auto& active = wallets->ACTIVE;
    auto first = [](const std::vector<AccountInfo>& list) {
        return list.empty() ? std::nullopt : std::optional<AccountInfo>(list.front());
    };
    if (chainId == SwapConstants::ulvarChainId()) {
        // The chain signs with EVM keys: an active Solana account never signs here, whatever else exists.
        if (active && (active->type == "Ulvar" || (active->type == "EVM" && wallets->Ulvar.empty()))) return active;
        // Reached, for example, when the active account is an EVM one but an Ulvar account is
        // stored: the first Ulvar account then signs, not the active one.
        if (auto ulvar = first(wallets->Ulvar)) return ulvar;
        return first(wallets->EVM);
    }
    if (active && active->type == "EVM") return active;
    return first(wallets->EVM);
}

std::vector<std::string> SwapBalances::rpcCandidates(const SwapNetwork& network) const
{
    std::vector<std::string> listed;
    if (context_.storage()) {
        try {
            // Overrides are keyed by the chain id as decimal text, so chain 10 is found under
            // "10". A failure to read them loses only the override; the addresses below are still
            // listed.
            const auto overrides = ChainCatalog::rpcOverrides(*context_.storage());
            auto chain = overrides.find(std::to_string(network.chainId));
            if (chain != overrides.end())
                if (auto rpc = chain->second.find("rpc"); rpc != chain->second.end()) {
                    // The user's address replaces the built-in one only when it is a web address.
                    std::string url = trimmed(rpc->second);
                    if (WalletTokens::isWebLink(url)) listed.push_back(std::move(url));
                }
        } catch (const std::exception&) {
        }
    }
    // May be blank after trimming; the loop below drops empty entries.
    listed.push_back(trimmed(network.rpc));
    if (auto fallback = context_.endpoints().fallbackRPC.find(network.chainId); fallback != context_.endpoints().fallbackRPC.end())
        listed.insert(listed.end(), fallback->second.begin(), fallback->second.end());

    std::vector<std::string> candidates;
    // The first occurrence keeps its place, so the order of preference survives. The comparison is
    // by exact text: one address with and without a final slash counts as two.
    for (std::string& url : listed)
        if (!url.empty() && std::find(candidates.begin(), candidates.end(), url) == candidates.end())
            candidates.push_back(std::move(url));
    return candidates;
}

std::optional<std::string> SwapBalances::balance(const SwapNetwork& network, std::string_view wallet,
                                                const SwapToken& token) const
{
    if (wallet.empty()) return "0";
    for (const std::string& url : rpcCandidates(network)) {
        // Only the user's override was checked for being a web address when listed; the network's
        // own address and the fallbacks are checked here.
        if (!WalletTokens::isWebLink(url)) continue;
        try {
            EVMClient client(url, static_cast<uint64_t>(network.chainId), context_.session(), context_.clock());
            const UIntBytes value = token.isNative ? client.balance(TextCase::lower(wallet))
                                                   : client.tokenBalance(token.tokenAddress, wallet);
            // The raw integer is scaled by the token's decimals: 1500000000000000000 with 18
            // decimals gives "1.5".
            return Units::ethersFormat(value.description(), static_cast<int>(token.decimals));
        } catch (const std::exception&) {
            // The next address may answer.
        }
    }
    return std::nullopt;
}

double SwapBalances::usdPrice(std::string_view symbol)
{
    // The stablecoin test, the cache and the id table all use this upper-case key, so "eth" and
    // "ETH" share one cached price.
    const std::string key = TextCase::upper(symbol);
    if (key == "USDT" || key == "USDC") return 1.0;
    {
        std::lock_guard lock(lock_);
        auto cached = priceCache_.find(key);
        // The comparison is strict: a price 59 seconds old is reused, one exactly 60 seconds old
        // is asked for again.
        if (cached != priceCache_.end() && context_.clock().now() - cached->second.second < priceLifetime)
            return cached->second.first;
    }
    auto id = coingeckoIds().find(key);
    if (id == coingeckoIds().end() || id->second.empty()) return 0;
    Json reply;
    try {
        HTTPClient http(context_.endpoints().coingecko, context_.session());
        // Must be set before the request below, as it bounds that answer to 65,536 bytes.
        http.maximumResponseBytes = maximumPriceAnswer;
        reply = http.json(HTTPClient::Method::get, "api/v3/simple/price", {{"ids", id->second}, {"vs_currencies", "usd"}});
    } catch (const std::exception&) {
        return 0;
    }
    if (!reply.isObject()) return 0;
    // The answer is keyed by coin id, not by symbol: {"ethereum":{"usd":2000}} prices ETH at 2000.
    // WETH asks for the same id but has its own cache entry.
    const Json* coin = reply.find(id->second);
    const Json* usd = coin && coin->isObject() ? coin->find("usd") : nullptr;
    // An object without a usable number gives 0, and that zero is cached below. The earlier
    // returns store nothing, so the next call after them asks again.
    const double price = usd && usd->isNumber() ? usd->number().value_or(0) : 0;
    std::lock_guard lock(lock_);
    // The time is taken after the reply, so the minute runs from the answer's arrival. Threads
    // that asked at once each write, and the last one stays.
    priceCache_[key] = {price, context_.clock().now()};
    return price;
}

} // namespace kovra
