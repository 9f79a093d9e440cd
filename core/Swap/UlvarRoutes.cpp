// The routes that touch the Ulvar chain: the Pyrin router swap between two Ulvar-chain tokens, and
// the WUlvar swap into or out of the chain that the maker's backend completes. Every signature is
// held to what the user confirmed: the router is the allow-listed configuration's, the minimum
// output is the confirmed quote's, and funds go only to a deposit address on the bundle's list.
#include <cmath>

#include "Backend/SwapBackendClient.hpp"
#include "Backend/UlvarBackendAuth.hpp"
#include "Encoding/Units.hpp"
#include "Keys/Accounts.hpp"
#include "Network/EVMClient.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Signing/AccountSigner.hpp"
#include "Signing/Ethereum.hpp"
#include "Swap/SwapExecution.hpp"
#include "Swap/SwapCatalogue.hpp"
#include "Swap/SwapContext.hpp"
#include "Swap/SwapQuotes.hpp"
#include "Wallet/EVMWallet.hpp"

namespace kovra {

std::optional<SecretString> SwapExecution::signIn(const Params& params)
{
    // Without a token the backend is asked without one.
    if (!params.signer) return std::nullopt;
    return context_.auth()->token(params.wallet, *params.signer);
}

std::string SwapExecution::pyrinDeadline(EVMClient& client)
{
    const Json block = client.rpc().call("eth_getBlockByNumber", Json(JsonArray{Json("latest"), Json(false)}));
    std::optional<uint64_t> stamp;
    if (const Json* time = block.isObject() ? block.find("timestamp") : nullptr) {
        try {
            stamp = Quantity::decodeUInt64(*time);
        } catch (const std::exception&) {
        }
    }
    if (!stamp)
        stamp = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(context_.clock().now().time_since_epoch()).count());
    // Added in big numbers, so a timestamp near 2^64 cannot wrap into the past.
    return (BigUInt(*stamp) + BigUInt(static_cast<uint64_t>(SwapConstants::deadlineBuffer))).description();
}

SwapExecution::Result SwapExecution::runPyrin(const Params& params, Deadline& deadline, const std::string& amountWei)
{
    // One configuration serves the whole run: the router approved is the router called.
    const PyrinDexConfig config = quotes_.pyrinDexConfig();
    if (!Accounts::isEVMAddress(config.router)) throw SwapError(std::string(SwapConstants::unsupportedNetwork));
    std::string rpc = context_.tableRpc(SwapConstants::ulvarChainId());
    if (rpc.empty()) rpc = context_.endpoints().pyrinRPC;
    auto client = quotes_.checkedUlvarClient(rpc);

    const std::string tokenIn = params.from.debridgeAddress();
    const std::string tokenOut = params.to.debridgeAddress();
    const SwapQuotes::PoolQuote fresh = quotes_.pyrinQuote(tokenIn, tokenOut, amountWei, SwapConstants::pyrinDefaultFee, rpc);
    const UIntBytes expected = fresh.amountOut.uintBytes();
    // The floor is the confirmed quote's, so a price that moved since cannot lower it; the fresh
    // quote stands in only when the screens passed none.
    const bool confirmed = params.estimatedOutputWei && !params.estimatedOutputWei->empty();
    const UIntBytes minimum = minimumOutput(confirmed ? EVMWallet::bigint(*params.estimatedOutputWei) : expected,
                                            params.slippage);
    if (compare(expected, minimum) < 0) throw SwapError(std::string(SwapConstants::quoteExpired));
    if (params.reviewed) {
        SwapReviewRules::requireReviewed(config.router, params.reviewed->target);
        if (!SwapConstants::isNative(params.from.tokenAddress)) {
            SwapReviewRules::requireReviewed(config.router, params.reviewed->spender);
            SwapReviewRules::requireWithinReviewed(amountWei, params.reviewed->approvalUnits);
        }
    }

    if (!SwapConstants::isNative(params.from.tokenAddress))
        ensureAllowance(*client, params, config.router, amountWei);
    const Bytes data = exactInputSingleData(tokenIn, tokenOut, params.wallet, pyrinDeadline(*client), amountWei,
                                            minimum.description());
    Result result = sendSwap(*client, params, deadline, config.router, data, UIntBytes(), std::nullopt, SwapType::ulvarPyrinDex);

    const std::string estimated = confirmed ? *params.estimatedOutputWei : expected.description();
    logInitiate(params, result.hash, result.hash, amountWei, estimated, params.protocolFeeUsd, params.gasEstimateUsd, 1);
    if (!result.pending) logCompleteLater(result.hash);
    return result;
}

Json SwapExecution::swapRequestRecord(const Params& params, const WUlvarQuote& quote, std::string_view srcNetwork,
                                    std::string_view destNetwork)
{
    return Json::objectOf({{"senderAddress", Json(params.wallet)},
                           {"receiverAddress", Json(params.wallet)},
                           {"srcNetwork", Json(srcNetwork)},
                           {"srcToken", Json(params.from.symbol)},
                           {"destNetwork", Json(destNetwork)},
                           {"destToken", Json(params.to.symbol)},
                           {"srcAmount", Json(params.fromAmount)},
                           {"destAmount", Json(Units::jsString(quote.expectedOutput))},
                           {"txQuote", quote.quoteId.empty() ? Json() : Json(quote.quoteId)}});
}

Json SwapExecution::wulvarDebridgeRecord(const Params& params, const WUlvarQuote& quote, std::string_view orderId,
                                       std::string_view hash, std::string_view amountWei) const
{
    const double bridgeFee = quote.bridgeFeeUsd.value_or(0);
    const double sourceUsd = quote.expectedOutputUsd + bridgeFee;
    const int64_t places = params.to.decimals == 0 ? 18 : params.to.decimals;
    const double toAmount = std::floor(std::pow(10.0, static_cast<double>(places)) * quote.expectedOutput);
    auto positive = [](double value) { return value > 0 ? Units::jsString(value) : std::string("0"); };
    return Json::objectOf(
        {{"orderId", Json(orderId)},
         {"txHash", Json(hash)},
         {"fromNetworkSymbol", Json(catalogue_.networkSymbol(params.fromChainId))},
         {"fromNetworkChainId", Json(std::to_string(params.fromChainId))},
         {"fromNetworkType", Json("evm")},
         {"fromTokenSymbol", Json(params.from.symbol)},
         {"fromTokenAddress", Json(params.from.tokenAddress.empty() ? std::string(SwapConstants::nativeTokenAddress)
                                                                    : params.from.tokenAddress)},
         {"fromTokenDecimal", Json(params.from.decimals)},
         {"fromAmount", Json(amountWei)},
         {"fromTokenUsdPrice", Json(positive(sourceUsd))},
         {"toNetworkSymbol", Json("Ulvar")},
         {"toNetworkChainId", Json(std::to_string(params.toChainId))},
         {"toNetworkType", Json("evm")},
         {"toTokenSymbol", Json(params.to.symbol)},
         {"toTokenAddress", Json(params.to.tokenAddress.empty() ? SwapConstants::wulvarAddress() : params.to.tokenAddress)},
         {"toTokenDecimal", Json(params.to.decimals)},
         {"toAmount", Json(Units::jsString(toAmount))},
         {"toTokenUsdPrice", Json(positive(quote.wulvarUsdRate))},
         {"sourceAddress", Json(params.wallet)},
         {"destinationAddress", Json(params.wallet)},
         {"deBridgeFeeUsd", Json(Units::jsString(bridgeFee))},
         {"initiatedTimeStamp", Json("")}});
}

std::string SwapExecution::wulvarDeposit(bool askBackend)
{
    std::string deposit = SwapConstants::dexCustodyWallet();
    if (askBackend)
        if (auto named = context_.backend()->wulvarDepositAddress()) deposit = *named;
    // The backend's answer is not authenticated: the user's funds go only where the bundle allows.
    if (!allowedWUlvarDeposit(deposit)) throw SwapError(std::string(depositRefused));
    return deposit;
}

SwapExecution::Result SwapExecution::executeWUlvar(const Params& params, const WUlvarQuote& quote, Deadline& deadline,
                                               const std::string& rpc, const std::string& amountWei)
{
    const std::optional<SecretString> token = signIn(params);
    if (!quote.useDeBridge.value_or(false)) return wulvarTransfer(params, quote, deadline, rpc, amountWei, token);

    // deBridge delivers the Ulvar coin's Ethereum token to the backend's deposit address.
    const std::string deposit = wulvarDeposit(true);
    if (params.reviewed) SwapReviewRules::requireReviewed(deposit, params.reviewed->payee);
    const HTTPQuery query = orderQuery(params, amountWei, "1", SwapConstants::ulvarEthTokenAddress(), deposit);
    SentOrder sent = sendDebridgeOrder(params, deadline, rpc, amountWei, query,
                                       expectedCall(params, deposit, 1, SwapConstants::ulvarEthTokenAddress()),
                                       SwapType::wulvarSwap);
    const Result& result = sent.result;
    Json record = wulvarDebridgeRecord(params, quote, result.orderId ? *result.orderId : result.hash, result.hash, amountWei);
    enqueueLog([backend = context_.backend(), record = std::move(record)] { backend->logDeBridgeSwapTxInitiate(record); });
    return sent.result;
}

SwapExecution::Result SwapExecution::wulvarTransfer(const Params& params, const WUlvarQuote& quote, Deadline& deadline,
                                                const std::string& rpc, const std::string& amountWei,
                                                const std::optional<SecretString>& token)
{
    const bool ulvarSource = params.fromChainId == SwapConstants::ulvarChainId();
    // From the Ulvar chain the coin goes to the custody wallet; from elsewhere to the deposit address.
    const std::string deposit = wulvarDeposit(!ulvarSource);
    const bool native = params.from.isNative || SwapConstants::isNative(params.from.tokenAddress);
    // A coin is paid to the deposit address itself; a token through its contract to that address.
    if (params.reviewed) {
        SwapReviewRules::requireReviewed(native ? deposit : params.from.tokenAddress, params.reviewed->target);
        if (!native) SwapReviewRules::requireReviewed(deposit, params.reviewed->payee);
        SwapReviewRules::requireWithinReviewed(native ? amountWei : "0", params.reviewed->valueUnits);
    }
    const std::string srcNetwork = ulvarSource ? (params.from.symbol == "WULVAR" ? "Ulvar" : "UlvarEVM")
                                               : catalogue_.wulvarNetworkSymbol(params.fromChainId);
    // The backend must know of the swap before the funds leave: a refusal stops here, unsigned.
    const Json request = swapRequestRecord(params, quote, srcNetwork, catalogue_.wulvarNetworkSymbol(params.toChainId));
    if (!context_.backend()->submitSwapRequest(request, token)) throw SwapError(std::string(requestRefused));

    auto client = connect(rpc, params.fromChainId);
    const UIntBytes value = EVMWallet::bigint(amountWei);
    Result result = native ? sendSwap(*client, params, deadline, deposit, {}, value, std::nullopt, SwapType::wulvarSwap)
                           : sendSwap(*client, params, deadline, params.from.tokenAddress,
                                      Ethereum::erc20TransferData(deposit, value), UIntBytes(), std::nullopt,
                                      SwapType::wulvarSwap);
    result.quoteId = quote.quoteId;
    // The funds have left: the backend is told a few times, and if it never confirms, the swap
    // still stands with its hash and a notice, never as a failure to be sent again.
    bool told = false;
    for (int attempt = 0; attempt < initiateAttempts && !told; ++attempt) {
        if (attempt > 0) context_.delay(initiateRetryDelay);
        told = context_.backend()->initiateSwapExecution(quote.quoteId, result.hash, token);
    }
    if (!told) result.notice = std::string(payoutUnconfirmed);
    return result;
}

std::optional<Json> SwapExecution::wulvarStatus(const std::optional<std::string>& quoteId,
                                              const std::optional<std::string>& orderId)
{
    return context_.backend()->wulvarSwapStatus(quoteId, orderId);
}

} // namespace kovra
