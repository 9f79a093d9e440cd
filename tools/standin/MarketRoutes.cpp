/*
 * Plays the server side of a P2P market: sign-in by signed message, order book, orders, payments
 * and credit claims. Handlers only append records to named books in State; the present status is
 * worked out on each read from the seed, those records and the clock, so a cancellation is a later
 * record and settling is time passing. Control runs from a challenge to a session token, then to a
 * nonce for each signed action, then to the action, where signedAction checks the signature and
 * spends the nonce. A payment is created first and registered with its transaction afterwards.
 */
#include "MarketRoutes.hpp"

#include <charconv>
#include <chrono>
#include <thread>

#include "Crypto/Primitives.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Encoding/UIntBytes.hpp"
#include "Envelopes.hpp"
#include "Keys/Accounts.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Network/URLSession.hpp"
#include "P2P/P2PClient.hpp"
#include "P2P/P2PFormat.hpp"
#include "P2P/P2PMath.hpp"
#include "PortalRoutes.hpp"
#include "Signing/EIP712.hpp"
#include "Signing/Ethereum.hpp"
#include "State.hpp"

namespace kovra::standin::MarketRoutes {
namespace {

const std::string prefix = "/api/v2/tesmo-p2p/";
// In seconds, as are the other times here; sign-in challenges and action nonces share this
// lifetime.
constexpr int64_t nonceLifetime = 300;
constexpr int64_t sessionLifetime = 24 * 3600;
// Deadlines may lie this far past the client's own lifetime (clocks differ a little).
constexpr int64_t deadlineSlack = 60;
// How long a payment holds its offers: the buy page tells the buyer five minutes.
constexpr int64_t reservationSeconds = 5 * 60;
// Part of the signed message, so the client has to sign this exact text or verify recovers another
// signer.
constexpr std::string_view signInStatement = "Sign in to the Ulvar Release Pool P2P market.";

// Every time in these routes comes from the state's clock, so challenges, sessions, nonces,
// reservations and settling move together with it.
int64_t nowSeconds(const State& state)
{
    return std::chrono::duration_cast<std::chrono::seconds>(state.now().time_since_epoch()).count();
}

// Only writes the answer; the handler still has to return by itself. data carries the figures a
// refusal quotes and is an empty object otherwise.
void failure(Exchange& exchange, int status, const std::string& code, const std::string& message,
             JsonObject data = {})
{
    Json body = Json::emptyObject();
    body.set("status", "failure");
    data.set("code", code);
    body.set("data", Json(std::move(data)));
    body.set("message", message);
    exchange.reply(status, body);
}

// The pointer reaches into the body, so the body must outlive it; handlers that keep the pointer
// hold exchange.json() in a local first.
const Json* member(const std::optional<Json>& body, std::string_view key)
{
    return body && body->isObject() ? body->find(key) : nullptr;
}

// A missing member, one that is not text and an empty text all come back as empty, so callers
// cannot tell them apart. A number is not turned into text.
std::string text(const std::optional<Json>& body, std::string_view key)
{
    const Json* value = member(body, key);
    return value && value->string() ? *value->string() : std::string();
}

// The same rule as text, for a record or a row of a list.
std::string textOf(const Json& row, std::string_view key)
{
    const Json* value = row.isObject() ? row.find(key) : nullptr;
    return value && value->string() ? *value->string() : std::string();
}

// None when the member is missing or is no exact 64-bit whole number, so each caller chooses its
// own fallback or refusal.
std::optional<int64_t> whole(const std::optional<Json>& body, std::string_view key)
{
    const Json* value = member(body, key);
    return value ? value->exactInt64() : std::nullopt;
}

// 32 bytes give 0x and 64 digits, the form of the bytes32 field that the sign-in message has for
// it.
std::string randomNonce() { return "0x" + hex(Primitives::randomBytes(32)); }

// 16 random bytes give 32 hex digits, cut into groups of 8, 4, 4, 4 and 12; the last group is what
// remains from position 20.
std::string randomUuid()
{
    const std::string digits = hex(Primitives::randomBytes(16));
    return digits.substr(0, 8) + "-" + digits.substr(8, 4) + "-" + digits.substr(12, 4) + "-" + digits.substr(16, 4) +
           "-" + digits.substr(20);
}

// The last record of a book whose member is the value.
std::optional<Json> latest(const State& state, const std::string& book, std::string_view key, const std::string& value)
{
    // The loop runs to the end instead of stopping at the first match, so a later record wins over
    // an earlier one. A record without the key counts as holding empty text.
    std::optional<Json> found;
    for (const Json& entry : state.records(book))
        if (textOf(entry, key) == value) found = entry;
    return found;
}

// Marks the nonce as used and tells whether it was still unused. Sign-in challenges and action
// nonces share this one book.
bool spend(State& state, const std::string& nonce)
{
    if (latest(state, "market.spent", "nonce", nonce)) return false;
    state.record("market.spent", Json::objectOf({{"nonce", nonce}}));
    return true;
}

// The wallet of the request's live session; otherwise the 401 is answered.
std::optional<std::string> signedIn(Exchange& exchange)
{
    const std::string header = exchange.header("Authorization");
    if (!header.starts_with("Bearer ")) {
        failure(exchange, 401, "P2P_AUTH_REQUIRED", "Please sign in to P2P.");
        return std::nullopt;
    }
    // 7 is the length of "Bearer " with its space.
    auto session = latest(exchange.state, "market.sessions", "token", header.substr(7));
    const Json* expires = session ? session->find("expiresAt") : nullptr;
    // A session ends at the very second of expiresAt, and an expiry that is missing or unreadable
    // counts as already past.
    if (!session || !expires || expires->exactInt64().value_or(0) <= nowSeconds(exchange.state)) {
        failure(exchange, 401, "P2P_AUTH_INVALID", "Your P2P session has ended. Please sign in again.");
        return std::nullopt;
    }
    // In lower case, as verify stored it; the other handlers rely on that when they compare it
    // with buyers and sellers as plain text.
    return textOf(*session, "wallet");
}

// The signer of the typed message under the market's domain on the Ulvar chain.
std::optional<std::string> typedSigner(const State& state, const EIP712::Types& types, std::string_view primaryType,
                                       const Json& message, const std::string& signature)
{
    try {
        return PortalRoutes::digestSigner(EIP712(domain(state.ulvarChainId()), types).digest(primaryType, message),
                                          signature);
    } catch (const Error&) {
        // An Error thrown while hashing or recovering counts as no signer, so callers answer a
        // malformed message or signature as they answer a wrong one.
        return std::nullopt;
    }
}

// Both the typed data sent by challenge and the check in verify come from this table, so the two
// agree. The order of the fields is part of the EIP-712 type hash: moving one makes signatures
// over the old order recover a different signer.
const EIP712::Types& signInTypes()
{
    static const EIP712::Types types = {
        {"SignIn", {{"wallet", "address"}, {"nonce", "bytes32"}, {"issuedAt", "uint64"}, {"statement", "string"}}}};
    return types;
}

// challenge and verify both build the message here, because one differing field changes the digest
// and so the recovered address.
Json signInMessage(const std::string& wallet, const std::string& nonce, int64_t issuedAt)
{
    return Json::objectOf({{"wallet", wallet}, {"nonce", nonce}, {"issuedAt", Json(issuedAt)},
                           {"statement", std::string(signInStatement)}});
}

void challenge(Exchange& exchange)
{
    const std::string wallet = TextCase::lower(text(exchange.json(), "address"));
    // 42 characters are 0x and 40 digits.
    if (!Accounts::isEVMAddress(wallet) || wallet.size() != 42)
        return failure(exchange, 400, "BAD_ADDRESS", "address must be an EVM address");
    const std::string nonce = randomNonce();
    const int64_t now = nowSeconds(exchange.state);
    // Stored before the answer goes out, because verify accepts only a nonce it finds in this
    // book, and only for the same wallet.
    exchange.state.record("market.challenges", Json::objectOf({{"nonce", nonce}, {"wallet", wallet},
                                                                {"issuedAt", Json(now)},
                                                                {"expiresAt", Json(now + nonceLifetime)}}));
    // Has to list the members that domain() sets, in the same order, as the client hashes the
    // domain from this description.
    JsonArray domainType = {Json::objectOf({{"name", "name"}, {"type", "string"}}),
                            Json::objectOf({{"name", "version"}, {"type", "string"}}),
                            Json::objectOf({{"name", "chainId"}, {"type", "uint256"}})};
    JsonObject types;
    types.set("EIP712Domain", Json(std::move(domainType)));
    JsonArray fields;
    for (const auto& field : signInTypes().at("SignIn"))
        fields.push_back(Json::objectOf({{"name", field.name}, {"type", field.type}}));
    types.set("SignIn", Json(std::move(fields)));
    Json typedData = Json::objectOf({{"domain", Json(domain(exchange.state.ulvarChainId()))},
                                     {"types", Json(std::move(types))},
                                     {"primaryType", "SignIn"},
                                     {"message", signInMessage(wallet, nonce, now)}});
    Envelopes::maker(exchange, Json::objectOf({{"typedData", std::move(typedData)}, {"nonce", nonce}}));
}

// Checks the challenge first, then the signature, and spends the nonce last, so a wrong signature
// leaves the challenge usable until it expires.
void verify(Exchange& exchange)
{
    const auto body = exchange.json();
    const std::string wallet = TextCase::lower(text(body, "address"));
    const std::string nonce = text(body, "nonce");
    auto issued = latest(exchange.state, "market.challenges", "nonce", nonce);
    const int64_t now = nowSeconds(exchange.state);
    if (!issued || textOf(*issued, "wallet") != wallet || issued->find("expiresAt")->exactInt64().value_or(0) <= now)
        return failure(exchange, 401, "P2P_AUTH_INVALID", "The sign-in challenge is unknown or has expired");
    // Taken from the record and not from the request, so the client cannot choose the time it
    // signs.
    const int64_t issuedAt = issued->find("issuedAt")->exactInt64().value_or(0);
    auto signer = typedSigner(exchange.state, signInTypes(), "SignIn", signInMessage(wallet, nonce, issuedAt),
                              text(body, "signature"));
    if (!signer || *signer != wallet) return failure(exchange, 401, "P2P_AUTH_INVALID", "Invalid signature");
    if (!spend(exchange.state, nonce))
        return failure(exchange, 401, "P2P_AUTH_INVALID", "The sign-in challenge was already used");
    const std::string token = hex(Primitives::randomBytes(32));
    // Adds a session beside those the wallet already has; an earlier token stays valid until its
    // own expiry.
    exchange.state.record("market.sessions", Json::objectOf({{"token", token}, {"wallet", wallet},
                                                              {"expiresAt", Json(now + sessionLifetime)}}));
    Envelopes::maker(exchange, Json::objectOf({{"token", token}, {"address", wallet},
                                               {"expiresAt", Json(now + sessionLifetime)}}));
}

// Reads the "limit" of the query; a missing one or any character that is not a digit gives the
// fallback. The test against 1000 also keeps the number from overflowing: "2000" is read whole and
// cut to 1000, while "20000" has another digit after passing 1000 and gives the fallback.
int64_t limitOf(Exchange& exchange, int64_t fallback)
{
    const std::string given = exchange.query("limit");
    int64_t limit = 0;
    for (char c : given) {
        if (c < '0' || c > '9' || limit > 1000) return fallback;
        limit = limit * 10 + (c - '0');
    }
    return given.empty() ? fallback : std::min<int64_t>(limit, 1000);
}

// Keeps the first rows, so callers put them in their final order before cutting. A limit of 0
// gives an empty list.
JsonArray limited(const JsonArray& rows, int64_t limit)
{
    JsonArray out;
    for (const Json& row : rows) {
        if (static_cast<int64_t>(out.size()) >= limit) break;
        out.push_back(row);
    }
    return out;
}

// Every order as it stands: the seeded ones, then those placed here, with the later changes. A
// cancelled order holds nothing any more: none of it remains, waits in the queue or is reserved.
JsonArray orders(const State& state)
{
    // The changes below are made to this list alone; the records stay as they were placed, and a
    // cancellation is applied anew on each call.
    JsonArray all = state.seed().market.orders;
    for (const Json& placed : state.records("market.orders")) all.push_back(placed);
    for (Json& order : all) {
        const std::string uuid = textOf(order, "orderUuid");
        if (!latest(state, "market.cancelled", "orderUuid", uuid)) continue;
        order.set("status", "CANCELLED");
        // Only figures the order already shows are set to 0, so none is added to an order that
        // lacked it.
        for (const char* key : {"remainingUlvar", "onBookUlvar", "queuedUlvar", "reservedUlvar"})
            if (order.find(key)) order.set(key, "0");
        if (JsonObject* fields = order.object()) fields->erase("queuePosition");
    }
    return all;
}

// Declared ahead because held needs a payment's present status, while the definition stands
// further down beside settleSeconds.
Json paymentNow(const State& state, Json payment);

// An amount of Ulvar in the market's units; none for a missing or unreadable amount.
BigUInt scaledUlvar(const Json& row, std::string_view key)
{
    const Json* value = row.find(key);
    if (!value || value->isNull()) return BigUInt();
    try {
        // Digits past the market's amount decimals are cut off, not rounded.
        return P2PMath::toScaled(JS::string(value), P2PMath::amountDecimals, P2PMath::ScaleMode::truncate);
    } catch (const std::exception&) {
        // Counting an unreadable amount as nothing keeps one bad row from failing the whole
        // answer.
        return BigUInt();
    }
}

// The Ulvar of an order that payments made here hold: a verified or settled one for good, a
// pending one until its reservation ends.
BigUInt held(const State& state, const std::string& orderUuid)
{
    BigUInt total;
    const int64_t now = nowSeconds(state);
    for (const Json& made : state.records("market.payments")) {
        const Json* expires = made.find("expiresAt");
        // Only a payment without a registered transfer can run out; a verified or settled one
        // counts whatever its expiry says. A payment made at second 1000 expires at 1300: still
        // pending, it holds its Ulvar at 1299 and frees it at 1300.
        if (textOf(paymentNow(state, made), "status") == "PENDING" && expires && expires->exactInt64().value_or(0) <= now)
            continue;
        for (const Json& leg : *made.find("legs")->array())
            if (textOf(leg, "orderUuid") == orderUuid) total = total + scaledUlvar(leg, "amountUlvar");
    }
    return total;
}

// What may still be bought of an open order: its amount less what payments hold.
BigUInt fillable(const State& state, const Json& order)
{
    // Compares before subtracting, so the result stops at zero: 100 offered with 30 held leaves
    // 70, and with 100 or more held leaves 0. The order's own remainingUlvar plays no part.
    const BigUInt offered = scaledUlvar(order, "amountUlvar");
    const BigUInt taken = held(state, textOf(order, "orderUuid"));
    return taken < offered ? offered - taken : BigUInt();
}

// Searches the list from orders, so an order cancelled here is no longer found. One that is bought
// out still is, as its status stays OPEN; a caller that wants to buy has to ask fillable as well.
std::optional<Json> openOrder(const State& state, const std::string& uuid)
{
    for (const Json& order : orders(state))
        if (textOf(order, "orderUuid") == uuid && textOf(order, "status") == "OPEN") return order;
    return std::nullopt;
}

void config(Exchange& exchange) { Envelopes::maker(exchange, exchange.state.seed().market.config); }

// An open order that waits whole in the sell queue: not on the book.
bool queued(const Json& order)
{
    // An order without this figure counts as being on the book.
    const Json* onBook = order.find("onBookUlvar");
    return onBook && P2PFormat::num(onBook) <= 0;
}

// An open order as the book shows it: with what may still be bought of it.
Json ask(const Json& order, const BigUInt& left)
{
    Json shown = order;
    // From the market's whole units back to decimal text, without trailing zeros.
    shown.set("fillableUlvar", P2PFormat::trimZeros(P2PMath::fromScaled(left, P2PMath::amountDecimals)));
    return shown;
}

// Leaves out the orders that are not open, wait in the queue or have nothing left, then sorts and
// cuts what remains.
void orderBook(Exchange& exchange)
{
    std::vector<Json> open;
    for (const Json& order : orders(exchange.state)) {
        if (textOf(order, "status") != "OPEN" || queued(order)) continue;
        // An order bought out leaves the book.
        if (const BigUInt left = fillable(exchange.state, order); !left.isZero()) open.push_back(ask(order, left));
    }
    // Any other sort value keeps the sequence of orders: seeded ones first, then those placed
    // here. The sort is stable, so equal prices keep that sequence too.
    if (exchange.query("sort") == "price")
        std::stable_sort(open.begin(), open.end(), [](const Json& a, const Json& b) {
            // Compared as whole units because the prices are text, and as text "10" would come
            // before "9".
            return P2PMath::toScaled(textOf(a, "priceUsd"), P2PMath::priceDecimals, P2PMath::ScaleMode::exact) <
                   P2PMath::toScaled(textOf(b, "priceUsd"), P2PMath::priceDecimals, P2PMath::ScaleMode::exact);
        });
    JsonArray rows(open.begin(), open.end());
    // Cut after sorting, so a short list by price holds the cheapest offers.
    Json book = Json::objectOf({{"asks", Json(limited(rows, limitOf(exchange, 50)))}});
    if (!exchange.state.seed().market.bookLimit.isNull()) book.set("bookLimit", exchange.state.seed().market.bookLimit);
    Envelopes::maker(exchange, book);
}

void trades(Exchange& exchange)
{
    Json answer = exchange.state.seed().market.trades;
    const Json* fills = answer.find("fills");
    // limited copies the rows before set replaces the very member that fills points to.
    answer.set("fills", Json(limited(fills && fills->array() ? *fills->array() : JsonArray{}, limitOf(exchange, 50))));
    Envelopes::maker(exchange, answer);
}

// The wallet's seeded position, or one without any.
Json positionOf(const State& state, const std::string& wallet)
{
    // Looked up by exact text with the lower-case wallet of the session. A wallet the seed does
    // not know gets an empty list of positions and no error.
    const auto& positions = state.seed().market.positions;
    auto found = positions.find(wallet);
    return found != positions.end() ? found->second
                                    : Json::objectOf({{"address", wallet}, {"positions", Json::emptyArray()}});
}

// The wallet's latest claim of pool credits made here.
std::optional<Json> lastClaim(const State& state, const std::string& wallet)
{
    // No route here marks a claim as paid, so once a wallet has claimed, this finds a claim on
    // every later call.
    return latest(state, "market.claims", "wallet", wallet);
}

// The Ulvar the wallet bought in payments made here that the market has settled.
BigUInt boughtHere(const State& state, const std::string& wallet)
{
    BigUInt total;
    for (const Json& made : state.records("market.payments")) {
        if (textOf(made, "buyer") != wallet) continue;
        // The status and the filled amounts come from paymentNow, so a purchase starts to count
        // when the clock reaches its settling time, without a further record.
        const Json payment = paymentNow(state, made);
        if (textOf(payment, "status") != "SETTLED") continue;
        for (const Json& leg : *payment.find("legs")->array()) total = total + scaledUlvar(leg, "filledUlvar");
    }
    return total;
}

// The wallet's position with its pool credits as they stand: a claim made here takes them all
// and stays in progress; what it bought here lands unsold in its category A position.
Json positionNow(const State& state, const std::string& wallet)
{
    Json answer = positionOf(state, wallet);
    Json* credits = answer.find("credits");
    // Both conditions are needed: a position without credits gains none from a claim.
    if (credits && credits->isObject() && lastClaim(state, wallet)) {
        credits->set("usdtClaimableUsd", "0");
        credits->set("claimInProgress", true);
    }
    const BigUInt bought = boughtHere(state, wallet);
    Json* positions = answer.find("positions");
    if (bought.isZero() || !positions || !positions->array()) return answer;
    for (Json& position : *positions->array()) {
        // The first row of category 1 takes the whole amount and the loop then ends, so the
        // purchase is not added to a second row.
        if (P2PFormat::num(position.find("category")) != 1) continue;
        for (const char* key : {"unsoldUlvar", "boughtP2PUlvar"}) {
            // A missing figure counts as 0 and is then written. A row with 50 unsold shows 58 once
            // 8 bought here have settled.
            const BigUInt now = scaledUlvar(position, key) + bought;
            position.set(key, P2PFormat::trimZeros(P2PMath::fromScaled(now, P2PMath::amountDecimals)));
        }
        break;
    }
    return answer;
}

// When signedIn gives no wallet it has already answered with 401, so the handler only returns; the
// other signed-in routes follow the same pattern.
void position(Exchange& exchange)
{
    auto wallet = signedIn(exchange);
    if (!wallet) return;
    Envelopes::maker(exchange, positionNow(exchange.state, *wallet));
}

// The seeded rows of an account's history that belong to the wallet.
JsonArray ownRows(const JsonArray& rows, const char* owner, const std::string& wallet)
{
    JsonArray out;
    // The match is exact, so a row counts only when its owner is written in lower case like the
    // session's wallet.
    for (const Json& row : rows)
        if (textOf(row, owner) == wallet) out.push_back(row);
    return out;
}

// How long the market takes from a registered transfer to the settled purchase.
constexpr int64_t settleSeconds = 6;

// The payment as it stands: pending until its transfer is registered, verified then, and
// settled (every leg filled) once settleSeconds have passed on the stand-in's clock.
Json paymentNow(const State& state, Json payment)
{
    // The stored status is not consulted: it follows from whether a submission for the payment
    // exists and how old that is.
    std::string status = "PENDING";
    if (auto paid = latest(state, "market.submissions", "paymentUuid", textOf(payment, "paymentUuid"))) {
        const Json* at = paid->find("at");
        // A transfer registered at second 100 leaves the payment verified up to 105 and settled
        // from 106 on.
        const bool settled = at && at->exactInt64() && nowSeconds(state) - *at->exactInt64() >= settleSeconds;
        status = settled ? "SETTLED" : "VERIFIED";
        payment.set("txHash", textOf(*paid, "txHash"));
    }
    payment.set("status", status);
    if (const Json* legs = payment.find("legs"); legs && legs->array()) {
        JsonArray shown;
        for (Json leg : *legs->array()) {
            const std::string amount = textOf(leg, "amountUlvar");
            leg.set("requestedUlvar", amount);
            // Legs fill together and whole: each shows 0 until the payment settles and its full
            // amount after that.
            leg.set("filledUlvar", status == "SETTLED" ? amount : std::string("0"));
            // The pool units a settled leg moved: here one for every eight Ulvar filled.
            double filled = 0;
            // An amount that cannot be read leaves filled at 0.
            if (status == "SETTLED") std::from_chars(amount.data(), amount.data() + amount.size(), filled);
            // A settled leg of 20 Ulvar gives 2.5; before settling it is 0.
            leg.set("unitsMoved", Json(filled / 8));
            // A leg has no verified state of its own: it stays PENDING while the payment is
            // VERIFIED.
            leg.set("status", status == "SETTLED" ? std::string("SETTLED") : std::string("PENDING"));
            shown.push_back(std::move(leg));
        }
        payment.set("legs", Json(std::move(shown)));
    }
    return payment;
}

// A seeded payment as it stands, its countdown (if any) counted from now.
Json seededNow(const State& state, Json payment)
{
    // A seeded 120 becomes an expiresAt 120 seconds from now on every read, so the countdown
    // starts again with each request. The field it came from is dropped once its value has been
    // used.
    if (const Json* left = payment.find("expiresInSeconds"); left && left->exactInt64()) {
        payment.set("expiresAt", Json(nowSeconds(state) + *left->exactInt64()));
        payment.object()->erase("expiresInSeconds");
    }
    return payment;
}

// The wallet's payments: those made here, newest first, then the seeded buys and the seeded
// payments (one in every status) as they stand.
JsonArray paymentsOf(const State& state, const std::string& wallet)
{
    JsonArray out;
    // Records are kept in the order they were made, so walking them backwards gives the newest
    // first.
    const auto& made = state.records("market.payments");
    for (auto payment = made.rbegin(); payment != made.rend(); ++payment)
        if (textOf(*payment, "buyer") == wallet) out.push_back(paymentNow(state, *payment));
    for (const Json& seeded : ownRows(state.seed().market.buys, "buyer", wallet)) out.push_back(seeded);
    // Here the seeded buyer is lowered before the comparison, so it may be written in checksum
    // case, while the buys above have to match exactly.
    for (const Json& payment : state.seed().market.payments)
        if (TextCase::lower(textOf(payment, "buyer")) == wallet) out.push_back(seededNow(state, payment));
    return out;
}

void myActivity(Exchange& exchange)
{
    auto wallet = signedIn(exchange);
    if (!wallet) return;
    // Applies to each of the three lists by itself, so the answer may hold up to three times as
    // many rows.
    const int64_t limit = limitOf(exchange, 50);
    JsonArray mine;
    // createOrder stores the seller in checksum case, so it is lowered to compare it with the
    // session's wallet.
    for (const Json& order : orders(exchange.state))
        if (TextCase::lower(textOf(order, "seller")) == *wallet) mine.push_back(order);
    const JsonArray sales = ownRows(exchange.state.seed().market.sales, "seller", *wallet);
    Envelopes::maker(exchange, Json::objectOf({{"orders", Json(limited(mine, limit))},
                                               {"payments", Json(limited(paymentsOf(exchange.state, *wallet), limit))},
                                               {"sales", Json(limited(sales, limit))}}));
}

// Looks among the payments made here, then the seeded payments, then the seeded buys. Another
// wallet's payment gets the same 404 as an unknown id, so the answer does not tell that it exists.
void payment(Exchange& exchange)
{
    auto wallet = signedIn(exchange);
    if (!wallet) return;
    const std::string uuid = exchange.params["uuid"];
    auto found = latest(exchange.state, "market.payments", "paymentUuid", uuid);
    if (found && textOf(*found, "buyer") == *wallet) return Envelopes::maker(exchange, paymentNow(exchange.state, *found));
    for (const Json& seeded : exchange.state.seed().market.payments)
        if (textOf(seeded, "paymentUuid") == uuid && TextCase::lower(textOf(seeded, "buyer")) == *wallet)
            return Envelopes::maker(exchange, seededNow(exchange.state, seeded));
    for (const Json& seeded : ownRows(exchange.state.seed().market.buys, "buyer", *wallet))
        if (textOf(seeded, "paymentUuid") == uuid) return Envelopes::maker(exchange, seeded);
    failure(exchange, 404, "PAYMENT_NOT_FOUND", "No such payment");
}

void claimHistory(Exchange& exchange)
{
    auto wallet = signedIn(exchange);
    if (!wallet) return;
    // Claims made here, newest first, then the seeded history.
    JsonArray mine;
    const auto& made = exchange.state.records("market.claims");
    for (auto claim = made.rbegin(); claim != made.rend(); ++claim)
        if (textOf(*claim, "wallet") == *wallet) mine.push_back(*claim);
    for (const Json& seeded : ownRows(exchange.state.seed().market.claims, "wallet", *wallet)) mine.push_back(seeded);
    Envelopes::maker(exchange, Json::objectOf({{"claims", Json(limited(mine, limitOf(exchange, 50)))}}));
}

// The record ties the nonce to a wallet and a purpose, so signedAction can refuse one that was
// issued to someone else or for another action.
void issueNonce(Exchange& exchange, const std::string& wallet, const std::string& purpose)
{
    const std::string nonce = randomNonce();
    const int64_t expires = nowSeconds(exchange.state) + nonceLifetime;
    exchange.state.record("market.nonces", Json::objectOf({{"nonce", nonce}, {"wallet", wallet}, {"purpose", purpose},
                                                            {"expiresAt", Json(expires)}}));
    Envelopes::maker(exchange, Json::objectOf({{"nonce", nonce}, {"expiresAt", Json(expires)}}));
}

void actionNonce(Exchange& exchange)
{
    auto wallet = signedIn(exchange);
    if (!wallet) return;
    const std::string purpose = text(exchange.json(), "purpose");
    // CLAIM is not accepted here, since claimNonce issues that purpose on its own route.
    if (purpose != "CREATE_ORDER" && purpose != "CANCEL_ORDER" && purpose != "CREATE_PAYMENT")
        return failure(exchange, 400, "BAD_PURPOSE", "Unknown nonce purpose");
    issueNonce(exchange, *wallet, purpose);
}

void claimNonce(Exchange& exchange)
{
    auto wallet = signedIn(exchange);
    if (!wallet) return;
    issueNonce(exchange, *wallet, "CLAIM");
}

// The checks every signed action shares: its nonce issued to the wallet for the purpose, unused
// and unexpired; its deadline ahead but within the lifetime; its signature the wallet's. The
// failure is answered; the nonce is spent only when all pass.
bool signedAction(Exchange& exchange, const std::string& wallet, const std::string& purpose,
                  std::string_view primaryType, const Json& message, int64_t lifetime)
{
    // Reads nonce, deadline and signature from the body again, so the caller must have built
    // message from those same nonce and deadline values; otherwise the digest covers something
    // other than what is checked here.
    const auto body = exchange.json();
    const std::string nonce = text(body, "nonce");
    const int64_t now = nowSeconds(exchange.state);
    // Use is not marked on this record; it shows only in the "market.spent" book, which is why
    // both are looked up.
    auto issued = latest(exchange.state, "market.nonces", "nonce", nonce);
    if (!issued || textOf(*issued, "wallet") != wallet || textOf(*issued, "purpose") != purpose ||
        issued->find("expiresAt")->exactInt64().value_or(0) <= now ||
        latest(exchange.state, "market.spent", "nonce", nonce)) {
        failure(exchange, 400, "BAD_NONCE", "The nonce is unknown, used or expired");
        return false;
    }
    const int64_t deadline = whole(body, "deadline").value_or(0);
    // With a lifetime of 300 at second 1000, deadlines from 1001 to 1360 pass: 1000 has already
    // gone by, and 1361 lies beyond the lifetime and its slack of 60.
    if (deadline <= now || deadline > now + lifetime + deadlineSlack) {
        failure(exchange, 400, "BAD_DEADLINE", "The deadline has passed or lies too far ahead");
        return false;
    }
    auto signer = typedSigner(exchange.state, P2PClient::types(primaryType), primaryType, message,
                              text(body, "signature"));
    if (!signer || *signer != wallet) {
        failure(exchange, 401, "BAD_SIGNATURE", "Invalid signature");
        return false;
    }
    // Comes last, so a refusal above leaves the nonce usable. What a handler refuses after this
    // call has already cost the nonce, and a new try needs a fresh one.
    if (!spend(exchange.state, nonce)) {
        failure(exchange, 400, "BAD_NONCE", "The nonce is unknown, used or expired");
        return false;
    }
    return true;
}

// The decimal text in units, or none after BAD_AMOUNT was answered.
std::optional<std::string> units(Exchange& exchange, const std::string& amount, int decimals, int allowed)
{
    // allowed limits how many decimals the text may have, and decimals sets the size of the unit.
    // With 2 allowed and 6 for the unit, "1.25" gives 1250000 and "1.255" is refused.
    if (!UIntBytes::decimalAmount(amount, allowed)) {
        failure(exchange, 400, "BAD_AMOUNT", "\"" + amount + "\" has more than " + std::to_string(allowed) + " decimals.");
        return std::nullopt;
    }
    // Relies on allowed being no greater than decimals: text that passed the first reading then
    // also passes this one, and the result can be dereferenced.
    return UIntBytes::decimalAmount(amount, decimals)->description();
}

// A refusal's data: the one figure it quotes.
JsonObject quoted(const std::string& key, const std::string& value)
{
    JsonObject data;
    data.set(key, value);
    return data;
}

// The wallet's position row that may list the amount at the price; otherwise the market's
// refusal (with the figure it quotes) is answered.
std::optional<Json> listable(Exchange& exchange, const std::string& wallet, int64_t summaryId, const std::string& amount,
                             const std::string& price)
{
    // The seeded position, without the purchases and claims that positionNow works in.
    const Json position = positionOf(exchange.state, wallet);
    const Json& config = exchange.state.seed().market.config;
    auto scaled = [](const std::string& text, int decimals) {
        // An empty figure counts as 0, so a minimum the seed leaves out sets no bound.
        return P2PMath::toScaled(text.empty() ? "0" : text, decimals, P2PMath::ScaleMode::truncate);
    };
    std::string minimum = textOf(position, "minAmountUlvar");
    // The position's own minimum comes first; the market's applies only when the position names
    // none.
    if (minimum.empty()) minimum = textOf(config, "minAmountUlvar");
    if (scaled(amount, P2PMath::amountDecimals) < scaled(minimum, P2PMath::amountDecimals)) {
        failure(exchange, 400, "BELOW_MINIMUM", "The order is below the minimum amount", quoted("minAmountUlvar", minimum));
        return std::nullopt;
    }
    const std::string minPrice = textOf(config, "minPriceUsd");
    if (scaled(price, P2PMath::priceDecimals) < scaled(minPrice, P2PMath::priceDecimals)) {
        failure(exchange, 400, "PRICE_BELOW_MINIMUM", "The price is below the minimum", quoted("minPriceUsd", minPrice));
        return std::nullopt;
    }
    const Json* rows = position.find("positions");
    for (const Json& row : rows && rows->array() ? *rows->array() : JsonArray{}) {
        const Json* id = row.find("summaryId");
        // An id that is no whole number compares as unequal, so its row is passed over.
        if (!id || id->exactInt64() != summaryId) continue;
        const std::string free = textOf(row, "freeToListUlvar");
        // Listing exactly what is free is allowed; only more is refused.
        if (scaled(amount, P2PMath::amountDecimals) > scaled(free, P2PMath::amountDecimals)) {
            failure(exchange, 400, "OVER_FREE_AMOUNT", "The order is more than the position has free",
                    quoted("freeUlvar", free));
            return std::nullopt;
        }
        return row;
    }
    failure(exchange, 404, "POSITION_NOT_FOUND", "You have no position with that id");
    return std::nullopt;
}

std::string termsVersion(const State& state) { return textOf(state.seed().market.config, "termsVersion"); }

// Shape checks come first and cost nothing. Then the signature is checked and the nonce spent, and
// only after that are the terms, the minimums and the position looked at, so a refusal there needs
// a new nonce for the next try.
void createOrder(Exchange& exchange)
{
    auto wallet = signedIn(exchange);
    if (!wallet) return;
    const auto body = exchange.json();
    const auto summaryId = whole(body, "sellerSummaryId");
    const auto expiresAt = whole(body, "expiresAt");
    const std::string amount = text(body, "amountUlvar");
    const std::string price = text(body, "priceUsd");
    if (!summaryId || *summaryId < 0 || !expiresAt) return failure(exchange, 400, "BAD_ORDER", "sellerSummaryId and expiresAt are required");
    // The message is signed in wei, yet the text may have only as many decimals as the market
    // keeps; hence the two different counts.
    auto amountUnits = units(exchange, amount, P2PMath::weiDecimals, P2PMath::amountDecimals);
    if (!amountUnits) return;
    auto priceUnits = units(exchange, price, P2PMath::priceDecimals, P2PMath::priceDecimals);
    if (!priceUnits) return;
    // Rebuilt from what the client sent, including its terms version. The names and forms have to
    // match the CreateOrder type of P2PClient, or the digest differs and the signature is refused.
    const Json message = Json::objectOf({{"seller", *wallet},
                                         {"summaryId", std::to_string(*summaryId)},
                                         {"amount", *amountUnits},
                                         {"priceMicroUsd", *priceUnits},
                                         {"orderExpiresAt", Json(*expiresAt)},
                                         {"termsVersion", text(body, "termsVersion")},
                                         {"nonce", text(body, "nonce")},
                                         {"deadline", Json(whole(body, "deadline").value_or(0))}});
    if (!signedAction(exchange, *wallet, "CREATE_ORDER", "CreateOrder", message, P2PClient::actionLifetime)) return;
    if (text(body, "termsVersion") != termsVersion(exchange.state))
        return failure(exchange, 400, "TERMS_OUTDATED", "Please accept the current terms");
    auto listed = listable(exchange, *wallet, *summaryId, amount, price);
    if (!listed) return;
    const Json* category = listed->find("category");
    // A new order is on the book in full, so the remaining and the on-book amount both start at
    // its whole amount. A position row without a category counts as category 1.
    Json order = Json::objectOf({{"orderUuid", randomUuid()}, {"seller", Accounts::checksum(*wallet)},
                                 {"summaryId", Json(*summaryId)}, {"amountUlvar", amount}, {"priceUsd", price},
                                 {"expiresAt", Json(*expiresAt)}, {"status", "OPEN"},
                                 {"sellerCategory", category ? *category : Json(1)},
                                 {"createdAt", Json(nowSeconds(exchange.state))},
                                 {"remainingUlvar", amount}, {"onBookUlvar", amount}});
    exchange.state.record("market.orders", order);
    Envelopes::maker(exchange, order);
}

void cancelOrder(Exchange& exchange)
{
    auto wallet = signedIn(exchange);
    if (!wallet) return;
    const auto body = exchange.json();
    const std::string uuid = text(body, "orderUuid");
    // The signed message calls the order orderId, while the request calls it orderUuid; both hold
    // the same value.
    const Json message = Json::objectOf({{"seller", *wallet}, {"orderId", uuid}, {"nonce", text(body, "nonce")},
                                         {"deadline", Json(whole(body, "deadline").value_or(0))}});
    if (!signedAction(exchange, *wallet, "CANCEL_ORDER", "CancelOrder", message, P2PClient::actionLifetime)) return;
    // An unknown order, one already cancelled and one of another seller all give the same 404.
    auto order = openOrder(exchange.state, uuid);
    if (!order || TextCase::lower(textOf(*order, "seller")) != *wallet)
        return failure(exchange, 404, "ORDER_NOT_FOUND", "No open order of yours has that id");
    // The order's own record is left alone; orders applies this one to it on every later read.
    exchange.state.record("market.cancelled", Json::objectOf({{"orderUuid", uuid}}));
    Envelopes::maker(exchange, Json::objectOf({{"orderUuid", uuid}, {"status", "CANCELLED"}}));
}

// The Tolk token as deployed on the local Ulvar chain; empty when that chain is not running.
std::string tolkAddress(const State& state)
{
    // The token is recognised by the setting its seed names, not by its symbol.
    auto chain = state.chain(state.ulvarChainId());
    if (chain)
        for (const auto& token : chain->tokens)
            if (token.seed.setting == "tolkAddress") return token.address;
    return {};
}

// Goes through the legs once to check and price them, then verifies the signature over what the
// buyer sent, then compares the total with the buyer's maximum. Refusals while going through the
// legs leave the nonce unspent; those after signedAction do not.
void createPayment(Exchange& exchange)
{
    auto wallet = signedIn(exchange);
    if (!wallet) return;
    const auto body = exchange.json();
    const Json* legs = member(body, "legs");
    if (!legs || !legs->array() || legs->array()->empty())
        return failure(exchange, 400, "NO_LEGS", "Pick at least one offer to buy.");
    const SeedMarket& market = exchange.state.seed().market;
    // The seed's config has to contain commissionBps; a value that is no whole number counts as 0.
    const int bps = static_cast<int>(market.config.find("commissionBps")->exactInt64().value_or(0));
    // The buyer pays the fee when the config names no payer that can be read.
    const auto payer = P2PMath::feePayer(textOf(market.config, "feePayer")).value_or(P2PMath::FeePayer::buyer);
    const std::string rate = textOf(market.config, "tolkUsdRate");

    // Kept apart because signedLegs has to repeat the price the buyer sent, or the digest would
    // not match, while paidLegs carries the order's own price.
    JsonArray signedLegs, paidLegs;
    std::vector<BigUInt> grosses;
    BigUInt bought, commission;
    for (const Json& leg : *legs->array()) {
        const std::string uuid = textOf(leg, "orderUuid");
        const std::string amount = textOf(leg, "amountUlvar");
        const std::string price = textOf(leg, "priceUsd");
        auto amountUnits = units(exchange, amount, P2PMath::weiDecimals, P2PMath::amountDecimals);
        if (!amountUnits) return;
        auto priceUnits = units(exchange, price, P2PMath::priceDecimals, P2PMath::priceDecimals);
        if (!priceUnits) return;
        signedLegs.push_back(Json::objectOf({{"orderId", uuid}, {"amount", *amountUnits}, {"priceMicroUsd", *priceUnits}}));
        auto order = openOrder(exchange.state, uuid);
        if (!order) return failure(exchange, 404, "ORDER_NOT_FOUND", "An offer is no longer open");
        if (TextCase::lower(textOf(*order, "seller")) == *wallet)
            return failure(exchange, 400, "OWN_ORDER", "You cannot buy your own offer");
        // Asking for exactly what is left is allowed, which buys the offer out. The exact reading
        // fits because units has already refused an amount with too many decimals.
        if (P2PMath::toScaled(amount, P2PMath::amountDecimals, P2PMath::ScaleMode::exact) > fillable(exchange.state, *order))
            return failure(exchange, 400, "AMOUNT_TOO_LARGE", "An offer holds less than you asked for");
        // The market prices a leg at the order's own price, whatever the buyer sent.
        const auto leg_ = P2PMath::legAmounts(textOf(*order, "priceUsd"), amount, bps, payer, rate);
        grosses.push_back(leg_.grossWei);
        commission = commission + leg_.commissionWei;
        bought = bought + P2PMath::toScaled(amount, P2PMath::amountDecimals, P2PMath::ScaleMode::exact);
        paidLegs.push_back(Json::objectOf({{"orderUuid", uuid}, {"amountUlvar", amount},
                                           {"priceUsd", textOf(*order, "priceUsd")},
                                           {"grossWei", leg_.grossWei.description()}}));
    }
    const std::string maxGrossWei = text(body, "maxGrossWei");
    const Json message = Json::objectOf({{"buyer", *wallet}, {"legs", Json(std::move(signedLegs))},
                                         {"maxGrossWei", maxGrossWei}, {"termsVersion", text(body, "termsVersion")},
                                         {"nonce", text(body, "nonce")},
                                         {"deadline", Json(whole(body, "deadline").value_or(0))}});
    if (!signedAction(exchange, *wallet, "CREATE_PAYMENT", "CreatePayment", message, P2PClient::paymentLifetime)) return;
    // The payment's place in the book, counted from 1: with two recorded, this one is number 3.
    const BigUInt sequence(static_cast<uint64_t>(exchange.state.records("market.payments").size() + 1));
    const BigUInt gross = P2PMath::paymentGrossWei(grosses, sequence);
    auto most = BigUInt::fromText(maxGrossWei);
    // A maximum that cannot be read is refused like one that is too low; a total equal to the
    // maximum passes.
    if (!most || gross > *most)
        return failure(exchange, 400, "OVER_MAX_GROSS", "The price changed; the payment would be more than you approved");
    const std::string tolk = tolkAddress(exchange.state);
    // The address is empty when the local Ulvar chain is not running, and a market without a
    // collection wallet has nowhere to be paid.
    if (tolk.empty() || market.collectionWallet.empty())
        return failure(exchange, 503, "MARKET_CLOSED", "The market takes no payments now");
    // A change the control route asked for, taken once: the answer the wallet's guards must refuse.
    std::string payTo = market.collectionWallet;
    BigUInt asked = gross;
    // The two books work as a queue by their sizes: with 3 changes asked for and 1 taken, the one
    // at index 1 is next, and recording it as taken moves the queue on. A change may name another
    // receiver, an extra amount or both.
    const JsonArray changes = exchange.state.records("market.nextPayment");
    if (changes.size() > exchange.state.records("market.nextPaymentTaken").size()) {
        const Json& change = changes[exchange.state.records("market.nextPaymentTaken").size()];
        if (const std::string other = textOf(change, "payTo"); !other.empty()) payTo = other;
        // Added after the check against the buyer's maximum, so the amount asked for can lie above
        // what the buyer approved.
        if (auto extra = BigUInt::fromText(textOf(change, "extraGrossWei"))) asked = asked + *extra;
        exchange.state.record("market.nextPaymentTaken", change);
    }
    // grossWei and payTo hold the values after any change, and transferProblem later measures the
    // transfer against these stored ones. The AWAITING_PAYMENT status appears only in this first
    // answer, as paymentNow replaces it on later reads.
    Json payment = Json::objectOf({{"paymentUuid", randomUuid()}, {"buyer", *wallet}, {"legs", Json(std::move(paidLegs))},
                                   {"grossWei", asked.description()}, {"maxGrossWei", maxGrossWei},
                                   {"commissionWei", commission.description()}, {"payTo", payTo}, {"token", tolk},
                                   {"chainId", Json(exchange.state.ulvarChainId())}, {"status", "AWAITING_PAYMENT"},
                                   {"resultingPosition", Json::objectOf({{"boughtUlvar", P2PFormat::trimZeros(P2PMath::fromScaled(
                                                                                             bought, P2PMath::amountDecimals))}})},
                                   {"createdAt", Json(nowSeconds(exchange.state))},
                                   {"expiresAt", Json(nowSeconds(exchange.state) + reservationSeconds)}});
    // From this record on the payment holds its offers: held counts its legs, so the book shows
    // less of them until the reservation ends.
    exchange.state.record("market.payments", payment);
    Envelopes::maker(exchange, payment);
}

// Each call opens a session of its own, so requests handled at the same time share none.
Json chainCall(const std::string& node, std::string_view method, JsonArray params)
{
    return JSONRPCClient(node, std::make_shared<URLSession>()).call(method, Json(std::move(params)));
}

// Why the transaction is not the payment's Tolk transfer as mined; empty when it is.
std::string transferProblem(const State& state, const Json& payment, const std::string& hash)
{
    // Goes from the receipt to the call data, and the first thing that does not fit is the answer;
    // submitPayment sends that text to the client.
    auto chain = state.chain(state.ulvarChainId());
    if (!chain) return "The Ulvar chain is not running";
    Json receipt = chainCall(chain->rpc, "eth_getTransactionReceipt", {Json(hash)});
    // The wallet registers as soon as the node shows the transfer; give the block a moment.
    for (int tries = 0; !receipt.isObject() && tries < 20; ++tries) {
        // At most 20 rounds of 100 ms, so the pauses hold the request for 2 s at the longest.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        receipt = chainCall(chain->rpc, "eth_getTransactionReceipt", {Json(hash)});
    }
    if (!receipt.isObject()) return "Transaction not found on chain";
    if (textOf(receipt, "status") != "0x1") return "The transfer failed on chain";
    // The buyer is stored in lower case already, so only the receipt's side needs lowering.
    if (TextCase::lower(textOf(receipt, "from")) != textOf(payment, "buyer")) return "The transfer was not sent by the buyer";
    // An ERC-20 transfer is sent to the token's contract; who receives the tokens stands in the
    // call data, which is compared below.
    if (TextCase::lower(textOf(receipt, "to")) != TextCase::lower(textOf(payment, "token"))) return "The transfer did not move Tolk";
    const Json sent = chainCall(chain->rpc, "eth_getTransactionByHash", {Json(hash)});
    auto gross = BigUInt::fromText(textOf(payment, "grossWei"));
    const std::string expected = "0x" + hex(Ethereum::erc20TransferData(textOf(payment, "payTo"), gross->uintBytes()));
    // Compares the call data whole, so the function, the receiver and the amount all have to fit;
    // a transfer of one wei more or less is refused.
    if (TextCase::lower(textOf(sent, "input")) != expected)
        return "The transfer is not the payment's amount to the collection wallet";
    return {};
}

// Cheap checks of the records come first and the questions to the chain last, since those may wait
// for a block.
void submitPayment(Exchange& exchange)
{
    auto wallet = signedIn(exchange);
    if (!wallet) return;
    const auto body = exchange.json();
    const std::string uuid = text(body, "paymentUuid");
    const std::string hash = TextCase::lower(text(body, "txHash"));
    auto found = latest(exchange.state, "market.payments", "paymentUuid", uuid);
    if (!found || textOf(*found, "buyer") != *wallet) return failure(exchange, 404, "PAYMENT_NOT_FOUND", "No such payment");
    // Registering the same hash again gives the payment as it stands, so a client that lost the
    // answer can repeat the request; another hash for a paid payment is a conflict.
    if (auto paid = latest(exchange.state, "market.submissions", "paymentUuid", uuid)) {
        if (textOf(*paid, "txHash") != hash)
            return failure(exchange, 409, "ALREADY_PAID", "This payment was registered with another transaction");
        return Envelopes::maker(exchange, paymentNow(exchange.state, *found));
    }
    // 66 is 0x and 64 digits. The search starts at index 2 to pass over the x, and lower-case
    // digits are enough because the hash was lowered above.
    if (hash.size() != 66 || !hash.starts_with("0x") || hash.find_first_not_of("0123456789abcdef", 2) != std::string::npos)
        return failure(exchange, 400, "BAD_TX_HASH", "txHash must be 0x and 64 hex digits");
    // Without this, one transfer could be registered for two payments of equal amount.
    if (latest(exchange.state, "market.submissions", "txHash", hash))
        return failure(exchange, 409, "TX_ALREADY_USED", "This transaction pays another payment");
    if (std::string problem = transferProblem(exchange.state, *found, hash); !problem.empty())
        return failure(exchange, 400, "BAD_TRANSFER", problem);
    // "at" starts the count of settleSeconds in paymentNow, so the answer below already shows the
    // payment as verified.
    exchange.state.record("market.submissions",
                          Json::objectOf({{"paymentUuid", uuid}, {"txHash", hash}, {"at", Json(nowSeconds(exchange.state))}}));
    Envelopes::maker(exchange, paymentNow(exchange.state, *found));
}

void claimPoolCredits(Exchange& exchange)
{
    auto wallet = signedIn(exchange);
    if (!wallet) return;
    const auto body = exchange.json();
    const std::string rail = text(body, "rail");
    // The rail is signed as sent, and whether it is supported is looked at only after the
    // signature.
    const Json message = Json::objectOf({{"wallet", *wallet}, {"rail", rail}, {"nonce", text(body, "nonce")},
                                         {"deadline", Json(whole(body, "deadline").value_or(0))}});
    if (!signedAction(exchange, *wallet, "CLAIM", "Claim", message, P2PClient::actionLifetime)) return;
    if (rail != "USDT") return failure(exchange, 400, "BAD_RAIL", "Pool credits are paid in USDT");
    if (lastClaim(exchange.state, *wallet))
        return failure(exchange, 409, "CLAIM_IN_PROGRESS", "A claim of yours is still being paid");
    const Json position = positionNow(exchange.state, *wallet);
    const Json* credits = position.find("credits");
    const Json* claimable = credits ? credits->find("usdtClaimableUsd") : nullptr;
    const Json* minimum = credits ? credits->find("minimumClaimUsd") : nullptr;
    // With a minimum of 10, a claimable 10 or 12 passes, while 8 is refused with both figures in
    // the answer. Zero is refused even when the minimum is 0.
    if (P2PFormat::num(claimable) <= 0 || P2PFormat::num(claimable) < P2PFormat::num(minimum)) {
        JsonObject data;
        data.set("minimumUsd", Json(P2PFormat::num(minimum)));
        data.set("unclaimedUsd", Json(P2PFormat::num(claimable)));
        return failure(exchange, 400, "BELOW_MIN_CLAIM", "The claim is below the minimum", std::move(data));
    }
    const int64_t now = nowSeconds(exchange.state);
    // The whole claimable amount is taken; the request has no amount of its own.
    const std::string total = textOf(*credits, "usdtClaimableUsd");
    Json claim = Json::objectOf({{"claimUuid", randomUuid()}, {"wallet", *wallet}, {"rail", rail}, {"kind", "CLAIM_USDT"},
                                 {"totalUsd", total}, {"rewardInUSD", total}, {"status", "REQUESTED"},
                                 {"claimedAt", Json(now)}, {"createdAt", Json(now)}});
    // After this record positionNow shows the credits as 0 and in progress, and the check above
    // refuses another claim.
    exchange.state.record("market.claims", claim);
    Envelopes::maker(exchange, claim);
}

} // namespace

// Used both for the typed data sent out and for every signature check, so the two cannot drift
// apart. The chain id is part of the digest: a message signed for another chain recovers to a
// different address.
JsonObject domain(uint64_t ulvarChainId)
{
    JsonObject domain;
    domain.set("name", std::string(P2PClient::domainName));
    domain.set("version", "1");
    domain.set("chainId", Json(ulvarChainId));
    return domain;
}

// Ties each path to its handler. The name after the colon in the payment route is the key under
// which that handler reads exchange.params, so the two have to stay the same.
void add(RouteSet& routes)
{
    Router& market = routes.service(service);
    market.post(prefix + "ulvar_p2pAuthChallenge", challenge);
    market.post(prefix + "ulvar_p2pAuthVerify", verify);
    market.get(prefix + "ulvar_p2pConfig", config);
    market.get(prefix + "ulvar_p2pOrderBook", orderBook);
    market.get(prefix + "ulvar_p2pTrades", trades);
    market.get(prefix + "ulvar_p2pPosition", position);
    market.get(prefix + "ulvar_p2pMyActivity", myActivity);
    market.get(prefix + "ulvar_p2pPayment/:uuid", payment);
    market.get(prefix + "ulvar_p2pClaimHistory", claimHistory);
    market.post(prefix + "ulvar_p2pNonce", actionNonce);
    market.post(prefix + "ulvar_p2pClaimNonce", claimNonce);
    market.post(prefix + "ulvar_p2pCreateOrder", createOrder);
    market.post(prefix + "ulvar_p2pCancelOrder", cancelOrder);
    market.post(prefix + "ulvar_p2pCreatePayment", createPayment);
    market.post(prefix + "ulvar_p2pSubmitPayment", submitPayment);
    market.post(prefix + "ulvar_p2pClaimPoolCredits", claimPoolCredits);
}

} // namespace kovra::standin::MarketRoutes
