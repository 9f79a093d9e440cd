#include "Vantri/VantriReposition.hpp"

#include <algorithm>
#include <cmath>

#include "Base/Bytes.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Keys/Accounts.hpp"
#include "Keys/Secp256k1.hpp"
#include "Signing/Ethereum.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriPortfolioFigures.hpp"
#include "Wallet/EVMWallet.hpp"
#include "Wallet/Units.hpp"

namespace kovra::VantriPortfolio {

namespace {

using Method = HTTPClient::Method;

constexpr std::string_view kMaximum[] = {"max_usd", "available_usd"};
constexpr std::string_view kDeposited[] = {"brisel_deposited_usd"};
constexpr std::string_view kAcceptedKeys[] = {"amount_usd", "request_id", "status", "target_strategy"};

bool isTrue(const Json* value) { return value && value->isBool() && *value->boolean(); }
bool isFalse(const Json* value) { return value && value->isBool() && !*value->boolean(); }

Json object(std::initializer_list<std::pair<const char*, Json>> members)
{
    Json out = Json::emptyObject();
    for (const auto& [name, value] : members) out.set(name, value);
    return out;
}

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
        reply = client.portalResponse(Method::post, "auth/nonce", {}, object({{"wallet_address", wallet}}));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const Json* data = reply.find("data");
    const Json* nonce = data && data->isObject() ? data->find("nonce") : nullptr;
    if (!nonce || !nonce->string() || !isSignableNonce(*nonce->string())) return std::nullopt;
    return *nonce->string();
}

// The signature of the message with the wallet's own key; none when the key does not read or
// belongs to another address. The decoded key is wiped when this returns.
std::optional<std::string> signature(const std::string& wallet, const SecretString& privateKey, const std::string& message)
{
    try {
        const SecretBytes key = EVMWallet::keyData(privateKey.reveal());
        const BytesView bytes(key.data(), key.size());
        if (TextCase::lower(Accounts::address(Secp256k1::publicKey(bytes, false))) != wallet) return std::nullopt;
        return Ethereum::signMessage(message, bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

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
    Json out = object({{"enabled", enabled}, {"max_usd", maxUsd}, {"target_strategy", "brisel"}});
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

std::optional<std::string> repositionProblem(double amount, const std::optional<RepositionState>& state)
{
    if (!state) return std::string(RepositionText::enterAmount);
    if (state->inProgress) return std::string(RepositionText::inProgress);
    if (!state->available) return std::string(RepositionText::notAvailable);
    if (!(amount > 0)) return std::string(RepositionText::enterAmount);
    if (amount > state->maxUsd + repositionTolerance)
        return "Amount exceeds your available portfolio value ($" + withSeparators(finitePart(state->maxUsd), 2) + ").";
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

// Beyond 2^53 millionths an amount is no longer exact as a number; no portfolio comes near.
constexpr int64_t kMicroLimit = int64_t(1) << 53;

int64_t repositionMicroUsd(double amountUsd)
{
    const double micro = std::floor(amountUsd * 1'000'000 + 0.5);
    if (!std::isfinite(micro) || micro <= 0) return 0;
    return static_cast<int64_t>(std::min(micro, static_cast<double>(kMicroLimit)));
}

int64_t repositionMicroUsd(std::string_view amountText)
{
    auto digits = [](std::string_view part) {
        for (char c : part)
            if (c < '0' || c > '9') return false;
        return true;
    };
    const std::size_t point = amountText.find('.');
    std::string_view whole = amountText.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : amountText.substr(point + 1);
    // Anything but plain decimal text (an exponent, a sign, blanks) is read as a number.
    if (!digits(whole) || !digits(fraction) || (whole.empty() && fraction.empty()))
        return repositionMicroUsd(JS::number(Json(std::string(amountText))));
    while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
    if (whole.size() > 10) return kMicroLimit;
    int64_t micro = 0;
    for (char c : whole) micro = micro * 10 + (c - '0');
    for (std::size_t i = 0; i < 6; ++i) micro = micro * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    if (fraction.size() > 6 && fraction[6] >= '5') ++micro;
    return std::min(micro, kMicroLimit);
}

double repositionAmount(double amountUsd)
{
    return static_cast<double>(repositionMicroUsd(amountUsd)) / 1'000'000;
}

std::string repositionMessage(std::string_view wallet, double amountUsd, std::string_view nonce)
{
    const double micro = std::floor(amountUsd * 1'000'000 + 0.5);
    std::string out = "Vantri Reposition into Brisel\nWallet: ";
    out += TextCase::lower(wallet);
    out += "\nAmount(micro-USD): ";
    out += Units::jsString(micro);
    out += "\nTarget strategy: brisel\nNonce: ";
    out += nonce;
    return out;
}

RepositionOutcome submitReposition(VantriClient& client, const std::string& wallet, const SecretString& privateKey,
                                   double amountUsd)
{
    // What is signed and what is sent are the same millionths of a dollar.
    const double amount = repositionAmount(amountUsd);
    if (!(amount > 0)) return RepositionOutcome::failed(std::string(RepositionText::enterAmount));
    const std::string address = TextCase::lower(wallet);
    VantriClient::WalletScope scope(client, wallet);

    const auto nonce = issuedNonce(client, address);
    if (!nonce) return RepositionOutcome::failed(std::string(RepositionText::cannotStart));
    const auto signedMessage = signature(address, privateKey, repositionMessage(address, amount, *nonce));
    if (!signedMessage) return RepositionOutcome::failed(std::string(RepositionText::cannotSign));

    Json reply;
    try {
        reply = Json(client.portalResponse(Method::post, "brisel/reposition", {},
                                           object({{"amount_usd", amount},
                                                   {"nonce", *nonce},
                                                   {"signature", *signedMessage},
                                                   {"target_strategy", "brisel"}})));
    } catch (const std::exception&) {
        return RepositionOutcome::noAnswer();
    }
    if (auto accepted = resolveRepositionSubmission(&reply, amount)) {
        const double confirmed = JS::number(accepted->first.find("amount_usd"));
        return RepositionOutcome::accepted(std::isfinite(confirmed) ? confirmed : amount, accepted->second);
    }
    return RepositionOutcome::failed(refusal(reply));
}

std::optional<std::pair<Json, bool>> resolveRepositionSubmission(const Json* response, double amountUsd,
                                                                 bool previewAllowed)
{
    const Json* data = payload(response);
    // A reply without "data" is its own payload, but its "status" is the HTTP status the client
    // wrote there: on its own it says nothing was accepted.
    const bool flat = data == response;
    if (response && isTrue(response->find("ok")) && data && data->isObject()) {
        for (std::string_view key : kAcceptedKeys)
            if (own(data, key) && !(flat && key == "status")) return std::pair{*data, false};
    }
    if (previewAllowed && contractMissing(response)) {
        Json preview = object({{"amount_usd", finitePart(amountUsd)},
                               {"request_id", "brisel-preview"},
                               {"status", "queued"},
                               {"target_strategy", "brisel"}});
        return std::pair{std::move(preview), true};
    }
    return std::nullopt;
}

} // namespace kovra::VantriPortfolio
