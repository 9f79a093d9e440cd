#pragma once
// What the Brisel vault card shows of a holding: its value now, what went in, and the returns in
// money and as a rate, with the tone and sign they are shown in. Pure; safe from any thread.
#include <string>

#include "Vantri/VantriPortfolioRecords.hpp"

namespace kovra::VantriPortfolio {

struct BriselVaultFigures {
    std::string current;   // "$1,046.30"
    std::string deposited; // "$1,000.00"
    std::string returns;   // briselReturns(): its own sign, "+$46.30"
    std::string rate;      // "+4.63% APR", "−3.50% APR" (U+2212), "0.00% APR" for no returns
    bool gain = true;      // returns of 0 count as a gain
    bool operator==(const BriselVaultFigures&) const = default;
};

// Returns not given are the value less the deposits; a rate not given is the returns over the
// deposits (0 without deposits). The rate's sign follows the money returns, not the rate.
BriselVaultFigures briselVaultFigures(const BriselSummary& summary);

} // namespace kovra::VantriPortfolio
