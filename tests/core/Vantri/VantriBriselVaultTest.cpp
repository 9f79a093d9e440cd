// The Brisel vault card's figures (tone, signs, fallbacks) and the portal wallet's one matcher.
#include <gtest/gtest.h>

#include <limits>

#include "Vantri/VantriBriselVault.hpp"

using namespace kovra;
using namespace kovra::VantriPortfolio;

namespace {

// Runs briselVaultFigures over made-up summaries and compares the card's value, deposits, returns,
// rate and tone flag in one step. Figures that are not finite stand for ones the portal did not
// give or that cannot be used.
const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

// The arguments are, in order, current value, deposits, returns and percentage.
BriselSummary holding(double current, double deposited, double returns, double pct)
{
    BriselSummary out;
    out.currentValueUsd = current;
    out.totalDepositedUsd = deposited;
    out.returnsUsd = returns;
    out.returnsPct = pct;
    return out;
}

} // namespace

TEST(BriselVaultFigures, ValueDepositsReturnsToneAndSign)
{
    struct Case {
        std::string name;
        BriselSummary summary;
        BriselVaultFigures expected;
    };
    // With returns and rate missing, 1200 - 1000 gives 200, and 200 / 1000 gives 20%. The sign of
    // the returns also decides the sign of the rate, so -35 beside 3.5 shows a minus on both,
    // written as U+2212 and not a hyphen. Smaller amounts get more decimals: 46.3 has two, 0.5
    // four and 0 six.
    const std::vector<Case> cases = {
        {"nothing held", BriselSummary::empty, {"$0.00", "$0.00", "+$0.000000", "0.00% APR", true}},
        {"a gain", holding(1046.3, 1000, 46.3, 4.63), {"$1,046.30", "$1,000.00", "+$46.30", "+4.63% APR", true}},
        {"returns and rate worked out", holding(1200, 1000, notANumber, notANumber),
         {"$1,200.00", "$1,000.00", "+$200.00", "+20.00% APR", true}},
        {"no deposits: no rate", holding(50, 0, 50, infinity), {"$50.00", "$0.00", "+$50.00", "+0.00% APR", true}},
        {"a loss: red, U+2212, the magnitude", holding(965, 1000, -35, -3.5),
         {"$965.00", "$1,000.00", "\u2212$35.00", "\u22123.50% APR", false}},
        {"the sign follows the money, not the rate", holding(965, 1000, -35, 3.5),
         {"$965.00", "$1,000.00", "\u2212$35.00", "\u22123.50% APR", false}},
        {"zero returns beside a rate: no sign", holding(1000, 1000, 0, 2.5),
         {"$1,000.00", "$1,000.00", "+$0.000000", "2.50% APR", true}},
        {"small returns are precise", holding(1000.5, 1000, 0.5, 0.05),
         {"$1,000.50", "$1,000.00", "+$0.5000", "+0.05% APR", true}},
        {"figures that are not finite count as 0", holding(infinity, notANumber, notANumber, notANumber),
         {"$0.00", "$0.00", "+$0.000000", "0.00% APR", true}},
    };
    for (const Case& c : cases) EXPECT_EQ(briselVaultFigures(c.summary), c.expected) << c.name;
}
