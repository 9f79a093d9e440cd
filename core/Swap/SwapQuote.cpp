#include "Swap/SwapQuote.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "Encoding/UIntBytes.hpp"
#include "Encoding/UTF8.hpp"
#include "Network/HTTPClient.hpp"
#include "Swap/SwapService.hpp"

namespace kovra {
namespace {

// The standard reason phrases, for a failed deBridge answer without a body.
constexpr std::array<std::pair<int, std::string_view>, 40> reasonPhrases{{
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
}};

std::string_view reasonPhrase(int status)
{
    for (const auto& [code, phrase] : reasonPhrases)
        if (code == status) return phrase;
    return status >= 500 ? "Server Error" : "Client Error";
}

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

Json SwapService::debridge(std::string_view path, const HTTPQuery& query)
{
    Json reply;
    try {
        reply = debridgeHTTP_.json(HTTPClient::Method::get, path, query);
    } catch (const HTTPError& error) {
        std::string detail;
        if (auto status = error.statusCode()) {
            std::string body = UTF8::repaired(error.body());
            detail = "HTTP " + std::to_string(*status) + ": " + (body.empty() ? std::string(reasonPhrase(*status)) : body);
        } else {
            detail = error.what();
        }
        throw SwapError("deBridge API request failed: Error invoking remote method 'system:fetchJson': Error: " + detail);
    }
    return reply.isObject() ? reply : Json::emptyObject();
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

double SwapService::number(const Json* value)
{
    auto number = value && value->isNumber() ? value->number() : std::nullopt;
    return number.value_or(0);
}

} // namespace kovra
