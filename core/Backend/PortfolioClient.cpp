#include "Backend/PortfolioClient.hpp"

#include <algorithm>
#include <cmath>

#include "Base/CancelToken.hpp"
#include "Encoding/TextCase.hpp"
#include "Encoding/Units.hpp"
#include "Keys/Accounts.hpp"
#include "Settings/BundleSettings.hpp"
#include "Vantri/VantriEnv.hpp"
#include "Wallet/TokenIcons.hpp"

namespace kovra {
namespace {

std::string textOf(const Json& object, std::string_view key)
{
    const Json* value = object.find(key);
    return value && value->isString() ? *value->string() : std::string();
}

// The decimal text of a string member; a number or anything else counts as 0.
double decimalText(const Json& object, std::string_view key)
{
    const Json* value = object.find(key);
    if (!value || !value->isString()) return 0;
    auto number = Units::readDouble(*value->string());
    return number && std::isfinite(*number) ? *number : 0;
}

bool isAssetList(const Json* assets)
{
    if (!assets || !assets->isArray()) return false;
    for (const Json& asset : *assets->array())
        if (!asset.isObject()) return false;
    return true;
}

} // namespace

PortfolioClient::Endpoints PortfolioClient::Endpoints::standard()
{
    return {VantriEnv::apiBaseURL(), BundleSettings::string("makerApiOrigin").value_or(""),
            BundleSettings::string(TokenIcons::logoRootSetting).value_or("")};
}

const std::map<std::string, std::string, std::less<>>& PortfolioClient::chains()
{
    static const std::map<std::string, std::string, std::less<>> table{
        {"eth", "ETH"}, {"bsc", "BNB"}, {"polygon", "MATIC"}, {"optimism", "OP"},
        {"avalanche", "AVAX"}, {"arbitrum", "ARB"}, {"base", "BASE"}};
    return table;
}

bool PortfolioClient::covers(std::string_view networkSymbol)
{
    const std::string wanted = TextCase::upper(networkSymbol);
    for (const auto& [name, symbol] : chains())
        if (symbol == wanted) return true;
    return false;
}

const std::map<std::string, std::string, std::less<>>& PortfolioClient::trustWalletChains()
{
    static const std::map<std::string, std::string, std::less<>> table{
        {"ETH", "ethereum"}, {"BNB", "smartchain"}, {"MATIC", "polygon"}, {"AVAX", "avalanchec"},
        {"OP", "optimism"},  {"ARB", "arbitrum"},   {"BASE", "base"}};
    return table;
}

PortfolioClient::PortfolioClient(std::shared_ptr<URLSession> session, const Clock& clock,
                                 std::shared_ptr<PriceCache> priceCache, Endpoints endpoints)
    : vantri_(endpoints.vantriAPI, session, {}, 15),
      ulvar_(endpoints.priceAPIOrigin + (endpoints.priceAPIOrigin.ends_with('/') ? "" : "/") + "api/v2/price",
             session, {}, 30),
      clock_(clock), priceCache_(std::move(priceCache)), logoRoot_(std::move(endpoints.logoRoot))
{
}

std::optional<PortfolioClient::Token> PortfolioClient::token(const Json& asset, std::string_view logoRoot)
{
    const Json* chain = asset.find("chain");
    if (!chain || !chain->isString()) return std::nullopt;
    auto found = chains().find(*chain->string());
    if (found == chains().end()) return std::nullopt;

    Token token;
    token.networkSymbol = found->second;
    token.tokenAddress = textOf(asset, "contractAddress");
    token.icon = textOf(asset, "logo");
    if (token.icon.empty() && token.tokenAddress.size() == 42 && !logoRoot.empty()) {
        if (auto folder = trustWalletChains().find(token.networkSymbol); folder != trustWalletChains().end()) {
            std::string root(logoRoot);
            if (!root.ends_with('/')) root += '/';
            token.icon = root + "blockchains/" + folder->second + "/assets/" + Accounts::checksum(token.tokenAddress) +
                         "/logo.png";
        }
    }
    token.symbol = textOf(asset, "symbol");
    token.name = textOf(asset, "name");
    token.balance = decimalText(asset, "balance");
    const Json* price = asset.find("tokenPrice");
    token.usdRate = price && price->isNumber() ? price->number().value_or(0) : 0;
    token.decimals = 18;
    if (const Json* decimals = asset.find("decimals"); decimals && decimals->numberValue()) {
        if (auto exact = decimals->numberValue()->int64()) token.decimals = *exact;
    }
    token.isNative = textOf(asset, "type") == "NATIVE";
    return token;
}

std::vector<PortfolioClient::Token> PortfolioClient::fallback(const std::string& key) const
{
    // Only ever the list of the wallet asked about: another wallet's holdings must never appear.
    std::lock_guard lock(mutex_);
    if (cache_ && cache_->wallet == key) return cache_->tokens;
    return {};
}

std::vector<PortfolioClient::Token> PortfolioClient::tokens(std::string_view wallet, bool refresh)
{
    const std::string key = TextCase::lower(wallet);
    // The list covers EVM chains only: for any other address (a Solana account) the backend can
    // only refuse, so it is not asked.
    if (!Accounts::isEVMAddress(key)) return {};
    {
        std::lock_guard lock(mutex_);
        auto now = clock_.now();
        if (!refresh && cache_ && cache_->wallet == key && now < cache_->expires) return cache_->tokens;
        auto last = lastRequest_.find(key);
        // A caller already called off asks nothing and leaves no floor behind: its load was
        // replaced, and the load that replaced it (a refresh after a transfer) must be able to ask.
        // Checked under the lock that clearCache() takes, so a cancel followed by a clear always wins.
        const bool calledOff = CancelToken::current().isCancelled();
        if (calledOff || (last != lastRequest_.end() && now - last->second < requestFloor)) {
            return cache_ && cache_->wallet == key ? cache_->tokens : std::vector<Token>{};
        }
        lastRequest_[key] = now;
    }

    Json reply;
    try {
        HTTPQuery query{{"wallet", std::string(wallet)}};
        if (refresh) query["refresh"] = "true";
        reply = vantri_.json(HTTPClient::Method::get, "portfolio", query);
    } catch (const std::exception&) {
        // A request its caller cancelled asked nothing of the backend worth waiting out: the next
        // caller (the load that replaced it) asks at once rather than getting the fallback.
        if (CancelToken::current().isCancelled()) {
            std::lock_guard lock(mutex_);
            lastRequest_.erase(key);
        }
        return fallback(key);
    }
    const Json* success = reply.isObject() ? reply.find("success") : nullptr;
    const Json* data = reply.isObject() ? reply.find("data") : nullptr;
    const Json* assets = data && data->isObject() ? data->find("assets") : nullptr;
    if (!success || success->boolean() != true || !isAssetList(assets)) return fallback(key);

    std::vector<Token> list;
    for (const Json& asset : *assets->array())
        if (auto token = PortfolioClient::token(asset, logoRoot_)) list.push_back(std::move(*token));

    std::vector<PriceCache::Quote> quotes;
    quotes.reserve(list.size());
    for (const auto& token : list) quotes.push_back({token.symbol, token.usdRate});
    {
        std::lock_guard lock(mutex_);
        cache_ = Cached{key, list, clock_.now() + cacheLifetime};
    }
    // The Ulvar price goes into the same replacement: set alone would leave the Ulvar rows unpriced
    // to every reader until a second write.
    const bool listPricesUlvar = std::any_of(quotes.begin(), quotes.end(), [](const PriceCache::Quote& quote) {
        return TextCase::upper(quote.symbol) == "ULVAR" && quote.usdRate && *quote.usdRate > 0;
    });
    if (!listPricesUlvar) {
        {
            std::lock_guard lock(mutex_);
            ulvarPrice_.reset();
        }
        if (auto price = fetchUlvarPrice(); price && *price > 0) {
            quotes.push_back({"ULVAR", price});
            quotes.push_back({"WULVAR", price});
        }
    }
    priceCache_->set(quotes);
    return list;
}

std::optional<double> PortfolioClient::fetchUlvarPrice()
{
    {
        std::lock_guard lock(mutex_);
        if (ulvarPrice_ && *ulvarPrice_ > 0) return ulvarPrice_;
    }
    Json reply;
    try {
        reply = ulvar_.json(HTTPClient::Method::get, "ulvar_getUlvarCoinMarketPrice");
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!reply.isObject()) return std::nullopt;
    std::optional<double> price;
    if (const Json* data = reply.find("data")) {
        if (data->isNumber()) price = data->number();
        else if (data->isString()) price = Units::readDouble(*data->string());
    }
    std::lock_guard lock(mutex_);
    if (price && std::isfinite(*price)) ulvarPrice_ = price;
    return ulvarPrice_;
}

void PortfolioClient::clearCache()
{
    std::lock_guard lock(mutex_);
    // The list no longer answers as fresh, but stays the wallet's fallback: a refresh whose request
    // fails or is cancelled must not leave the wallet without its holdings.
    if (cache_) cache_->expires = Clock::WallTime{};
    lastRequest_.clear();
}

std::map<std::string, double> PortfolioClient::prices() const
{
    std::lock_guard lock(mutex_);
    std::map<std::string, double> out;
    if (cache_) {
        for (const auto& token : cache_->tokens)
            if (token.usdRate > 0) out[TextCase::upper(token.symbol)] = token.usdRate;
    }
    if (ulvarPrice_) {
        out["ULVAR"] = *ulvarPrice_;
        out["WULVAR"] = *ulvarPrice_;
    }
    return out;
}

std::optional<double> PortfolioClient::ulvarPrice() const
{
    std::lock_guard lock(mutex_);
    return ulvarPrice_;
}

} // namespace kovra
