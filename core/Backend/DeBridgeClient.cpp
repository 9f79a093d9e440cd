/*
 * Builds the query for each swap request and reads the answers of the order API. Quotes and
 * transactions share the two query builders, so a transaction asks for the same swap as its quote,
 * with the addresses added; their failures reach the caller as exceptions. The other calls go
 * through lookup(), which turns a failure into none. tokens() and supportedChains() look in their
 * cache first, release the lock for the request, then take it again to store the reply or fall
 * back on the older list.
 */
#include "Backend/DeBridgeClient.hpp"

#include "Backend/BackendHTTP.hpp"

namespace kovra {
namespace {

using Method = HTTPClient::Method;

// All or nothing: one item that is not an object empties the whole result, so [{}, 3] gives no
// items rather than one. An empty result therefore does not tell an empty array from a bad one.
std::vector<Json> objects(const Json& value)
{
    std::vector<Json> out;
    if (!value.isArray()) return out;
    for (const Json& item : *value.array())
        if (!item.isObject()) return {};
    return *value.array();
}

// The amount stays text from the caller to the query, so a large integer loses no digits to a
// number type. Slippage has no place here, unlike in sameChain().
HTTPQuery crossChain(int64_t srcChainId, std::string_view srcToken, int64_t dstChainId, std::string_view dstToken,
                     std::string_view amount)
{
    return {{"srcChainId", std::to_string(srcChainId)},
            {"srcChainTokenIn", std::string(srcToken)},
            {"srcChainTokenInAmount", std::string(amount)},
            {"dstChainId", std::to_string(dstChainId)},
            {"dstChainTokenOut", std::string(dstToken)},
            {"dstChainTokenOutAmount", "auto"},
            {"prependOperatingExpense", "true"}};
}

HTTPQuery sameChain(int64_t chainId, std::string_view tokenIn, std::string_view tokenOut, std::string_view amount,
                    int64_t slippage)
{
    return {{"chainId", std::to_string(chainId)},
            {"tokenIn", std::string(tokenIn)},
            {"tokenOut", std::string(tokenOut)},
            {"tokenInAmount", std::string(amount)},
            {"slippage", std::to_string(slippage)}};
}

} // namespace

// A public API without credentials: redirects may lead anywhere within http/https.
DeBridgeClient::DeBridgeClient(std::string baseURL, std::shared_ptr<URLSession> session, const Clock& clock)
    : http_(BackendHTTP::make(std::move(baseURL), std::move(session), {{"Accept", "application/json"}}, false)),
      clock_(clock)
{
}

Json DeBridgeClient::sameChainQuote(int64_t chainId, std::string_view tokenIn, std::string_view tokenOut,
                                    std::string_view amount, int64_t slippage)
{
    return http_.json(Method::get, "chain/estimation", sameChain(chainId, tokenIn, tokenOut, amount, slippage));
}

Json DeBridgeClient::sameChainTx(int64_t chainId, std::string_view tokenIn, std::string_view tokenOut,
                                 std::string_view amount, int64_t slippage, std::string_view sender,
                                 std::string_view receiver)
{
    // Starting from the quote's own builder keeps both requests in step. Neither address has a
    // fallback here, unlike the receiver in crossChainTx().
    HTTPQuery query = sameChain(chainId, tokenIn, tokenOut, amount, slippage);
    query["tokenInSender"] = std::string(sender);
    query["tokenOutRecipient"] = std::string(receiver);
    return http_.json(Method::get, "chain/transaction", query);
}

Json DeBridgeClient::crossChainQuote(int64_t srcChainId, std::string_view srcToken, int64_t dstChainId,
                                     std::string_view dstToken, std::string_view amount)
{
    // The same path as crossChainTx(); what makes this a quote is that no wallet, recipient or
    // authority address is sent.
    return http_.json(Method::get, "dln/order/create-tx", crossChain(srcChainId, srcToken, dstChainId, dstToken, amount));
}

Json DeBridgeClient::crossChainTx(int64_t srcChainId, std::string_view srcToken, int64_t dstChainId,
                                  std::string_view dstToken, std::string_view amount, std::string_view wallet,
                                  std::optional<std::string_view> receiver)
{
    // The holder gets both the tokens and the authority over the order on the destination chain,
    // while the source side stays with the wallet. With wallet A and receiver B, the source
    // authority is A and the recipient and destination authority are B; without a receiver all
    // three are A.
    const std::string holder(receiver && !receiver->empty() ? *receiver : wallet);
    HTTPQuery query = crossChain(srcChainId, srcToken, dstChainId, dstToken, amount);
    query["srcChainOrderAuthorityAddress"] = std::string(wallet);
    query["dstChainTokenOutRecipient"] = holder;
    query["dstChainOrderAuthorityAddress"] = holder;
    return http_.json(Method::get, "dln/order/create-tx", query);
}

// Callers cannot tell a refused request from a lost connection or an unreadable reply: each gives
// none.
std::optional<Json> DeBridgeClient::lookup(std::string_view path, const HTTPQuery& query)
{
    try {
        return http_.json(Method::get, path, query);
    } catch (const std::exception&) {
        // Lookups fall back to what the caller already has.
        return std::nullopt;
    }
}

std::optional<std::string> DeBridgeClient::orderId(std::string_view fromTx)
{
    auto reply = lookup("dln/tx/" + BackendHTTP::segment(fromTx) + "/order-ids");
    const Json* ids = reply ? reply->find("orderIds") : nullptr;
    if (!ids || !ids->isArray()) return std::nullopt;
    // Each id is checked before the first is taken, so ["a", 5] gives none although its first
    // entry is usable.
    for (const Json& id : *ids->array())
        if (!id.string()) return std::nullopt;
    // front() on an empty array is undefined, so a transaction without orders has to leave here.
    if (ids->array()->empty()) return std::nullopt;
    return *ids->array()->front().string();
}

std::optional<Json> DeBridgeClient::orderStatus(std::string_view orderId)
{
    auto reply = lookup("dln/order/" + BackendHTTP::segment(orderId) + "/status");
    // Valid JSON that is not an object, such as the null of an empty body, counts as no status.
    if (reply && reply->isObject()) return reply;
    return std::nullopt;
}

std::vector<Json> DeBridgeClient::tokens(int64_t chainId)
{
    {
        // This block ends before the request so that a slow reply does not hold up other callers.
        // Two callers may thus both miss and both ask; the later one to finish sets the entry.
        std::lock_guard lock(lock_);
        auto cached = tokensCache_.find(chainId);
        if (cached != tokensCache_.end() && clock_.now() < cached->second.second) return cached->second.first;
    }
    auto reply = lookup("token-list", {{"chainId", std::to_string(chainId)}});
    std::lock_guard lock(lock_);
    // A failed refresh serves the old list whatever its age and leaves its expiry alone, so the
    // next call asks again.
    if (!reply || !reply->isObject()) {
        auto stale = tokensCache_.find(chainId);
        return stale == tokensCache_.end() ? std::vector<Json>{} : stale->second.first;
    }
    // A "tokens" map of objects; any other shape is an empty list, cached all the same.
    std::vector<Json> list;
    if (const Json* map = reply->find("tokens"); map && map->isObject()) {
        // Only the values are kept, not the map's keys. One value that is not an object also drops
        // those already collected.
        for (const auto& member : *map->object()) {
            if (!member.value.isObject()) {
                list.clear();
                break;
            }
            list.push_back(member.value);
        }
    }
    // The lifetime counts from the reply's arrival, not from the start of the request.
    tokensCache_[chainId] = {list, clock_.now() + cacheLifetime};
    return list;
}

std::vector<Json> DeBridgeClient::supportedChains()
{
    {
        std::lock_guard lock(lock_);
        if (chainsCache_ && clock_.now() < chainsCache_->second) return objects(chainsCache_->first);
    }
    auto reply = lookup("supported-chains-info");
    // This points into reply, which must stay alive until the array is copied into the cache
    // below.
    const Json* chains = reply ? reply->find("chains") : nullptr;
    std::lock_guard lock(lock_);
    // objects() gives an empty result for [] and for a bad array alike, so the emptiness test
    // tells them apart: [] is cached as a real answer, while [{}, 1] is rejected and the earlier
    // list stays. tokens() differs, as it caches an empty list for a bad map.
    if (chains && chains->isArray() && (chains->array()->empty() || !objects(*chains).empty())) {
        chainsCache_ = std::make_pair(*chains, clock_.now() + cacheLifetime);
        return objects(*chains);
    }
    // The last good list is served even when expired, and its expiry is not renewed, so the next
    // call tries the request again.
    return chainsCache_ ? objects(chainsCache_->first) : std::vector<Json>{};
}

} // namespace kovra
