#pragma once
// The swap engine's client of the maker's swap backend: the wrapped-Ulvar swap (quote, execution
// start, status), the generic swap request, the wrapped-Ulvar deposit address, the Pyrin exchange's
// token list, the swappable tokens of a chain and the bookkeeping of deBridge swaps. Answers are
// envelopes {status, data, message}; only the status "success" is a success. Every call but
// swapHistory and supportedTokens turns a failure into its empty result and never throws. Calls
// block; the engine runs them on its workers.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Base/Bytes.hpp"
#include "Network/HTTPClient.hpp"

namespace kovra {

class SwapBackendClient {
public:
    using Token = std::optional<SecretString>; // a bearer token; none or empty sends none

    SwapBackendClient(std::string origin, std::shared_ptr<URLSession> session);
    SwapBackendClient(const SwapBackendClient&) = delete;
    SwapBackendClient& operator=(const SwapBackendClient&) = delete;

    // The payload when it is an object.
    std::optional<Json> dexTokenQuote(const Json& params, const Token& jwt);
    bool initiateSwapExecution(std::string_view quoteId, std::string_view txHash, const Token& jwt);
    bool submitSwapRequest(const Json& body, const Token& jwt);
    // Asks by the quote id when one is given (even empty), else by the order id, else with no query.
    std::optional<Json> wulvarSwapStatus(const std::optional<std::string>& quoteId,
                                         const std::optional<std::string>& orderId);
    // data.configMap."WULVAR_ETH_SWAP_SIGNER" when it is a text.
    std::optional<std::string> wulvarDepositAddress();
    // The payload itself (null when absent).
    std::optional<Json> pyrinDexTokens();
    bool logDeBridgeSwapTxInitiate(const Json& body);
    // The whole answer object ({} for any other value). Throws the HTTPClient errors.
    Json swapHistory(std::string_view address, int64_t page, int64_t limit);
    // Sent and forgotten: the answer and any failure are dropped.
    void logSwapInitiate(const Json& body);
    void logSwapComplete(std::string_view orderId, std::string_view fulfilledTxHash, int64_t fulfilledTimestamp);
    // The whole answer of the swappable networks. Throws the HTTPClient errors.
    Json supportedNetworks();
    // The whole answer of the chain's token list (the backend's chain id). Throws the HTTPClient errors.
    Json supportedTokens(int64_t backendChainId);

private:
    // The envelope's payload on success; none for any failure.
    std::optional<Json> envelope(HTTPClient::Method method, std::string_view path, const HTTPQuery& query = {},
                                 const std::optional<Json>& body = std::nullopt, const Token& jwt = std::nullopt);

    HTTPClient http_;
};

} // namespace kovra
