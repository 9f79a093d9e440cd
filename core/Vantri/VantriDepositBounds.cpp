/*
 * Turns what the user confirmed into a ceiling in token units and throws a Failure when a
 * requested amount goes over it. A bound is made from dollars by confirmedUnits or from whole
 * tokens by confirmedTokens, and requireConfirmed then compares an amount with it. requireHeld
 * takes the same struct for its decimals and symbol only and compares with the balance instead. No
 * state is kept and a passing check returns nothing, so a caller has to run the checks before it
 * signs.
 */
#include "Vantri/VantriDepositBounds.hpp"

#include <cmath>

#include "Encoding/Decimal.hpp"
#include "Vantri/VantriDeposit.hpp"
#include "Vantri/VantriDepositReview.hpp"
#include "Vantri/VantriDepositRun.hpp"
#include "Vantri/VantriNewPositionEncoding.hpp"

namespace kovra::VantriNewPosition {

namespace {

using Rounding = Decimal::Rounding;

std::optional<Decimal> positive(std::optional<Decimal> value)
{
    return value && !value->isZero() && !value->isNegative() ? value : std::nullopt;
}

// The finite test comes first, so NaN and infinity never reach the conversion; like zero and
// negatives they give no value.
std::optional<Decimal> positive(double value)
{
    return std::isfinite(value) ? positive(Decimal::fromDouble(value)) : std::nullopt;
}

// numerator × (100 + percent) / (denominator × 100) in units of `decimals`, rounded down.
BigUInt unitsOf(const Decimal& numerator, const Decimal& denominator, int percent, int decimals)
{
    // Multiplying first leaves a single division, so rounding does not build up. 300 dollars at a
    // price of 600 with 2 percent give 300 × 102 / (600 × 100) = 0.51 tokens. A result that has no
    // unit count becomes 0, the strictest bound.
    const Decimal raised = numerator * Decimal::integer(100 + percent);
    return raised.divided(denominator * Decimal::integer(100), decimals, Rounding::towardZero)
        .units(decimals, Rounding::towardZero)
        .value_or(BigUInt());
}

} // namespace

int assetDecimals(const Asset& asset)
{
    const double places = asset.decimals;
    // The range and whole-number tests must precede the cast: converting NaN or an out-of-range
    // double to int is undefined, and 6.5 would silently become 6.
    if (!std::isfinite(places) || places < 0 || places > 77 || std::floor(places) != places)
        throw Failure("The decimals of " + asset.symbol + " are unknown, so nothing was signed.");
    return static_cast<int>(places);
}

ConfirmedUnits confirmedUnits(const DepositInput& input, double usd)
{
    const Asset& asset = input.asset;
    const int decimals = assetDecimals(asset);
    const std::optional<Decimal> dollars = positive(usd);
    ConfirmedUnits bound{{}, {}, asset.symbol, decimals};
    // Without positive dollars both limits stay 0, so requireConfirmed refuses any amount above 0.
    // The decimals have been checked by then, but no price is needed.
    if (!dollars) return bound;
    // The token amount of the question: the dollars of a stable coin; else the share of the exact
    // token amount picked, or the dollars at the page's price (the same order as the question's).
    Decimal numerator = *dollars, denominator = Decimal::integer(1);
    int tolerance = 0;
    if (!asset.isStable) {
        tolerance = priceTolerancePercent;
        const std::optional<Decimal> exact =
            input.exactTokens && !input.exactTokens->empty() ? positive(Decimal::parse(*input.exactTokens)) : std::nullopt;
        const std::optional<Decimal> total = positive(input.total);
        std::optional<Decimal> price = positive(input.unitPrice);
        // The fallback price is dollars held per token held: 1500 / 0.5 = 3000. Both must be above
        // 0, which also rules out a division by zero.
        if (!price && asset.balance > 0 && asset.balanceUsd > 0) price = positive(asset.balanceUsd / asset.balance);
        if (exact && total) {
            // The allocation takes its share of the picked tokens: 2 tokens for a total of 1000,
            // with 400 in this allocation, give 2 × 400 / 1000 = 0.8 confirmed and 0.816 at most.
            // The price plays no part in this branch.
            numerator = *exact * *dollars;
            denominator = *total;
        } else if (price) {
            denominator = *price;
        } else {
            throw Failure("The price of " + asset.symbol + " is unknown, so nothing was signed.");
        }
    }
    bound.confirmed = unitsOf(numerator, denominator, 0, decimals);
    bound.most = unitsOf(numerator, denominator, tolerance, decimals);
    return bound;
}

ConfirmedUnits confirmedTokens(const Json* tokens, const std::string& symbol, int decimals)
{
    const Json places(decimals);
    // Missing or unreadable tokens count as 0 units, which then allows nothing. Both limits are
    // the same because no price, and so no tolerance, is involved.
    const BigUInt units = BigUInt::jsInteger(toRawAmount(tokens, &places)).value_or(BigUInt());
    return {units, units, symbol, decimals};
}

void requireConfirmed(const BigUInt& amount, const ConfirmedUnits& bound, const std::string& what)
{
    // An amount equal to the limit passes. The message names the confirmed amount, not the limit:
    // with 1 confirmed and 1.02 at most, a request for 1.03 is told that 1 was confirmed.
    if (amount <= bound.most) return;
    throw Failure(what + " asks for " + amountText(amount, bound.decimals, bound.symbol) + ", more than the " +
                  amountText(bound.confirmed, bound.decimals, bound.symbol) + " you confirmed, so nothing was signed.");
}

void requireHeld(const BigUInt& amount, const ConfirmedUnits& token, double balance, const std::string& what)
{
    // Only a positive, finite balance can refuse an amount; otherwise this check steps aside and
    // the confirmed bound has to do the limiting.
    const std::optional<Decimal> held = positive(balance);
    if (!held) return;
    const BigUInt units = held->units(token.decimals, Rounding::towardZero).value_or(BigUInt());
    if (amount <= units) return;
    throw Failure(what + " asks for " + amountText(amount, token.decimals, token.symbol) + ", more than the " +
                  amountText(units, token.decimals, token.symbol) + " you hold, so nothing was signed.");
}

} // namespace kovra::VantriNewPosition
