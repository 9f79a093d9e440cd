#pragma once
// The rules of the screens after a swap is submitted: whether what the status poller learnt makes
// it failed or complete, the id its record is settled by, the fee rows of a reviewed swap, the
// explorer links and the completion notice. Pure functions of their inputs.
#include <optional>
#include <string>
#include <vector>

#include "Swap/SwapHandoff.hpp"
#include "Swap/SwapStatusPoller.hpp"
#include "Swap/SwapSubmitted.hpp"

namespace kovra::SwapOutcome {

// Exact texts: "success" in lower case is neither.
bool failed(const SwapSubmitted& swap, const SwapPollState& poll);
// A same-chain or Pyrin swap without an order or quote id is complete at once (there is nothing
// to follow), unless its receipt was not seen: then it stays pending. A cross-chain or WUlvar swap
// is complete only once its delivery is reported.
bool complete(const SwapSubmitted& swap, const SwapPollState& poll);
// Neither failed nor complete, and nothing more will be learnt on this screen: the poller gave up,
// or a cross-chain or WUlvar swap has no id to follow. Its record stays pending for later look-ups.
bool stillChecking(const SwapSubmitted& swap, const SwapPollState& poll);
// The id the stored record is settled by: the order id, else the hash. Never the quote id, which
// no record carries.
std::string finishId(const SwapSubmitted& swap);
// The swap with the poller's destination and payout hashes, both replaced.
SwapSubmitted finished(SwapSubmitted swap, const SwapPollState& poll);

struct FeeRow {
    std::string label;
    std::string value;
    bool operator==(const FeeRow&) const = default;
};
// A WUlvar swap's fee breakdown when its quote has one, else a single "Fee" row when there is a fee.
std::vector<FeeRow> feeRows(const SwapHandoff& execution);

// What the swap will sign, as the confirmation shows it before the first signature: the chain,
// the contract or address paid (in full), the approval's exact amount and spender, the coin sent
// beside it and the network fee in the chain's coin.
struct ReviewRow {
    std::string label;
    std::string value;
    bool address = false; // drawn in the address face, never shortened
    bool operator==(const ReviewRow&) const = default;
};
std::vector<ReviewRow> reviewRows(const SwapHandoff& execution, const SwapReview& review);
// A fee in the native coin's smallest units (18 places): "~0.000420 ETH", "<0.000001 ETH" below a
// millionth; "Unable to estimate" for a text that is no integer.
std::string nativeFee(std::string_view units, const std::string& symbol);

// The transaction page of a hash, only as an http or https link with the hash as one path
// segment; empty when the prefix is empty or no web address.
std::string transactionLink(const std::string& prefix, const std::string& hash);
// The destination prefix: the engine's, else for BNB Chain its explorer of the bundle settings.
std::string destinationPrefix(const std::string& enginePrefix, int64_t chainId);

// "1.5 ETH to 1520.25 USDT completed."
std::string completedBody(const SwapSubmitted& swap);

// The destination amount is the quote's, not one read from what arrived: it is shown as an
// estimate ("~1520.25") with this line beside it.
inline constexpr std::string_view estimateNote =
    "Estimated amount: what arrives may differ from the quote. The delivery transaction shows what was received.";
std::string estimatedAmount(const SwapSubmitted& swap);
// Any quoted amount text read as an estimate: "~" before it; "" stays "".
std::string estimatedAmount(const std::string& amount);

} // namespace kovra::SwapOutcome
