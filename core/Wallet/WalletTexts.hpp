#pragma once
// The money texts of every screen: shortened addresses, fixed-decimal amounts (the same in every
// locale), grouped numbers and USD values (the user's locale, through ICU), balances, network-fee
// estimates, explorer links and CSV exports. Functions of WalletTokens (its list rules are in
// WalletTokens.hpp). Pure apart from the grouping locale; safe from any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Encoding/Json.hpp"

namespace kovra::WalletTokens {

// The first `head` and last `tail` characters joined by `mark`, when head + tail is less than the
// text's count of user-perceived characters; else the text unchanged.
std::string truncate(std::string_view text, int head, int tail, std::string_view mark = "...");

// The one short form of a wallet address, wherever a single address stands for the wallet (the
// wallet's pill, the portal's wallet menu): more than 14 user-perceived characters become the
// first 6, "..." and the last 4; a shorter text (the empty one included) is unchanged.
std::string shortAddress(std::string_view address);

// `places` fraction digits (0 to 8 in practice), "." as the point, no grouping: the value's 17
// significant digits rounded half away from zero, so 1.005 gives "1.00" and 0.125 gives "0.13".
// NaN reads as 0.
std::string fixed(double value, int places);

// The value in the grouping locale with grouping separators and between minimumFraction and
// maximumFraction fraction digits, rounded half away from zero: "1,234.5" in English.
std::string grouped(double value, int minimumFraction, int maximumFraction);

// "$0.00" for 0; "<$0.01" below 0.01 when compactSmallValue; else "$" + grouped(value, 2, 2).
std::string usd(double value, bool compactSmallValue);

// What a USD value reads when no price is known, where "$0.00" would claim a worth of nothing.
inline constexpr std::string_view unpricedText = "\u2014";

// The USD worth of `balance` tokens at `rate` dollars each: 0 for no tokens, whatever the price;
// none when there are tokens but no positive price is known (a rate of 0 means "unknown").
std::optional<double> worth(double balance, double rate);
// usd() of worth(), or unpricedText when the worth is unknown.
std::string usdWorth(double balance, double rate, bool compactSmallValue);

// "0", "<0.0001" below that, fixed(value, 4) below 1000, else grouped(value, 0, 2).
std::string balance(double value);

// A header line and one line per row, fields in the order of the headers, each field quoted with
// inner quotes doubled, "," between fields, "\n" after every line. Texts pass unchanged except
// that one beginning with a tab, a carriage return or a line feed, or whose first character after
// blanks and line breaks is "=", "+", "-", "@" or their full-width forms, gets a leading "'" so
// that a spreadsheet does not run it as a formula; numbers are written as ECMAScript writes them,
// Booleans as "true"/"false",
// null and missing members as empty fields, arrays and objects as compact JSON.
std::string csv(const std::vector<std::string>& headers, const JsonArray& rows);

// An explorer base without a trailing "/tx" or "/tx/" and then without trailing "/".
std::string stripExplorerPublic(std::string_view url);
// The stripped base + "/address/" or "/tx/" + the address or hash as one escaped path segment.
// Empty when either is empty, or when the base is not an http or https address (bases come from
// stored networks and remote data, and a link of another scheme must never be opened).
std::string addressExplorerURL(std::string_view base, std::string_view address);
std::string transactionExplorerURL(std::string_view base, std::string_view hash);

// Whether a link may be opened: "http://" or "https://" (any case) and a host, with no white space
// or control character anywhere. Every link built from stored or remote data is checked with it
// before it is opened.
bool isWebLink(std::string_view url);

// The network fee of the send review from the engine's estimate and gas price: "Calculating..."
// for no estimate; the engines' failure texts "Unknown" and "Unable to estimate" unchanged; for
// "SOL" the estimate in lamports / 10^9; otherwise gas × gasPriceWei / 10^18, or the estimate's
// own decimal text when there is no gas price. A fee of exactly 0 reads "<0.000001", any other
// "~" and 6 fraction digits rounded half away from zero. Exact decimal arithmetic throughout.
std::string estimatedFee(std::string_view gas, const std::optional<std::string>& gasPriceWei,
                         const std::optional<std::string>& networkSymbol);

// An exact amount of smallest units in the token's own units with its symbol, every digit kept:
// ("1500000", 6, "USDC") → "1.5 USDC". The unlimited amount (2^256 − 1, an approval without a
// bound) reads "Unlimited USDC"; a text that is no unsigned integer reads "? USDC".
std::string unitsWithSymbol(std::string_view units, int decimals, std::string_view symbol);

// The ICU locale id of grouped(): the user's numeric locale (LC_ALL, LC_NUMERIC, then LANG),
// taken at first use; "en_US_POSIX" for the C locale.
std::string locale();
void setLocale(std::string localeId);

} // namespace kovra::WalletTokens
