/*
 * Settles value, deposits, returns and rate as plain numbers first, then formats them, so gaps in
 * the summary are filled before a sign or tone is chosen.
 */
#include "Vantri/VantriBriselVault.hpp"

#include <cmath>

#include "Vantri/VantriPortfolioFigures.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra::VantriPortfolio {

BriselVaultFigures briselVaultFigures(const BriselSummary& summary)
{
    const double current = finitePart(summary.currentValueUsd);
    const double deposited = finitePart(summary.totalDepositedUsd);
    const double returns = std::isfinite(summary.returnsUsd) ? summary.returnsUsd : current - deposited;
    double rate = summary.returnsPct;
    // Deposits of 1000 and returns of 46.3 give 4.63; without deposits there is no division.
    if (!std::isfinite(rate)) rate = deposited > 0 ? returns / deposited * 100 : 0;

    const Json currentValue(current), depositedValue(deposited), returnsValue(returns);
    BriselVaultFigures out;
    out.current = money(&currentValue, false);
    out.deposited = money(&depositedValue, false);
    out.returns = briselReturns(&returnsValue);
    const std::string sign = returns > 0 ? "+" : returns < 0 ? "\u2212" : "";
    // The rate's own minus is dropped, since the sign comes from the returns.
    out.rate = sign + WalletTokens::fixed(std::fabs(rate), 2) + "% APR";
    out.gain = !(returns < 0);
    return out;
}

} // namespace kovra::VantriPortfolio
