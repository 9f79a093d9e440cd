#pragma once
// One token of the wallet's portfolio list from the Vantri backend, before it joins the token
// records of the wallet screens (WalletTokens::dictionary).
#include <cstdint>
#include <string>

namespace kovra {

struct PortfolioToken {
    std::string symbol;
    std::string name;
    std::string icon;
    std::string tokenAddress;
    double balance = 0;
    double usdRate = 0;
    int64_t decimals = 0;
    bool isNative = false;
    std::string networkSymbol;

    bool operator==(const PortfolioToken&) const = default;
};

} // namespace kovra
