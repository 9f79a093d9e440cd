// What a deposit may move, from what the user confirmed: the units of a share of the dollars (a
// stable coin exactly, another asset at the page's price or its exact token amount, with the
// price tolerance on top), always rounded down, and the refusals' sentences.
#include <gtest/gtest.h>

#include <cmath>

#include "Vantri/VantriDeposit.hpp"
#include "Vantri/VantriDepositBounds.hpp"
#include "Vantri/VantriDepositRun.hpp"

using namespace kovra;
using namespace kovra::VantriNewPosition;

namespace {

// Price, exact token amount and balance stay at their defaults, so a stable coin works as it is
// while any other asset can't be priced until a test sets one of them.
DepositInput paying(const std::string& symbol, double decimals, bool stable, double total)
{
    DepositInput in;
    in.asset.symbol = symbol;
    in.asset.decimals = decimals;
    in.asset.isStable = stable;
    in.total = total;
    return in;
}

// Gives the refusal's sentence, or "no failure" when act returns normally, so one comparison
// covers both results. Only Failure is caught; another exception type escapes and fails the test
// by itself.
std::string failure(const std::function<void()>& act)
{
    try {
        act();
    } catch (const Failure& failure) {
        return failure.message();
    }
    return "no failure";
}

} // namespace

TEST(DepositBounds, AShareOfTheConfirmedDollarsIsHeldInTheAssetsUnitsRoundedDown)
{
    // in.total is the whole deposit, usd the part of it being converted. confirmed is that part in
    // the asset's smallest units, most the same with the price tolerance on top; a stable coin has
    // no tolerance, so both are equal.
    struct Case {
        std::string name;
        DepositInput in;
        double usd;
        std::string confirmed, most;
    };
    DepositInput exact = paying("BNB", 18, false, 300);
    // 0.5 BNB stands for the whole 300 dollars, so a share of 150 is 0.25 BNB, and 0.255 with 2 %
    // on top. The price of 999 would give about 0.15 instead.
    exact.exactTokens = "0.5";
    exact.unitPrice = 999; // the exact amount picked wins over the price
    // With no unit price set, the balance supplies it: 3000 / 2 = 1500 dollars per ETH, so 100
    // dollars are 0.0666… ETH.
    DepositInput byBalance = paying("ETH", 18, false, 100);
    byBalance.asset.balance = 2;
    byBalance.asset.balanceUsd = 3000;
    DepositInput atPrice = paying("BNB", 18, false, 10);
    atPrice.unitPrice = 600;
    DepositInput sevenths = paying("XYZ", 6, false, 1);
    sevenths.unitPrice = 7;
    // The tolerance goes on before rounding down. 4 dollars at 600 are 0.00666… BNB, and 4 × 1.02
    // / 600 is exactly 0.0068; adding 2 % to the already rounded 6666666666666666 would end in
    // …799999999999999 and fail the row.
    const Case cases[] = {
        {"a stable coin, one for one", paying("USDT", 18, true, 10), 6, "6000000000000000000", "6000000000000000000"},
        {"a stable coin of 6 decimals, cents", paying("USDC", 6, true, 25.5), 25.5, "25500000", "25500000"},
        {"a stable coin, digits below a unit dropped", paying("USDC", 6, true, 1), 0.3333333, "333333", "333333"},
        {"at the page's price", atPrice, 4, "6666666666666666", "6800000000000000"},
        {"the whole deposit at the page's price", atPrice, 10, "16666666666666666", "17000000000000000"},
        {"a share of the exact amount picked", exact, 150, "250000000000000000", "255000000000000000"},
        {"the price of the balance", byBalance, 100, "66666666666666666", "68000000000000000"},
        {"sevenths, never rounded up", sevenths, 1, "142857", "145714"},
        {"no dollars", paying("USDT", 18, true, 10), 0, "0", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ConfirmedUnits units = confirmedUnits(c.in, c.usd);
        EXPECT_EQ(c.confirmed, units.confirmed.description());
        EXPECT_EQ(c.most, units.most.description());
        EXPECT_EQ(c.in.asset.symbol, units.symbol);
    }
    // The tolerance is all there is: at most 2 % over, whatever the price.
    for (double price : {0.0001, 1.1, 600.0, 98765.4321}) {
        DepositInput in = paying("T", 18, false, 1000);
        in.unitPrice = price;
        const ConfirmedUnits units = confirmedUnits(in, 1000);
        // Both sides are multiplied by 100 to stay in whole units. The added unit is needed
        // because confirmed has lost its fraction while most was taken from the unrounded amount,
        // so most may lie slightly above 102 % of confirmed.
        EXPECT_LE(units.most * BigUInt(100), (units.confirmed + BigUInt(1)) * BigUInt(100 + priceTolerancePercent)) << price;
        EXPECT_GT(units.most, units.confirmed) << price;
    }
}

TEST(DepositBounds, WithoutDecimalsOrAPriceNothingCanBeHeldAndNothingIsSigned)
{
    // BNB here has no unit price, no exact amount and no balance to derive a price from.
    EXPECT_EQ("The price of BNB is unknown, so nothing was signed.",
              failure([] { confirmedUnits(paying("BNB", 18, false, 10), 10); }));
    // USDT is stable and needs no price, so the decimals alone cause these refusals. They must be
    // a finite whole number from 0 up, and 78 is already too many: 10^78 exceeds 256 bits, while
    // 10^77 still fits.
    for (double decimals : {std::nan(""), 6.5, -1.0, 78.0, HUGE_VAL}) {
        SCOPED_TRACE(decimals);
        EXPECT_EQ("The decimals of USDT are unknown, so nothing was signed.",
                  failure([&] { confirmedUnits(paying("USDT", decimals, true, 10), 10); }));
    }
    // Whole tokens of a resume or a swap's split, exactly.
    const Json tokens(24.9);
    // The double nearest 24.9 lies just below it, so cutting its exact binary value to units would
    // give 24,899,999. The expected figure follows the decimal text.
    EXPECT_EQ(BigUInt(24'900'000), confirmedTokens(&tokens, "USDC", 6).most);
}

TEST(DepositBounds, AnAmountAboveTheBoundOrTheBalanceIsRefusedNamingBoth)
{
    const ConfirmedUnits usdt{*BigUInt::fromText("6000000000000000000"), *BigUInt::fromText("6000000000000000000"), "USDT", 18};
    EXPECT_EQ("no failure", failure([&] { requireConfirmed(usdt.most, usdt, "The quote"); }));
    EXPECT_EQ("The quote asks for unlimited USDT, more than the 6 USDT you confirmed, so nothing was signed.",
              failure([&] { requireConfirmed(maxUint(), usdt, "The quote"); }));
    // One unit over is enough to refuse, and the sentence prints all 18 decimals so that the two
    // amounts don't read alike.
    EXPECT_EQ("The quote asks for 6.000000000000000001 USDT, more than the 6 USDT you confirmed, so nothing was signed.",
              failure([&] { requireConfirmed(usdt.most + BigUInt(1), usdt, "The quote"); }));

    // Both bounds are zero, yet 2 wstETH pass below: requireHeld compares with the balance it is
    // given, not with the confirmed units.
    const ConfirmedUnits wsteth{BigUInt(), BigUInt(), "wstETH", 18};
    EXPECT_EQ("no failure", failure([&] { requireHeld(*BigUInt::fromText("2000000000000000000"), wsteth, 2, "The quote"); }));
    EXPECT_EQ("no failure", failure([&] { requireHeld(maxUint(), wsteth, 0, "The quote"); })) << "no balance known";
    EXPECT_EQ("The quote asks for 2.000000000000000001 wstETH, more than the 2 wstETH you hold, so nothing was signed.",
              failure([&] { requireHeld(*BigUInt::fromText("2000000000000000001"), wsteth, 2, "The quote"); }));
}
