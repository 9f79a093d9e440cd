#pragma once
// The swap form's quote and the maker backend's WUlvar quote that a WUlvar swap carries from the
// form to its execution, with their JSON forms. Plain values.
#include <map>
#include <optional>
#include <string>

#include "Encoding/Json.hpp"

namespace kovra {

struct WUlvarQuote {
    std::string quoteId; // needed to execute the swap
    double expectedOutput = 0; // whole destination-token units; display only
    double expectedOutputUsd = 0;
    double wulvarUsdRate = 0;
    std::optional<std::map<std::string, double>> feeDetails; // "totalFeeInUsd" is read
    std::optional<bool> useDeBridge;
    std::optional<double> bridgeFeeUsd;
    std::optional<double> estimatedTime; // seconds
    std::optional<bool> isQuoteExceeded;
    // Through deBridge: what the order asks the wallet to pay and the native coin beside it, in
    // smallest units ("" for none), which bound what the swap may sign.
    std::string payAmountWei{};
    std::string nativeValueWei{};

    // "quoteId", "expectedOutput", "expectedOutputUsd", "wulvarUsdRate", "feeDetails" (null when
    // absent), then each optional member only when present.
    Json json() const;
    bool operator==(const WUlvarQuote&) const = default;
};

// Every failure is the empty quote with its error text.
struct SwapQuote {
    std::string output; // whole destination units with six fraction digits; empty for no result
    double outputUsd = 0;
    double feeUsd = 0;
    double estTime = 0; // seconds
    std::string error;  // shown instead of a quote; empty for a good one
    std::optional<WUlvarQuote> wulvar;
    std::string debridgeEstOutputWei; // destination smallest units, decimal text (deBridge routes)
    double debridgeEstOutputUsd = 0;
    double debridgeProtocolFeeUsd = 0;
    double debridgeGasEstUsd = 0;
    bool isQuoteExceeded = false;

    // What the wallet will pay and get, in smallest units, so that nothing signed later exceeds
    // what the user was shown. Not part of the JSON form.
    std::string payAmountWei;  // deBridge routes: the source amount deBridge takes (the cross-chain
                               // order adds its operating expense to the typed amount)
    std::string nativeValueWei; // cross-chain: native coin deBridge asks beside it; empty for none
    std::string outputUnits;    // Pyrin route: the pool's output in destination smallest units

    // All eleven keys: "quoteOutput", "quoteOutputUsd", "quoteFeeUsd", "quoteEstTime",
    // "quoteError", "wulvarQuoteData" (null when absent), "debridgeEstOutputWei",
    // "debridgeEstOutputUsd", "debridgeProtocolFeeUsd", "debridgeGasEstUsd", "isQuoteExceeded".
    Json json() const;
    bool operator==(const SwapQuote&) const = default;
};

} // namespace kovra
