// The quote of a swap into or out of the Ulvar chain: deBridge's estimate into the Ulvar token for
// swaps into the chain, else the maker's swap backend.
#include <tuple>

#include "Backend/SwapBackendClient.hpp"
#include "Backend/UlvarBackendAuth.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/Units.hpp"
#include "Swap/SwapQuotes.hpp"
#include "Swap/SwapCatalogue.hpp"
#include "Swap/SwapContext.hpp"
#include "Swap/SwapJson.hpp"
#include "Wallet/EVMWallet.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra {

using SwapJson::objectAt;
using SwapJson::number;
using SwapJson::debridgeOutputAmount;

namespace {

// Only a JSON number counts: a figure sent as text, such as "1.5", gives none, and the caller's
// default applies.
std::optional<double> numberAt(const Json& object, std::string_view key)
{
    const Json* value = object.find(key);
    return value && value->isNumber() ? value->number() : std::nullopt;
}

// The backend's reply as a quote; fields of the wrong kind take their defaults.
WUlvarQuote backendQuote(const Json& reply)
{
    WUlvarQuote quote;
    if (const std::string* id = SwapJson::textAt(reply, "quoteId")) quote.quoteId = *id;
    const Json& expected = SwapJson::objectAt(reply, "expectedOutput");
    quote.expectedOutput = numberAt(expected, "amount").value_or(0);
    quote.expectedOutputUsd = numberAt(expected, "amountInUsd").value_or(0);
    const Json* fees = reply.find("feeDetails");
    // Without a fee object feeDetails stays unset and the rate keeps its initial value;
    // wulvarRouteQuote then falls back to the bridge fee.
    if (fees && fees->isObject()) {
        quote.wulvarUsdRate = numberAt(*fees, "wulvarUsdRate").value_or(0);
        std::map<std::string, double> details;
        for (const auto& [key, value] : *fees->object())
            if (value.isNumber()) details[key] = value.number().value_or(0);
        quote.feeDetails = std::move(details);
    }
    const Json* exceeded = reply.find("isQuoteExceeded");
    // Only a JSON true sets the flag. Otherwise it stays unset, which wulvarRouteQuote reads as
    // not exceeded.
    if (exceeded && exceeded->isBool() && exceeded->boolean().value_or(false)) quote.isQuoteExceeded = true;
    return quote;
}

} // namespace

// Prices the swap by asking deBridge for an order that delivers the Ulvar coin's Ethereum token on
// chain 1, the same token executeWUlvar later orders. The two kinds of failure differ for
// wulvarQuote: an empty result ends the quote, while an exception sends it on to the backend.
std::optional<WUlvarQuote> SwapQuotes::wulvarDebridgeEstimate(int64_t fromChainId, const SwapToken& from,
                                                              std::string_view amount)
{
    const std::string tokenIn = from.isNative || from.tokenAddress.empty() ? std::string(SwapConstants::nativeTokenAddress)
                                                                          : from.tokenAddress;
    const std::string units = parseUnits(amount, places(from.decimals));
    const Json reply = context_.debridge("dln/order/create-tx", {{"srcChainId", std::to_string(fromChainId)},
                                                        {"srcChainTokenIn", tokenIn},
                                                        {"srcChainTokenInAmount", units},
                                                        {"dstChainId", "1"},
                                                        {"dstChainTokenOut", SwapConstants::ulvarEthTokenAddress()},
                                                        {"dstChainTokenOutAmount", "auto"},
                                                        {"prependOperatingExpense", "true"}});
    const Json& estimation = objectAt(reply, "estimation");
    const Json& out = objectAt(estimation, "dstChainTokenOut");
    const Json& in = objectAt(estimation, "srcChainTokenIn");
    const std::string text = debridgeOutputAmount(out).value_or("");
    if (text.empty() || text == "0") return std::nullopt;
    const auto replyDecimals = numberAt(out, "decimals");
    const auto exact = out.find("decimals") ? out.find("decimals")->exactInt64() : std::nullopt;
    // The reply's own decimals are used only as a whole number from 1 to 255: 8 is kept, while 0,
    // 300 or a missing field gives 18.
    const int decimals = replyDecimals && exact && *exact > 0 && *exact <= 255 ? static_cast<int>(*exact) : 18;
    const UIntBytes value = EVMWallet::bigint(text);

    WUlvarQuote quote;
    // Scaled as decimal text first and turned into a double last, so the big integer is not
    // rounded before the point is placed: 2500000000000000000 with 18 decimals becomes 2.5.
    quote.expectedOutput = JS::number(Json(Units::format(value.description(), decimals)));
    const double usdOut = numberAt(out, "approximateUsdValue").value_or(0);
    const double usdIn = numberAt(in, "approximateUsdValue").value_or(0);
    quote.expectedOutputUsd = usdOut;
    // Dollars per whole token: 50 dollars for 2.5 tokens gives 20. The guard avoids dividing by
    // zero and leaves the rate 0 when either figure is missing.
    quote.wulvarUsdRate = quote.expectedOutput > 0 && usdOut > 0 ? usdOut / quote.expectedOutput : 0;
    // executeWUlvar chooses its path by this flag: true places a deBridge order, while a backend
    // quote leaves it unset and leads to wulvarTransfer.
    quote.useDeBridge = true;
    // The fee is the dollar value lost on the way: 52 in and 50 out gives 2. It never goes
    // negative, so an output worth more than the input, or an input without a value, gives 0.
    quote.bridgeFeeUsd = usdIn > usdOut ? usdIn - usdOut : 0;
    quote.estimatedTime = number(objectAt(reply, "order").find("approximateFulfillmentDelay"));
    std::tie(quote.payAmountWei, quote.nativeValueWei) = orderPayment(reply);
    return quote;
}

// Swaps into the Ulvar chain from another chain try deBridge first; swaps out of it or within it
// go straight to the backend. The backend is also the fallback when the estimate throws.
std::optional<WUlvarQuote> SwapQuotes::wulvarQuote(int64_t fromChainId, int64_t toChainId, const SwapToken& from,
                                                    const SwapToken& to, std::string_view amount,
                                                    std::string_view wallet, const AccountSigner* signer)
{
    const int64_t ulvar = SwapConstants::ulvarChainId();
    std::string srcNetwork;
    if (fromChainId == ulvar) {
        // On the Ulvar chain the network name depends on the token, not on the chain alone.
        // wulvarTransfer names the source by the same rule in its swap request, so the two must
        // change together.
        srcNetwork = from.symbol == "WULVAR" ? "Ulvar" : "UlvarEVM";
    } else {
        if (toChainId == ulvar) {
            try {
                // An answer without an amount means no quote; the backend is not asked then.
                return wulvarDebridgeEstimate(fromChainId, from, amount);
            } catch (const std::exception&) {
                // Any failure of the estimate falls back to the backend's own quote.
            }
        }
        srcNetwork = catalogue_.wulvarNetworkSymbol(fromChainId);
    }
    std::string destNetwork = catalogue_.wulvarNetworkSymbol(toChainId);
    // The catalogue looks up by chain id only, so the name is corrected here for tokens other than
    // WULVAR.
    if (destNetwork == "Ulvar" && to.symbol != "WULVAR") destNetwork = "UlvarEVM";

    const Json body = Json::objectOf({
        {"srcNetwork", Json(srcNetwork)},
        {"srcAssetSymbol", Json(from.symbol)},
        {"srcAssetAddress", Json(from.tokenAddress)},
        {"destChainId", Json(SwapCatalogue::toBackendChainId(toChainId))},
        {"destNetwork", Json(destNetwork)},
        {"destAssetSymbol", to.isNative ? Json() : Json(to.symbol)},
        {"destAssetAddress", to.symbol == "SOL" || to.tokenAddress.empty() ? Json() : Json(to.tokenAddress)},
        {"srcAmount", Json(std::string(amount))},
        {"senderAddress", Json(std::string(wallet))},
        {"receiverAddress", Json(std::string(wallet))},
    });
    // Without a signer no sign-in takes place and the backend is asked with an empty token.
    SwapBackendClient::Token token;
    if (signer) token = context_.auth()->token(wallet, *signer);
    const auto reply = context_.backend()->dexTokenQuote(body, token);
    if (!reply) return std::nullopt;
    return backendQuote(*reply);
}

// Turns the route's quote into the general SwapQuote. A missing or exceeded quote comes back as an
// error text with no output filled in, so callers must look at error first; exceptions from the
// backend call pass through.
SwapQuote SwapQuotes::wulvarRouteQuote(const SwapSelection& source, const SwapSelection& dest, std::string_view amount,
                                        std::string_view wallet)
{
    auto wulvar = wulvarQuote(source.network.chainId, dest.network.chainId, source.token, dest.token, amount, wallet);
    SwapQuote quote;
    if (!wulvar) {
        quote.error = "No quote available for this pair";
        return quote;
    }
    if (wulvar->isQuoteExceeded.value_or(false)) {
        quote.error = "Quote exceeds allowed limit";
        quote.isQuoteExceeded = true;
        return quote;
    }
    // This is the rounded text form; the unrounded amount stays in quote.wulvar, from which
    // swapRequestRecord takes destAmount.
    quote.output = WalletTokens::fixed(wulvar->expectedOutput, 6);
    quote.outputUsd = wulvar->expectedOutputUsd;
    const double total = wulvar->feeDetails && wulvar->feeDetails->contains("totalFeeInUsd")
                             ? wulvar->feeDetails->at("totalFeeInUsd")
                             : 0;
    // A total of 0 is treated like a missing one. A deBridge quote has no feeDetails, so its
    // bridge fee is used: with a bridge fee of 2 and no total, feeUsd is 2.
    quote.feeUsd = total != 0 ? total : wulvar->bridgeFeeUsd.value_or(0);
    quote.estTime = wulvar->estimatedTime.value_or(0);
    // The bridge's order bounds what the swap signs, as on the cross-chain route.
    quote.payAmountWei = wulvar->payAmountWei;
    quote.nativeValueWei = wulvar->nativeValueWei;
    // Must stay last: the move empties the source, and the lines above still read from it.
    quote.wulvar = std::move(wulvar);
    return quote;
}

} // namespace kovra
