#pragma once
// What a swap will sign, learnt before the first signature so that the user sees it: the chain,
// the address the swap transaction goes to, where the coin sold is paid, the approval with its
// spender and exact amount, the native value sent beside it and the network fee. The run carries
// the review it was confirmed with and refuses any signature outside it. A plain value.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kovra {

struct SwapReview {
    int64_t chainId = 0;      // the chain every signature is for (the engine's id)
    std::string target;       // the contract, router or deposit address the swap transaction calls or pays
    std::string payee;        // where the coin sold goes when that is not the target (a token transfer's
                              // recipient, the deposit address a bridge delivers to); empty otherwise
    std::string spender;      // the approval's spender; empty when no approval is asked
    std::string approvalUnits; // its exact amount, smallest source units
    std::string valueUnits = "0"; // native coin sent with the swap transaction, smallest units
    // The estimated network fee of every transaction the swap signs (approval included) in the
    // native coin's smallest units; empty when the node could not estimate the swap itself before
    // its approval is mined (then approvalFeeUnits holds the approval's part).
    std::string feeUnits;
    std::string approvalFeeUnits;
    // The most per gas unit those fees were priced at (wei): the run signs nothing above the
    // reviewed fee of each transaction, nor above this price where a fee could not be estimated.
    std::string feePerGasUnits{};

    // What the swap transaction itself says, read from its call data: where the outcome goes, on
    // which chain, and at least how much of the token bought (smallest units). Empty when the
    // call could not be read.
    std::string receiver{};
    int64_t receiverChainId = 0;
    std::string minimumOutputUnits{};
    // Kovra could not read what the call does: the review says so, and the run signs it only when
    // the user accepted exactly that.
    bool callUnread = false;
    // The allowance is short but not zero: it is first set to 0, then to the exact amount, since
    // some tokens (USDT) refuse to change one non-zero allowance into another. The approval's fee
    // covers both transactions.
    bool resetsApproval = false;

    bool operator==(const SwapReview&) const = default;
};

namespace SwapReviewRules {

inline constexpr std::string_view targetChanged =
    "This swap would now pay a different address than the one you reviewed; nothing was sent. Review it again.";
inline constexpr std::string_view notReviewed = "Review this swap's contract and network fee before it is sent.";

// Whether two address texts name the same account (any letter case); false for a text that is
// no address.
bool sameAddress(std::string_view a, std::string_view b);
// SwapError targetChanged unless `used` is the reviewed address.
void requireReviewed(std::string_view used, std::string_view reviewed);
// SwapError quoteExpired when `asked` (smallest units) exceeds the reviewed amount.
void requireWithinReviewed(std::string_view asked, std::string_view reviewed);

} // namespace SwapReviewRules

} // namespace kovra
