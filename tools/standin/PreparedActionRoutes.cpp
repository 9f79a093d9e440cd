/*
 * Answers one POST route that takes a deposit's refund through two calls. The first call, without
 * a hash, compares the wallet's balance with the fee plus gas and returns either a funding notice
 * or an unsigned transaction; it changes nothing in the book. The second call brings the mined
 * transaction's hash, which is checked against the node before the deposit is marked refunded and
 * the hash is noted on the desk. Both calls pass the same checks of session, body, deposit status
 * and chain first, and both build the vault call with one helper, so what was offered for signing
 * is what is later recognised.
 */
#include "PreparedActionRoutes.hpp"

#include <algorithm>

#include "Crypto/Hashes.hpp"
#include "Encoding/BigUInt.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/TextCase.hpp"
#include "Encoding/Units.hpp"
#include "Envelopes.hpp"
#include "Network/JSONRPCClient.hpp"
#include "PortalFields.hpp"
#include "PortalRoutes.hpp"
#include "State.hpp"

namespace kovra::standin::PreparedActionRoutes {
namespace {

// refund(uint256) of the deposit: the call the vault takes.
std::string refundCall(uint64_t depositId)
{
    // An ABI call is the first four bytes of the signature's Keccak-256 hash, then the argument as
    // one 32-byte word: 36 bytes, or 74 characters with the 0x. confirm compares this text with a
    // lowercased input, so the digits must stay lowercase.
    const auto selector = Hashes::keccak256(asBytes("refund(uint256)"));
    Bytes data(selector.begin(), selector.begin() + 4);
    Bytes word = *UIntBytes(depositId).word();
    data.insert(data.end(), word.begin(), word.end());
    return "0x" + hex(data);
}

// A session of its own per call: no connection to the node outlives the request (a test's node
// proxy stops at once).
Json rpc(const LocalChain& chain, std::string_view method, JsonArray params)
{
    return JSONRPCClient(chain.rpc, std::make_shared<URLSession>()).call(method, Json(std::move(params)));
}

// Reads a string field in lowercase, so hashes, addresses and statuses compare without regard to
// case. A missing field or one that is not a string reads as empty, which then fails the
// comparison it is used in.
std::string text(const Json& object, std::string_view key)
{
    const Json* value = object.find(key);
    return value && value->string() ? TextCase::lower(*value->string()) : std::string();
}

// The wallet's deposit of the path's id; none after the 404 answer.
std::optional<Json> deposit(Exchange& exchange, const std::string& wallet)
{
    // An id that cannot be read and an id absent from this wallet's book end in the same 404, so
    // another wallet's deposit looks like one that does not exist.
    if (auto id = PortalFields::pathId(exchange, "id")) {
        const Json book = exchange.state.book().read(wallet);
        for (const Json& entry : *book.find("deposits")->array())
            if (entry.find("id")->exactInt64() == id) return entry;
    }
    Envelopes::portalError(exchange, 404, "Deposit not found");
    return std::nullopt;
}

// Why the deposit cannot be refunded; "" when it can.
std::string refusal(const Json& entry)
{
    // A deposit without a status reads as empty here and is refused by the second test. Refunded
    // is tested first only to give it a message of its own.
    const std::string status = text(entry, "status");
    if (status == "refunded") return "Deposit already refunded";
    if (status != "pending" && status != "failed") return "Only a pending or failed deposit can be refunded";
    return {};
}

// Nothing is reserved or stored here, so a caller may ask again at any time and gets figures for
// the current balance and gas price.
void prepare(Exchange& exchange, const std::string& wallet, const Json& entry, const LocalChain& chain)
{
    const SeedVault& vault = exchange.state.seed().portalServices.vault;
    const uint64_t id = *entry.find("id")->exactUInt64();
    const BigUInt balance(Quantity::decode(rpc(chain, "eth_getBalance", {Json(wallet), Json("latest")})));
    const BigUInt gasPrice(Quantity::decode(rpc(chain, "eth_gasPrice", {})));
    // The wallet must cover the vault's fee and the full gas allowance at the current price. At
    // 1000000000 wei per gas, the 150000 gas adds 150000000000000 wei, or 0.00015 of the native
    // coin, to the fee. A balance exactly equal to the sum is enough.
    const BigUInt needed = BigUInt(vault.refundFeeWei) + BigUInt(refundGas) * gasPrice;
    Json data = Json::emptyObject();
    data.set("deposit_id", id);
    if (balance < needed) {
        data.set("requires_funding", true);
        data.set("message", "Add at least " + Units::format(needed.description(), 18) + " " + chain.native.symbol +
                                " to this wallet for the refund's fee and gas.");
        return Envelopes::portal(exchange, data);
    }
    Json request = Json::emptyObject();
    request.set("to", TextCase::lower(vault.address));
    request.set("data", refundCall(id));
    request.set("value", vault.refundFeeWei.description());
    request.set("gas", std::to_string(refundGas));
    data.set("requires_funding", false);
    data.set("message", "Sign the refund of deposit " + std::to_string(id) + " (fee " + vault.refundFee + " " +
                            chain.native.symbol + ").");
    data.set("tx_request", std::move(request));
    Envelopes::portal(exchange, data);
}

// Checks run from cheap to costly: the hash's form, the desk's list, the receipt, then the
// transaction itself. Each failure returns before the book or the desk is written, so a rejected
// hash is not used up and can be sent again, for instance once it is mined.
void confirm(Exchange& exchange, const std::string& wallet, const Json& entry, const LocalChain& chain, const Json& given)
{
    const SeedVault& vault = exchange.state.seed().portalServices.vault;
    // Lowercasing comes before the form check and the lookup, so the same hash in capitals still
    // matches its entry on the desk. A tx_hash that is not a string becomes empty and fails the
    // length test of 2 + 64 characters.
    const std::string hash = given.string() ? TextCase::lower(*given.string()) : std::string();
    if (hash.size() != 66 || hash.substr(0, 2) != "0x" || hash.find_first_not_of("0123456789abcdef", 2) != std::string::npos)
        return Envelopes::portalError(exchange, 400, "tx_hash must be 0x and 64 hex digits");
    const JsonArray reported = *exchange.state.desk().read().find("refunds")->array();
    if (std::find(reported.begin(), reported.end(), Json(hash)) != reported.end())
        return Envelopes::portalError(exchange, 409, "This transaction was already reported");

    const Json receipt = rpc(chain, "eth_getTransactionReceipt", {Json(hash)});
    // A node returns null for a transaction it does not know or has not mined yet, so a pending
    // one also gets this 404.
    if (!receipt.isObject()) return Envelopes::portalError(exchange, 404, "Transaction not found on chain");
    if (text(receipt, "status") != "0x1") return Envelopes::portalError(exchange, 409, "The refund transaction failed on chain");
    if (text(receipt, "from") != wallet) return Envelopes::portalError(exchange, 403, "The transaction was not sent by this wallet");
    // A contract creation has a null recipient, which text reads as empty, so it is turned away
    // here as well.
    if (text(receipt, "to") != TextCase::lower(vault.address))
        return Envelopes::portalError(exchange, 400, "The transaction did not call the vault");
    // A receipt carries neither the call data nor the value sent, so the transaction is fetched
    // too.
    const Json sent = rpc(chain, "eth_getTransactionByHash", {Json(hash)});
    const uint64_t id = *entry.find("id")->exactUInt64();
    if (text(sent, "input") != refundCall(id)) return Envelopes::portalError(exchange, 400, "The transaction refunds another deposit");
    // Paying more than the fee is accepted; only a smaller value is refused.
    if (BigUInt(Quantity::decode(*sent.find("value"))) < BigUInt(vault.refundFeeWei))
        return Envelopes::portalError(exchange, 400, "The refund fee was not paid");

    std::string late;
    Json refunded;
    const std::string at = State::isoTime(exchange.state.now());
    exchange.state.book().edit(wallet, [&](Json& book, uint64_t&) {
        for (Json& record : *book.find("deposits")->array()) {
            if (record.find("id")->exactUInt64() != id) continue;
            // The entry passed in was read before the node calls, and its status may have changed
            // since. The record is therefore judged again inside the edit, and a refusal leaves it
            // as it was and becomes the 409 below.
            late = refusal(record);
            if (!late.empty()) return;
            record.set("status", "refunded");
            record.set("refund_tx_hash", hash);
            record.set("refunded_at", at);
            // Kept for the answer, which reads the amount after the edit has ended.
            refunded = record;
        }
    });
    if (!late.empty()) return Envelopes::portalError(exchange, 409, late);
    exchange.state.desk().edit([&](Json& desk, uint64_t&) { desk.find("refunds")->push(Json(hash)); });
    Json data = Json::emptyObject();
    data.set("deposit_id", id);
    data.set("status", "refunded");
    data.set("tx_hash", hash);
    data.set("amount_usdt", *refunded.find("amount_usdt"));
    Envelopes::portal(exchange, data);
}

void refund(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    const auto body = exchange.json();
    // An empty body is a valid request to prepare. The parser also accepts bare values such as 5,
    // so being JSON is not enough and the object test is needed.
    if (!exchange.request.body.empty() && !(body && body->isObject()))
        return Envelopes::portalError(exchange, 400, "The body must be a JSON object");
    auto entry = deposit(exchange, *wallet);
    if (!entry) return;
    // The mere presence of the key selects confirm, so a tx_hash of 5 gets the 400 for a bad hash
    // instead of a new transaction to sign. The pointer reaches into body, which must outlive the
    // confirm call.
    const Json* hash = body ? body->find("tx_hash") : nullptr;
    if (auto why = refusal(*entry); !why.empty()) return Envelopes::portalError(exchange, 409, why);
    auto chain = exchange.state.chain(exchange.state.seed().portalServices.vault.chainId);
    if (!chain) return Envelopes::portalError(exchange, 503, "The vault's chain is not running");
    if (hash) return confirm(exchange, *wallet, *entry, *chain, *hash);
    prepare(exchange, *wallet, *entry, *chain);
}

} // namespace

void add(RouteSet& routes)
{
    routes.service("portal").post("/api/v2/portal/deposits/:id/refund", refund);
}

} // namespace kovra::standin::PreparedActionRoutes
