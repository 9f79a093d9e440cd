#pragma once
// Moving part of the capital already in the portfolio into the managed Brisel vault: how much may
// move, the amount rules, the five-line message the portal wallet signs over a one-time nonce, the
// submission and its outcome. While the portal does not serve these endpoints, availability and
// acceptance are synthesised and marked as preview (the bundle setting of every portal preview).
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
class SecretString;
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
// The request went out and nothing came back: it may or may not be queued.
inline constexpr std::string_view noAnswer =
    "No answer arrived from Vantri, so the reposition may or may not be queued. Check your portfolio before trying again.";
} // namespace RepositionText

// The result of a submission: queued (by the portal, or synthesised with preview), or failed
// with the user's sentence.
struct RepositionOutcome {
    bool queued = false;
    double amountUsd = 0;
    bool preview = false;
    std::string message; // failed only
    // Failed because the request went out and no answer came: it may be queued, so the dialog
    // must not offer to send it again.
    bool unanswered = false;

    static RepositionOutcome accepted(double amountUsd, bool preview) { return {true, amountUsd, preview, {}, false}; }
    static RepositionOutcome failed(std::string message) { return {false, 0, false, std::move(message), false}; }
    static RepositionOutcome noAnswer() { return {false, 0, false, std::string(RepositionText::noAnswer), true}; }
    bool operator==(const RepositionOutcome&) const = default;
};


// The longest nonce the wallet signs over, in bytes.
inline constexpr std::size_t maximumRepositionNonceBytes = 256;
// Amounts above the largest maximum by at most this much still pass (a typed maximum's rounding).
inline constexpr double repositionTolerance = 0.000001;

// GET "brisel/reposition/availability" for the wallet of the calling thread's requests. A
// missing endpoint gives the enabled preview limited to the portfolio total (when previews are
// allowed); any other answer without availability fields a disabled state; no answer at all a
// disabled, unanswered one.
RepositionState repositionAvailability(VantriClient& client, double portfolioTotalUsd);
// The availability of a reply (none: no reply), and whether it is the preview.
std::pair<RepositionAvailability, bool> resolveRepositionAvailability(const Json* response, double fallbackMaxUsd,
                                                                      bool previewAllowed = briselPreviewFallbackEnabled());

// The first problem with the amount (USD) for the state (none while loading), or none.
std::optional<std::string> repositionProblem(double amount, const std::optional<RepositionState>& state);

// The amount field's text: only digits and points; of several points the last one goes.
std::string sanitizeAmount(std::string_view text);

// The amount as it is signed and sent: rounded half up to whole millionths of a dollar (0 for no
// amount, at most 2^53). Typed decimal text is read exactly, digit by digit.
int64_t repositionMicroUsd(double amountUsd);
int64_t repositionMicroUsd(std::string_view amountText);
double repositionAmount(double amountUsd);

// The five lines the wallet signs (joined by "\n", none at the end); the wallet lower-cased.
std::string repositionMessage(std::string_view wallet, double amountUsd, std::string_view nonce);

// Signs and submits for `wallet` (its session, whatever is selected meanwhile): a nonce, the
// message signed with the wallet's key (hex, "0x" optional; it must be the wallet's own key), the
// POST. Strictly in that order; the decoded key lives only inside the signing step.
RepositionOutcome submitReposition(VantriClient& client, const std::string& wallet, const SecretString& privateKey,
                                   double amountUsd);
// The accepted data of a reply (none: no reply) and whether it is the synthesised preview; none
// when the reply refuses.
std::optional<std::pair<Json, bool>> resolveRepositionSubmission(const Json* response, double amountUsd,
                                                                 bool previewAllowed = briselPreviewFallbackEnabled());

} // namespace kovra::VantriPortfolio
