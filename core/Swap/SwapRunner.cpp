/*
 * Takes a swap from the hand-off through the account check, the engine call and the history record
 * to the submitted result. Reviewing and executing share the same account check and parameter
 * builder, so both work from the same figures. Executing also demands that the hand-off carries a
 * review, and it saves a record before returning, or before passing on a revert. The engine is a
 * set of functions, which keeps this flow independent of the service behind it.
 */
#include "Swap/SwapRunner.hpp"

#include "Accounts/WalletAddress.hpp"
#include "Swap/SwapFormat.hpp"
#include "Swap/SwapService.hpp"

namespace kovra::SwapRunner {

namespace {

// The quote uses 0 and empty text for figures it does not have. These two helpers make them
// absent, so the engine does not take a missing figure for a real zero.
std::optional<double> unlessZero(double value) { return value != 0 ? std::optional<double>(value) : std::nullopt; }
std::optional<std::string> unlessEmpty(const std::string& text)
{
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

// The reviewed account must be the one that signs from the source chain.
void requireSigningAccount(const SwapHandoff& e, const Engine& engine)
{
    // Comes first so that a missing quote is reported as such, before any account is looked up.
    if (e.quote.output.empty()) throw SwapError(std::string(missingQuote));
    std::optional<AccountInfo> account = engine.swapAccount(e.source.network.chainId);
    if (!account) throw SwapError(std::string(noAccount));
    // One account's signature must never send on behalf of another address.
    if (!WalletAddress::same(account->publicKey, e.walletAddress)) throw SwapError(std::string(accountChanged));
}

} // namespace

SwapExecution::Params params(const SwapHandoff& e, std::shared_ptr<const AccountSigner> signer)
{
    SwapExecution::Params out(e.source.network.chainId, e.dest.network.chainId, e.source.token, e.dest.token, e.tokenAmount,
                            e.walletAddress, std::move(signer));
    const SwapQuote& quote = e.quote;
    // deBridge's estimate, else the Pyrin pool's output: the minimum the Pyrin route holds to.
    out.estimatedOutputWei = unlessEmpty(quote.debridgeEstOutputWei);
    // Only a fallback: when the quote holds both outputs, the deBridge estimate stays.
    if (!out.estimatedOutputWei) out.estimatedOutputWei = unlessEmpty(quote.outputUnits);
    out.estimatedOutputUsd = unlessZero(quote.debridgeEstOutputUsd);
    out.protocolFeeUsd = unlessZero(quote.debridgeProtocolFeeUsd);
    out.gasEstimateUsd = unlessZero(quote.debridgeGasEstUsd);
    out.wulvarQuote = quote.wulvar;
    // If this is absent, SwapExecution::review throws quoteAmountsMissing on the deBridge routes,
    // because it limits what they may spend. An absent nativeValueWei counts there as zero.
    out.payAmountWei = unlessEmpty(quote.payAmountWei);
    out.nativeValueWei = unlessEmpty(quote.nativeValueWei);
    // May still be absent when the parameters are built for a review; execute() insists on it
    // before it calls the engine.
    out.reviewed = e.review;
    out.unreadCallAccepted = e.unreadCallAccepted;
    return out;
}

Engine engine(SwapService& swap, std::shared_ptr<const AccountSigner> signer)
{
    // The functions hold the service by reference, so the returned engine must not outlive it. The
    // signer is shared and stays alive with the engine.
    return {[&swap](int64_t chainId) { return swap.balances().swapAccount(chainId); },
            [&swap](const SwapExecution::Params& params) { return swap.execution().execute(params); },
            [&swap](const SwapHistory::SubmittedSwap& record) { return swap.history().saveSwapTransaction(record); },
            [&swap](const SwapExecution::Params& params) { return swap.execution().review(params); }, std::move(signer)};
}

SwapReview review(const SwapHandoff& e, const Engine& engine)
{
    requireSigningAccount(e, engine);
    return engine.review(params(e, nullptr));
}

// Serves reverted swaps as well. For those, execute() passes a result with only the hash and route
// filled in, so the other result fields keep their defaults.
SwapHistory::SubmittedSwap record(const SwapHandoff& e, const SwapExecution::Result& result)
{
    SwapHistory::SubmittedSwap out;
    out.hash = result.hash;
    out.swapType = result.swapType;
    out.fromSymbol = e.source.token.symbol;
    out.fromAmount = SwapFormat::amount(e.tokenAmount);
    out.fromChainId = e.source.network.chainId;
    out.toSymbol = e.dest.token.symbol;
    // This is the output the quote promised, not an amount measured after delivery.
    out.toAmount = SwapFormat::amount(e.quote.output);
    out.toChainId = e.dest.network.chainId;
    out.wallet = e.walletAddress;
    out.orderId = result.orderId;
    out.quoteId = result.quoteId;
    out.pending = result.pending;
    // The symbol of the source network, not of the token sold: selling a token on Ethereum records
    // the network's coin here.
    out.coinSymbol = e.source.network.symbol;
    return out;
}

// Overlaps with record() but adds the logos, token addresses, network symbols and the notice. A
// new result field needed in both places has to be copied in both.
SwapSubmitted submitted(const SwapHandoff& e, const SwapExecution::Result& result)
{
    SwapSubmitted out;
    out.fromAmount = SwapFormat::amount(e.tokenAmount);
    out.fromChainId = e.source.network.chainId;
    out.fromIsNative = e.source.token.isNative;
    out.fromLogoURI = e.source.token.logoURI;
    out.fromNetworkSymbol = e.source.network.symbol;
    out.fromSymbol = e.source.token.symbol;
    out.fromTokenAddress = e.source.token.tokenAddress;
    out.hash = result.hash;
    out.orderId = result.orderId;
    out.quoteId = result.quoteId;
    out.swapType = result.swapType;
    out.toAmount = SwapFormat::amount(e.quote.output);
    out.toChainId = e.dest.network.chainId;
    out.toIsNative = e.dest.token.isNative;
    out.toLogoURI = e.dest.token.logoURI;
    out.toNetworkSymbol = e.dest.network.symbol;
    out.toSymbol = e.dest.token.symbol;
    out.toTokenAddress = e.dest.token.tokenAddress;
    out.pending = result.pending;
    out.notice = result.notice;
    return out;
}

SwapSubmitted execute(const SwapHandoff& e, const Engine& engine)
{
    // Repeated although review() already did it, because the account may have changed between the
    // review and the confirmation.
    requireSigningAccount(e, engine);
    // Nothing is signed that the user has not seen: the contract, approval and fee come first.
    if (!e.review) throw SwapError(std::string(SwapReviewRules::notReviewed));
    SwapExecution::Result result;
    try {
        result = engine.execute(params(e, engine.signer));
    } catch (const SwapReverted& reverted) {
        // Mined and reverted: the history keeps the failure and the gas it cost.
        result.hash = reverted.hash();
        // The local result was never assigned when the engine threw, so the route comes from the
        // hand-off.
        result.swapType = e.swapType;
        SwapHistory::SubmittedSwap failed = record(e, result);
        // An unknown fee is stored as "0", so the field is set on each reverted record.
        failed.revertedFee = reverted.feeWei().value_or("0");
        // Whether saving worked is not looked at, and the revert is rethrown unchanged. Errors of
        // other kinds are not caught here and leave no record.
        engine.save(failed);
        throw;
    }
    // The swap stands whether or not it could be recorded: the screens follow it either way.
    engine.save(record(e, result));
    return submitted(e, result);
}

} // namespace kovra::SwapRunner
