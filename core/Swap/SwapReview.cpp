// The review before a swap's first signature: each route's target, payee, approval and value,
// learnt from the same answers the run will ask for, and the node's fee estimate for what it signs.
#include "Swap/SwapReview.hpp"
#include "Swap/SwapContext.hpp"
#include "Swap/SwapJson.hpp"

#include "Encoding/BigUInt.hpp"
#include "Keys/Accounts.hpp"
#include "Network/ABI.hpp"
#include "Network/EVMClient.hpp"
#include "Signing/Ethereum.hpp"
#include "Swap/SwapCatalogue.hpp"
#include "Swap/SwapExecution.hpp"
#include "Swap/SwapQuotes.hpp"
#include "Wallet/EVMWallet.hpp"

namespace kovra {

using SwapJson::text;
using SwapJson::objectAt;

namespace SwapReviewRules {

// Compares decoded bytes, not texts, which is why letter case does not matter. Two identical texts
// still give false when addressBytes throws on them.
bool sameAddress(std::string_view a, std::string_view b)
{
    try {
        return Ethereum::addressBytes(a) == Ethereum::addressBytes(b);
    } catch (const std::exception&) {
        return false;
    }
}

// A malformed address on either side counts as a change, because sameAddress gives false for it.
void requireReviewed(std::string_view used, std::string_view reviewed)
{
    if (!sameAddress(used, reviewed)) throw SwapError(std::string(targetChanged));
}

void requireWithinReviewed(std::string_view asked, std::string_view reviewed)
{
    const auto shown = BigUInt::fromText(reviewed);
    const auto wanted = BigUInt::fromText(asked);
    // An amount that does not parse, on either side, is refused just like one that is too large.
    // Equal amounts pass: 100 asked against 100 reviewed goes through, 101 throws.
    if (!shown || !wanted || *wanted > *shown) throw SwapError(std::string(SwapConstants::quoteExpired));
}

} // namespace SwapReviewRules

namespace {

// Null stands for an answer that is no object, has no "tx", or has a "tx" that is no object;
// takeTx turns all three into its noTx error.
const Json* txOf(const Json& answer)
{
    const Json* tx = answer.isObject() ? answer.find("tx") : nullptr;
    return tx && tx->isObject() ? tx : nullptr;
}

std::string textOr(const Json* value, std::string fallback)
{
    const std::string* text = SwapJson::text(value);
    return text ? *text : std::move(fallback);
}

// The amount an answer asks as a number; its texts come from outside and are checked here.
BigUInt units(std::string_view text) { return BigUInt(EVMWallet::bigint(text)); }

// The limit is inclusive, as in requireWithinReviewed, but both sides are already numbers here.
void requireWithin(const BigUInt& asked, const BigUInt& shown)
{
    if (asked > shown) throw SwapError(std::string(SwapConstants::quoteExpired));
}

// What the swap transaction itself is, besides the review's rows: its call data and gas hint.
struct Call {
    // Stays empty when a native coin is paid straight to the Wulvar deposit address, since that is
    // a plain transfer.
    Bytes data;
    // Filled only on the same-chain deBridge route; when absent, the node is asked for an
    // estimate.
    std::optional<UIntBytes> gasLimit;
};

} // namespace

// Works in three stages: refuse requests that cannot be run, let the route's case fill in target,
// spender, amounts and call data, then ask the node for the fee price, the allowance and gas.
// Nothing is signed, and SwapRunner::review passes params with a null signer, so this path must
// not come to depend on one.
SwapReview SwapExecution::review(const Params& params)
{
    const SwapType type = catalogue_.swapType(params.fromChainId, params.toChainId);
    if (type == SwapType::unsupported) throw SwapError(std::string(SwapConstants::unsupportedNetwork));
    slippageBps(params.slippage);
    // Checked up front because the wulvarSwap case dereferences the quote without testing it
    // again.
    if (type == SwapType::wulvarSwap && !params.wulvarQuote) throw SwapError(std::string(wulvarQuoteMissing));
    // Smallest units of the token sold, whatever its decimals: 1.5 of a token with 6 decimals is
    // 1500000.
    const std::string amountWei = SwapQuotes::parseUnits(params.fromAmount, SwapQuotes::places(params.from.decimals));
    const bool native = params.from.isNative || SwapConstants::isNative(params.from.tokenAddress);
    const int64_t chainId = params.fromChainId;

    SwapReview out;
    out.chainId = chainId;
    Call call;
    std::string rpc;
    // The deBridge routes: the confirmed quote bounds what the answer may ask.
    auto debridgeBounds = [&] {
        // Without the confirmed payment there is no limit to hold the answer to, so the review
        // stops. A missing native value only counts as zero.
        if (!params.payAmountWei || params.payAmountWei->empty()) throw SwapError(std::string(quoteAmountsMissing));
        const BigUInt pay = units(*params.payAmountWei);
        const BigUInt fee = params.nativeValueWei && !params.nativeValueWei->empty() ? units(*params.nativeValueWei) : BigUInt();
        // The pair is the most that may be sold and the most native value that may be sent. A
        // native sale carries both in the transaction value: pay 1000 with fee 50 allows 1050,
        // while a token sale allows only the 50.
        return std::pair{pay, native ? pay + fee : fee};
    };
    auto takeTx = [&](const Json& answer, std::string_view noTx) {
        const Json* tx = txOf(answer);
        const std::string* to = tx ? text(tx->find("to")) : nullptr;
        if (!to) throw SwapError(std::string(noTx));
        // Comes before anything is copied, so a contract refused here never becomes the target or
        // the spender of the review.
        requireAllowedDebridgeContract(chainId, *to);
        out.target = *to;
        out.valueUnits = units(textOr(tx->find("value"), "0")).description();
        call.data = debridgeCallData(textOr(tx->find("data"), "0x"));
        // The contract that is called is also the one that draws the token, so a token sale needs
        // its allowance. A native sale leaves the spender empty, which skips the approval step
        // after the switch.
        if (!native) out.spender = *to;
    };
    // What the call says it delivers, checked against the swap as the run checks it; a call of a
    // shape Kovra does not know is reviewed as such.
    auto readDelivery = [&](const DebridgeCall::Expected& expected, std::string_view giveBound) {
        // Needs call.data, so takeTx has to run first. An unreadable call does not stop the
        // review: only callUnread is set, and receiver and minimum output stay empty.
        const auto delivery = readCall(call.data, expected, units(giveBound));
        if (!delivery) {
            out.callUnread = true;
            return;
        }
        out.receiver = Accounts::checksum(delivery->receiver);
        out.receiverChainId = expected.destinationChainId;
        out.minimumOutputUnits = delivery->minimumOutput.description();
    };

    switch (type) {
    case SwapType::debridgeSameChain: {
        rpc = params.rpc ? *params.rpc : rpcFor(chainId);
        const auto [pay, valueBound] = debridgeBounds();
        // On this route the approval is for the typed amount itself, so that amount is what has to
        // fit the confirmed payment. The order routes check the figure named in the answer
        // instead.
        requireWithin(units(amountWei), pay);
        const Json answer = context_.debridge("chain/transaction", sameChainQuery(params, amountWei));
        takeTx(answer, SwapConstants::noRoute);
        out.approvalUnits = native ? std::string() : amountWei;
        requireWithin(units(out.valueUnits), valueBound);
        readDelivery(expectedCall(params, params.wallet, chainId, params.to.debridgeAddress()),
                     native ? out.valueUnits : amountWei);
        // With a hint the total fee can be given even while an approval is still outstanding,
        // because the node need not estimate the swap.
        call.gasLimit = gasLimitFromHint(objectAt(objectAt(answer, "estimatedTransactionFee"), "details").find("gasLimit"));
        break;
    }
    case SwapType::ulvarPyrinDex: {
        const PyrinDexConfig config = quotes_.pyrinDexConfig();
        // Tested before the router enters the review, since it becomes both the target and, for a
        // token sale, the spender. The call data follows after the switch because its deadline
        // needs the connected client.
        if (!Accounts::isEVMAddress(config.router)) throw SwapError(std::string(SwapConstants::unsupportedNetwork));
        rpc = context_.tableRpc(SwapConstants::ulvarChainId());
        if (rpc.empty()) rpc = context_.endpoints().pyrinRPC;
        out.target = config.router;
        if (!native) {
            out.spender = config.router;
            out.approvalUnits = amountWei;
        }
        break;
    }
    case SwapType::wulvarSwap: {
        rpc = params.rpc ? *params.rpc : rpcFor(chainId);
        const bool ulvarSource = chainId == SwapConstants::ulvarChainId();
        if (params.wulvarQuote->useDeBridge.value_or(false)) {
            // On this path the bridge delivers to the deposit address on chain 1, not to the
            // user's wallet. The same payee therefore goes into the order query and into the
            // delivery the call data is checked against.
            out.payee = wulvarDeposit(true);
            const auto [pay, valueBound] = debridgeBounds();
            const Json answer = context_.debridge("dln/order/create-tx",
                                         orderQuery(params, amountWei, "1", SwapConstants::ulvarEthTokenAddress(), out.payee));
            takeTx(answer, SwapConstants::noRoute);
            // The answer may ask for more than the typed amount. With 1000 typed and a confirmed
            // payment of 1010, an answer of 1010 passes and becomes the exact approval, while 1011
            // throws quoteExpired.
            const std::string needed = textOr(objectAt(objectAt(answer, "estimation"), "srcChainTokenIn").find("amount"), amountWei);
            requireWithin(units(needed), pay);
            requireWithin(units(out.valueUnits), valueBound);
            if (!native) out.approvalUnits = needed;
            readDelivery(expectedCall(params, out.payee, 1, SwapConstants::ulvarEthTokenAddress()),
                         native ? out.valueUnits : needed);
            break;
        }
        const std::string deposit = wulvarDeposit(!ulvarSource);
        if (native) {
            out.target = deposit;
            out.valueUnits = amountWei;
        } else {
            // The transaction calls the token contract, so the real recipient shows only in payee.
            // A transfer moves the wallet's own tokens, so no spender is set and no approval
            // follows.
            out.target = params.from.tokenAddress;
            out.payee = deposit;
            call.data = Ethereum::erc20TransferData(deposit, EVMWallet::bigint(amountWei));
        }
        break;
    }
    // Only debridgeCrossChain gets here: unsupported was refused at the top and the other kinds
    // have their own cases. The order delivers to the user's wallet on the destination chain.
    default: {
        rpc = params.rpc ? *params.rpc : rpcFor(chainId);
        const auto [pay, valueBound] = debridgeBounds();
        const Json answer = context_.debridge("dln/order/create-tx", orderQuery(params, amountWei, std::to_string(params.toChainId),
                                                                       params.to.debridgeAddress(), params.wallet));
        takeTx(answer, SwapConstants::noRoute);
        const std::string needed = textOr(objectAt(objectAt(answer, "estimation"), "srcChainTokenIn").find("amount"), amountWei);
        requireWithin(units(needed), pay);
        requireWithin(units(out.valueUnits), valueBound);
        if (!native) out.approvalUnits = needed;
        readDelivery(expectedCall(params, params.wallet, params.toChainId, params.to.debridgeAddress()),
                     native ? out.valueUnits : needed);
        break;
    }
    }

    // The node the run signs on, asked for its fees and for estimates of what the run will sign.
    auto client = type == SwapType::ulvarPyrinDex ? quotes_.checkedUlvarClient(rpc) : connect(rpc, chainId);
    if (type == SwapType::ulvarPyrinDex) {
        const bool confirmed = params.estimatedOutputWei && !params.estimatedOutputWei->empty();
        // The same text goes into the call data and the review, so both state one minimum; without
        // an estimate that is "0".
        const std::string minimum = confirmed ? minimumOutput(EVMWallet::bigint(*params.estimatedOutputWei), params.slippage).description()
                                              : std::string("0");
        call.data = exactInputSingleData(params.from.debridgeAddress(), params.to.debridgeAddress(), params.wallet,
                                         pyrinDeadline(*client), amountWei, minimum);
        // The router's call is the wallet's own: it pays the wallet on the Ulvar chain.
        out.receiver = params.wallet;
        out.receiverChainId = chainId;
        out.minimumOutputUnits = minimum;
    }
    const EVMClient::FeeData fees = client->feeData();
    // Where the node gives maxFeePerGas it is preferred, so the fees shown are ceilings. With
    // neither price the fee texts stay empty, though gas is still estimated. The reference points
    // into fees, which must stay alive as long as price is used.
    const std::optional<UIntBytes>& price = fees.maxFeePerGas ? fees.maxFeePerGas : fees.gasPrice;
    if (price) out.feePerGasUnits = price->description();
    BigUInt gas;
    bool approving = false;
    if (!out.spender.empty()) {
        const UIntBytes allowance = ABI::uint(client->call(params.from.tokenAddress, allowanceData(params.wallet, out.spender), params.wallet));
        // An allowance equal to the amount is enough. In that case spender and approvalUnits stay
        // filled in, but no approval gas is added.
        if (BigUInt(allowance) < units(out.approvalUnits)) {
            approving = true;
            auto estimate = [&](const std::string& amount) {
                return BigUInt(client->estimateGas(params.wallet, params.from.tokenAddress, UIntBytes(),
                                                   approveData(out.spender, amount), std::nullopt, false));
            };
            std::optional<BigUInt> approvalGas;
            if (BigUInt(allowance) > BigUInt()) {
                out.resetsApproval = true;
                // Has no fallback, unlike the estimate after it: if the reset itself cannot be
                // estimated, the whole review fails.
                const BigUInt reset = estimate("0");
                // A token that refuses a non-zero change cannot estimate the approval before the reset
                // is mined: the reset's gas stands in for it (both write the same allowance slot).
                BigUInt set;
                try {
                    set = estimate(out.approvalUnits);
                } catch (const std::exception&) {
                    set = reset;
                }
                // With an allowance of 300 against 500 needed, a reset of 30000 gas and an
                // approval of 50000 count as 80000. If the second estimate fails, the reset counts
                // twice, giving 60000.
                approvalGas = reset + set;
            } else {
                approvalGas = estimate(out.approvalUnits);
            }
            gas = *approvalGas;
            // Recorded on its own because the swap's estimate below may fail, and then this is the
            // only fee the review can show.
            if (price) out.approvalFeeUnits = (gas * BigUInt(*price)).description();
        }
    }
    std::optional<BigUInt> swapGas;
    if (call.gasLimit) {
        swapGas = BigUInt(*call.gasLimit);
    } else {
        try {
            swapGas = BigUInt(client->estimateGas(params.wallet, out.target, EVMWallet::bigint(out.valueUnits), call.data,
                                                  std::nullopt, false));
        } catch (const std::exception&) {
            // Before its approval is mined a token swap cannot be estimated: the approval's fee stands
            // alone. Without an approval the swap itself would fail, and says so here.
            if (!approving) throw;
        }
    }
    // Gas is zero when no approval is needed. For example, 80000 for approvals plus 200000 for the
    // swap at a price of 10 gives 2800000. An empty text means the fee is unknown, not that it is
    // free.
    if (swapGas && price) out.feeUnits = ((gas + *swapGas) * BigUInt(*price)).description();
    return out;
}

} // namespace kovra
