#pragma once
// Moving part of the capital already in the portfolio into the managed Brisel vault: how much may
// move, the amount rules, the five-line message the portal wallet signs over a one-time nonce, the
// submission and its outcome. While the portal does not serve availability, it is synthesised and
// marked as preview (the bundle setting of every portal preview); a submission is only ever
// queued by the portal itself.
//
// The two network operations block (run them on a worker) and never throw: every failure is a
// state or an outcome. Everything else is pure and safe from any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Encoding/Json.hpp"
#include "Vantri/VantriPortfolioLoad.hpp"

namespace kovra {
class AccountSigner;
class VantriClient;
} // namespace kovra

namespace kovra::VantriPortfolio {

// The availability answer as the portal gave it.
struct RepositionAvailability {
    std::optional<double> briselDepositedUsd;
    bool enabled = false;
    std::optional<bool> inProgress;
    double maxUsd = 0;

    // "enabled", "max_usd", "target_strategy" ("brisel"), and "brisel_deposited_usd" and
    // "in_progress" when present.
    Json json() const;
    bool operator==(const RepositionAvailability&) const = default;
};

// What the dialog keeps of the availability.
struct RepositionState {
    double maxUsd = 0;             // never NaN
    double briselDepositedUsd = 0; // 0 when not reported
    bool available = false;
    bool inProgress = false;
    bool preview = false; // synthesised: the portal does not serve availability
    // No answer came at all (available is then false): what the dialog says is not "not enabled".
    bool unanswered = false;
    bool operator==(const RepositionState&) const = default;
};

// The texts a reposition fails with.
namespace RepositionText {
inline constexpr std::string_view enterAmount = "Enter an amount greater than zero.";
inline constexpr std::string_view inProgress = "A reposition is already in progress. Try again once it completes.";
inline constexpr std::string_view notAvailable = "Reposition into Brisel is not available yet.";
inline constexpr std::string_view cannotStart = "Could not start signing. Please try again.";
inline constexpr std::string_view cannotSign = "Could not sign the reposition.";
// Past what the portal reads exactly (maximumRepositionMicroUsd).
inline constexpr std::string_view tooLarge = "This amount is too large to move in one reposition.";
// The request went out and nothing came back: it may or may not be queued.
inline constexpr std::string_view noAnswer =
    "No answer arrived from Vantri, so the reposition may or may not be queued. Check your portfolio before trying again.";
} // namespace RepositionText

// The result of a submission: queued by the portal, or failed with the user's sentence.
struct RepositionOutcome {
    bool queued = false;
    int64_t amountMicroUsd = 0; // queued: in millionths of a dollar
    std::string message;        // failed only
    // Failed because the request went out and no answer came: it may be queued, so the dialog
    // must not offer to send it again.
    bool unanswered = false;

    static RepositionOutcome accepted(int64_t amountMicroUsd) { return {true, amountMicroUsd, {}, false}; }
    static RepositionOutcome failed(std::string message) { return {false, 0, std::move(message), false}; }
    static RepositionOutcome noAnswer() { return {false, 0, std::string(RepositionText::noAnswer), true}; }
    bool operator==(const RepositionOutcome&) const = default;
};


// The longest nonce the wallet signs over, in bytes.
inline constexpr std::size_t maximumRepositionNonceBytes = 256;
// Amounts above the largest maximum by at most this many millionths of a dollar still pass (a
// typed maximum's rounding).
inline constexpr int64_t repositionToleranceMicroUsd = 1;
// The largest amount the portal reads exactly, in millionths of a dollar: 2^53.
inline constexpr int64_t maximumRepositionMicroUsd = int64_t(1) << 53;

// GET "brisel/reposition/availability" for the wallet of the calling thread's requests. A
// missing endpoint gives the enabled preview limited to the portfolio total (when previews are
// allowed); any other answer without availability fields a disabled state; no answer at all a
// disabled, unanswered one.
RepositionState repositionAvailability(VantriClient& client, double portfolioTotalUsd);
// The availability of a reply (none: no reply), and whether it is the preview.
std::pair<RepositionAvailability, bool> resolveRepositionAvailability(const Json* response, double fallbackMaxUsd,
                                                                      bool previewAllowed = briselPreviewFallbackEnabled());

// Whether the amount (millionths of a dollar) lies past the maximum (the portal's loose number,
// read at its shortest digits) and its tolerance.
bool repositionExceeds(int64_t amountMicroUsd, double maxUsd);
// The first problem with the amount (millionths of a dollar) for the state (none while loading),
// or none.
std::optional<std::string> repositionProblem(int64_t amountMicroUsd, const std::optional<RepositionState>& state);

// The amount field's text: only digits and points; of several points the last one goes.
std::string sanitizeAmount(std::string_view text);

// The amount as it is signed and sent: the whole text read as an exact decimal number (an
// exponent allowed) and rounded half up to whole millionths of a dollar. 0 for no amount (empty,
// not a number, negative, below half a millionth); an amount past 64 bits of millionths, or a
// number with more digits or a larger exponent than any amount carries, gives the largest
// int64_t, which repositionProblem refuses like every amount past the maximum.
int64_t repositionMicroUsd(std::string_view amountText);
// The same for a number of the portal's: its exact decimal when it carries one, else the digits
// of its double (a loose value: only ever shown); none for anything but a finite, non-negative
// number or number text.
std::optional<int64_t> repositionMicroUsd(const Json* amountUsd);

// The five lines the wallet signs (joined by "\n", none at the end); the wallet lower-cased.
std::string repositionMessage(std::string_view wallet, int64_t amountMicroUsd, std::string_view nonce);

// Signs and submits for `wallet` (its session, whatever wallet the client is for): a nonce, the
// message signed by the signer for that wallet (only its own key signs), the POST. Strictly in
// that order; the key is lent only to the signing step.
// "amount_usd" is the amount in dollars written digit for digit from the millionths signed.
RepositionOutcome submitReposition(VantriClient& client, const std::string& wallet, const AccountSigner& signer,
                                   int64_t amountMicroUsd);
// The accepted data of a reply; none when the reply refuses, cannot be read or is missing, and for
// a missing endpoint (nothing was queued there).
std::optional<Json> resolveRepositionSubmission(const Json* response);

} // namespace kovra::VantriPortfolio
