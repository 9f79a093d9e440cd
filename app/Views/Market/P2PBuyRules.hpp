#pragma once
// The purchase pages' plain rules: how many offers one payment takes, the commission, payer and
// rate a payment is priced and signed with, whether a picked amount is acceptable, the Tolk cost
// of the picks with the ceiling the reservation signs, the queue note, the reservation's
// countdown, the market's refusals as sentences, and the payment status page's steps, failure
// sentence, waiting countdown and transaction links. Pure; safe from any thread.
#include <array>
#include <string_view>
#include <utility>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "Encoding/BigUInt.hpp"
#include "Encoding/Json.hpp"
#include "P2P/P2PError.hpp"
#include "P2P/P2PMath.hpp"

namespace kovra::P2PBuy {

inline constexpr int defaultMaxLegs = 5;
inline constexpr int defaultCommissionBps = 2000;
// Seconds under which the pay card warns that the reservation is about to end.
inline constexpr int nearlyExpiredSeconds = 60;

// Offers one payment may take: "maxLegsPerPayment" cut to a whole number, at least 1; 5 when it
// reads as 0 (missing, null or no number).
int maxLegs(const Json* config);
// "commissionBps" cut to a whole number; 2000 when it reads as 0 or no number. A value beyond
// 0…10,000 is kept so that the arithmetic refuses it.
int commissionBps(const Json* config);
// BUYER only for exactly "BUYER".
P2PMath::FeePayer feePayer(const Json* config);
// "tolkUsdRate", or "1" when it is not truthy.
std::string rate(const Json* config);

// One picked offer: the offer as it stood when picked, and the amount as typed.
struct Pick {
    Json ask;
    QString amount;
};

// Whether the amount may be bought from the offer: a plain decimal of at most 12 fraction digits,
// at least the minimum, at most what the offer still has (within 1e-12), and leaving either
// nothing or at least the minimum on the offer.
bool valid(const QString& amount, const Json& ask, const QString& minAmount);

// The Tolk cost of the picks: the sum of the legs' gross amounts, the largest gross the payment
// may come to whatever tag the market gives it (the ceiling the reservation signs), and the Ulvar
// bought.
struct Preview {
    BigUInt total;
    BigUInt maxGross;
    double ulvar = 0;
};
// None without a configuration, without picks, with an invalid pick, or when the arithmetic
// refuses a leg.
std::optional<Preview> preview(const Json* config, const std::vector<Pick>& picks, const QString& minAmount);

// "3 more sell orders (1,200 Ulvar) are waiting in the queue. …"; empty without a queue.
QString queueNote(const Json* book);

// Whole seconds from now to "expiresAt", at least 0; 0 (expired) when it is missing or no finite
// number.
int secondsLeft(const Json* expiresAt, std::chrono::system_clock::time_point now);
// "4:07", or "expired" below one second.
QString timeLeft(int seconds);

// The sentence for a refused reservation; `minAmount` stands in for a missing minimum.
QString buyError(const P2PError& error, const QString& minAmount);

// The market's refusals by code, each as what it means for the user and what to do.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 9> refusals{{
    {"BAD_DEADLINE", "The market did not accept the reservation's time limit, which usually means this computer's clock "
                     "is wrong. Check the date and time settings, then reserve again."},
    {"BAD_NONCE", "The market's sign-in request ran out before it was signed. Try again."},
    {"BAD_SIGNATURE", "The market could not verify your signature. Try again; if it keeps failing, connect to the market "
                      "again."},
    {"NO_LEGS", "Pick at least one offer to buy."},
    {"AMOUNT_TOO_LARGE", "An offer holds less than you asked for. Refresh the book and lower the amount."},
    {"OWN_ORDER", "You cannot buy your own offer."},
    {"TERMS_OUTDATED", "The market's terms have changed. Accept the current terms, then try again."},
    {"BAD_AMOUNT", "The market did not accept an amount. Check the amounts, then try again."},
    {"BAD_ADDRESS", "The market did not accept your wallet's address. Connect to the market again."},
}};
inline constexpr std::string_view unknownRefusal = "The market refused this request. Try again later, or contact support "
                                                   "if it keeps happening.";
// A refusal by the table; one of an unknown code keeps the market's own words as plain text
// after unknownRefusal; anything else (the client's own sentences) as it is.
QString refusalText(const P2PError& error);

// The commission row's label as the configured payer bears it.
QString commissionLabel(P2PMath::FeePayer payer);
// "Your account needs a little Ulvar on chain <id> for the network fee."
QString gasNote();

} // namespace kovra::P2PBuy

namespace kovra::P2PPaymentTexts {

// One of the four progress steps: Created, Paid, Confirming, Settled.
struct Step {
    QString label;
    int number = 0; // 1…4
    bool done = false;
    bool active = false;
    bool ahead = false; // the payment has not reached it
    bool operator==(const Step&) const = default;
};
std::vector<Step> steps(const Json& payment);

// Whether the payment failed or expired.
bool failed(const Json& payment);
// The banner of a failed payment: the failure code's sentence, the code itself when it has none,
// or the expired/did-not-settle sentence without a code.
QString failureSentence(const Json& payment);
// "2m 5s left." while a window remains; empty when it is over or unknown.
QString countdown(const Json* expiresAt, std::chrono::system_clock::time_point now);
// The Ulvar explorer's page of a transaction: only for "0x" and 64 hex digits, and only an
// http/https address; empty otherwise.
QString explorerLink(const std::string& hash);

} // namespace kovra::P2PPaymentTexts
