#pragma once
// The flows of the five deposit routes that do not go through the router: a collateral asset sent
// to the portal's custody, the Brisel vault deposit by direct transfer to its treasury (Arbitrum
// with the canonical token, or the Ulvar network with Tolk), bridged from another chain through the
// portal's deBridge order, or swapped to the canonical token on Arbitrum first (or, when an earlier
// run's swap already delivered, from what the pending-swap marker says it left).
//
// Each flow checks every target the portal names before anything is signed (VantriDepositTargets),
// holds every amount to what the user confirmed (VantriDepositBounds), shows the run's review
// before its first signature, approves exactly the amount a spender takes
// (resetting a short non-zero allowance to 0 first), waits for what must be on the chain before the
// next step, and reports the deposit through its record (VantriDepositRecords). Steps of a run:
// blocking, on the run's worker.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Encoding/BigUInt.hpp"
#include "Encoding/Json.hpp"
#include "Vantri/VantriDepositBounds.hpp"
#include "Vantri/VantriDepositRun.hpp"

namespace kovra::VantriNewPosition {

// The five flows, by route; the router's is not among them (VantriDepositRouter).
std::map<Route, Flow> routeFlows();

// What a swap to the canonical token delivered: the rise of the owner's balance.
struct Swapped {
    int decimals = 6;
    BigUInt received;
    std::string token;  // the canonical token's address
    std::string symbol; // its symbol
    JsonArray allocations; // the delivery split over the allocations, as the marker keeps them
};
// The words of a swap that differ between the Brisel swap flow and the router.
struct SwapTexts {
    std::string fallbackSymbol; // the canonical token's name when the quote gives no symbol
    bool namedConfirm = false;  // "Confirming A → B swap…" rather than "Confirming swap…"
    std::string undelivered;    // the failure when the balance did not rise
};
// Swaps the run's asset with the quote's ready transaction: the quote's chain must be the run's,
// its contract and spender known, its "amount_raw" above 0 and within the amount the user
// confirmed, no native value sent along. The approvals and the swap are reviewed together. Once the swap is sent the pending-swap marker names it (with the given allocations), so
// a swap that does not confirm in time ends the run pending and a retry deposits what it delivered
// instead of swapping again; once it delivered, the marker holds the delivery split over them.
Swapped swapToCanonical(Run& run, const JsonObject& quote, const SwapTexts& texts, const JsonArray& allocations);
// Transfers amountRaw of the token to the treasury the portal names for the source chain (on the
// run's current chain), after its own review (`paid`: the token's symbol and decimals, and the
// amount the user confirmed when there is one), and posts the record. `sent` runs as soon as the
// transfer's hash is known. Gives the hash; it does not wait for it to be mined.
std::string briselDirect(Run& run, const std::string& amountRaw, const std::string& sourceChain, const std::string& token,
                         const ConfirmedUnits& paid, const std::function<void()>& sent = {});

// The member as an object; the empty object when it is missing or no object.
const Json& objectMember(const JsonObject& object, std::string_view key);
// A quote's "amount_raw": Failure `missing` unless it is integer text, the too-small sentence for 0.
BigUInt positiveUnits(const Json* raw, const std::string& missing);

// The approvals after which the spender may take exactly `amount` of the token: none when the
// allowance covers it; from a short non-zero allowance a reset to 0 first, since USDT-style tokens
// refuse to change one non-zero allowance into another.
std::vector<TxParams> exactApprovals(Run& run, const std::string& token, const std::string& spender, const BigUInt& amount);
// The same for a known allowance (a batch planned ahead of its sends).
std::vector<TxParams> approvalsFor(Run& run, const std::string& token, const std::string& spender, const BigUInt& allowance,
                                   const BigUInt& amount);
// The approvals as the review shows them: the last one for the amount `paid` confirmed, a reset
// before it for nothing.
std::vector<ReviewStep> approvalSteps(const std::vector<TxParams>& approvals, const std::string& spender,
                                      const ConfirmedUnits& paid);
// Sends reviewed approvals one after the other, each waited for on the chain; gives the last one's
// hash. `waiting`, when given, is the progress line while an approval is waited for.
std::optional<std::string> sendApprovals(Run& run, const std::vector<TxParams>& approvals, const std::string& token,
                                         const std::string& spender, const BigUInt& amount, const std::string& waiting = {});

} // namespace kovra::VantriNewPosition
