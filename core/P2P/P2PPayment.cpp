/*
 * Moves the money of one payment and makes sure it moves once. A payment enters through pay: the
 * guard runs first, then the payment's hold is taken, then a stored transfer that may still be
 * mined is sent again, or a new one is signed, stored and sent. Both ways end in broadcastHeld,
 * which returns only once the chain shows success; a refusal, a revert or a timeout is written to
 * the record's lastError and thrown. ensureBroadcast joins at that last step under the same hold,
 * without guard or signer, because the stored bytes are already signed.
 */
#include "P2P/P2PPayment.hpp"

#include <array>
#include <limits>

#include "Encoding/Blanks.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/TextCase.hpp"
#include "Network/Broadcast.hpp"
#include "Network/TransportError.hpp"
#include "Session/SessionError.hpp"
#include "Settings/MarketSettings.hpp"
#include "Signing/AccountSigner.hpp"

namespace kovra::P2PPayment {
namespace {

// Read in both directions by rawValue and guardCode. A code without a row has an empty raw value,
// and a size above the number of rows would add a zeroed row that turns an empty text into
// wrongToken.
constexpr std::array<std::pair<GuardCode, std::string_view>, 6> codes = {{
    {GuardCode::wrongToken, "WRONG_TOKEN"},
    {GuardCode::wrongChain, "WRONG_CHAIN"},
    {GuardCode::wrongRecipient, "WRONG_RECIPIENT"},
    {GuardCode::wrongBuyer, "WRONG_BUYER"},
    {GuardCode::overMaxGross, "OVER_MAX_GROSS"},
    {GuardCode::badAmount, "BAD_AMOUNT"},
}};

constexpr std::string_view unreachableText =
    "The Ulvar network could not be reached, so the payment was not sent now. It is kept and finished when you "
    "return to P2P.";
constexpr std::string_view notSavedText = "The payment could not be saved before sending, so nothing was sent.";
constexpr std::string_view otherAmountText =
    "An earlier transfer for this payment, of another amount, may still arrive, so nothing more was sent.";
constexpr std::string_view gasText = "Not enough Ulvar for the network fee of this payment. Nothing was sent.";

// The caller lowers the text first, since capital digits fail here. The length 42 is the prefix
// and 40 digits, which makes 20 bytes.
bool isLowerHexAddress(std::string_view text)
{
    if (text.size() != 42 || !text.starts_with("0x")) return false;
    for (char c : text.substr(2))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Both amounts of the guard are read here, so an unreadable one ends as badAmount with the field's
// name in the message.
BigUInt big(const std::string& text, std::string_view field)
{
    auto value = BigUInt::jsInteger(text);
    if (!value) throw GuardError(GuardCode::badAmount, std::string(field) + " is not a non-negative integer: " + text);
    return *value;
}

Json call(JSONRPCClient& rpc, std::string_view method, JsonArray params) { return rpc.call(method, Json(std::move(params))); }

// The nonce a legacy signed transaction was signed with: the first item of its RLP list.
std::optional<uint64_t> legacyNonce(std::string_view signedTx)
{
    if (signedTx.starts_with("0x")) signedTx.remove_prefix(2);
    auto bytes = fromHex(signedTx);
    // An RLP list starts at 0xc0 or above. A typed transaction starts with a small type byte, so
    // it has no nonce here.
    if (!bytes || bytes->empty() || (*bytes)[0] < 0xc0) return std::nullopt;
    std::size_t at = 1;
    // Above 0xf7 the first byte also says how many length bytes follow: 0xf8 means one, so the
    // nonce item starts at index 2 instead of 1.
    if ((*bytes)[0] > 0xf7) at += (*bytes)[0] - 0xf7;
    if (at >= bytes->size()) return std::nullopt;
    const uint8_t head = (*bytes)[at];
    // A byte below 0x80 is its own value, so 0x05 is nonce 5. Otherwise the head gives a length:
    // 0x80 is no bytes, which is nonce 0, and 0x82 0x01 0x00 is two bytes, which is nonce 256.
    if (head < 0x80) return head;
    const std::size_t length = head - 0x80;
    // More than 8 bytes would not fit the 64-bit result, and an item running past the end would be
    // read out of bounds.
    if (head > 0x88 || at + 1 + length > bytes->size()) return std::nullopt;
    uint64_t nonce = 0;
    for (std::size_t i = 0; i < length; ++i) nonce = (nonce << 8) | (*bytes)[at + 1 + i];
    return nonce;
}

// The tag decides the meaning: "latest" counts mined transactions only, while "pending" also
// counts those the node holds waiting.
uint64_t transactionCount(JSONRPCClient& rpc, std::string_view address, std::string_view tag)
{
    return Quantity::decodeUInt64(call(rpc, "eth_getTransactionCount", {Json(TextCase::lower(address)), Json(tag)}));
}

// Whether the stored transfer may still be mined: the chain holds it (mined or waiting), or it
// is unknown and its nonce is still unused. Only a reverted transfer, or one whose nonce another
// transaction took, can no longer move money. Errors are thrown: without an answer nothing is
// replaced.
bool mayStillLand(JSONRPCClient& rpc, const Pending& record)
{
    switch (transferState(rpc, record.txHash)) {
    case TransferState::succeeded:
    case TransferState::pending: return true;
    case TransferState::reverted: return false;
    case TransferState::unknown: break;
    }
    auto nonce = legacyNonce(record.signedTx);
    // An unreadable nonce proves nothing, so the stored transfer is kept rather than replaced by a
    // second one.
    if (!nonce) return true;
    // The count is also the next nonce to be mined. For a stored nonce 7, a count of 7 leaves it
    // open, and a count of 8 means that nonce is used up.
    return transactionCount(rpc, record.buyer, "latest") <= *nonce;
}

// Changes two fields inside the stored record instead of writing the whole copy back, so the other
// fields keep what the store holds. The changed copy is the answer when the update gives no
// record.
Pending markSent(Store& store, Pending record)
{
    record.broadcast = true;
    record.lastError.reset();
    auto stored = store.update(record.paymentUuid, [](Pending& p) {
        p.broadcast = true;
        p.lastError.reset();
    });
    return stored.value_or(record);
}

// The sentence is stored before it is thrown, because the throw moves it away. The record itself
// stays, so a later call can take it up again.
[[noreturn]] void fail(Store& store, const Pending& record, std::string sentence)
{
    store.update(record.paymentUuid, [&](Pending& p) { p.lastError = sentence; });
    throw BroadcastError(std::move(sentence));
}

// These replies mean that the node may have this transfer already. "nonce too low" can also come
// from another transaction with the same nonce, so the caller must ask the chain before believing
// it.
bool isDuplicate(const std::string& text)
{
    const std::string lower = TextCase::lower(text);
    return lower.find("already known") != std::string::npos || lower.find("nonce too low") != std::string::npos
        || lower.find("already imported") != std::string::npos;
}

// Waits for the transfer to be mined; its state once seen, or none at the deadline. A failed
// look counts as not seen yet.
std::optional<TransferState> awaitMined(JSONRPCClient& rpc, const std::string& hash, const Confirm& confirm,
                                        const Clock& clock)
{
    using namespace std::chrono;
    // Measured on the monotonic clock, so a change of the wall clock neither cuts the wait short
    // nor stretches it.
    const auto deadline = clock.monotonic() + duration_cast<nanoseconds>(duration<double>(confirm.timeout));
    const auto pause = duration_cast<nanoseconds>(duration<double>(std::max(confirm.poll, 0.0)));
    for (;;) {
        try {
            TransferState state = transferState(rpc, hash);
            if (state == TransferState::succeeded || state == TransferState::reverted) return state;
        } catch (const CancelledError&) {
            throw;
        } catch (const std::exception&) {
        }
        // Tested after the look, so even a timeout of 0 looks once. The pause is not shortened
        // near the end, so the wait can run past the deadline by up to one pause and one look.
        if (clock.monotonic() >= deadline) return std::nullopt;
        clock.sleepFor(pause);
    }
}

// The broadcast of a record; the caller holds the payment.
Pending broadcastHeld(JSONRPCClient& rpc, Store& store, const Pending& record, const Confirm& confirm,
                      const Clock& clock)
{
    // markSent sets this flag after a confirmed success, yet the chain is asked again. Unknown or
    // pending falls through to another send; a record without the flag goes straight to it.
    if (record.broadcast) {
        TransferState state = transferState(rpc, record.txHash);
        if (state == TransferState::succeeded) return record;
        if (state == TransferState::reverted) fail(store, record, std::string(revertedText));
    }
    try {
        // Sending the same signed bytes again cannot pay twice: hash and nonce are the same, so
        // the chain can mine them once at most.
        Broadcast::send([&] { return call(rpc, "eth_sendRawTransaction", {Json(record.signedTx)}); });
    } catch (const RPCError& refusal) {
        const std::string text = refusal.kind() == RPCError::Kind::rpc ? refusal.text() : refusal.what();
        if (!isDuplicate(text)) fail(store, record, std::string(refusedPrefix) + text);
        // The node may hold it already: what the chain says decides.
        TransferState state = TransferState::unknown;
        // If the look fails too, the transfer may be on its way, so the sentence warns against
        // paying again instead of reporting a refusal.
        try {
            state = transferState(rpc, record.txHash);
        } catch (const std::exception&) {
            fail(store, record, std::string(mayStillArriveText));
        }
        // The node spoke of a duplicate but does not know this hash, so its reply is reported as a
        // refusal. Pending and succeeded go on to the wait below.
        if (state == TransferState::unknown) fail(store, record, std::string(refusedPrefix) + text);
        if (state == TransferState::reverted) fail(store, record, std::string(revertedText));
    } catch (const TransportError&) {
        fail(store, record, std::string(unreachableText));
    }
    auto state = awaitMined(rpc, record.txHash, confirm, clock);
    // At the deadline the record stays without the broadcast mark and with its signed bytes, so a
    // later call can send and wait again.
    if (!state) fail(store, record, std::string(mayStillArriveText));
    if (*state == TransferState::reverted) fail(store, record, std::string(revertedText));
    return markSent(store, record);
}

// Code 3 is the usual JSON-RPC error code for a reverted execution; the text search covers nodes
// that answer with another code.
bool isRevert(const RPCError& error)
{
    if (error.kind() != RPCError::Kind::rpc) return false;
    return error.code() == 3 || TextCase::lower(error.text()).find("revert") != std::string::npos;
}

// The estimate raised by a fifth and 20000; none when the node gave none (the fallback is used).
// A revert is thrown: the transfer would fail.
std::optional<uint64_t> gasLimit(JSONRPCClient& rpc, std::string_view from, std::string_view token, BytesView data)
{
    Json params = Json::objectOf(
        {{"from", TextCase::lower(from)}, {"to", TextCase::lower(token)}, {"data", "0x" + hex(data)}});
    try {
        const uint64_t estimate = Quantity::decodeUInt64(call(rpc, "eth_estimateGas", {params}));
        // Keeps the product and the added 20000 below the 64-bit limit. An estimate this large is
        // treated as none.
        if (estimate > (std::numeric_limits<uint64_t>::max() - 20000) / 12) return std::nullopt;
        // Multiplied before dividing to keep the fraction: 65000 becomes 780000, then 78000, then
        // 98000.
        return estimate * 12 / 10 + 20000;
    } catch (const RPCError& error) {
        if (isRevert(error)) throw BroadcastError(std::string(wouldFailText));
        return std::nullopt;
    } catch (const TransportError&) {
        return std::nullopt;
    }
}

} // namespace

std::string_view rawValue(GuardCode code)
{
    for (const auto& [value, raw] : codes)
        if (value == code) return raw;
    return {};
}

std::optional<GuardCode> guardCode(std::string_view raw)
{
    for (const auto& [value, text] : codes)
        if (text == raw) return value;
    return std::nullopt;
}

// The order of the checks decides which error is seen when several would fail. Addresses are
// compared in lower case; the token setting is used as it comes, so it has to be lower case
// already.
std::pair<BigUInt, BigUInt> assertPayable(const Payable& payable)
{
    const std::string token = TextCase::lower(payable.token);
    const std::string payTo = TextCase::lower(payable.payTo);
    const std::string collection = TextCase::lower(payable.collection);
    const std::string tolk = BundleSettings::tolkAddress();
    // Without the test for an empty setting, an empty token would match it.
    if (tolk.empty() || token != tolk) throw GuardError(GuardCode::wrongToken, "This payment is not in Tolk. Nothing was sent.");
    const uint64_t chain = BundleSettings::ulvarChainId();
    // A missing chain id differs from every number, so it is refused here as well.
    if (chain == 0 || payable.chainId != chain)
        throw GuardError(GuardCode::wrongChain, "This payment is not on the Ulvar network. Nothing was sent.");
    if (!isLowerHexAddress(payTo))
        throw GuardError(GuardCode::wrongRecipient, "The payment recipient is not a valid address.");
    // A valid recipient could not equal an empty wallet anyway; this check gives the missing
    // setting its own sentence.
    if (collection.empty())
        throw GuardError(GuardCode::wrongRecipient, "No P2P collection wallet is configured, so nothing was sent.");
    if (payTo != collection)
        throw GuardError(GuardCode::wrongRecipient, "The recipient does not match the P2P collection wallet.");
    if (TextCase::lower(payable.buyer) != TextCase::lower(payable.signingAddress))
        throw GuardError(GuardCode::wrongBuyer, "This payment belongs to another account.");
    BigUInt gross = big(payable.grossWei, "grossWei");
    BigUInt most = big(payable.maxGrossWei, "maxGrossWei");
    if (gross.isZero()) throw GuardError(GuardCode::badAmount, "The payment amount must be positive.");
    // The ceiling itself is allowed: with a ceiling of 100, a gross of 100 passes and 101 is
    // refused.
    if (most < gross)
        throw GuardError(GuardCode::overMaxGross, "The amount to pay is more than you approved. Nothing was sent.");
    return {std::move(gross), std::move(most)};
}

TransferState transferState(JSONRPCClient& rpc, std::string_view hash)
{
    Json receipt = call(rpc, "eth_getTransactionReceipt", {Json(hash)});
    if (!receipt.isNull()) {
        const Json* status = receipt.find("status");
        const std::string* text = status ? status->string() : nullptr;
        if (text && *text == "0x1") return TransferState::succeeded;
        if (text && *text == "0x0") return TransferState::reverted;
        // A receipt without a readable status proves neither success nor failure. Calling it
        // pending keeps the stored transfer from being replaced.
        return TransferState::pending;
    }
    // Without a receipt, a transaction the node can still name is waiting. One mined between the
    // two calls is also reported as pending until the next look.
    return call(rpc, "eth_getTransactionByHash", {Json(hash)}).isNull() ? TransferState::unknown
                                                                          : TransferState::pending;
}

// False also covers an unreachable node, so it must not be read as proof that the transfer is
// gone.
bool chainHas(JSONRPCClient& rpc, std::string_view hash)
{
    try {
        TransferState state = transferState(rpc, hash);
        return state == TransferState::pending || state == TransferState::succeeded;
    } catch (const std::exception&) {
        return false;
    }
}

Ethereum::SignedTransaction signTransfer(BytesView key, std::string_view token, std::string_view payTo,
                                         const BigUInt& grossWei, uint64_t nonce, const UIntBytes& gasLimit,
                                         const UIntBytes& gasPrice, uint64_t chainId)
{
    Ethereum::Transaction transaction;
    transaction.chainId = chainId;
    transaction.nonce = nonce;
    transaction.gasLimit = gasLimit;
    // The transaction is addressed to the token contract; the recipient and the amount travel in
    // its call data.
    transaction.to = std::string(token);
    transaction.data = Ethereum::erc20TransferData(payTo, grossWei.uintBytes());
    transaction.fees = Ethereum::Transaction::Legacy{gasPrice};
    return Ethereum::sign(transaction, key);
}

Paid pay(const Request& request, JSONRPCClient& rpc, Store& store, const Confirm& confirm, const Clock& clock)
{
    auto [gross, most] = assertPayable({request.token, request.chainId, request.payTo, request.grossWei,
                                        request.maxGrossWei, request.collection, request.buyer, request.buyer});
    (void)most;
    const std::string buyer = TextCase::lower(request.buyer);
    // Held until pay returns, so reading the store, signing, storing and sending are one step for
    // this payment. A second call with the same uuid waits and then finds the transfer stored by
    // the first.
    auto held = store.hold(request.paymentUuid);

    if (auto stored = store.get(request.paymentUuid); stored && !stored->signedTx.empty()) {
        if (TextCase::lower(stored->buyer) != buyer)
            throw GuardError(GuardCode::wrongBuyer, "This payment belongs to another account.");
        // Asked before the amounts are compared, so a transfer that can no longer be mined does
        // not block a new one of another amount.
        if (mayStillLand(rpc, *stored)) {
            // Both sides are written by description(), so two spellings of the same number compare
            // equal.
            if (stored->grossWei != gross.description()) throw GuardError(GuardCode::badAmount, std::string(otherAmountText));
            return {broadcastHeld(rpc, store, *stored, confirm, clock).txHash, true};
        }
    }

    // A new transfer needs the buyer's signature: a signer that would refuse it asks nothing first.
    if (!request.signer) throw SessionError(SessionError::noSuchAccount);
    const AccountSigner& signer = *request.signer;
    signer.lendEVMKey(buyer, [](BytesView) {});

    // Counts waiting transactions too, so the transfer queues behind them: with nonces 0 to 4
    // mined and 5 waiting, it gets 6. With "latest" it would compete with the waiting one for
    // nonce 5.
    const uint64_t nonce = transactionCount(rpc, buyer, "pending");
    const Bytes data = Ethereum::erc20TransferData(request.payTo, gross.uintBytes());
    const UIntBytes limit = UIntBytes(gasLimit(rpc, buyer, request.token, data).value_or(fallbackGasLimit));
    const UIntBytes price = Quantity::decode(call(rpc, "eth_gasPrice", {}));
    const BigUInt fee = BigUInt(limit) * BigUInt(price);
    // The fee is the most the transfer can cost: a limit of 98000 at a price of 10 needs 980000,
    // and exactly that balance is enough.
    if (nativeBalance(rpc, buyer) < fee) throw BroadcastError(std::string(gasText));

    // Nonce, limit and price are fetched beforehand, so the key is not kept lent while the network
    // is awaited.
    const auto signedTx = signer.withEVMKey(buyer, [&](BytesView key) {
        return signTransfer(key, TextCase::lower(request.token), TextCase::lower(request.payTo), gross, nonce, limit,
                            price, BundleSettings::ulvarChainId());
    });
    Pending record;
    record.paymentUuid = request.paymentUuid;
    record.buyer = buyer;
    record.token = TextCase::lower(request.token);
    record.payTo = TextCase::lower(request.payTo);
    record.chainId = static_cast<int64_t>(BundleSettings::ulvarChainId());
    record.grossWei = gross.description();
    record.txHash = signedTx.hash;
    record.signedTx = signedTx.raw;
    record.createdAt = std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch()).count();
    // Must come before the send: after a crash in between, the stored bytes are found and sent
    // again, where an unsaved transfer would be followed by a second one.
    if (!store.put(record)) throw BroadcastError(std::string(notSavedText));
    return {broadcastHeld(rpc, store, record, confirm, clock).txHash, false};
}

Pending ensureBroadcast(JSONRPCClient& rpc, Store& store, const Pending& record, const Confirm& confirm,
                        const Clock& clock)
{
    auto held = store.hold(record.paymentUuid);
    // Another call may have finished or replaced the transfer while this one waited for the hold,
    // so the caller's copy may be out of date.
    return broadcastHeld(rpc, store, store.get(record.paymentUuid).value_or(record), confirm, clock);
}

BigUInt nativeBalance(JSONRPCClient& rpc, std::string_view address)
{
    return BigUInt(Quantity::decode(call(rpc, "eth_getBalance", {Json(TextCase::lower(address)), Json("latest")})));
}

BigUInt tolkBalance(JSONRPCClient& rpc, std::string_view address)
{
    // The call data of ERC-20 balanceOf(address): 4 selector bytes, zeros up to 16, then the 20
    // address bytes, 36 in all.
    Bytes data = {0x70, 0xa0, 0x82, 0x31};
    data.resize(16, 0);
    const Bytes owner = Ethereum::addressBytes(address);
    data.insert(data.end(), owner.begin(), owner.end());
    Json params = Json::objectOf({{"to", BundleSettings::tolkAddress()}, {"data", "0x" + hex(data)}});
    Json result = call(rpc, "eth_call", {params, Json("latest")});
    const std::string* text = result.string();
    return text ? BigUInt::jsInteger(*text).value_or(BigUInt()) : BigUInt();
}

} // namespace kovra::P2PPayment
