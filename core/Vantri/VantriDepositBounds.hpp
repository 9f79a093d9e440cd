#pragma once
// The most a deposit may move, from what the user confirmed on the page: every quote's amount, a
// native value and each approval are held to it before anything is signed. Amounts are compared
// exactly in the token's smallest units; the page's price (a double) enters only the bound of an
// asset that is not a dollar stable coin, and every bound is rounded down.
#include <string>

#include "Encoding/BigUInt.hpp"
#include "Vantri/VantriNewPositionCatalogue.hpp"

namespace kovra::VantriNewPosition {

struct DepositInput;

// How far a quote may ask above the amount confirmed at the page's price, for an asset that is not
// a dollar stable coin: the page's price and the portal's quote are a few minutes apart, and 2 %
// covers such a move of the coin while a quote off by more is refused. A stable coin gets none.
inline constexpr int priceTolerancePercent = 2;

// What the user confirmed of a token, in its smallest units: `confirmed` as the question put it,
// `most` the largest amount a quote may take for it (the price tolerance on top, where it applies).
struct ConfirmedUnits {
    BigUInt confirmed;
    BigUInt most;
    std::string symbol;
    int decimals = 18;
};

// The asset's decimals as a count of places; Failure "The decimals of <symbol> are unknown, so
// nothing was signed." for a value that is no whole number from 0 to 77.
int assetDecimals(const Asset& asset);

// The asset's units the user confirmed for `usd` dollars of the deposit (its total, or one
// allocation's share of it): the dollars themselves for a stable coin; else their share of the
// exact token amount the user picked, or the dollars at the page's price, with the tolerance.
// Failure when the asset's decimals or its price are unknown.
ConfirmedUnits confirmedUnits(const DepositInput& input, double usd);
// An amount confirmed in whole tokens (a resume's or a swap's split allocation), exactly.
ConfirmedUnits confirmedTokens(const Json* tokens, const std::string& symbol, int decimals);

// Failure "<what> asks for 6 BNB, more than the 0.01 BNB you confirmed, so nothing was signed."
// when the amount is above the bound's `most`.
void requireConfirmed(const BigUInt& amount, const ConfirmedUnits& bound, const std::string& what);
// Failure "<what> asks for 3 wstETH, more than the 2 wstETH you hold, so nothing was signed." when
// the amount is above the balance the page showed (in whole tokens; 0 or unknown is not checked).
void requireHeld(const BigUInt& amount, const ConfirmedUnits& token, double balance, const std::string& what);

} // namespace kovra::VantriNewPosition
