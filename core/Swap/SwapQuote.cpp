/*
 * Writes the two quote structs as JSON objects, with the WUlvar quote's own form nested in the
 * swap quote's. The smallest-unit payment fields, payAmountWei, nativeValueWei and outputUnits,
 * are not written, so code that needs these bounds must take them from the structs.
 */
#include "Swap/SwapQuote.hpp"

#include <string_view>
#include <utility>

namespace kovra {
namespace {

Json optionalNumber(const std::optional<double>& value) { return value ? Json(*value) : Json(); }

} // namespace

Json WUlvarQuote::json() const
{
    // Stays null when there are no fee details. It becomes an object before the loop, so a map
    // that is present but empty is written as an empty object.
    Json fees;
    if (feeDetails) {
        fees = Json::emptyObject();
        for (const auto& [key, value] : *feeDetails) fees.set(key, value);
    }
    Json out = Json::objectOf({{"quoteId", Json(quoteId)},
                               {"expectedOutput", Json(expectedOutput)},
                               {"expectedOutputUsd", Json(expectedOutputUsd)},
                               {"wulvarUsdRate", Json(wulvarUsdRate)},
                               {"feeDetails", fees}});
    // These tests ask whether the optional is set, not what it holds: a useDeBridge of false or a
    // bridge fee of 0 is still written.
    if (useDeBridge) out.set("useDeBridge", *useDeBridge);
    if (bridgeFeeUsd) out.set("bridgeFeeUsd", optionalNumber(bridgeFeeUsd));
    if (estimatedTime) out.set("estimatedTime", optionalNumber(estimatedTime));
    if (isQuoteExceeded) out.set("isQuoteExceeded", *isQuoteExceeded);
    return out;
}

Json SwapQuote::json() const
{
    return Json::objectOf({{"quoteOutput", Json(output)},
                           {"quoteOutputUsd", Json(outputUsd)},
                           {"quoteFeeUsd", Json(feeUsd)},
                           {"quoteEstTime", Json(estTime)},
                           {"quoteError", Json(error)},
                           {"wulvarQuoteData", wulvar ? wulvar->json() : Json()},
                           {"debridgeEstOutputWei", Json(debridgeEstOutputWei)},
                           {"debridgeEstOutputUsd", Json(debridgeEstOutputUsd)},
                           {"debridgeProtocolFeeUsd", Json(debridgeProtocolFeeUsd)},
                           {"debridgeGasEstUsd", Json(debridgeGasEstUsd)},
                           {"isQuoteExceeded", Json(isQuoteExceeded)}});
}

} // namespace kovra
