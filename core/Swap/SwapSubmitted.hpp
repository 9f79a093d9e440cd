#pragma once
// A swap the engine accepted, as the processing and success screens show it: both sides as the
// user reviewed them, the engine's hash and ids, and what following it later found. A plain value.
#include <cstdint>
#include <optional>
#include <string>

#include "Swap/SwapHandoff.hpp"
#include "Swap/SwapRecords.hpp"

namespace kovra {

struct SwapSubmitted {
    std::string fromAmount; // as reviewed
    int64_t fromChainId = 0;
    bool fromIsNative = false;
    std::optional<std::string> fromLogoURI;
    std::string fromNetworkSymbol;
    std::string fromSymbol;
    std::string fromTokenAddress;
    std::string hash;
    std::optional<std::string> orderId;
    std::optional<std::string> quoteId;
    SwapType swapType = SwapType::unsupported;
    std::string toAmount; // the quoted output, not a measured one
    int64_t toChainId = 0;
    bool toIsNative = false;
    std::optional<std::string> toLogoURI;
    std::string toNetworkSymbol;
    std::string toSymbol;
    std::string toTokenAddress;
    std::optional<std::string> fulfilledTxHash; // filled from the status poller
    std::optional<std::string> payoutTxHash;
    // Broadcast, but its receipt was not seen in time: it may still be mined, so it is followed,
    // never sent again.
    bool pending = false;
    std::optional<std::string> notice; // the engine's sentence beside a swap that stands

    // The sides drawn for the record (decimals 18; the network named by its symbol).
    SwapToken fromToken() const;
    SwapNetwork fromNetwork() const;
    SwapToken toToken() const;
    SwapNetwork toNetwork() const;

    bool operator==(const SwapSubmitted&) const = default;
};

} // namespace kovra
