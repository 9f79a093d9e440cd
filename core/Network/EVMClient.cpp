/*
 * Talks to an Ethereum-style node over JSON-RPC: it reads fees, balances, token details and
 * receipts, and builds, signs and broadcasts transactions. Requests go out through request(). A
 * send derives the sender from the key, gathers nonce, gas and fee data in parallel, picks and
 * limits the fees, then signs with chainId_ and broadcasts. The hash it returns is computed
 * locally, and waitForReceipt polls with such a hash until the transaction is mined or time runs
 * out. Addresses are lower-cased before they enter a request.
 */
#include "Network/EVMClient.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "Base/DiagnosticLog.hpp"
#include "Encoding/BigUInt.hpp"
#include "Encoding/Graphemes.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/Units.hpp"
#include "Keys/Accounts.hpp"
#include "Keys/Secp256k1.hpp"
#include "Network/ABI.hpp"
#include "Network/Broadcast.hpp"
#include "Network/EthersErrors.hpp"
#include "Network/TaskKit.hpp"

namespace kovra {

namespace {

// Changes only A to Z, so the result does not depend on the locale: "0xAB" becomes "0xab", and
// other bytes pass through as they are.
std::string lowered(std::string_view address)
{
    std::string out(address);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    });
    return out;
}

std::string dataText(BytesView data) { return "0x" + hex(data); }

// Derives the address from the uncompressed 65-byte public key. An invalid key throws here, before
// the sends that call this have made any request.
std::string senderOf(BytesView privateKey)
{
    return Accounts::address(Secp256k1::publicKey(privateKey, false));
}

// A quantity that a node may leave out or garble without harm: absent then.
std::optional<UIntBytes> optionalQuantity(const Json* value)
{
    if (!value) return std::nullopt;
    try {
        return Quantity::decode(*value);
    } catch (const RPCError&) {
        return std::nullopt;
    }
}

// ABI selectors: the first four bytes of the Keccak-256 hash of each getter's signature. The first
// four getters take no arguments, so the selector alone is their call data; balanceOf needs an
// address word after it.
const std::array<uint8_t, 4> nameSelector{0x06, 0xfd, 0xde, 0x03};
const std::array<uint8_t, 4> symbolSelector{0x95, 0xd8, 0x9b, 0x41};
const std::array<uint8_t, 4> decimalsSelector{0x31, 0x3c, 0xe5, 0x67};
const std::array<uint8_t, 4> totalSupplySelector{0x18, 0x16, 0x0d, 0xdd};
const std::array<uint8_t, 4> balanceOfSelector{0x70, 0xa0, 0x82, 0x31};

// Long enough for any wait a caller means, short enough for the clock's nanosecond arithmetic.
constexpr double longestWaitSeconds = 1e9;

} // namespace

// Takes chainId as given and asks the node nothing; connect is the way to learn it from the node.
// Only the clock's address is kept, so the clock must outlive the client.
EVMClient::EVMClient(std::string rpcURL, uint64_t chainId, std::shared_ptr<URLSession> session, const Clock& clock)
    : rpc_(std::move(rpcURL), std::move(session))
    , chainId_(chainId)
    , clock_(&clock)
{
}

std::shared_ptr<EVMClient> EVMClient::connect(const std::string& rpcURL, std::shared_ptr<URLSession> session,
                                              const Clock& clock)
{
    // The 0 is a placeholder until the node answers. If that request fails the exception leaves
    // connect, so no caller receives a client whose chain id was not fetched.
    auto client = std::make_shared<EVMClient>(rpcURL, 0, std::move(session), clock);
    client->chainId_ = client->nodeChainId();
    return client;
}

uint64_t EVMClient::nodeChainId()
{
    return Quantity::decodeUInt64(request("eth_chainId", {}));
}

Json EVMClient::request(std::string_view method, JsonArray params)
{
    return rpc_.call(method, Json(std::move(params)));
}

// The tag picks what is counted: "latest" covers mined transactions only, while "pending" adds
// those the node still holds, which gives the next free nonce.
uint64_t EVMClient::nonce(std::string_view address, std::string_view tag)
{
    return Quantity::decodeUInt64(request("eth_getTransactionCount", {Json(lowered(address)), Json(tag)}));
}

EVMClient::FeeData EVMClient::feeData()
{
    using Answer = std::optional<Json>;
    // The gas price and the tip are optional extras: their failures only leave them out.
    auto optionalRequest = [this](const char* method) -> Answer {
        try {
            return request(method, {});
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    auto answers = TaskKit::runParallel<Answer>({
        [this] { return Answer(request("eth_getBlockByNumber", {Json("latest"), Json(false)})); },
        [&] { return optionalRequest("eth_gasPrice"); },
        [&] { return optionalRequest("eth_maxPriorityFeePerGas"); },
    });
    // The first task either throws or returns a filled Answer, so this needs no check. Unlike the
    // two extras, a failed block request fails the whole call.
    const Json& block = *answers[0];

    FeeData fees;
    fees.gasPrice = answers[1] ? optionalQuantity(&*answers[1]) : std::nullopt;
    auto tip = answers[2] ? optionalQuantity(&*answers[2]) : std::nullopt;
    // A block without a readable base fee leaves all three dynamic fields unset, and chooseFees
    // then falls back to the gas price.
    if (auto baseFee = block.isObject() ? optionalQuantity(block.find("baseFeePerGas")) : std::nullopt) {
        BigUInt base(*baseFee);
        // Caps the tip the node suggests at a multiple of the base fee, so an inflated answer
        // cannot run up the cost. With a base fee of zero the multiple is zero too, and the floor
        // is what still leaves room for a tip.
        const BigUInt most = std::max(base * BigUInt(tipBaseMultiple), BigUInt(tipFloor));
        const BigUInt priority = std::min(tip ? BigUInt(*tip) : BigUInt(defaultPriorityFee), most);
        // Twice the base fee plus the tip: a base of 60 and a tip of 10 give 130. Under EIP-1559
        // the base fee grows by at most an eighth per block, so doubling it covers five full
        // blocks in a row.
        fees.maxFeePerGas = (base + base + priority).uintBytes();
        fees.maxPriorityFeePerGas = priority.uintBytes();
        fees.baseFeePerGas = *baseFee;
    }
    return fees;
}

UIntBytes EVMClient::estimateGas(std::string_view from, std::string_view to, const UIntBytes& value, BytesView data,
                                 std::optional<uint64_t> nonce, bool sendZeroValue)
{
    JsonObject object;
    object.set("from", lowered(from));
    object.set("to", lowered(to));
    if (nonce) object.set("nonce", Quantity::encode(UIntBytes(*nonce)));
    // A zero value is left out unless the caller asks for it, so the request carries "value" only
    // when it matters or is wanted.
    if (!value.isZero() || sendZeroValue) object.set("value", Quantity::encode(value));
    if (!data.empty()) object.set("data", dataText(data));
    return Quantity::decode(request("eth_estimateGas", {Json(std::move(object))}));
}

Bytes EVMClient::call(std::string_view to, BytesView data, std::optional<std::string_view> from)
{
    JsonObject object;
    object.set("to", lowered(to));
    object.set("data", dataText(data));
    if (from) object.set("from", lowered(*from));
    Json result = request("eth_call", {Json(std::move(object)), Json("latest")});
    const std::string* text = result.string();
    if (!text) throw RPCError::badResponse("eth_call result");
    // The prefix is skipped unread, whatever it holds.
    auto bytes = fromHex(std::string_view(*text).substr(Graphemes::prefix(*text, 2).size()));
    if (!bytes) throw RPCError::badResponse("eth_call result");
    return *bytes;
}

UIntBytes EVMClient::balance(std::string_view address)
{
    return Quantity::decode(request("eth_getBalance", {Json(lowered(address)), Json("latest")}));
}

// Runs the four getters in parallel. Results come back in task order, so the indexes used below
// must change together with the order of the tasks.
EVMClient::TokenInfo EVMClient::tokenInfo(std::string_view token)
{
    using Value = std::variant<std::string, UIntBytes>;
    // Each task decodes its own answer, so the first failure in the fixed order below (decimals,
    // name, symbol, supply) is the one reported, decoding faults included.
    auto values = TaskKit::runParallel<Value>({
        [&]() -> Value {
            UIntBytes decimals = ABI::uint(call(token, decimalsSelector));
            // ERC-20 decimals is a uint8, so it must fit in one byte: 18 is the single byte 0x12,
            // while 256 needs two and is refused.
            if (decimals.bytes().size() > 1) throw RPCError::badResponse("decimals out of range");
            return decimals;
        },
        [&]() -> Value { return ABI::string(call(token, nameSelector)); },
        [&]() -> Value { return ABI::string(call(token, symbolSelector)); },
        [&]() -> Value { return ABI::uint(call(token, totalSupplySelector)); },
    });
    TokenInfo info;
    const Bytes& decimals = std::get<UIntBytes>(values[0]).bytes();
    // Zero may be held as no bytes at all, so the empty case must be handled before the first byte
    // is read.
    info.decimals = decimals.empty() ? 0 : decimals[0];
    info.name = std::get<std::string>(values[1]);
    info.symbol = std::get<std::string>(values[2]);
    info.totalSupply = std::get<UIntBytes>(values[3]);
    return info;
}

UIntBytes EVMClient::tokenBalance(std::string_view token, std::string_view owner)
{
    Bytes owned = Ethereum::addressBytes(owner);
    Bytes data(balanceOfSelector.begin(), balanceOfSelector.end());
    // Left-pads the address to a full ABI word: 4 selector bytes, 12 zeros and the 20 address
    // bytes make 36 bytes of call data.
    data.resize(4 + 12, 0);
    data.insert(data.end(), owned.begin(), owned.end());
    return ABI::uint(call(token, data));
}

// Adds a fifth to a gas amount. Multiplying before dividing keeps the precision, and the result
// rounds down: 21000 gives 25200 and 21001 gives 25201.
UIntBytes EVMClient::withBuffer(const UIntBytes& gas)
{
    return (BigUInt(gas) * BigUInt(120) / BigUInt(100)).uintBytes();
}

// Dynamic fees win when both parts are present; a gas price alone makes a legacy transaction. With
// neither there is nothing to sign with, so it throws.
Ethereum::Transaction::Fees EVMClient::chooseFees(const FeeData& fees) const
{
    if (fees.maxFeePerGas && fees.maxPriorityFeePerGas)
        return Ethereum::Transaction::EIP1559{*fees.maxFeePerGas, *fees.maxPriorityFeePerGas};
    if (fees.gasPrice) return Ethereum::Transaction::Legacy{*fees.gasPrice};
    throw RPCError::badResponse("no fee data from the network");
}

// Holds the fees to the ceiling by turning both limits into one price per gas, the lower of the
// two. With 21000 gas, a total of 2100000 allows 100 per gas; a per-gas limit of 90 then makes it
// 90. Throws FeeRiseError when the network now asks for more.
Ethereum::Transaction::Fees EVMClient::fitWithin(Ethereum::Transaction::Fees fees, const FeeData& data,
                                                 const UIntBytes& gasLimit, const FeeCeiling& ceiling)
{
    // The uses of allowed below rely on this return: past it, at least one of the two limits must
    // be set.
    if (ceiling.empty()) return fees;
    std::optional<BigUInt> allowed;
    if (ceiling.perGas) allowed = BigUInt(*ceiling.perGas);
    const BigUInt gas(gasLimit);
    if (ceiling.total) {
        // Without gas the total cannot be spread over units, and the division below would be by
        // zero.
        if (gas.isZero()) throw FeeRiseError();
        // Rounds down, so gas times this share never exceeds the total.
        const BigUInt share = BigUInt(*ceiling.total) / gas;
        allowed = allowed ? std::min(*allowed, share) : share;
    }
    if (auto* dynamic = std::get_if<Ethereum::Transaction::EIP1559>(&fees)) {
        // What the block asks now must fit; the most per gas is signed no higher than the review.
        const BigUInt needed = BigUInt(data.baseFeePerGas.value_or(UIntBytes())) + BigUInt(dynamic->maxPriorityFeePerGas);
        // With 90 allowed, a base of 60 and a tip of 10 need 70 and pass, and a maximum of 130 is
        // lowered to 90. The tip is part of needed, so the lowered maximum never falls below it.
        if (needed > *allowed) throw FeeRiseError();
        if (BigUInt(dynamic->maxFeePerGas) > *allowed) dynamic->maxFeePerGas = allowed->uintBytes();
        return fees;
    }
    // A legacy transaction pays its whole gas price, so there is no headroom to trim: it fits or
    // it is refused.
    if (BigUInt(std::get<Ethereum::Transaction::Legacy>(fees).gasPrice) > *allowed) throw FeeRiseError();
    return fees;
}

std::string EVMClient::broadcast(const Ethereum::Transaction& transaction, BytesView privateKey)
{
    Ethereum::SignedTransaction signed_ = Ethereum::sign(transaction, privateKey);
    // A request that may have reached the node returns normally with a null answer, so it ends
    // like an accepted one, with the hash to follow. Refusals and requests that never left throw
    // from here.
    const Json answer = Broadcast::send([&] { return request("eth_sendRawTransaction", {Json(signed_.raw)}); }).answer;
    // A signed transaction's hash is the Keccak-256 of its bytes, ours. A node naming another one
    // is broken or hostile: the transfer is followed under ours, and the other hash only logged.
    if (const std::string* named = answer.string(); named && named->size() == 66 && named->starts_with("0x")) {
        // Compares decoded bytes, not text, so a hash that differs only in letter case is not
        // logged as another one.
        const auto bytes = fromHex(std::string_view(*named).substr(2));
        if (bytes && *bytes != fromHex(std::string_view(signed_.hash).substr(2)))
            DiagnosticLog::info("eth_sendRawTransaction answered " + *named + " for transaction " + signed_.hash +
                                "; kept " + signed_.hash);
    }
    return signed_.hash;
}

std::string EVMClient::send(BytesView privateKey, std::string_view to, BytesView data, const UIntBytes& value,
                            std::optional<UIntBytes> gasLimit, const FeeCeiling& ceiling)
{
    return sendCall(privateKey, senderOf(privateKey), to, value, Bytes(data.begin(), data.end()), gasLimit, std::nullopt,
                    ceiling)
        .hash;
}

// A contract call or token transfer: the fee data runs beside the nonce ("pending", unless given)
// and the gas estimate (unless given), which run one after the other.
EVMClient::Sent EVMClient::sendCall(BytesView privateKey, const std::string& sender, std::string_view to,
                                const UIntBytes& value, Bytes data, std::optional<UIntBytes> gasLimit,
                                std::optional<uint64_t> nonce, const FeeCeiling& ceiling)
{
    struct NonceAndGas {
        uint64_t nonce;
        UIntBytes gas;
    };
    using Value = std::variant<NonceAndGas, FeeData>;
    auto values = TaskKit::runParallel<Value>({
        [&]() -> Value {
            // The estimate gets the same nonce that will be signed, which is why these two steps
            // share one task and keep this order.
            uint64_t count = nonce ? *nonce : this->nonce(sender, "pending");
            UIntBytes gas = gasLimit ? *gasLimit : estimateGas(sender, to, value, data, count, false);
            return NonceAndGas{count, std::move(gas)};
        },
        [&]() -> Value { return feeData(); },
    });
    auto& [count, gas] = std::get<NonceAndGas>(values[0]);
    Ethereum::Transaction transaction;
    const FeeData& fees = std::get<FeeData>(values[1]);
    // The ceiling is checked before anything is signed, so a FeeRiseError leaves nothing sent.
    transaction.fees = fitWithin(chooseFees(fees), fees, gas, ceiling);
    transaction.chainId = chainId_;
    transaction.nonce = count;
    transaction.gasLimit = gas;
    transaction.to = std::string(to);
    transaction.value = value;
    // Moved only after the parallel work is done, because the estimate reads data by reference.
    transaction.data = std::move(data);
    return {broadcast(transaction, privateKey), transaction.nonce};
}

// A plain transfer is estimated without a nonce, so all three requests can run side by side,
// unlike in sendCall.
EVMClient::Sent EVMClient::sendNative(BytesView privateKey, std::string_view to, const UIntBytes& value,
                                      const FeeCeiling& ceiling)
{
    std::string sender = senderOf(privateKey);
    using Value = std::variant<uint64_t, UIntBytes, FeeData>;
    // "pending": a transfer sent while an earlier one waits to be mined takes the next nonce
    // instead of replacing it.
    auto values = TaskKit::runParallel<Value>({
        [&]() -> Value { return nonce(sender, "pending"); },
        [&]() -> Value { return estimateGas(sender, to, value, {}, std::nullopt, false); },
        [&]() -> Value { return feeData(); },
    });
    Ethereum::Transaction transaction;
    const FeeData& fees = std::get<FeeData>(values[2]);
    transaction.gasLimit = std::get<UIntBytes>(values[1]);
    transaction.fees = fitWithin(chooseFees(fees), fees, transaction.gasLimit, ceiling);
    transaction.chainId = chainId_;
    transaction.nonce = std::get<uint64_t>(values[0]);
    transaction.to = std::string(to);
    transaction.value = value;
    return {broadcast(transaction, privateKey), transaction.nonce};
}

EVMClient::Sent EVMClient::sendToken(BytesView privateKey, std::string_view token, std::string_view to,
                                 const UIntBytes& amount, std::optional<UIntBytes> gasLimit, std::optional<uint64_t> nonce,
                                 const FeeCeiling& ceiling)
{
    std::string sender = senderOf(privateKey);
    Bytes data = Ethereum::erc20TransferData(to, amount); // a bad recipient fails before any request
    // The transaction goes to the token contract with no native value; the recipient and the
    // amount travel inside the call data.
    return sendCall(privateKey, sender, token, UIntBytes(), std::move(data), gasLimit, nonce, ceiling);
}

std::optional<EVMClient::Receipt> EVMClient::receipt(std::string_view hash)
{
    const auto object = receiptObject(hash);
    if (!object) return std::nullopt;
    return receipt(*object, hash);
}

// Nodes answer null until the transaction is mined, so an absent result means "not yet" and not a
// failure.
std::optional<Json> EVMClient::receiptObject(std::string_view hash)
{
    Json result = request("eth_getTransactionReceipt", {Json(hash)});
    if (!result.isObject()) return std::nullopt;
    return result;
}

std::optional<Json> EVMClient::transaction(std::string_view hash)
{
    Json result = request("eth_getTransactionByHash", {Json(hash)});
    if (!result.isObject()) return std::nullopt;
    return result;
}

EVMClient::Receipt EVMClient::receipt(const Json& object, std::string_view hash)
{
    // A missing quantity reads as the empty text and fails with the quantity's own message.
    auto member = [&](std::string_view key) {
        const Json* value = object.find(key);
        return value ? *value : Json("");
    };
    Receipt receipt;
    const Json* transactionHash = object.find("transactionHash");
    // Falls back to the hash that was asked for when the node leaves its own out.
    receipt.transactionHash = transactionHash && transactionHash->isString() ? *transactionHash->string() : std::string(hash);
    receipt.blockNumber = Quantity::decodeUInt64(member("blockNumber"));
    const Json* status = object.find("status");
    // Only the exact text "0x1" counts as success; a missing or differently written status reads
    // as not succeeded.
    receipt.succeeded = status && status->string() && *status->string() == "0x1";
    receipt.gasUsed = Quantity::decode(member("gasUsed"));
    receipt.effectiveGasPrice = optionalQuantity(object.find("effectiveGasPrice"));
    return receipt;
}

EVMClient::Receipt EVMClient::waitForReceipt(std::string_view hash, double timeout, double interval)
{
    using namespace std::chrono;
    // The bound keeps the conversion within 64 bits: 1e9 seconds are 1e18 nanoseconds, and the
    // limit is about 9.2e18. A zero or negative timeout puts the deadline at or before now, so the
    // loop ends without a single poll.
    const double limit = std::clamp(timeout, -longestWaitSeconds, longestWaitSeconds);
    const auto deadline = clock_->now() + duration_cast<Clock::WallTime::duration>(duration<double>(limit));
    // A negative interval becomes zero, and 0.5 becomes 500000000 nanoseconds.
    const nanoseconds pause(static_cast<int64_t>(std::clamp(interval, 0.0, longestWaitSeconds) * 1e9));
    // The deadline is tested only before each poll, so the wait can run past it by one pause. With
    // a timeout of 10 and an interval of 4, polls fall at about 0, 4 and 8 seconds and the failure
    // comes at about 12. A failed request also ends the wait, as its error is not caught here.
    while (clock_->now() < deadline) {
        if (const auto result = receiptObject(hash)) {
            const Json* status = result->find("status");
            // A mined but reverted transaction is thrown as an error carrying its revert message,
            // so the caller does not have to check for "0x0" itself.
            if (status && status->string() && *status->string() == "0x0")
                throw EthersErrors::Reverted(EthersErrors::revertMessage(*result));
            return receipt(*result, hash);
        }
        clock_->sleepFor(pause);
    }
    // Says only that no receipt came in time; the transaction may still be mined later. The
    // timeout is shown in whole seconds, 90.7 as "90s".
    throw RPCError::badResponse("transaction " + std::string(hash) + " not mined after " +
                                Units::jsString(std::trunc(timeout)) + "s");
}

} // namespace kovra
