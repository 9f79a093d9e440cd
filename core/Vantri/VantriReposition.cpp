#include "Vantri/VantriReposition.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Base/Bytes.hpp"
#include "Encoding/Decimal.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Signing/AccountSigner.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriPortfolioFigures.hpp"

namespace kovra::VantriPortfolio {

namespace {

using Method = HTTPClient::Method;

constexpr std::string_view kMaximum[] = {"max_usd", "available_usd"};
constexpr std::string_view kDeposited[] = {"brisel_deposited_usd"};
constexpr std::string_view kAcceptedKeys[] = {"amount_usd", "request_id", "status", "target_strategy"};

bool isTrue(const Json* value) { return value && value->isBool() && *value->boolean(); }
bool isFalse(const Json* value) { return value && value->isBool() && !*value->boolean(); }

// A nonce is signed inside the message: one short line of printable ASCII, nothing that could
// add lines of its own.
bool isSignableNonce(std::string_view nonce)
{
    if (nonce.empty() || nonce.size() > maximumRepositionNonceBytes) return false;
    for (unsigned char c : nonce)
        if (c < 0x21 || c > 0x7E) return false;
    return true;
}

// The nonce the portal issued for the wallet, or none.
std::optional<std::string> issuedNonce(VantriClient& client, const std::string& wallet)
{
    JsonObject reply;
    try {
        reply = client.portalResponse(Method::post, "auth/nonce", {}, Json::objectOf({{"wallet_address", wallet}}));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const Json* data = reply.find("data");
    const Json* nonce = data && data->isObject() ? data->find("nonce") : nullptr;
    if (!nonce || !nonce->string() || !isSignableNonce(*nonce->string())) return std::nullopt;
    return *nonce->string();
}

// The signature of the message by the wallet's own key; none when the signer refuses (no stored
// account of that address, a stored key of another address, a locked session).
std::optional<std::string> signature(const std::string& wallet, const AccountSigner& signer, const std::string& message)
{
    try {
        return signer.signMessage(wallet, message);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Whole millionths of a dollar of a non-negative amount (rounded half up); none past 64 bits.
std::optional<int64_t> microUsd(const Decimal& amount)
{
    if (amount.isNegative()) return std::nullopt;
    const auto units = amount.units(6, Decimal::Rounding::halfAwayFromZero)->uint64();
    if (!units || *units > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(*units);
}

// Millionths as the dollar number of a body, digit for digit: 12345678 is 12.345678.
Json dollars(int64_t microUsd) { return JsonNumber::decimal(microUsd, 6); }

// The refusal's sentence: the error's message, the error itself when it is not an object, the
// reply's message, else the fixed text.
std::string refusal(const Json& reply)
{
    const Json* error = reply.find("error");
    const Json* fromError = nullptr;
    if (error && error->isObject()) fromError = error->find("message");
    else fromError = error;
    const Json* chosen = JS::logicalOr({fromError, reply.find("message")});
    return JS::truthy(chosen) ? JS::string(chosen) : std::string(RepositionText::notAvailable);
}

} // namespace

Json RepositionAvailability::json() const
{
    Json out = Json::objectOf({{"enabled", enabled}, {"max_usd", maxUsd}, {"target_strategy", "brisel"}});
    if (briselDepositedUsd) out.set("brisel_deposited_usd", *briselDepositedUsd);
    if (inProgress) out.set("in_progress", *inProgress);
    return out;
}

RepositionState repositionAvailability(VantriClient& client, double portfolioTotalUsd)
{
    const double fallback = finitePart(portfolioTotalUsd);
    std::optional<Json> reply;
    try {
        reply = Json(client.portalResponse(Method::get, "brisel/reposition/availability"));
    } catch (const std::exception&) {
        // No answer says nothing about the endpoint: never the enabled preview.
        RepositionState none;
        none.maxUsd = fallback;
        none.unanswered = true;
        return none;
    }
    auto [availability, preview] = resolveRepositionAvailability(&*reply, fallback);
    RepositionState state;
    state.maxUsd = std::isfinite(availability.maxUsd) ? availability.maxUsd : fallback;
    state.briselDepositedUsd = finitePart(availability.briselDepositedUsd.value_or(0));
    state.available = availability.enabled;
    state.inProgress = availability.inProgress.value_or(false);
    state.preview = preview;
    return state;
}

std::pair<RepositionAvailability, bool> resolveRepositionAvailability(const Json* response, double fallbackMaxUsd,
                                                                      bool previewAllowed)
{
    const Json* data = payload(response);
    if (own(data, "max_usd") || own(data, "enabled") || own(data, "can_reposition")) {
        const bool inProgress = isTrue(data->find("in_progress"));
        RepositionAvailability out;
        out.enabled = !(isFalse(data->find("enabled")) || isFalse(data->find("can_reposition")) || inProgress);
        out.briselDepositedUsd = firstNumber(data, kDeposited, 0);
        out.maxUsd = firstNumber(data, kMaximum, fallbackMaxUsd);
        out.inProgress = inProgress;
        return {out, false};
    }
    const bool missing = previewAllowed && contractMissing(response);
    RepositionAvailability out;
    out.maxUsd = finitePart(fallbackMaxUsd);
    out.enabled = missing;
    return {out, missing};
}

bool repositionExceeds(int64_t amountMicroUsd, double maxUsd)
{
    const auto maximum = Decimal::fromDouble(maxUsd);
    if (!maximum) return maxUsd < 0; // −∞; +∞ and NaN limit nothing
    const auto micro = [](int64_t value) { return Decimal::fromUnits(BigUInt(static_cast<uint64_t>(value)), 6); };
    return micro(std::max<int64_t>(amountMicroUsd, 0)) > *maximum + micro(repositionToleranceMicroUsd);
}

std::optional<std::string> repositionProblem(int64_t amountMicroUsd, const std::optional<RepositionState>& state)
{
    if (!state) return std::string(RepositionText::enterAmount);
    if (state->inProgress) return std::string(RepositionText::inProgress);
    if (!state->available) return std::string(RepositionText::notAvailable);
    if (amountMicroUsd <= 0) return std::string(RepositionText::enterAmount);
    if (repositionExceeds(amountMicroUsd, state->maxUsd))
        return "Amount exceeds your available portfolio value ($" + withSeparators(finitePart(state->maxUsd), 2) + ").";
    if (amountMicroUsd > maximumRepositionMicroUsd) return std::string(RepositionText::tooLarge);
    return std::nullopt;
}

std::string sanitizeAmount(std::string_view text)
{
    std::string out;
    for (char c : text)
        if ((c >= '0' && c <= '9') || c == '.') out.push_back(c);
    // One replacement of /(\..*)\./ by "$1": the last of two or more points goes.
    const std::size_t first = out.find('.');
    const std::size_t last = out.rfind('.');
    if (first != std::string::npos && last != first) out.erase(last, 1);
    return out;
}

int64_t repositionMicroUsd(std::string_view amountText)
{
    constexpr int64_t largest = std::numeric_limits<int64_t>::max();
    const auto amount = Decimal::parse(amountText);
    if (!amount) {
        // A number past what an amount may carry is too large to move, unless it is negative or
        // lies below a tenth of a millionth, where it rounds to nothing.
        const auto past = Decimal::outOfBounds(amountText);
        return past && !past->negative && past->top > -7 ? largest : 0;
    }
    return microUsd(*amount).value_or(amount->isNegative() ? 0 : largest);
}

std::optional<int64_t> repositionMicroUsd(const Json* amountUsd)
{
    std::optional<Decimal> amount;
    if (const JsonNumber* number = amountUsd ? amountUsd->numberValue() : nullptr) {
        if (auto exact = number->units(6)) return *exact >= 0 ? exact : std::nullopt;
        amount = Decimal::fromDouble(number->value());
    } else if (const std::string* text = amountUsd ? amountUsd->string() : nullptr) {
        amount = Decimal::parse(*text);
    }
    return amount ? microUsd(*amount) : std::nullopt;
}

std::string repositionMessage(std::string_view wallet, int64_t amountMicroUsd, std::string_view nonce)
{
    std::string out = "Vantri Reposition into Brisel\nWallet: ";
    out += TextCase::lower(wallet);
    out += "\nAmount(micro-USD): ";
    out += std::to_string(amountMicroUsd);
    out += "\nTarget strategy: brisel\nNonce: ";
    out += nonce;
    return out;
}

RepositionOutcome submitReposition(VantriClient& shared, const std::string& wallet, const AccountSigner& signer,
                                   int64_t amountMicroUsd)
{
    if (amountMicroUsd <= 0) return RepositionOutcome::failed(std::string(RepositionText::enterAmount));
    if (amountMicroUsd > maximumRepositionMicroUsd) return RepositionOutcome::failed(std::string(RepositionText::tooLarge));
    const std::string address = TextCase::lower(wallet);
    const auto pinned = shared.forWallet(wallet);
    VantriClient& client = *pinned;

    const auto nonce = issuedNonce(client, address);
    if (!nonce) return RepositionOutcome::failed(std::string(RepositionText::cannotStart));
    const auto signedMessage = signature(address, signer, repositionMessage(address, amountMicroUsd, *nonce));
    if (!signedMessage) return RepositionOutcome::failed(std::string(RepositionText::cannotSign));

    Json reply;
    try {
        reply = Json(client.portalResponse(Method::post, "brisel/reposition", {},
                                           Json::objectOf({{"amount_usd", dollars(amountMicroUsd)},
                                                          {"nonce", *nonce},
                                                          {"signature", *signedMessage},
                                                          {"target_strategy", "brisel"}})));
    } catch (const std::exception&) {
        return RepositionOutcome::noAnswer();
    }
    if (auto accepted = resolveRepositionSubmission(&reply)) {
        const auto confirmed = repositionMicroUsd(accepted->find("amount_usd"));
        return RepositionOutcome::accepted(confirmed.value_or(amountMicroUsd));
    }
    if (contractMissing(&reply)) return RepositionOutcome::failed(std::string(RepositionText::notAvailable));
    return RepositionOutcome::failed(refusal(reply));
}

std::optional<Json> resolveRepositionSubmission(const Json* response)
{
    const Json* data = payload(response);
    // A reply without "data" is its own payload, but its "status" is the HTTP status the client
    // wrote there: on its own it says nothing was accepted.
    const bool flat = data == response;
    if (response && isTrue(response->find("ok")) && data && data->isObject()) {
        for (std::string_view key : kAcceptedKeys)
            if (own(data, key) && !(flat && key == "status")) return *data;
    }
    return std::nullopt;
}

} // namespace kovra::VantriPortfolio
