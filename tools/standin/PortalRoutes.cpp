/*
 * Signs wallets in to the portal and guards its routes. A wallet asks for a nonce, signs the
 * message that came with it, and connect recovers the signer from the signature before it opens a
 * session. Later requests pass through signedIn, which ties the session token to the wallet the
 * request names and, unless told otherwise, to the allow-list. When a check fails the answer has
 * already been written, so the handler must return at once.
 */
#include "PortalRoutes.hpp"

#include "Crypto/CryptoError.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/TextCase.hpp"
#include "Envelopes.hpp"
#include "PortalFields.hpp"
#include "Keys/Accounts.hpp"
#include "Keys/Secp256k1.hpp"
#include "Signing/Ethereum.hpp"
#include "RouterPositions.hpp"
#include "State.hpp"

namespace kovra::standin::PortalRoutes {
namespace {

const std::string prefix = "/api/v2/portal/";

} // namespace

// The text is 132 characters: "0x" and 130 hex digits, which make 65 bytes, 32 of r, 32 of s and
// one of v. The length check is what makes the fixed offsets below valid.
std::optional<std::string> digestSigner(const Hash256& digest, const std::string& signature)
{
    if (signature.size() != 132 || signature.substr(0, 2) != "0x") return std::nullopt;
    auto bytes = fromHex(std::string_view(signature).substr(2));
    if (!bytes) return std::nullopt;
    Secp256k1::RecoverableSignature parsed;
    std::copy(bytes->begin(), bytes->begin() + 32, parsed.r.begin());
    std::copy(bytes->begin() + 32, bytes->begin() + 64, parsed.s.begin());
    uint8_t v = (*bytes)[64];
    // Both conventions for v are accepted: 27 and 28 become 0 and 1, while 0 and 1 stay as they
    // are. Anything else is refused, such as 29, which becomes 2.
    if (v >= 27) v -= 27;
    if (v > 1) return std::nullopt;
    parsed.recoveryId = v;
    try {
        return TextCase::lower(Accounts::address(Secp256k1::recover(digest, parsed, false)));
    } catch (const CryptoError&) {
        // A signature from which no key can be recovered is bad input, so it ends as none and not
        // as an exception in the route.
        return std::nullopt;
    }
}

std::optional<std::string> signer(const std::string& message, const std::string& signature)
{
    return digestSigner(Ethereum::personalMessageHash(asBytes(message)), signature);
}

namespace {

void nonce(Exchange& exchange)
{
    const std::string wallet = PortalFields::text(exchange.json(), "wallet_address");
    if (wallet.empty()) return Envelopes::portalError(exchange, 400, "wallet_address is required");
    if (!Accounts::isEVMAddress(wallet)) return Envelopes::portalError(exchange, 400, "Invalid wallet address");
    // The Host header goes into issuing the nonce, and the wallet must sign the returned message
    // exactly as it stands.
    State::Nonce issued = exchange.state.issueNonce(wallet, exchange.header("Host"));
    Json data = Json::emptyObject();
    data.set("nonce", issued.nonce);
    data.set("message", issued.message);
    Envelopes::portal(exchange, data);
}

void connect(Exchange& exchange)
{
    const auto body = exchange.json();
    const std::string wallet = PortalFields::text(body, "wallet_address");
    const std::string given = PortalFields::text(body, "nonce");
    const std::string signature = PortalFields::text(body, "signature");
    if (wallet.empty() || given.empty() || signature.empty())
        return Envelopes::portalError(exchange, 400, "wallet_address, nonce and signature are required");
    if (!Accounts::isEVMAddress(wallet)) return Envelopes::portalError(exchange, 400, "Invalid wallet address");

    // The shape checks come first, so a request they refuse never reaches the nonce.
    auto issued = exchange.state.takeNonce(given);
    if (!issued) return Envelopes::portalError(exchange, 401, "Invalid or expired nonce");
    // The stored wallet is in lower case, so the given address is lowered before the comparison.
    if (issued->wallet != TextCase::lower(wallet))
        return Envelopes::portalError(exchange, 401, "Nonce was issued for another wallet");
    // The signer is recovered over the message kept with the nonce, not over text from the
    // request. A signature of any other message gives a different address or none, and both answer
    // 401.
    auto recovered = signer(issued->message, signature);
    if (!recovered) return Envelopes::portalError(exchange, 401, "Invalid signature");
    if (*recovered != issued->wallet) return Envelopes::portalError(exchange, 401, "Signature does not match wallet");

    Json profile = exchange.state.profile(wallet);
    Json user = Json::emptyObject();
    user.set("wallet_address", issued->wallet);
    user.set("agent_name", *profile.find("agent_name"));
    Json data = Json::emptyObject();
    // No allow-list check happens here: a wallet off the list still gets a session, and can then
    // read its access status.
    data.set("session_token", exchange.state.openSession(wallet));
    data.set("user", std::move(user));
    data.set("has_positions", !RouterPositions::settledBook(exchange.state, wallet).find("positions")->array()->empty());
    Envelopes::portal(exchange, data);
}

void logout(Exchange& exchange)
{
    // The allow-list is skipped so that a wallet off the list can still end its session.
    if (!signedIn(exchange, false)) return;
    exchange.state.closeSession(exchange.header("X-Session-Token"));
    Envelopes::portal(exchange, Json());
}

void profile(Exchange& exchange)
{
    auto wallet = signedIn(exchange, false);
    if (!wallet) return;
    Envelopes::portal(exchange, exchange.state.profile(*wallet));
}

void updateProfile(Exchange& exchange)
{
    auto wallet = signedIn(exchange, false);
    if (!wallet) return;
    const auto body = exchange.json();
    JsonObject changes;
    if (body && body->isObject()) {
        // A null agent_name counts as a change, while a member of the wrong type is passed over.
        // {"agent_name": 5} alone therefore answers 400, but with a settings object beside it the
        // settings are still updated.
        if (const Json* name = body->find("agent_name"); name && (name->isString() || name->isNull()))
            changes.set("agent_name", *name);
        if (const Json* settings = body->find("settings"); settings && settings->isObject())
            changes.set("settings", *settings);
    }
    if (changes.empty()) return Envelopes::portalError(exchange, 400, "Nothing to update");
    Envelopes::portal(exchange, exchange.state.updateProfile(*wallet, changes));
}

void accessStatus(Exchange& exchange)
{
    auto wallet = signedIn(exchange, false);
    if (!wallet) return;
    const bool allowed = exchange.state.isAllowed(*wallet);
    Json data = Json::emptyObject();
    data.set("allowed", allowed);
    data.set("wallet_address", *wallet);
    // The reason is null for an allowed wallet, so the member is present either way.
    data.set("reason", allowed ? Json() : Json(std::string(deniedMessage)));
    Envelopes::portal(exchange, data);
}

void platformTouch(Exchange& exchange)
{
    const auto body = exchange.json();
    const std::string wallet = PortalFields::text(body, "wallet_address");
    if (!Accounts::isEVMAddress(wallet)) return Envelopes::portalError(exchange, 400, "Invalid wallet address");
    const std::string type = PortalFields::text(body, "app_type");
    const std::string version = PortalFields::text(body, "app_version");
    if (type.empty() || version.empty())
        return Envelopes::portalError(exchange, 400, "app_type and app_version are required");
    Json report = Json::emptyObject();
    report.set("wallet_address", wallet);
    report.set("app_type", type);
    report.set("app_version", version);
    // Only whether a token was sent is recorded, neither its value nor whether its session is
    // live.
    report.set("session_token_sent", !exchange.header("X-Session-Token").empty());
    exchange.state.recordTouch(std::move(report));
    Envelopes::portal(exchange, Json());
}

void notYetServed(Exchange& exchange)
{
    // The session and allow-list checks run first, so an unknown path answers 401 or 403 before it
    // can answer 404.
    if (!signedIn(exchange)) return;
    Envelopes::portalError(exchange, 404, "Not found");
}

} // namespace

std::optional<std::string> signedIn(Exchange& exchange, bool allowListed)
{
    const std::string token = exchange.header("X-Session-Token");
    if (token.empty()) {
        Envelopes::portalError(exchange, 401, "Missing session token");
        return std::nullopt;
    }
    auto wallet = exchange.state.sessionWallet(token);
    if (!wallet) {
        Envelopes::portalError(exchange, 401, "Invalid or expired session");
        return std::nullopt;
    }
    // The first non-empty name is the one compared: header, then the two query names, then the
    // body. A request that names no wallet goes on with the session's own.
    std::string named = exchange.header("X-Wallet-Address");
    if (named.empty()) named = exchange.query("wallet_address");
    if (named.empty()) named = exchange.query("wallet");
    if (named.empty()) named = PortalFields::text(exchange.json(), "wallet_address");
    // The session's wallet is in lower case, so only the named one needs lowering.
    if (!named.empty() && TextCase::lower(named) != *wallet) {
        Envelopes::portalError(exchange, 401, "Session does not belong to this wallet");
        return std::nullopt;
    }
    // This check comes last, so 403 is given only to a live session whose wallet matched.
    if (allowListed && !exchange.state.isAllowed(*wallet)) {
        Envelopes::portalError(exchange, 403, std::string(deniedMessage));
        return std::nullopt;
    }
    return wallet;
}

void add(RouteSet& routes)
{
    Router& portal = routes.service("portal");
    portal.post(prefix + "auth/nonce", nonce);
    portal.post(prefix + "auth/connect", connect);
    portal.del(prefix + "auth/session", logout);
    portal.get(prefix + "me", profile);
    portal.patch(prefix + "me", updateProfile);
    portal.get(prefix + "access-status", accessStatus);
    portal.post(prefix + "platform-touch", platformTouch);
    // The wildcard is registered for each of these methods, so unserved portal paths also go
    // through signedIn.
    for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) portal.on(method, prefix + "*", notYetServed);
}

} // namespace kovra::standin::PortalRoutes
