/*
 * Sends the swap engine's requests to one origin. Calls that go through envelope get the payload
 * of a successful answer or none, with failures swallowed; they then narrow it to an object, a
 * text or a plain yes or no, or drop it. swapHistory, supportedNetworks and supportedTokens use
 * the HTTP client directly, so they return the envelope with its status unexamined and let request
 * errors through. No answer is kept between calls, and the bearer token is passed in with each
 * call that uses one.
 */
#include "Backend/SwapBackendClient.hpp"

#include "Backend/BackendHTTP.hpp"

namespace kovra {
namespace {

using Method = HTTPClient::Method;

std::optional<Json> objectOnly(std::optional<Json> payload)
{
    if (payload && payload->isObject()) return payload;
    return std::nullopt;
}

} // namespace

// Three calls carry a bearer token: the requests stay on the origin.
SwapBackendClient::SwapBackendClient(std::string origin, std::shared_ptr<URLSession> session)
    : http_(BackendHTTP::make(std::move(origin), std::move(session)))
{
}

std::optional<Json> SwapBackendClient::envelope(Method method, std::string_view path, const HTTPQuery& query,
                                                const std::optional<Json>& body, const Token& jwt)
{
    HTTPHeaderMap headers;
    // An empty token adds no header, so the request goes out without one rather than with a bare
    // "Bearer ".
    if (jwt && !jwt->empty()) headers["Authorization"] = "Bearer " + std::string(jwt->reveal());
    try {
        Json answer = http_.json(method, path, query, body, headers);
        const Json* status = answer.find("status");
        // The match is exact: a missing status, a Boolean true or "Success" counts as failure.
        if (!status || !status->string() || *status->string() != "success") return std::nullopt;
        const Json* data = answer.find("data");
        // A success without data gives a present optional holding null, not none. The yes-or-no
        // calls rely on this: {"status": "success"} makes has_value() true, while objectOnly turns
        // the same answer into none.
        return data ? *data : Json();
    } catch (const std::exception&) {
        // The engine turns a missing result into its own sentence.
        return std::nullopt;
    }
}

std::optional<Json> SwapBackendClient::dexTokenQuote(const Json& params, const Token& jwt)
{
    return objectOnly(envelope(Method::post, "api/v2/wulvar-swap/ulvar_generateQuote", {}, params, jwt));
}

// False does not prove that the backend never got the call: a lost answer and a refusal look alike
// here, which matters to a caller that would repeat it.
bool SwapBackendClient::initiateSwapExecution(std::string_view quoteId, std::string_view txHash, const Token& jwt)
{
    Json body = Json::objectOf({{"quoteId", Json(quoteId)}, {"txHash", Json(txHash)}});
    return envelope(Method::post, "api/v2/wulvar-swap/ulvar_initiateSwapExecution", {}, body, jwt).has_value();
}

bool SwapBackendClient::submitSwapRequest(const Json& body, const Token& jwt)
{
    return envelope(Method::post, "api/v2/swap/ulvar_submitSwapRequest", {}, body, jwt).has_value();
}

std::optional<Json> SwapBackendClient::wulvarSwapStatus(const std::optional<std::string>& quoteId,
                                                        const std::optional<std::string>& orderId)
{
    // One id goes out at a time: with both given, orderId is not sent.
    HTTPQuery query;
    if (quoteId) query["quoteId"] = *quoteId;
    else query["orderId"] = orderId;
    return objectOnly(envelope(Method::get, "api/v2/wulvar-swap/ulvar_getSwapStatus", query));
}

std::optional<std::string> SwapBackendClient::wulvarDepositAddress()
{
    auto payload = envelope(Method::get, "api/v2/swap/ulvar_getSwapUlvarLiquidityLimit");
    // These pointers lead into payload, which must outlive them; the return copies the text out.
    const Json* config = payload ? payload->find("configMap") : nullptr;
    const Json* signer = config ? config->find("WULVAR_ETH_SWAP_SIGNER") : nullptr;
    if (!signer || !signer->string()) return std::nullopt;
    return *signer->string();
}

std::optional<Json> SwapBackendClient::pyrinDexTokens()
{
    // One fixed page with a limit of 100 is asked for; no later page is fetched.
    const HTTPQuery query = {{"page", "1"}, {"limit", "100"}, {"version", "2"}, {"search", ""}, {"categoryId", "0"}};
    return envelope(Method::get, "api/v2/pyrin-pools/ulvar_fetchMultiSwapTokens", query);
}

bool SwapBackendClient::logDeBridgeSwapTxInitiate(const Json& body)
{
    return envelope(Method::post, "api/v2/debridge-swap/ulvar_postDeBridgeSwapTxInitiate", {}, body).has_value();
}

Json SwapBackendClient::swapHistory(std::string_view address, int64_t page, int64_t limit)
{
    const HTTPQuery query = {
        {"address", std::string(address)}, {"page", std::to_string(page)}, {"limit", std::to_string(limit)}};
    Json answer = http_.json(Method::get, "api/v2/debridge-swap/ulvar_getDeBridgeSwapHistory", query);
    return answer.isObject() ? answer : Json::emptyObject();
}

void SwapBackendClient::logSwapInitiate(const Json& body)
{
    // envelope swallows the failures, so dropping its result leaves the caller no sign of one.
    envelope(Method::post, "api/v2/debridge-swap/ulvar_postDeBridgeSwapInitiate", {}, body);
}

void SwapBackendClient::logSwapComplete(std::string_view orderId, std::string_view fulfilledTxHash,
                                        int64_t fulfilledTimestamp)
{
    Json body = Json::objectOf({{"orderId", Json(orderId)},
                                {"fulfilledTxHash", Json(fulfilledTxHash)},
                                {"fulfilledTimestamp", Json(fulfilledTimestamp)}});
    envelope(Method::post, "api/v2/debridge-swap/ulvar_postDeBridgeSwapComplete", {}, body);
}

Json SwapBackendClient::supportedNetworks()
{
    return http_.json(Method::get, "api/v2/wulvar-swap/ulvar_getSupportedNetworks");
}

Json SwapBackendClient::supportedTokens(int64_t backendChainId)
{
    return http_.json(Method::get, "api/v2/wulvar-swap/ulvar_getSupportedTokens",
                      {{"chainId", std::to_string(backendChainId)}});
}

} // namespace kovra
