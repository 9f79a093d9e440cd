#include "Swap/SwapQuote.hpp"

#include <string_view>
#include <utility>

#include "Encoding/UIntBytes.hpp"
#include "Network/HTTPClient.hpp"
#include "Swap/SwapService.hpp"

namespace kovra {
namespace {

Json optionalNumber(const std::optional<double>& value) { return value ? Json(*value) : Json(); }

} // namespace

Json WUlvarQuote::json() const
{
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

std::string SwapService::parseUnits(std::string_view amount, int decimals)
{
    // Zeros past the token's places change nothing, so they do not make the amount unreadable.
    std::string_view digits = amount;
    if (const auto point = digits.find('.'); point != std::string_view::npos)
        while (digits.size() - point - 1 > static_cast<std::size_t>(std::max(decimals, 0)) && digits.back() == '0')
            digits.remove_suffix(1);
    if (auto value = UIntBytes::decimalAmount(digits, decimals)) return value->description();
    throw SwapError(R"(too many decimals for format (operation="fromString", fault="underflow", value=")" +
                    std::string(amount) + R"(", code=NUMERIC_FAULT, version=6.16.0))");
}

} // namespace kovra
