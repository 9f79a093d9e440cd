#pragma once
// What the swap form hands on once the user has reviewed a swap: the quote and both sides as the
// user saw them, the exact amount and the wallet. The run that carries it out is keyed by its
// execution id, so one review never becomes two swaps. A plain value; it holds no key.
#include <optional>
#include <string>

#include "Swap/SwapQuote.hpp"
#include "Swap/SwapRecords.hpp"
#include "Swap/SwapReview.hpp"

namespace kovra {

struct SwapHandoff {
    SwapQuote quote;            // the quote on the form when the user pressed the main button
    double inputUsdValue = 0;   // display only
    SwapSelection source;
    SwapSelection dest;
    SwapType swapType = SwapType::unsupported;
    std::string tokenAmount;    // whole source units, plain decimal text ("100", "0.05000000")
    std::string walletAddress;  // the wallet on the source chain
    std::string executionId;    // 36 characters, lower case; new at every review
    // What the engine said it will sign (contract, approval, value, fee), shown before the user
    // confirmed; the run refuses without it and signs nothing outside it.
    std::optional<SwapReview> review;
    // The user accepted, in a review that said Kovra could not read the swap's call, that it is
    // signed unread (SwapReview::callUnread).
    bool unreadCallAccepted = false;
    bool operator==(const SwapHandoff&) const = default;
};

} // namespace kovra
