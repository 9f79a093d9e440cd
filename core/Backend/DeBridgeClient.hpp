#pragma once
// A client of deBridge's public DLN order API: same-chain and cross-chain quotes and transactions
// (the API's JSON handed back as it came), the order ids of a source transaction, an order's
// status, a chain's token list and the supported chains. Lookups never fail: they fall back to
// none, a stale cached list or an empty one. Token and chain lists are kept for ten minutes under
// a lock, never held across a request, so one client may serve several workers. Calls block.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Base/Clock.hpp"
#include "Network/HTTPClient.hpp"

namespace kovra {

class DeBridgeClient {
public:
    static constexpr int64_t defaultSlippage = 1;
    static constexpr std::chrono::seconds cacheLifetime{600};
    // The bundle setting naming the API's base address (the swap engine's too).
    static constexpr std::string_view baseSetting = "debridgeApiBase";

    // The clock must outlive the client.
    DeBridgeClient(std::string baseURL, std::shared_ptr<URLSession> session, const Clock& clock = Clock::system());
    DeBridgeClient(const DeBridgeClient&) = delete;
    DeBridgeClient& operator=(const DeBridgeClient&) = delete;

    // These four throw the HTTPClient errors and the transport's.
    Json sameChainQuote(int64_t chainId, std::string_view tokenIn, std::string_view tokenOut, std::string_view amount,
                        int64_t slippage = defaultSlippage);
    Json sameChainTx(int64_t chainId, std::string_view tokenIn, std::string_view tokenOut, std::string_view amount,
                     int64_t slippage, std::string_view sender, std::string_view receiver);
    Json crossChainQuote(int64_t srcChainId, std::string_view srcToken, int64_t dstChainId, std::string_view dstToken,
                         std::string_view amount);
    // Without a receiver (or with an empty one) the wallet receives and holds the order.
    Json crossChainTx(int64_t srcChainId, std::string_view srcToken, int64_t dstChainId, std::string_view dstToken,
                      std::string_view amount, std::string_view wallet,
                      std::optional<std::string_view> receiver = std::nullopt);

    // The first order the transaction created. The hash and the id go into the path as one
    // escaped segment each.
    std::optional<std::string> orderId(std::string_view fromTx);
    std::optional<Json> orderStatus(std::string_view orderId);
    std::vector<Json> tokens(int64_t chainId);
    std::vector<Json> supportedChains();

private:
    // The reply as JSON (an empty body is null); none for any failure.
    std::optional<Json> lookup(std::string_view path, const HTTPQuery& query = {});

    HTTPClient http_;
    const Clock& clock_;
    std::mutex lock_;
    std::optional<std::pair<Json, Clock::WallTime>> chainsCache_;
    std::map<int64_t, std::pair<std::vector<Json>, Clock::WallTime>> tokensCache_;
};

} // namespace kovra
