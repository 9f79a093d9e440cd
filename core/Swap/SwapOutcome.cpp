/*
 * Turns a submitted swap, its poll state and its reviewed quote into the verdicts, rows and texts
 * the screens show. The verdicts split by route: a WUlvar swap is judged by the poll's
 * wulvarStatus, other swaps by its deBridge state. stillChecking asks failed and complete first
 * and gives its own answer only when both say no. reviewRows collects its rows in display order
 * and gets its fee text from nativeFee. No state is kept between calls; destinationPrefix alone
 * also reads the bundle settings.
 */
#include "Swap/SwapOutcome.hpp"

#include <array>

#include "Encoding/BigUInt.hpp"
#include "Encoding/Decimal.hpp"
#include "Encoding/Units.hpp"
#include "Settings/BundleNetworks.hpp"
#include "Swap/SwapFormat.hpp"
#include "Swap/SwapQuotes.hpp"
#include "Swap/SwapReview.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra::SwapOutcome {

namespace {

constexpr int64_t bnbChainId = 56;

// Either id is enough. The test goes through the poller's own present, as finishId does, so both
// agree on what counts as an id.
bool hasIds(const SwapSubmitted& swap)
{
    return SwapStatusPoller::present(swap.orderId) || SwapStatusPoller::present(swap.quoteId);
}

// Routes that end on the source chain: their mined swap is the whole swap.
bool sameChain(SwapType type) { return type == SwapType::debridgeSameChain || type == SwapType::ulvarPyrinDex; }

// A WUlvar swap's bridge delivers the Ulvar token to the deposit address, not the token the user
// chose: its amount is the payout service's to convert, so no minimum of the chosen token is shown.
bool deposited(const SwapReview& review)
{
    // With an empty payee there is no deposit address to compare with, so the result is false and
    // reviewRows keeps the minimum row.
    return !review.payee.empty() && SwapReviewRules::sameAddress(review.receiver, review.payee);
}

} // namespace

bool failed(const SwapSubmitted& swap, const SwapPollState& poll)
{
    if (swap.swapType == SwapType::wulvarSwap) {
        // A status not yet polled becomes "", which matches neither text, so the swap is not
        // called failed before the poller has heard anything.
        const std::string status = poll.wulvarStatus.value_or("");
        return status == "FAILED" || status == "WULVAR_DELIVERY_ERROR";
    }
    return poll.debridgeFailed();
}

// The id test has to come first: a swap without ids is settled there and never reaches the poll's
// status. A same-chain swap with pending false is complete at once; with pending true it is not,
// whatever the poll holds.
bool complete(const SwapSubmitted& swap, const SwapPollState& poll)
{
    // A swap broadcast without a receipt seen is not known to be mined: it stays pending. A
    // cross-chain or WUlvar swap without an id to follow is not known to be delivered: it stays
    // pending for the later look-ups.
    if (!hasIds(swap)) return sameChain(swap.swapType) && !swap.pending;
    if (swap.swapType == SwapType::wulvarSwap) {
        const std::string status = poll.wulvarStatus.value_or("");
        return status == "SUCCESS" || status == "WULVAR_DELIVERED";
    }
    // A same-chain swap that does carry an id also ends here, so it waits for "delivered" like a
    // cross-chain one and does not complete on its receipt alone.
    return poll.debridgeStep == "delivered";
}

std::string finishId(const SwapSubmitted& swap) { return SwapStatusPoller::present(swap.orderId).value_or(swap.hash); }

bool stillChecking(const SwapSubmitted& swap, const SwapPollState& poll)
{
    if (failed(swap, poll) || complete(swap, poll)) return false;
    // A same-chain swap without ids whose receipt was not seen is left out of the second half: for
    // it only gaveUp gives true.
    return poll.gaveUp || (!hasIds(swap) && !sameChain(swap.swapType));
}

// The swap is taken by value, so the caller's own stays as it was. Both hashes are assigned
// without a test, so the poll's state replaces earlier ones even when it holds none.
SwapSubmitted finished(SwapSubmitted swap, const SwapPollState& poll)
{
    swap.fulfilledTxHash = poll.fulfilledTxHash;
    swap.payoutTxHash = poll.payoutTxHash;
    return swap;
}

std::vector<FeeRow> feeRows(const SwapHandoff& execution)
{
    const SwapQuote& quote = execution.quote;
    if (execution.swapType == SwapType::wulvarSwap && quote.wulvar && quote.wulvar->feeDetails) {
        const auto& details = *quote.wulvar->feeDetails;
        // A missing key reads as 0, so a fee the quote does not name drops out below just like one
        // that is zero.
        auto value = [&](const char* key) {
            auto found = details.find(key);
            return found == details.end() ? 0.0 : found->second;
        };
        static constexpr std::array<std::pair<const char*, const char*>, 3> shownAboveZero{{
            {"Flat Fee", "flatFeeInUsd"},
            {"Gas Cost", "gasCostInUsd"},
            {"LP Fee", "lpFeeUsd"},
        }};
        std::vector<FeeRow> rows;
        for (const auto& [label, key] : shownAboveZero)
            if (value(key) > 0) rows.push_back({label, SwapFormat::usd(value(key))});
        // The total is added without a test, so the breakdown is never empty. With a gas cost of
        // 1.2, no other fee and a total of 1.2, the rows are "Gas Cost" and "Total Fee".
        rows.push_back({"Total Fee", SwapFormat::usd(value("totalFeeInUsd"))});
        return rows;
    }
    if (quote.feeUsd > 0) return {{"Fee", SwapFormat::usd(quote.feeUsd)}};
    return {};
}

std::string nativeFee(std::string_view units, const std::string& symbol)
{
    const auto value = BigUInt::fromText(units);
    if (!value) return "Unable to estimate";
    // Below a millionth of a coin six places would read "~0.000000".
    if (*value < BigUInt::pow10(12)) return "<0.000001 " + symbol;
    // Shifting by 18 places turns smallest units into whole coins: 420000000000000 becomes
    // "~0.000420". Exactly 10^12 units is not below the limit above and reads "~0.000001".
    return "~" + Decimal(*value, -18).fixed(6) + " " + symbol;
}

std::vector<ReviewRow> reviewRows(const SwapHandoff& e, const SwapReview& review)
{
    const std::string& coin = e.source.network.symbol;
    // A WUlvar swap is a plain transfer unless its quote says useDeBridge is true; a missing quote
    // or an unset flag counts as a transfer too.
    const bool transfer = e.swapType == SwapType::wulvarSwap && !(e.quote.wulvar && e.quote.wulvar->useDeBridge.value_or(false));
    std::vector<ReviewRow> rows{{"Network", e.source.network.name, false}};
    if (transfer) {
        // With a payee the target is the token's contract and the payee gets its own row, so the
        // contract is not taken for the recipient. Without one the target itself is the deposit
        // address.
        rows.push_back({review.payee.empty() ? "Deposit Address" : "Token Contract", review.target, true});
        if (!review.payee.empty()) rows.push_back({"Deposit Address", review.payee, true});
    } else {
        rows.push_back({e.swapType == SwapType::ulvarPyrinDex ? "Pyrin Router" : "deBridge Contract", review.target, true});
        if (review.callUnread) rows.push_back({"What It Does", "Kovra could not read this transaction", false});
        // Where the outcome goes as the signed call itself says, with whose address it is.
        const std::string& receiver = review.receiver.empty() ? review.payee : review.receiver;
        if (!receiver.empty()) {
            // The wallet is tested before the deposit address in the label, so an address that is
            // both reads as the user's wallet.
            const bool wallet = SwapReviewRules::sameAddress(receiver, e.walletAddress);
            const bool deposit = !review.payee.empty() && SwapReviewRules::sameAddress(receiver, review.payee);
            rows.push_back({wallet ? "Delivered To (Your Wallet)" : deposit ? "Delivered To (Deposit Address)" : "Delivered To",
                            receiver, true});
        }
        // Tests the receiver from the call, not the payee that may stand in for it above, and adds
        // a row only when the chain differs from the source. The name is given only if the chain
        // is the chosen destination; any other chain shows as its bare number, such as "chain
        // 137", so a mismatch is not hidden under the chosen name.
        if (!review.receiver.empty() && review.receiverChainId != e.source.network.chainId) {
            const std::string name = review.receiverChainId == e.dest.network.chainId ? e.dest.network.name + ", " : std::string();
            rows.push_back({"Destination", name + "chain " + std::to_string(review.receiverChainId), false});
        }
        if (!review.minimumOutputUnits.empty() && !deposited(review))
            rows.push_back({"Receive at Least",
                            WalletTokens::unitsWithSymbol(review.minimumOutputUnits, SwapQuotes::places(e.dest.token.decimals),
                                                          e.dest.token.symbol),
                            false});
    }
    const int places = SwapQuotes::places(e.source.token.decimals);
    if (!review.spender.empty()) {
        const std::string amount = WalletTokens::unitsWithSymbol(review.approvalUnits, places, e.source.token.symbol);
        // "Unlimited" keeps its own wording, since "Exactly" before it would contradict it.
        std::string exact = amount.starts_with("Unlimited") ? amount : "Exactly " + amount;
        // Two signatures: the allowance goes to 0, then to the amount.
        if (review.resetsApproval) exact += ", after a reset to 0";
        // A spender equal to the target is already shown in full above, so the row only points to
        // it; a different spender gets its own address row.
        if (SwapReviewRules::sameAddress(review.spender, review.target)) {
            rows.push_back({"Approval", exact + ", to the contract above", false});
        } else {
            rows.push_back({"Approval", exact, false});
            rows.push_back({"Approval Spender", review.spender, true});
        }
    }
    if (BigUInt::fromText(review.valueUnits).value_or(BigUInt()) > BigUInt())
        rows.push_back({"Sends", WalletTokens::unitsWithSymbol(review.valueUnits, 18, coin), false});
    // The swap's own estimate comes first and the approval's stands in only when that is empty.
    // Each branch sets a text, so the "Network Fee" row is there in every case.
    std::string fee;
    if (!review.feeUnits.empty()) fee = nativeFee(review.feeUnits, coin);
    else if (!review.approvalFeeUnits.empty())
        fee = nativeFee(review.approvalFeeUnits, coin) + " for the approval; the swap's own fee is estimated once it is mined";
    else fee = "Unable to estimate";
    rows.push_back({"Network Fee", fee, false});
    return rows;
}

std::string transactionLink(const std::string& prefix, const std::string& hash)
{
    const std::string link = WalletTokens::transactionExplorerURL(prefix, hash);
    return WalletTokens::isWebLink(link) ? link : std::string();
}

std::string destinationPrefix(const std::string& enginePrefix, int64_t chainId)
{
    if (!enginePrefix.empty() || chainId != bnbChainId) return enginePrefix;
    const auto explorers = BundleSettings::evmExplorers();
    auto found = explorers.find(bnbChainId);
    // An empty explorer entry must give an empty prefix; adding "/tx/" to it would make a prefix
    // that is not empty but leads nowhere.
    return found == explorers.end() || found->second.empty() ? std::string() : found->second + "/tx/";
}

std::string completedBody(const SwapSubmitted& swap)
{
    return swap.fromAmount + " " + swap.fromSymbol + " to " + swap.toAmount + " " + swap.toSymbol + " completed.";
}

std::string estimatedAmount(const std::string& amount) { return amount.empty() ? std::string() : "~" + amount; }

std::string estimatedAmount(const SwapSubmitted& swap) { return estimatedAmount(swap.toAmount); }

} // namespace kovra::SwapOutcome
