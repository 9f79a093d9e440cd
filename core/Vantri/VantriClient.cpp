/*
 * Sends the portal's requests for one wallet or for none and turns the answers into JSON or a
 * VantriError. A call takes a Target, the wallet with its token of that moment, and passes through
 * exchange to one of two cores: envelope throws on failure, portal writes the outcome into the
 * object it returns. Both drop a token refused with 401, may sign in again and repeat once, and
 * report the whitelist 403 through the hook. Clients made by forWallet work from the same Shared,
 * so a token gained by one serves the others of that wallet.
 */
#include "Vantri/VantriClient.hpp"

#include <charconv>
#include <cmath>

#include "Accounts/WalletAddress.hpp"
#include "Encoding/PercentEncoding.hpp"
#include "Encoding/TextCase.hpp"
#include "Encoding/UTF8.hpp"
#include "Encoding/Units.hpp"
#include "Network/WebAddress.hpp"
#include "Vantri/PortalSignIn.hpp"
#include "Vantri/VantriDepositRequests.hpp"

namespace kovra {
namespace {

using Method = HTTPClient::Method;

// envelope takes a full path, so its callers put this prefix in front; portal and data add it
// themselves and must be given the path without it.
const std::string portalPrefix = "api/v2/portal/";

// Gives the access-denied hook one spelling of a wallet, however the client was bound.
std::string key(std::string_view wallet)
{
    return TextCase::lower(wallet);
}

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

std::string decimal(int64_t value)
{
    return std::to_string(value);
}

} // namespace

// Without a session store a MemoryVantriSessions is made here, so the rest of the code can use the
// store without a null check.
VantriClient::Shared::Shared(std::string origin, std::shared_ptr<URLSession> session,
                             std::shared_ptr<VantriSessionStore> sessionStore, ReconnectProvider reconnectProvider)
    : http(std::move(origin), std::move(session), {}, timeoutSeconds),
      sessions(sessionStore ? std::move(sessionStore) : std::make_shared<MemoryVantriSessions>()),
      reconnect(std::move(reconnectProvider))
{
    // Caps the size of an answer for the clients that share this HTTP client.
    http.maximumResponseBytes = maximumAnswerBytes;
    // Every request carries the session token or the wallet's address, and some a signature:
    // none of them goes to another server on a redirect.
    http.redirects = HTTPRequest::Redirects::sameOrigin;
}

// The first client is bound to no wallet, so its requests start without a session token; forWallet
// makes the bound ones.
VantriClient::VantriClient(std::string origin, std::shared_ptr<URLSession> session,
                           std::shared_ptr<VantriSessionStore> sessions, ReconnectProvider reconnect)
    : VantriClient(std::make_shared<Shared>(std::move(origin), std::move(session), std::move(sessions),
                                            std::move(reconnect)),
                   std::nullopt, scanTimeoutSeconds, scanDeadlineSeconds)
{
}

// The members after shared_ are taken from the state it holds, so shared_ has to be initialised
// before them; the order of declaration in the class decides that, not the order written here.
VantriClient::VantriClient(std::shared_ptr<Shared> shared, std::optional<std::string> bound, double timeout,
                           double deadline)
    : scanTimeout(timeout), scanDeadline(deadline), shared_(std::move(shared)), http_(shared_->http),
      sessions_(shared_->sessions), reconnect_(shared_->reconnect), mutex_(shared_->mutex),
      onAccessDenied_(shared_->onAccessDenied), hookId_(shared_->hookId),
      signInMutex_(shared_->signInMutex), bound_(std::move(bound))
{
}

// The new client takes the scan timeout and deadline as they are now; changing them here later
// does not reach it. It also starts with no record of a sent target.
std::unique_ptr<VantriClient> VantriClient::forWallet(std::string wallet) const
{
    return std::unique_ptr<VantriClient>(new VantriClient(shared_, std::move(wallet), scanTimeout, scanDeadline));
}

// Tokens.

VantriClient::Target VantriClient::target() const
{
    // Wallet and token are read once and handed down together, so that a refusal is later matched
    // with the token that was sent and not with whatever the store holds by then.
    return {bound_, tokenFor(bound_)};
}

// Notes what a bound client is about to send, for lastSent, and hands the target back so that the
// call can wrap an argument. Repeats after a new sign-in pass through here too, so the record then
// holds the fresh token. A client without a wallet records nothing.
VantriClient::Target VantriClient::sending(Target target) const
{
    if (bound_) {
        std::lock_guard lock(sentMutex_);
        sent_ = target;
    }
    return target;
}

// With several requests at once this is the one that started last, which need not be the one whose
// answer the caller is looking at.
std::optional<VantriClient::Target> VantriClient::lastSent() const
{
    std::lock_guard lock(sentMutex_);
    return sent_;
}

std::optional<std::string> VantriClient::tokenFor(const std::optional<std::string>& wallet) const
{
    if (!wallet) return std::nullopt;
    return sessions_->token(*wallet);
}

// Says that a token is stored for the bound wallet. The portal is not asked, so the token may
// already have expired; a client without a wallet gives false.
bool VantriClient::isAuthenticated() const
{
    return target().token.has_value();
}

// There is one hook for all clients of the Shared, and a new one replaces the one before. The
// returned id tells the registrations apart: if one caller got 7 and a later one 8, removing 7
// leaves the later hook in place.
uint64_t VantriClient::setOnAccessDenied(AccessDenied hook)
{
    std::lock_guard lock(mutex_);
    onAccessDenied_ = std::move(hook);
    return ++hookId_;
}

// A notification under way works on its own copy of the hook, so the hook may still run once after
// this returns; what it captures must allow for that.
void VantriClient::removeOnAccessDenied(uint64_t id)
{
    std::lock_guard lock(mutex_);
    if (id == hookId_) onAccessDenied_ = nullptr;
}

// Sign-in and sign-out.

JsonObject VantriClient::signAndConnect(const std::string& address, std::string_view chain, const Sign& sign)
{
    // One sign-in at a time for all clients of the Shared, so that two of them do not ask for
    // nonces and signatures side by side.
    std::lock_guard signingIn(signInMutex_);
    return signIn(address, chain, sign);
}

// Takes no lock itself: both callers, signAndConnect and signInAgain, already hold signInMutex_.
// The steps depend on each other: a nonce with its message, the check of that message, the
// signature, then the exchange of nonce and signature for a token.
JsonObject VantriClient::signIn(const std::string& address, std::string_view chain, const Sign& sign)
{
    const Target as{address, tokenFor(address)};
    // Reconnecting is off for both requests of a sign-in. A 401 here would otherwise lead back
    // into signInAgain, which waits for the mutex this thread is holding.
    JsonObject issued = envelope(as, Method::post, portalPrefix + "auth/nonce", {},
                                 Json::objectOf({{"wallet_address", address}}), false, std::nullopt, false);
    const Json* data = issued.find("data");
    const Json* message = data && data->isObject() ? data->find("message") : nullptr;
    const Json* nonce = data && data->isObject() ? data->find("nonce") : nullptr;
    // The message must be a text, while the nonce need only be present; its type is checked below,
    // together with the text it has to appear in.
    if (!message || !message->string() || !nonce) throw VantriError(0, std::nullopt, "No sign-in message from Vantri");
    // The text must name the portal's own host; none (nothing is signed) for an origin that does
    // not read as one.
    const auto portal = WebAddress::originOf(origin());
    // The test of the nonce's type stands before the call that dereferences it. The check as a
    // whole comes before sign, so a message that does not fit the portal's host, this address and
    // this nonce does not reach the signer.
    if (!portal || !nonce->string() ||
        !PortalSignIn::isSignInText(*message->string(), portal->authority(), address, *nonce->string()))
        throw VantriError(0, std::nullopt, std::string(unsignableMessage));

    // sign runs with signInMutex_ held, so it must not start a sign-in of its own. An exception
    // from it passes to the caller, with no token stored.
    const std::string signature = sign(*message->string());
    JsonObject connected = envelope(as, Method::post, portalPrefix + "auth/connect", {},
                                    Json::objectOf({{"chain", std::string(chain)},
                                                    {"nonce", *nonce},
                                                    {"signature", signature},
                                                    {"wallet_address", address}}),
                                    false, std::nullopt, false);
    const Json* payload = connected.find("data");
    JsonObject result = payload && payload->object() ? *payload->object() : JsonObject();
    const Json* token = result.find("session_token");
    // The token is stored under the address as given, before returning, which is where signInAgain
    // looks for it. An answer without a text token raises no error: the result goes back as it is
    // and the store keeps what it had.
    if (token && token->string()) sessions_->setToken(*token->string(), address);
    return result;
}

// The portal is told first and the local session cleared after, so a failed request leaves the
// stored session in place for another try. If the old token is refused, the request may be
// repeated under a newly signed-in session, and the clearing at the end removes that one as well.
void VantriClient::logout()
{
    const Target as = sending(target());
    envelope(as, Method::del, portalPrefix + "auth/session", {}, std::nullopt, false, std::nullopt, true);
    if (as.wallet) sessions_->clear(*as.wallet);
}

// Forgets the bound wallet's session locally, without a request; a client without a wallet does
// nothing.
void VantriClient::clearSession()
{
    if (bound_) sessions_->clear(*bound_);
}

// Forgets the session behind a refused request unless a newer one has taken its place.
void VantriClient::clearSession(const Target& refused)
{
    if (!refused.wallet) return;
    // Waits out a sign-in under way: the token it brings is then stored, and kept.
    std::lock_guard signingIn(signInMutex_);
    // If the request was refused with token A and a sign-in has since stored B, B stays. A request
    // sent without a token has nothing to compare, so the session is cleared only while there is
    // still no token.
    if (refused.token) sessions_->clearToken(*refused.wallet, *refused.token);
    else if (!tokenFor(refused.wallet)) sessions_->clear(*refused.wallet);
}

// The two cores.

HTTPHeaderMap VantriClient::headers(const Target& target, bool noStore, const std::optional<std::string>& walletHeader) const
{
    // The token and the wallet header are independent: a client without a wallet can still name an
    // address through walletHeader.
    HTTPHeaderMap out;
    if (target.token) out["X-Session-Token"] = *target.token;
    if (walletHeader) out["X-Wallet-Address"] = *walletHeader;
    if (noStore) {
        out["Cache-Control"] = "no-cache";
        out["Pragma"] = "no-cache";
    }
    return out;
}

// The common step under both cores: sends, reads the body as JSON and picks out the error text,
// without judging the status.
VantriClient::Answer VantriClient::exchange(Method method, std::string_view path, const HTTPQuery& query,
                                            const std::optional<Json>& body, const HTTPHeaderMap& headers)
{
    auto result = http_.exchangeResponse(method, path, query, body, headers);
    Answer answer;
    // A result without a response gets status 0, which is no success, so both cores treat it as a
    // failure.
    answer.status = result.response ? result.response->status : 0;
    try {
        Json parsed = Json::parse(std::string_view(reinterpret_cast<const char*>(result.body.data()), result.body.size()));
        if (JsonObject* members = parsed.object()) answer.object = std::move(*members);
    } catch (const JsonError&) {
        // Not JSON: an empty object, like JSON that is not an object.
    }
    // The text is copied out now, since the cores move the object out of the answer while the
    // message may still be needed.
    answer.message = errorMessage(answer.object);
    return answer;
}

void VantriClient::dropToken(const Target& sent)
{
    // Without a wallet or a token nothing was taken from the store, so there is nothing to drop.
    if (!sent.wallet || !sent.token) return;
    try {
        // A token another request's sign-in brought meanwhile stays.
        sessions_->clearToken(*sent.wallet, *sent.token);
    } catch (const Error&) {
        // The store cannot be read or written: the refused token stays there, and the sign-in
        // that follows, if any, fails on the same store and says why.
    }
}

// Finds a new session for a request refused with 401. nullopt means there is none, and the calling
// core then reports the original 401; a failure of the sign-in itself is not passed on.
std::optional<VantriClient::Target> VantriClient::signInAgain(const Target& sent)
{
    if (!reconnect_) return std::nullopt;
    // Holding the mutex lets several refused requests share one sign-in. If three were sent with
    // token A, the first stores B while the other two wait here; they then find B, which differs
    // from A, and use it without another signature.
    std::lock_guard signingIn(signInMutex_);
    // A sign-in of this wallet that finished while this request waited brought a token to use.
    if (auto current = tokenFor(sent.wallet); current && current != sent.token) return Target{sent.wallet, current};

    std::optional<Signer> signer;
    try {
        // A client without a wallet passes nullopt here, which leaves the choice of the signer to
        // the provider.
        signer = reconnect_(sent.wallet);
    } catch (...) {
        return std::nullopt;
    }
    if (!signer) return std::nullopt;
    // Never retry a wallet's request with another wallet's session.
    if (sent.wallet && !WalletAddress::same(signer->address, *sent.wallet)) return std::nullopt;
    try {
        signIn(signer->address, signInChain, signer->sign);
    } catch (...) {
        return std::nullopt;
    }
    // signIn also returns normally when the answer held no token, so the store is asked again
    // before a repeat is promised.
    auto token = tokenFor(signer->address);
    if (!token) return std::nullopt;
    // A bound request keeps its own spelling of the wallet, while one without a wallet takes the
    // signer's address for its repeat.
    return Target{sent.wallet ? sent.wallet : std::optional<std::string>(signer->address), token};
}

void VantriClient::notifyAccessDenied(const std::optional<std::string>& wallet) const
{
    AccessDenied hook;
    {
        // The hook is copied under the lock and called after its release, so the hook may itself
        // set or remove a hook without blocking on this mutex.
        std::lock_guard lock(mutex_);
        hook = onAccessDenied_;
    }
    if (hook) hook(wallet);
}

// Does not return: the hook runs first, then the error is thrown, so the cores need no handling
// after this call. The session token stays stored, because the portal refused the wallet and not
// its session.
void VantriClient::denyAccess(const Target& target, const std::string& message)
{
    notifyAccessDenied(target.wallet ? std::optional<std::string>(key(*target.wallet)) : std::nullopt);
    throw VantriError(403, std::string(VantriError::notApprovedCode), message);
}

JsonObject VantriClient::envelopeJSON(Method method, std::string_view path, const HTTPQuery& query,
                                      const std::optional<Json>& body, bool noStore,
                                      const std::optional<std::string>& walletHeader, bool allowReconnect)
{
    // The target is fixed here, before the request, and stays the same until a repeat brings a
    // fresh one.
    return envelope(sending(target()), method, path, query, body, noStore, walletHeader, allowReconnect);
}

// Under a 2xx status only the boolean false in "ok" fails; any other status fails. A 401 drops
// the token and, once, signs in again and repeats the request; the whitelist 403 calls the hook.
JsonObject VantriClient::envelope(const Target& target, Method method, std::string_view path, const HTTPQuery& query,
                                  const std::optional<Json>& body, bool noStore,
                                  const std::optional<std::string>& walletHeader, bool allowReconnect)
{
    // The target's token goes into the headers, and the same target is used below to drop it if
    // the answer is 401.
    Answer answer = exchange(method, path, query, body, headers(target, noStore, walletHeader));
    if (answer.status == 401) {
        dropToken(target);
        // The repeat is called with reconnecting off, so a second 401 ends in the error instead of
        // another round. Without a fresh session control falls to the throw at the end, with the
        // 401 and its message.
        if (allowReconnect) {
            if (auto fresh = signInAgain(target))
                return envelope(sending(*fresh), method, path, query, body, noStore, walletHeader, false);
        }
    } else if (answer.status == 403 && answer.message.find(VantriError::whitelistText) != std::string::npos) {
        denyAccess(target, answer.message);
    } else if (isSuccess(answer.status)) {
        const Json* ok = answer.object.find("ok");
        if (!(ok && ok->isBool() && !*ok->boolean())) return std::move(answer.object);
    }
    // The status can be a 2xx: a 200 with "ok" false and no text gives "Vantri API error: 200".
    // Callers must not take the status of a VantriError as proof of an HTTP failure.
    throw VantriError(answer.status, std::nullopt,
                      answer.message.empty() ? "Vantri API error: " + std::to_string(answer.status) : answer.message);
}

// For callers that want to look at a failure instead of catching it: an error status comes back in
// the object's "ok", "error" and "status". The whitelist 403 still throws.
JsonObject VantriClient::portalResponse(Method method, std::string_view path, const HTTPQuery& query,
                                        const std::optional<Json>& body, bool allowReconnect, OkRule okRule)
{
    return portal(sending(target()), method, path, query, body, allowReconnect, okRule);
}

JsonObject VantriClient::portal(const Target& target, Method method, std::string_view path, const HTTPQuery& query,
                                const std::optional<Json>& body, bool allowReconnect, OkRule okRule)
{
    Answer answer = exchange(method, portalPrefix + std::string(path), query, body, headers(target, false, std::nullopt));
    if (answer.status == 401) {
        dropToken(target);
        // The repeated call brings its own finished object, so it is returned directly; if no
        // sign-in was possible, the 401 is written into the result below like other errors.
        if (allowReconnect) {
            if (auto fresh = signInAgain(target)) return portal(sending(*fresh), method, path, query, body, false, okRule);
        }
    }
    if (answer.status == 403 && answer.message.find(VantriError::whitelistText) != std::string::npos)
        denyAccess(target, answer.message);
    JsonObject out = std::move(answer.object);
    if (isSuccess(answer.status)) {
        const Json* ok = out.find("ok");
        // "ok" is a Boolean from here on. With it missing or of another type, as in {"data": []},
        // the result is true under OkRule::unlessFalse and false otherwise.
        out.set("ok", ok && ok->isBool() ? *ok->boolean() : okRule == OkRule::unlessFalse);
    } else {
        const Json* error = out.find("error");
        // An "error" the portal sent stays as it is, object or text. When it is missing or null,
        // the answer's message fills it, or the status phrase, such as "Not Found" for 404.
        if (!error || error->isNull()) out.set("error", answer.message.empty() ? statusText(answer.status) : answer.message);
        out.set("ok", false);
    }
    // Set last, so a "status" member of the body is replaced by the HTTP status; callers cannot
    // read the portal's own value here.
    out.set("status", answer.status);
    return out;
}

// Texts.

std::string VantriClient::errorMessage(const JsonObject& response)
{
    // Looks from the most specific place outward: the message inside an "error" object, then
    // "error" as a text, then the top-level "message". Empty texts under "error" are passed over,
    // so {"error": {"code": 5}, "message": "Busy"} gives "Busy".
    if (const Json* error = response.find("error")) {
        if (const Json* message = error->isObject() ? error->find("message") : nullptr;
            message && message->string() && !message->string()->empty())
            return *message->string();
        if (error->string() && !error->string()->empty()) return *error->string();
    }
    if (const Json* message = response.find("message"); message && message->string()) return *message->string();
    return {};
}

std::string VantriClient::statusText(int status)
{
    static const std::map<int, std::string_view> phrases = {
        {100, "continue"}, {101, "switching protocols"}, {102, "processing"}, {103, "early hints"},
        {200, "ok"}, {201, "created"}, {202, "accepted"}, {203, "non-authoritative information"},
        {204, "no content"}, {205, "reset content"}, {206, "partial content"}, {207, "multi-status"},
        {208, "already reported"}, {226, "im used"},
        {300, "multiple choices"}, {301, "moved permanently"}, {302, "found"}, {303, "see other"},
        {304, "not modified"}, {305, "use proxy"}, {307, "temporary redirect"}, {308, "permanent redirect"},
        {400, "bad request"}, {401, "unauthorized"}, {402, "payment required"}, {403, "forbidden"},
        {404, "not found"}, {405, "method not allowed"}, {406, "not acceptable"},
        {407, "proxy authentication required"}, {408, "request timeout"}, {409, "conflict"}, {410, "gone"},
        {411, "length required"}, {412, "precondition failed"}, {413, "content too large"},
        {414, "uri too long"}, {415, "unsupported media type"}, {416, "range not satisfiable"},
        {417, "expectation failed"}, {421, "misdirected request"}, {422, "unprocessable content"},
        {423, "locked"}, {424, "failed dependency"}, {425, "too early"}, {426, "upgrade required"},
        {428, "precondition required"}, {429, "too many requests"}, {431, "request header fields too large"},
        {451, "unavailable for legal reasons"},
        {500, "internal server error"}, {501, "not implemented"}, {502, "bad gateway"},
        {503, "service unavailable"}, {504, "gateway timeout"}, {505, "http version not supported"},
        {506, "variant also negotiates"}, {507, "insufficient storage"}, {508, "loop detected"},
        {510, "not extended"}, {511, "network authentication required"},
    };
    // Statuses without a phrase of their own get their class's.
    static const std::string_view classes[] = {"", "informational", "success", "redirected", "client error", "server error"};
    // 418 has no row and becomes "Client Error". Statuses outside 100 to 599, such as 0 for no
    // response, keep an empty phrase; the range test also keeps the index between 1 and 5.
    std::string_view phrase;
    if (auto found = phrases.find(status); found != phrases.end()) phrase = found->second;
    else if (status >= 100 && status <= 599) phrase = classes[status / 100];
    std::string out;
    // Capitals are set after spaces only, so 203 reads "Non-authoritative Information", with the
    // letter after the hyphen left small.
    bool wordStart = true;
    for (char c : phrase) {
        if (c == ' ') {
            if (!out.empty() && out.back() != ' ') out.push_back(' ');
            wordStart = true;
            continue;
        }
        out.push_back(wordStart && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
        wordStart = false;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Ids given as text go through here before they enter a path, so a slash or question mark in one
// cannot change which route is called.
std::string VantriClient::segment(std::string_view text)
{
    return PercentEncoding::encodeComponent(text);
}

std::string VantriClient::number(double value)
{
    // Whole numbers are written without a fraction, 12.0 as "12". The bound keeps the cast inside
    // the 64-bit range; fractions, larger values, NaN and infinity go to jsString.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return decimal(static_cast<int64_t>(value));
    return Units::jsString(value);
}

const std::set<std::string, std::less<>>& VantriClient::bestOutcomeTerminalStatuses()
{
    // Built on the first call and kept for the program's run, so the returned reference stays
    // valid. "needs_review" is in the set, so an intent in that state counts as ended too.
    static const std::set<std::string, std::less<>> statuses = {"settled", "partial_settled", "failed", "failed_terminal",
                                                                "cancelled", "expired", "needs_review"};
    return statuses;
}

// Endpoints.

namespace {

// A missing "data" becomes a null Json, so callers cannot tell it from a "data" that is null.
Json dataMember(const JsonObject& answer)
{
    const Json* data = answer.find("data");
    return data ? *data : Json();
}

// A deposit request, described once in VantriDepositRequests.
Json sent(VantriClient& client, const PortalRequest& request)
{
    // The prefix is added here, so the paths in VantriDepositRequests must come without it.
    return dataMember(client.envelopeJSON(request.method, portalPrefix + request.path, request.query, request.body));
}

} // namespace

// The way of most endpoints below: success gives the answer's "data", failure leaves as a
// VantriError from envelope.
Json VantriClient::data(Method method, std::string_view path, const HTTPQuery& query, const std::optional<Json>& body,
                        bool noStore)
{
    return dataMember(envelopeJSON(method, portalPrefix + std::string(path), query, body, noStore));
}

Json VantriClient::profile()
{
    return data(Method::get, "me");
}

Json VantriClient::accessStatus()
{
    return data(Method::get, "access-status");
}

Json VantriClient::updateSettings(const JsonObject& settings)
{
    // The settings are nested under their own member because the same route also takes the agent
    // name.
    return data(Method::patch, "me", {}, Json::objectOf({{"settings", Json(settings)}}));
}

Json VantriClient::checkAgentName(const std::string& name)
{
    return data(Method::get, "me/agent-name/check", {{"name", name}});
}

Json VantriClient::updateAgentName(const std::string& name)
{
    return data(Method::patch, "me", {}, Json::objectOf({{"agent_name", name}}));
}

Json VantriClient::portfolioSummary(const std::optional<std::string>& liveFeeSource)
{
    // The last argument asks caches on the way for a fresh answer; the position list and the
    // position detail do the same.
    return data(Method::get, "portfolio/summary", {{"live_fee_source", liveFeeSource}}, std::nullopt, true);
}

Json VantriClient::portfolioTransactions(const std::string& type, int64_t page)
{
    return data(Method::get, "portfolio/transactions", {{"page", decimal(page)}, {"type", type}});
}

Json VantriClient::vaultConfig()
{
    return data(Method::get, "wallet/vault-config");
}

Json VantriClient::intakeConfig()
{
    return sent(*this, VantriDepositRequests::intakeConfig());
}

Json VantriClient::multiChainBalances()
{
    return sent(*this, VantriDepositRequests::multiChainBalances());
}

Json VantriClient::depositRouteQuote(double amount, const std::string& sourceChain,
                                     const std::optional<std::string>& inputToken,
                                     const std::optional<std::string>& strategyName)
{
    return sent(*this, VantriDepositRequests::depositRouteQuote(amount, sourceChain, inputToken, strategyName));
}

Json VantriClient::strategyTopApr(const std::string& strategy)
{
    return sent(*this, VantriDepositRequests::strategyTopApr(strategy));
}

Json VantriClient::deposits()
{
    return sent(*this, VantriDepositRequests::deposits());
}

Json VantriClient::refundDeposit(const std::string& id)
{
    return data(Method::post, "deposits/" + segment(id) + "/refund");
}

Json VantriClient::createDeposit(double amountUsdt, const std::string& sourceChain, const std::string& txHash,
                                 const std::optional<std::string>& strategyName,
                                 const std::optional<std::string>& approvalTxHash)
{
    Json body = Json::objectOf({{"amount_usdt", amountUsdt}, {"source_chain", sourceChain}, {"tx_hash", txHash}});
    // The two optional members are left out when not given, rather than sent as null.
    if (strategyName) body.set("strategy_name", *strategyName);
    if (approvalTxHash) body.set("approval_tx_hash", *approvalTxHash);
    return sent(*this, VantriDepositRequests::createDeposit(std::move(body)));
}

namespace {

// Shared by positions and positionsPage, so that both ask for the same page in the same way. The
// page size is sent only when the caller chose one.
HTTPQuery positionsQuery(const std::optional<std::string>& status, int64_t page, std::optional<int64_t> perPage)
{
    HTTPQuery query{{"page", decimal(page)}, {"status", status}};
    if (perPage) query["per_page"] = decimal(*perPage);
    return query;
}

} // namespace

Json VantriClient::positions(const std::optional<std::string>& status, int64_t page, std::optional<int64_t> perPage)
{
    return data(Method::get, "positions", positionsQuery(status, page, perPage), std::nullopt, true);
}

// Gives the list and its paging in one fixed shape, whichever of two layouts the answer has: list
// and meta side by side at the top, or both inside "data".
VantriClient::PositionsPage VantriClient::positionsPage(const std::optional<std::string>& status, int64_t page,
                                                        std::optional<int64_t> perPage, bool noStore)
{
    JsonObject answer =
        envelopeJSON(Method::get, portalPrefix + "positions", positionsQuery(status, page, perPage), std::nullopt, noStore);
    // Points into the answer, as source does below, so the answer has to live until the meta is
    // built.
    const Json* data = answer.find("data");
    PositionsPage out;
    // A "data" that is neither a list nor an object holding one leaves the page empty, without an
    // error.
    if (data && data->array()) out.data = *data->array();
    else if (const Json* inner = data && data->isObject() ? data->find("data") : nullptr; inner && inner->array())
        out.data = *inner->array();

    const JsonObject empty;
    // Starting from an empty object lets the lookups below run without a null check when the
    // answer has no meta.
    const JsonObject* source = &empty;
    if (const Json* meta = answer.find("meta"); meta && meta->object()) source = meta->object();
    else if (const Json* inner = data && data->isObject() ? data->find("meta") : nullptr; inner && inner->object())
        source = inner->object();
    const auto count = static_cast<int64_t>(out.data.size());
    // A null member counts as missing and takes the fallback.
    auto first = [&](std::string_view name, Json fallback) {
        const Json* value = source->find(name);
        return value && !value->isNull() ? *value : fallback;
    };
    // The fallbacks come from the request and the rows received: page 2 asked without a page size,
    // answered by 3 rows and no meta, gives page 2, per_page 3, total 3 and total_pages 1.
    out.meta.set("page", first("page", Json(page)));
    out.meta.set("per_page", first("per_page", Json(perPage.value_or(count))));
    out.meta.set("total", first("total", Json(count)));
    out.meta.set("total_pages", first("total_pages", Json(1)));
    return out;
}

Json VantriClient::positionDetail(const std::string& id, bool includeActivity, const std::optional<std::string>& liveFeeSource)
{
    HTTPQuery query{{"live_fee_source", liveFeeSource}};
    // Without the flag the parameter is not sent at all.
    if (includeActivity) query["include"] = "activity";
    return data(Method::get, "positions/" + segment(id), query, std::nullopt, true);
}

Json VantriClient::positionSnapshots(const std::string& id, const std::string& period)
{
    return data(Method::get, "positions/" + segment(id) + "/snapshots", {{"period", period}});
}

Json VantriClient::exitPosition(const std::string& id)
{
    return data(Method::post, "positions/" + segment(id) + "/exit");
}

Json VantriClient::positionStatus(int64_t id)
{
    // A numeric id consists of digits and at most a minus, so it needs no encoding by segment.
    return data(Method::get, "positions/" + decimal(id) + "/status");
}

Json VantriClient::positionJourney(int64_t id)
{
    return data(Method::get, "positions/" + decimal(id) + "/journey");
}

Json VantriClient::withdrawalAvailability()
{
    return data(Method::get, "withdrawals/availability");
}

namespace {

// The fast and the best-outcome withdrawal send the same body; the route alone tells the portal
// which is meant.
Json withdrawalBody(double targetAmountUsdt, const std::string& destinationChain, const std::string& destinationToken)
{
    return Json::objectOf({{"destination_chain", destinationChain},
                           {"destination_token", destinationToken},
                           {"target_amount_usdt", targetAmountUsdt}});
}

} // namespace

Json VantriClient::createFastWithdrawal(double targetAmountUsdt, const std::string& destinationChain,
                                        const std::string& destinationToken)
{
    return data(Method::post, "withdrawals/fast", {}, withdrawalBody(targetAmountUsdt, destinationChain, destinationToken));
}

Json VantriClient::createBestOutcomeWithdrawal(double targetAmountUsdt, const std::string& destinationChain,
                                               const std::string& destinationToken)
{
    return data(Method::post, "withdrawals/best-outcome", {},
                withdrawalBody(targetAmountUsdt, destinationChain, destinationToken));
}

Json VantriClient::activeBestOutcomeIntent()
{
    return data(Method::get, "withdrawals/best-outcome/active");
}

Json VantriClient::bestOutcomeIntent(const std::string& id)
{
    return data(Method::get, "withdrawals/best-outcome/" + segment(id));
}

Json VantriClient::cancelBestOutcomeIntent(const std::string& id)
{
    return data(Method::post, "withdrawals/best-outcome/" + segment(id) + "/cancel");
}

Json VantriClient::withdrawalBreakdown(int64_t positionId, std::optional<double> amountUsdt)
{
    HTTPQuery query{{"position_id", decimal(positionId)}};
    // An amount of 0, below 0 or not finite is treated like none, and the breakdown is asked
    // without it. 12.5 goes out through number as text.
    if (amountUsdt && std::isfinite(*amountUsdt) && *amountUsdt > 0) query["amount_usdt"] = number(*amountUsdt);
    return data(Method::get, "withdrawals/breakdown", query);
}

Json VantriClient::pendingWithdrawals(std::optional<int64_t> positionId)
{
    HTTPQuery query;
    // Without a position the query stays empty, so the request carries no filter.
    if (positionId) query["position_id"] = decimal(*positionId);
    return data(Method::get, "withdrawals/pending", query);
}

// A notice whose outcome does not matter to the caller: exceptions end here, as noexcept demands,
// and the answer is not looked at.
void VantriClient::platformTouch(std::string_view wallet, std::string_view appVersion) noexcept
{
    try {
        Json body = Json::emptyObject();
        body.set("wallet_address", TextCase::lower(wallet));
        body.set("app_type", "macos");
        body.set("app_version", std::string(appVersion));
        // Goes to the HTTP client directly, past target and envelope, so no session token is
        // added, a 401 starts no sign-in and lastSent is unchanged.
        http_.exchange(HTTPClient::Method::post, portalPrefix + "platform-touch", {}, body);
    } catch (...) {
    }
}

} // namespace kovra
