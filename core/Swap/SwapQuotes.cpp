// The swap form's quote: the amount readers, the dispatch by route kind and deBridge's same-chain
// and cross-chain estimates. Amounts stay integer texts until the one display step.
#include <algorithm>
#include <tuple>

#include "Encoding/JS.hpp"
#include "Encoding/UIntBytes.hpp"
#include "Encoding/Units.hpp"
#include "Swap/SwapQuotes.hpp"
#include "Swap/SwapCatalogue.hpp"
#include "Swap/SwapContext.hpp"
#include "Swap/SwapError.hpp"
#include "Swap/SwapJson.hpp"
#include "Wallet/EVMWallet.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra {

using SwapJson::objectAt;
using SwapJson::number;
using SwapJson::debridgeOutputAmount;

namespace {

SwapQuote failed(std::string error)
{
    SwapQuote quote;
    quote.error = std::move(error);
    return quote;
}

// An amount the wallet pays, read only when it is an integer text: never a guessed figure.
std::string exactAmount(const Json* value)
{
    // A value that yields no text gives "", meaning no figure. The checked text is returned as it
    // came, so no digits are lost on the way.
    const std::string* text = SwapJson::text(value);
    if (!text) return {};
    EVMWallet::bigint(*text); // WalletError for anything else
    return *text;
}

} // namespace

// Only references are kept, so the context and the catalogue must outlive this object.
SwapQuotes::SwapQuotes(SwapContext& context, const SwapCatalogue& catalogue) : context_(context), catalogue_(catalogue) {}

// The clamp runs on the 64-bit value before the cast, so a huge figure cannot wrap into a
// plausible int: 18 stays 18, -3 becomes 0 and 300 becomes 255.
int SwapQuotes::places(int64_t decimals) { return static_cast<int>(std::clamp<int64_t>(decimals, 0, 255)); }

// For 1520250000 units and 6 places the result is "1520.250000". The double can lose digits of a
// large amount, so this text must not be turned back into units; the integer text is kept for
// that.
std::string SwapQuotes::displayAmount(std::string_view units, int decimals)
{
    const UIntBytes value = EVMWallet::bigint(units);
    const std::string whole = Units::ethersFormat(value.description(), decimals);
    // Display only: the figure is rounded to six places through a double, as the form shows it.
    return WalletTokens::fixed(JS::number(Json(whole)), 6);
}

std::string SwapQuotes::parseUnits(std::string_view amount, int decimals)
{
    // Zeros past the token's places change nothing, so they do not make the amount unreadable.
    std::string_view digits = amount;
    // Only an amount with a point is trimmed; otherwise the zeros of "100" would be at risk. With
    // 6 places "1.5000000" loses one zero and reads as 1500000 units, while "1.2345678" keeps its
    // extra digits because its last one is not zero. The max keeps negative decimals from becoming
    // a huge unsigned limit.
    if (const auto point = digits.find('.'); point != std::string_view::npos)
        while (digits.size() - point - 1 > static_cast<std::size_t>(std::max(decimals, 0)) && digits.back() == '0')
            digits.remove_suffix(1);
    if (auto value = UIntBytes::decimalAmount(digits, decimals)) return value->description();
    throw SwapError(R"(too many decimals for format (operation="fromString", fault="underflow", value=")" +
                    std::string(amount) + R"(", code=NUMERIC_FAULT, version=6.16.0))");
}

SwapQuote SwapQuotes::quote(const SwapSelection& source, const SwapSelection& dest, std::string_view tokenAmount,
                             std::string_view wallet)
{
    const SwapType route = catalogue_.swapType(source.network.chainId, dest.network.chainId);
    const std::string amount = tokenAmount.empty() ? std::string("0") : std::string(tokenAmount);
    try {
        // Parsing comes before the switch, so an unreadable amount ends in the error text on every
        // route, including the WUlvar one, which is then handed the amount as typed and not these
        // units.
        const std::string units = parseUnits(amount, places(source.token.decimals));
        switch (route) {
        case SwapType::debridgeSameChain: return debridgeSameChain(source, dest, units);
        case SwapType::debridgeCrossChain: return debridgeCrossChain(source, dest, units);
        case SwapType::ulvarPyrinDex: return pyrinRouteQuote(source, dest, units);
        case SwapType::wulvarSwap: return wulvarRouteQuote(source, dest, amount, wallet);
        case SwapType::unsupported: return {};
        }
    } catch (const std::exception& error) {
        return failed(error.what());
    }
    // Reached only by a route value that the switch does not name.
    return {};
}

SwapQuote SwapQuotes::debridgeSameChain(const SwapSelection& source, const SwapSelection& dest, const std::string& units)
{
    const Json reply = context_.debridge("chain/estimation", {{"chainId", std::to_string(source.network.chainId)},
                                                     {"tokenIn", source.token.debridgeAddress()},
                                                     {"tokenOut", dest.token.debridgeAddress()},
                                                     {"tokenInAmount", units},
                                                     {"slippage", Units::jsString(SwapConstants::defaultSlippage)}});
    const Json& estimation = objectAt(reply, "estimation");
    const Json& tokenOut = objectAt(estimation, "tokenOut");
    // An answer without an amount counts as "0" and shows as "0.000000". A text that is no integer
    // makes displayAmount throw, which quote turns into the error text.
    const std::string out = debridgeOutputAmount(tokenOut).value_or("0");
    SwapQuote quote;
    quote.output = displayAmount(out, places(dest.token.decimals));
    quote.outputUsd = number(tokenOut.find("approximateUsdValue"));
    quote.feeUsd = number(estimation.find("protocolFeeApproximateUsdValue"));
    // The exact integer text is kept beside the rounded display figure made from it.
    quote.debridgeEstOutputWei = out;
    quote.debridgeEstOutputUsd = quote.outputUsd;
    quote.debridgeProtocolFeeUsd = quote.feeUsd;
    quote.debridgeGasEstUsd = number(objectAt(estimation, "estimatedTransactionFee").find("approximateUsdValue"));
    // A single-chain swap takes exactly the amount asked for.
    quote.payAmountWei = units;
    return quote;
}

// The figures come from deBridge's order-creation answer, which also holds the transaction that
// orderPayment reads; nothing is signed here.
SwapQuote SwapQuotes::debridgeCrossChain(const SwapSelection& source, const SwapSelection& dest, const std::string& units)
{
    const Json reply = context_.debridge("dln/order/create-tx", {{"srcChainId", std::to_string(source.network.chainId)},
                                                        {"srcChainTokenIn", source.token.debridgeAddress()},
                                                        {"srcChainTokenInAmount", units},
                                                        {"dstChainId", std::to_string(dest.network.chainId)},
                                                        {"dstChainTokenOut", dest.token.debridgeAddress()},
                                                        {"dstChainTokenOutAmount", "auto"},
                                                        {"prependOperatingExpense", "true"}});
    const Json& estimation = objectAt(reply, "estimation");
    const Json& tokenOut = objectAt(estimation, "dstChainTokenOut");
    const Json& tokenIn = objectAt(estimation, "srcChainTokenIn");
    const std::string out = debridgeOutputAmount(tokenOut).value_or("0");
    const Json* replyDecimals = tokenOut.find("decimals");
    const auto decimals = replyDecimals && replyDecimals->isNumber() ? replyDecimals->exactInt64() : std::nullopt;
    // The answer's own decimals are preferred, since they belong to the amount beside them;
    // outside 1 to 255 the chosen token's are used. If the answer says 6 and the list 18,
    // 1520250000 reads "1520.250000" and not "0.000000".
    const bool usable = decimals && *decimals > 0 && *decimals <= 255;

    SwapQuote quote;
    quote.output = displayAmount(out, usable ? static_cast<int>(*decimals) : places(dest.token.decimals));
    quote.outputUsd = number(tokenOut.find("approximateUsdValue"));
    const double inputUsd = number(tokenIn.find("approximateUsdValue"));
    // The fee is the dollar value lost between input and output: 100 in and 98.5 out gives 1.5. An
    // output worth as much or more gives 0, never a negative fee.
    quote.feeUsd = quote.outputUsd < inputUsd ? inputUsd - quote.outputUsd : 0;
    quote.estTime = number(objectAt(reply, "order").find("approximateFulfillmentDelay"));
    quote.debridgeEstOutputWei = out;
    quote.debridgeEstOutputUsd = quote.outputUsd;
    // The order adds its operating expense to the typed amount: what the wallet pays is deBridge's
    // figure, and any native coin it asks beside it (its fixed fee) is kept too.
    std::tie(quote.payAmountWei, quote.nativeValueWei) = orderPayment(reply);
    return quote;
}

std::pair<std::string, std::string> SwapQuotes::orderPayment(const Json& reply)
{
    const Json& tokenIn = objectAt(objectAt(reply, "estimation"), "srcChainTokenIn");
    const Json& tx = objectAt(reply, "tx");
    // The transaction's value wins whenever the key is there, even if it is "0"; fixFee is read
    // only when the key is absent. The pair's order, source amount then native coin, must match
    // the std::tie in debridgeCrossChain, as both are strings and a swap of the two would still
    // compile.
    return {exactAmount(tokenIn.find("amount")), exactAmount(tx.find("value") ? tx.find("value") : reply.find("fixFee"))};
}

} // namespace kovra
