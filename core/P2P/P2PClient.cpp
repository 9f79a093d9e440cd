/*
 * Talks to the peer-to-peer market over HTTP and signs its actions as EIP-712 typed data. Signing
 * in means fetching a challenge, signing it and having it verified, which leaves a session in
 * stored_ under sessionMutex_; authorised requests take their bearer token from there. A signed
 * action runs in a fixed order: live session and usable key, nonce from the server, deadline,
 * signature, then the post that repeats nonce and deadline. All calls go through request(), which
 * unwraps the market's envelope or throws P2PError.
 */
#include "P2P/P2PClient.hpp"

#include <chrono>

#include "Backend/BackendHTTP.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Encoding/UIntBytes.hpp"
#include "Network/TransportError.hpp"
#include "Session/SessionError.hpp"
#include "Settings/MarketSettings.hpp"
#include "Signing/AccountSigner.hpp"

namespace kovra {
namespace {

constexpr std::string_view challengeText = "Unexpected sign-in challenge.";
constexpr std::string_view notAcceptedText = "Sign-in was not accepted.";
// Structs of the signed actions: a sign-in challenge naming one could make its signature an order
// or a payment.
constexpr std::string_view actionStructs[] = {"CreateOrder", "CancelOrder", "CreatePayment", "Leg", "Claim"};

using Method = HTTPClient::Method;

P2PError challengeError() { return P2PError(std::string(challengeText)); }
P2PError notAccepted() { return P2PError(std::string(notAcceptedText)); }

// Runs `use` with the signer's refusal as the market's error: the session's own sentence while it
// is locked, else NO_KEY with `noKey`.
template <typename Use>
auto refusedAs(std::string_view noKey, Use&& use)
{
    // Only SessionError is translated; anything else that `use` throws passes through with its own
    // type.
    try {
        return use();
    } catch (const SessionError& refusal) {
        // The kind of refusal is told by its sentence. The string_view makes this a comparison of
        // characters, not of pointers.
        if (std::string_view(refusal.what()) == SessionError::locked) throw P2PError(refusal.what(), "LOCKED");
        throw P2PError(std::string(noKey), "NO_KEY");
    }
}

// Refuses before any request when the signer would not lend the address's key now.
void requireSigner(const AccountSigner& signer, std::string_view address, std::string_view noKey)
{
    // The callback ignores the key: all that matters is whether the signer throws.
    refusedAs(noKey, [&] { signer.lendEVMKey(address, [](BytesView) {}); });
}

// Gives null for a value that is no object as well as for a missing key, so lookups can be made on
// any answer without testing its shape first.
const Json* member(const Json& value, std::string_view key) { return value.isObject() ? value.find(key) : nullptr; }

std::string textOf(const Json& value, std::string_view key)
{
    const Json* found = member(value, key);
    return found && found->string() ? *found->string() : std::string();
}

// Exactly the market's domain: its name, version "1", the Ulvar chain id, nothing else.
bool isMarketDomain(const JsonObject& domain)
{
    const JsonObject expected = P2PClient::domain();
    // Equal sizes, together with each expected key being found below, leave no room for an extra
    // member such as verifyingContract or salt.
    if (domain.size() != expected.size()) return false;
    for (const JsonMember& want : expected) {
        const Json* got = domain.find(want.key);
        if (!got) return false;
        // Numbers are compared by integer value, everything else as JSON values.
        if (want.value.isNumber() ? got->exactUInt64() != want.value.exactUInt64() : *got != want.value) return false;
    }
    return true;
}

// The "types" of a challenge: lists of objects whose values are all text.
std::optional<EIP712::Types> challengeTypes(const Json& types)
{
    const JsonObject* object = types.object();
    if (!object) return std::nullopt;
    EIP712::Types converted;
    for (const JsonMember& entry : *object) {
        const JsonArray* fields = entry.value.array();
        if (!fields) return std::nullopt;
        std::vector<EIP712::Field> list;
        for (const Json& field : *fields) {
            const JsonObject* pairs = field.object();
            if (!pairs) return std::nullopt;
            // One value that is not text refuses the whole challenge. A field without a name or
            // type gets through here with an empty string in its place.
            for (const JsonMember& pair : *pairs)
                if (!pair.value.string()) return std::nullopt;
            list.push_back({textOf(field, "name"), textOf(field, "type")});
        }
        // The domain's own struct is left out, as it is in the table of types(), so the primary
        // type is sought among the message's structs alone.
        if (entry.key != "EIP712Domain") converted[entry.key] = std::move(list);
    }
    return converted;
}

// The signed leg says orderId and holds scaled integers, while the body in createPayment sends the
// same offer as orderUuid with its amounts as entered.
Json legMessage(const P2PClient::Leg& leg)
{
    return Json::objectOf({{"orderId", leg.orderUuid},
                           {"amount", P2PClient::units(leg.amountUlvar, P2PMath::weiDecimals)},
                           {"priceMicroUsd", P2PClient::units(leg.priceUsd, P2PMath::priceDecimals)}});
}

// The EIP-712 signature of an action with the key of the address, lent for it alone.
std::string sign(std::string_view primaryType, const Json& message, const AccountSigner& signer,
                 std::string_view address)
{
    // Domain and types come from this class and not from an answer of the market. The key stays
    // inside the callback; only the signature leaves it.
    return refusedAs(P2PClient::noKeySignedIn, [&] {
        return signer.withEVMKey(address, [&](BytesView key) {
            return EIP712(P2PClient::domain(), P2PClient::types(primaryType)).sign(primaryType, message, key);
        });
    });
}

} // namespace

// Used both to check a challenge and to sign actions, so a change here alters which sign-ins are
// accepted as well as every action's signature.
JsonObject P2PClient::domain()
{
    JsonObject domain;
    domain.set("name", std::string(domainName));
    domain.set("version", "1");
    domain.set("chainId", Json(BundleSettings::ulvarChainId()));
    return domain;
}

// EIP-712 hashes the struct's name and its fields' names, types and order, so renaming or
// reordering one yields signatures that the other side cannot match. The tables are built once and
// live as long as the program, which keeps the returned reference valid.
const EIP712::Types& P2PClient::types(std::string_view primaryType)
{
    using Fields = std::vector<EIP712::Field>;
    static const Fields leg = {{"orderId", "string"}, {"amount", "uint256"}, {"priceMicroUsd", "uint64"}};
    static const std::map<std::string, EIP712::Types, std::less<>> table = {
        {"CreateOrder",
         {{"CreateOrder",
           {{"seller", "address"}, {"summaryId", "uint256"}, {"amount", "uint256"}, {"priceMicroUsd", "uint64"},
            {"orderExpiresAt", "uint64"}, {"termsVersion", "string"}, {"nonce", "bytes32"}, {"deadline", "uint64"}}}}},
        {"CancelOrder",
         {{"CancelOrder",
           {{"seller", "address"}, {"orderId", "string"}, {"nonce", "bytes32"}, {"deadline", "uint64"}}}}},
        {"CreatePayment",
         {{"CreatePayment",
           {{"buyer", "address"}, {"legs", "Leg[]"}, {"maxGrossWei", "uint256"}, {"termsVersion", "string"},
            {"nonce", "bytes32"}, {"deadline", "uint64"}}},
          {"Leg", leg}}},
        {"Claim",
         {{"Claim", {{"wallet", "address"}, {"rail", "string"}, {"nonce", "bytes32"}, {"deadline", "uint64"}}}}},
    };
    // An unknown action gets this shared empty table instead of an error.
    static const EIP712::Types none;
    auto found = table.find(primaryType);
    return found == table.end() ? none : found->second;
}

P2PClient::P2PClient(std::string baseURL, std::shared_ptr<URLSession> session, const Clock& clock)
    : http_(BackendHTTP::make(std::move(baseURL), std::move(session))), clock_(clock)
{
}

Json P2PClient::request(Method method, std::string_view path, const HTTPQuery& query, const std::optional<Json>& body,
                        bool auth)
{
    HTTPHeaderMap headers;
    // Looked up before anything is sent: without a live session this throws, and no request goes
    // out.
    if (auth) headers["Authorization"] = "Bearer " + signedIn().token;
    HTTPClient::ExchangeResult result;
    try {
        // A GET drops the body even if the caller gave one.
        result = http_.exchangeResponse(method, path, query, method == Method::get ? std::nullopt : body, headers);
    } catch (const TransportError&) {
        throw P2PError("Network error. Check your connection and retry.", "NETWORK");
    } catch (const HTTPError&) {
        throw P2PError("Network error. Check your connection and retry.", "NETWORK");
    }
    const int status = result.response ? result.response->status : 0;
    const std::string statusText = std::to_string(status);

    Json value;
    try {
        JsonParseOptions options;
        // Lets a bare value such as 12 parse as an answer. member() then finds nothing in it, so
        // only the HTTP status decides.
        options.allowFragments = true;
        value = Json::parse(std::string_view(reinterpret_cast<const char*>(result.body.data()), result.body.size()),
                            options);
    } catch (const JsonError&) {
        // An answer that is not JSON is an error even with status 200.
        throw P2PError("Unexpected response (" + statusText + ").", std::nullopt, status);
    }

    const Json* message = member(value, "message");
    // The envelope is read before the HTTP status, so a "failure" sent with status 200 still
    // throws, and one sent with 400 keeps its code and details.
    if (const Json* envelope = member(value, "status"); envelope && envelope->string() && *envelope->string() == "failure") {
        const Json* data = member(value, "data");
        JsonObject details = data && data->object() ? *data->object() : JsonObject();
        const Json* code = details.find("code");
        std::optional<std::string> codeText;
        if (code && code->string()) codeText = *code->string();
        const Json fallback("Request failed.");
        // A copy of its own, because the order in which arguments are evaluated is not fixed and
        // codeText may be moved from before the message is built.
        const Json codeValue = codeText ? Json(*codeText) : Json();
        // The text is chosen as JavaScript's || would: the message, else the code, else the
        // fallback. With no message and the code "X1", both text and code are "X1".
        throw P2PError(JS::string(JS::logicalOr({message, codeText ? &codeValue : nullptr, &fallback})),
                       std::move(codeText), status, std::move(details));
    }
    if (status >= 200 && status <= 299) {
        // Callers get the data member alone; a success without one gives a null value, which
        // member() reads as having nothing.
        const Json* data = member(value, "data");
        return data ? *data : Json();
    }
    const Json fallback("Request failed (" + statusText + ").");
    throw P2PError(JS::string(JS::logicalOr({message, &fallback})), std::nullopt, status);
}

std::optional<P2PClient::Session> P2PClient::session()
{
    std::lock_guard lock(sessionMutex_);
    const double nowMs = static_cast<double>(clock_.nowMilliseconds());
    // The expiry is in seconds and the clock in milliseconds: an expiresAt of 1000 ends the
    // session at 1000000 ms, that instant included. Working in doubles keeps a huge expiry from
    // overflowing when multiplied.
    if (stored_ && static_cast<double>(stored_->expiresAt) * 1000 <= nowMs) stored_.reset();
    return stored_;
}

void P2PClient::logout()
{
    std::lock_guard lock(sessionMutex_);
    stored_.reset();
}

// Returns a copy, so the caller holds no lock. request() looks the session up afresh for each
// authorised call, so one that expires halfway through an action ends it with the sign-in error.
P2PClient::Session P2PClient::signedIn()
{
    auto live = session();
    if (!live) throw P2PError::signInRequired();
    return *live;
}

// Both checks come before the action asks for a nonce, so a signed-out user or a locked signer
// does not use one up.
P2PClient::Session P2PClient::signingSession(const AccountSigner& signer)
{
    Session live = signedIn();
    requireSigner(signer, live.address, noKeySignedIn);
    return live;
}

// The config, the order book and the trades go without a token and so work when signed out; the
// position, activity, payment and claim calls need a session.
Json P2PClient::config() { return request(Method::get, "ulvar_p2pConfig", {}, std::nullopt, false); }

Json P2PClient::orderBook(std::string_view sort, int64_t limit)
{
    return request(Method::get, "ulvar_p2pOrderBook", {{"sort", std::string(sort)}, {"limit", std::to_string(limit)}},
                   std::nullopt, false);
}

Json P2PClient::trades(int64_t limit)
{
    return request(Method::get, "ulvar_p2pTrades", {{"limit", std::to_string(limit)}}, std::nullopt, false);
}

P2PClient::Challenge P2PClient::challenge(std::string_view address)
{
    // Signing and the address check in signIn both rely on this lower-case form.
    const std::string lower = TextCase::lower(address);
    Json answer = request(Method::post, "ulvar_p2pAuthChallenge", {}, Json::objectOf({{"address", lower}}), false);
    const Json* typedData = member(answer, "typedData");
    const Json* domain = typedData ? member(*typedData, "domain") : nullptr;
    const Json* types = typedData ? member(*typedData, "types") : nullptr;
    const Json* message = typedData ? member(*typedData, "message") : nullptr;
    const Json* nonce = member(answer, "nonce");
    // `types` is only tested for presence, since challengeTypes checks its shape. The nonce may be
    // any JSON value, as signIn sends it back just as it came.
    if (!domain || !domain->object() || !types || !message || !message->object() || !nonce) throw challengeError();
    auto converted = challengeTypes(*types);
    if (!converted || !isMarketDomain(*domain->object())) throw challengeError();
    // Must run before the types are moved into the EIP712 object below.
    for (std::string_view action : actionStructs)
        if (converted->contains(action)) throw challengeError();
    EIP712 typed(*domain->object(), std::move(*converted));
    // Derived from the types, not read from the answer, and taken before `typed` is moved into the
    // result.
    std::string primaryType = typed.primaryType();
    return Challenge{lower, std::move(typed), std::move(primaryType), *message, *nonce};
}

P2PClient::Session P2PClient::signIn(const Challenge& challenge, const AccountSigner& signer)
{
    const std::string& address = challenge.address;
    // The signer can still refuse here although login() asked it before, as it may have been
    // locked while the challenge was being fetched.
    const std::string signature = refusedAs(noKeyForAccount, [&] {
        return signer.withEVMKey(address, [&](BytesView key) {
            return challenge.typedData.sign(challenge.primaryType, challenge.message, key);
        });
    });
    Json answer = request(Method::post, "ulvar_p2pAuthVerify", {},
                          Json::objectOf({{"address", address}, {"nonce", challenge.nonce}, {"signature", signature}}),
                          false);
    const Json* token = member(answer, "token");
    const Json* expiresAt = member(answer, "expiresAt");
    const Json* named = member(answer, "address");
    // A missing or non-integer expiry reads as 0, long past.
    const int64_t expiry = expiresAt ? expiresAt->exactInt64().value_or(0) : 0;
    if (!token || !token->string() || token->string()->empty()) throw notAccepted();
    // An expiry equal to now is refused too; session() would drop such a session at its next call.
    if (static_cast<double>(expiry) * 1000 <= static_cast<double>(clock_.nowMilliseconds())) throw notAccepted();
    // The answer may leave the address out, but one that is there must be text and match apart
    // from letter case: "0xAB" passes for "0xab".
    if (named && (!named->string() || TextCase::lower(*named->string()) != address)) throw notAccepted();
    Session session{address, *token->string(), expiry};
    // Locked only now, so the mutex is not held during signing or the request. A sign-in that
    // fails earlier leaves the previous session in place.
    std::lock_guard lock(sessionMutex_);
    stored_ = session;
    return session;
}

P2PClient::Session P2PClient::login(const AccountSigner& signer, std::string_view address)
{
    // An address the signer does not sign for asks nothing.
    requireSigner(signer, address, noKeyForAccount);
    return signIn(challenge(address), signer);
}

Json P2PClient::position() { return request(Method::get, "ulvar_p2pPosition", {}, std::nullopt, true); }

Json P2PClient::myActivity(int64_t limit)
{
    return request(Method::get, "ulvar_p2pMyActivity", {{"limit", std::to_string(limit)}}, std::nullopt, true);
}

Json P2PClient::payment(std::string_view paymentUuid)
{
    // The id becomes part of the path here, not a query value, so it goes through segment() first.
    return request(Method::get, "ulvar_p2pPayment/" + BackendHTTP::segment(paymentUuid), {}, std::nullopt, true);
}

Json P2PClient::claimHistory(int64_t limit)
{
    return request(Method::get, "ulvar_p2pClaimHistory", {{"limit", std::to_string(limit)}}, std::nullopt, true);
}

// The purpose has its own spelling, "CREATE_ORDER" for the struct "CreateOrder". Claims do not
// come through here; they have an endpoint of their own.
std::string P2PClient::actionNonce(std::string_view purpose)
{
    Json answer = request(Method::post, "ulvar_p2pNonce", {}, Json::objectOf({{"purpose", std::string(purpose)}}), true);
    const Json* nonce = member(answer, "nonce");
    // Unlike the sign-in nonce, this one must be text, because it goes into the signed message as
    // a string.
    if (!nonce || !nonce->string()) throw P2PError("No nonce.");
    return *nonce->string();
}

int64_t P2PClient::deadline(int64_t lifetime) const
{
    // Fractions of a second are cut off: a clock at 1000.9 s with a lifetime of 600 gives 1600.
    return std::chrono::duration_cast<std::chrono::seconds>(clock_.now().time_since_epoch()).count() + lifetime;
}

// Scales a decimal text to a whole number of the smallest unit, kept as text so that large amounts
// lose no digits. With 6 decimals "1.5" becomes "1500000", while "1.2345678" throws BAD_AMOUNT.
std::string P2PClient::units(std::string_view text, int decimals)
{
    auto value = UIntBytes::decimalAmount(text, decimals);
    if (!value)
        throw P2PError("\"" + std::string(text) + "\" has more than " + std::to_string(decimals) + " decimals.",
                       "BAD_AMOUNT");
    return value->description();
}

Json P2PClient::createOrder(const AccountSigner& signer, int64_t sellerSummaryId, std::string_view amountUlvar,
                            std::string_view priceUsd, int64_t expiresAt, std::string_view termsVersion)
{
    const Session live = signingSession(signer);
    const std::string nonce = actionNonce("CREATE_ORDER");
    // Read once and used in both message and body; a second reading of the clock could differ by a
    // second, and the signature would no longer fit the posted deadline.
    const int64_t until = deadline(actionLifetime);
    // Converted after the nonce, as the market expects: a bad amount costs one unused nonce.
    Json message = Json::objectOf({{"seller", live.address},
                                   {"summaryId", std::to_string(sellerSummaryId)},
                                   {"amount", units(amountUlvar, P2PMath::weiDecimals)},
                                   {"priceMicroUsd", units(priceUsd, P2PMath::priceDecimals)},
                                   {"orderExpiresAt", Json(expiresAt)},
                                   {"termsVersion", std::string(termsVersion)},
                                   {"nonce", nonce},
                                   {"deadline", Json(until)}});
    const std::string signature = sign("CreateOrder", message, signer, live.address);
    // The body differs from what was signed: sellerSummaryId is a number where summaryId was text,
    // and amount and price go as entered, not scaled.
    return request(Method::post, "ulvar_p2pCreateOrder", {},
                   Json::objectOf({{"sellerSummaryId", Json(sellerSummaryId)},
                                   {"amountUlvar", std::string(amountUlvar)},
                                   {"priceUsd", std::string(priceUsd)},
                                   {"expiresAt", Json(expiresAt)},
                                   {"termsVersion", std::string(termsVersion)},
                                   {"nonce", nonce},
                                   {"deadline", Json(until)},
                                   {"signature", signature}}),
                   true);
}

Json P2PClient::cancelOrder(const AccountSigner& signer, std::string_view orderUuid)
{
    const Session live = signingSession(signer);
    const std::string nonce = actionNonce("CANCEL_ORDER");
    const int64_t until = deadline(actionLifetime);
    // The seller is signed but not posted; the body carries only the order, nonce, deadline and
    // signature, and the bearer token goes in the header.
    Json message = Json::objectOf(
        {{"seller", live.address}, {"orderId", std::string(orderUuid)}, {"nonce", nonce}, {"deadline", Json(until)}});
    const std::string signature = sign("CancelOrder", message, signer, live.address);
    return request(Method::post, "ulvar_p2pCancelOrder", {},
                   Json::objectOf({{"orderUuid", std::string(orderUuid)},
                                   {"nonce", nonce},
                                   {"deadline", Json(until)},
                                   {"signature", signature}}),
                   true);
}

P2PClient::CreatedPayment P2PClient::createPayment(const AccountSigner& signer, const std::vector<Leg>& legs,
                                                   std::string_view termsVersion, int commissionBps,
                                                   P2PMath::FeePayer feePayer, std::string_view tolkUsdRate)
{
    const Session live = signingSession(signer);
    // Comes after the session and key checks, so a signed-out caller gets the sign-in error even
    // with no legs.
    if (legs.empty()) throw P2PError("Pick at least one offer to buy.", "NO_LEGS");
    // The ceiling counts amounts at 12 decimals: a finer amount would sign more than it allows for.
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const Leg& leg : legs) {
        // Called only for its exception; the result is dropped. Unlike in createOrder, an amount
        // that is too fine fails before a nonce is asked for.
        units(leg.amountUlvar, P2PMath::amountDecimals);
        // Price first, then amount: both are strings, so the compiler would not notice a swap.
        pairs.emplace_back(leg.priceUsd, leg.amountUlvar);
    }
    const std::string maxGrossWei = P2PMath::maxGrossWei(pairs, commissionBps, feePayer, tolkUsdRate).description();
    const std::string nonce = actionNonce("CREATE_PAYMENT");
    const int64_t until = deadline(paymentLifetime);
    JsonArray messageLegs, bodyLegs;
    // Both arrays are filled in one pass and keep the caller's order. EIP-712 hashes array
    // elements in sequence, so legs posted in another order would not fit the signature.
    for (const Leg& leg : legs) {
        messageLegs.push_back(legMessage(leg));
        bodyLegs.push_back(Json::objectOf(
            {{"orderUuid", leg.orderUuid}, {"amountUlvar", leg.amountUlvar}, {"priceUsd", leg.priceUsd}}));
    }
    Json message = Json::objectOf({{"buyer", live.address},
                                   {"legs", Json(std::move(messageLegs))},
                                   {"maxGrossWei", maxGrossWei},
                                   {"termsVersion", std::string(termsVersion)},
                                   {"nonce", nonce},
                                   {"deadline", Json(until)}});
    const std::string signature = sign("CreatePayment", message, signer, live.address);
    Json payment = request(Method::post, "ulvar_p2pCreatePayment", {},
                           Json::objectOf({{"legs", Json(std::move(bodyLegs))},
                                           {"maxGrossWei", maxGrossWei},
                                           {"termsVersion", std::string(termsVersion)},
                                           {"nonce", nonce},
                                           {"deadline", Json(until)},
                                           {"signature", signature}}),
                           true);
    // The signed ceiling goes back with the answer, so the caller has the exact figure the
    // signature covers.
    return {std::move(payment), maxGrossWei};
}

// Signs nothing: the session's token is all that authorises it, and the id and hash go out as
// given.
Json P2PClient::submitPayment(std::string_view paymentUuid, std::string_view txHash)
{
    return request(Method::post, "ulvar_p2pSubmitPayment", {},
                   Json::objectOf({{"paymentUuid", std::string(paymentUuid)}, {"txHash", std::string(txHash)}}), true);
}

Json P2PClient::claimPoolCredits(const AccountSigner& signer, std::string_view rail)
{
    const Session live = signingSession(signer);
    // Claims have their own nonce endpoint, which takes an empty object instead of a purpose.
    Json nonceAnswer = request(Method::post, "ulvar_p2pClaimNonce", {}, Json::emptyObject(), true);
    const Json* nonceValue = member(nonceAnswer, "nonce");
    if (!nonceValue || !nonceValue->string()) throw P2PError("No claim nonce.");
    const std::string nonce = *nonceValue->string();
    const int64_t until = deadline(actionLifetime);
    // The rail is signed and posted as the same text, while the wallet comes from the session and
    // appears in the signed message only.
    Json message = Json::objectOf(
        {{"wallet", live.address}, {"rail", std::string(rail)}, {"nonce", nonce}, {"deadline", Json(until)}});
    const std::string signature = sign("Claim", message, signer, live.address);
    return request(Method::post, "ulvar_p2pClaimPoolCredits", {},
                   Json::objectOf({{"rail", std::string(rail)}, {"nonce", nonce}, {"deadline", Json(until)},
                                   {"signature", signature}}),
                   true);
}

} // namespace kovra
