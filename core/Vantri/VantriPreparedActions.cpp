/*
 * Carries a portal action from the prepared request to the reported transaction.
 * executePreparedAction checks the wallet and admits one run per action key; a stored broadcast
 * then goes to resume, anything else to prepareAndSend, and both end in finish, which waits for
 * the receipt and reports the hash to the portal. The runs share the set of running keys, guarded
 * by the mutex, and the stored broadcasts. The order carries the meaning: limits are checked
 * before the user is asked, the record is stored before the bytes are sent, and it is removed once
 * the outcome is settled.
 */
#include "Vantri/VantriPreparedActions.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <variant>
#include <vector>

#include "Accounts/ChainCatalog.hpp"
#include "Crypto/Hashes.hpp"
#include "Encoding/BigUInt.hpp"
#include "Encoding/Graphemes.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/TextCase.hpp"
#include "Encoding/Units.hpp"
#include "Keys/Accounts.hpp"
#include "Keys/Secp256k1.hpp"
#include "Network/Broadcast.hpp"
#include "Network/EVMClient.hpp"
#include "Network/EthersErrors.hpp"
#include "Network/TaskKit.hpp"
#include "Network/TransportError.hpp"
#include "Network/WebAddress.hpp"
#include "Settings/BundleSettings.hpp"
#include "Vantri/VantriEnv.hpp"

namespace kovra {
namespace {

using Method = HTTPClient::Method;
using Status = PreparedActionResult::Status;

const std::string portalPrefix = "api/v2/portal/";

// For a transaction whose outcome is unknown or not yet reported. The callers leave the stored
// record in place, so the next run of the same action takes it up again.
PreparedActionResult pending(const std::string& hash, std::string note)
{
    return {Status::pending, Json(), hash, std::move(note)};
}

// A cancellation arrives either as its own type or as a transport error of kind cancelled. Both
// have to be told apart from other failures, because those become a pending result while a
// cancellation is thrown on.
bool isCancellation(const std::exception& error)
{
    if (dynamic_cast<const CancelledError*>(&error)) return true;
    const auto* transport = dynamic_cast<const TransportError*>(&error);
    return transport && transport->kind() == TransportError::Kind::cancelled;
}

// Best effort: a record that stays only makes a later run report its transaction once more.
void forget(PreparedBroadcasts& broadcasts, const std::string& key) noexcept
{
    try {
        broadcasts.remove(key);
    } catch (...) {
    }
}

// floor(value) as an exact integer; 0 for a negative value.
UIntBytes floorOf(double value)
{
    value = std::floor(value);
    // Written as a negation so that NaN also gives 0.
    if (!(value > 0)) return UIntBytes();
    // The bound is 2^64; converting a double at or above it to uint64_t would be undefined, so
    // larger values take the path below.
    if (value < 18446744073709551616.0) return UIntBytes(static_cast<uint64_t>(value));
    int exponent = 0;
    const double fraction = std::frexp(value, &exponent); // value = fraction · 2^exponent
    // A double carries 53 significant bits, so the fraction times 2^53 is a whole number and
    // nothing is rounded. For 2^70 frexp gives 0.5 and 71, which makes this 2^52.
    BigUInt out(static_cast<uint64_t>(std::ldexp(fraction, 53)));
    // The remaining power of two is multiplied in by steps of at most 16 bits. In the example 18
    // bits remain: 2^16, then 2^2, giving 2^70.
    for (int shift = exponent - 53; shift > 0; shift -= 16) out = out * BigUInt(uint64_t(1) << std::min(shift, 16));
    return out.uintBytes();
}

// The chain's record in the network catalogue; none when it has none.
const Json* catalogueRecord(const JsonArray& chains, uint64_t chainId)
{
    for (const Json& record : chains) {
        const Json* id = record.find("chainId");
        if (id && id->exactUInt64() == chainId) return &record;
    }
    return nullptr;
}

std::string textOf(const Json* record, std::string_view key)
{
    const Json* value = record ? record->find(key) : nullptr;
    return value && value->string() ? *value->string() : std::string();
}

// "56" → 56; none for anything but plain decimal digits of a non-zero id.
std::optional<uint64_t> chainIdOf(std::string_view text)
{
    uint64_t id = 0;
    // from_chars takes no white space or sign for an unsigned number and reports overflow;
    // comparing the end pointer refuses trailing text such as "56x".
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || id == 0) return std::nullopt;
    return id;
}

// One chain's entry of the vault setting; none when any part of it is malformed.
std::optional<PreparedActionLimits::Chain> vaultEntry(const Json& entry)
{
    const Json* contracts = entry.find("contracts");
    const Json* maxFee = entry.find("maxFeeWei");
    if (!contracts || !contracts->array() || !maxFee || !maxFee->string()) return std::nullopt;
    PreparedActionLimits::Chain chain;
    for (const Json& contract : *contracts->array()) {
        if (!contract.string() || !Accounts::isEVMAddress(*contract.string()) || contract.string()->substr(0, 2) != "0x")
            return std::nullopt;
        // Stored in lower case because each lookup lowers the address it asks for; mixed case here
        // would never match.
        chain.vaults.insert(TextCase::lower(*contract.string()));
    }
    auto fee = BigUInt::fromText(*maxFee->string());
    // A ceiling of zero counts as malformed, like one that does not parse.
    if (!fee || fee->isZero()) return std::nullopt;
    chain.maxFee = fee->uintBytes();
    return chain;
}

// Wei in coin units with the coin's symbol.
std::string coins(const UIntBytes& wei, const std::string& symbol)
{
    // With 18 decimals, 1500000000000000 wei of ETH reads as 0.0015 ETH.
    const std::string amount = Units::format(wei.description(), 18);
    return amount + " " + (symbol.empty() ? "of the chain's coin" : symbol);
}

// Always throws, so the code after a guarded call may rely on the refused condition being false.
[[noreturn]] void refuse(std::string sentence)
{
    throw VantriError(0, std::nullopt, std::move(sentence));
}

// The allowed chains that list the contract as a vault.
std::vector<uint64_t> chainsListing(const PreparedActionLimits& limits, const std::string& contract)
{
    std::vector<uint64_t> found;
    for (const auto& [id, chain] : limits.chains)
        if (chain.vaults.count(TextCase::lower(contract))) found.push_back(id);
    return found;
}

// Sends the signed bytes; a node's refusal is an RPCError of kind rpc.
Json sendRaw(EVMClient& chain, const std::string& raw)
{
    return chain.rpc().call("eth_sendRawTransaction", Json(JsonArray{Json(raw)}));
}

} // namespace

PreparedActionLimits PreparedActionLimits::from(const Json& settings)
{
    const Json* vaults = settings.find(vaultsSetting);
    // Without the setting no chain is allowed, and vaultChain then finds no vault for any request.
    if (!vaults || !vaults->object()) return {};
    const Json catalogue = ChainCatalog::build(settings);
    const Json* chains = catalogue.find("chains");
    const Json* evm = chains ? chains->find("EVM") : nullptr;
    const JsonArray none;
    const JsonArray& records = evm && evm->array() ? *evm->array() : none;

    PreparedActionLimits limits;
    for (const auto& member : *vaults->object()) {
        auto chainId = chainIdOf(member.key);
        auto chain = chainId && member.value.isObject() ? vaultEntry(member.value) : std::nullopt;
        if (!chain) return {}; // one bad entry: the list is not trusted
        // The node comes from the catalogue, not from the vault entry. It stays empty when the
        // catalogue has none; connect tests it before use.
        chain->node = textOf(catalogueRecord(records, *chainId), "rpc");
        limits.chains.emplace(*chainId, std::move(*chain));
    }
    // A cap that is not an exact unsigned integer reads as 0, and prepareAndSend signs nothing
    // under a cap of 0.
    if (const Json* cap = settings.find(gasCapSetting)) limits.gasCap = cap->exactUInt64().value_or(0);
    return limits;
}

PreparedActionLimits PreparedActionLimits::fromBundle()
{
    return from(BundleSettings::all());
}

// The clock is kept as a plain pointer, so it has to outlive this object.
VantriPreparedActions::VantriPreparedActions(std::shared_ptr<VantriClient> client,
                                             std::shared_ptr<PreparedBroadcasts> broadcasts, PreparedActionLimits limits,
                                             std::shared_ptr<URLSession> session, const Clock& clock)
    : client_(std::move(client))
    , broadcasts_(std::move(broadcasts))
    , limits_(std::move(limits))
    , session_(std::move(session))
    , clock_(&clock)
{
}

// Names an action by wallet, path and payload; the wallet is lowered so that its spelling makes no
// difference. The same key serves the running set and the stored broadcasts. If the hashed text
// changed its form, records already stored would no longer be found and their actions would be
// prepared and paid anew.
std::string VantriPreparedActions::actionKey(std::string_view wallet, std::string_view path, const JsonObject& payload)
{
    const std::string text = TextCase::lower(wallet) + "\n" + std::string(path) + "\n" + Json(payload).dumpPretty();
    return hex(Hashes::sha256(asBytes(text)));
}

// Reads the loose "gas" field: "0x5208", 21000.7 and "2.1e4" all give 21000, and a negative number
// gives 0. An absent or null value, blank text or text that is no number gives the default. The
// result is not bounded here; prepareAndSend holds it against the cap.
UIntBytes VantriPreparedActions::gasLimit(const Json* value)
{
    const UIntBytes fallback(defaultGasLimit);
    if (!value) return fallback;
    if (value->isNumber()) {
        if (auto exact = value->exactUInt64()) return UIntBytes(*exact);
        return floorOf(*value->number());
    }
    const std::string* text = value->string();
    if (!text) return fallback;
    std::string_view trimmed = *text;
    while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) trimmed.remove_prefix(1);
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.remove_suffix(1);
    if (trimmed.empty()) return fallback;
    // Hex text that does not parse falls through to the decimal reader instead of failing at once.
    if (trimmed.substr(0, 2) == "0x")
        if (auto hexValue = UIntBytes::fromText(trimmed)) return *hexValue;
    if (auto number = Units::readDouble(trimmed); number && std::isfinite(*number)) return floorOf(*number);
    return fallback;
}

PreparedActionResult VantriPreparedActions::refundDepositWithWallet(const std::string& id, BytesView privateKey,
                                                                    const Confirm& confirm)
{
    // With an empty payload the action key depends on the wallet and the deposit id alone, so
    // repeated refunds of one deposit meet the same record. Pays::coin permits the prepared
    // transaction to carry a value.
    return executePreparedAction("deposits/" + VantriClient::segment(id) + "/refund", {}, privateKey, confirm, Pays::coin);
}

PreparedActionResult VantriPreparedActions::executePreparedAction(const std::string& path, const JsonObject& payload,
                                                                  BytesView privateKey, const Confirm& confirm, Pays pays)
{
    if (!confirm) throw VantriError(0, std::nullopt, "Kovra signs portal transactions only after a confirmation.");
    // The sender is derived from the key rather than taken from the caller. Both addresses are
    // lowered for the comparison because a checksummed one has mixed case.
    const std::string from = Accounts::address(Secp256k1::publicKey(privateKey, false));
    const auto wallet = client_->boundWallet();
    if (!wallet || TextCase::lower(*wallet) != TextCase::lower(from))
        throw VantriError(0, std::nullopt, "The key does not belong to the selected wallet.");

    const std::string key = actionKey(from, path, payload);
    {
        // The lock covers the set alone, not the network work that follows, so different actions
        // can run side by side. insert reports false when the key is already there, which turns
        // away a second tap on the same action.
        std::lock_guard lock(mutex_);
        if (!running_.insert(key).second) throw VantriError(0, std::nullopt, "This portal action is already running.");
    }
    // Frees the key on return and on throw alike. It is created after the insert succeeded; any
    // earlier, a refused second run would erase the key of the one still going.
    struct Release {
        VantriPreparedActions& owner;
        const std::string& key;
        ~Release()
        {
            std::lock_guard lock(owner.mutex_);
            owner.running_.erase(key);
        }
    } release{*this, key};

    // A transaction this action already sent is reported, never paid again.
    if (auto record = broadcasts_->find(key)) return resume(key, *record, payload);
    return prepareAndSend(key, from, path, payload, privateKey, confirm, pays);
}

// Finds the chain to sign on from Kovra's own vault setting; the portal's request is not asked for
// one. A plain call has to target a listed vault, and a token call has to name a listed vault as
// its party. Every other case throws, so a returned id belongs to exactly one allowed chain.
uint64_t VantriPreparedActions::vaultChain(const PreparedActionLimits& limits, const std::string& to, BytesView data,
                                          const UIntBytes& value, Pays pays)
{
    const std::string target = Accounts::checksum(TextCase::lower(to));
    // Empty for data that is not read as a token call; the target itself then has to be the vault.
    const auto call = PreparedTransaction::tokenCallOf(data);
    const std::vector<uint64_t> targetChains = chainsListing(limits, target);
    std::vector<uint64_t> chains = targetChains;
    if (call) {
        // A token's approval or transfer: only ever for a vault (of the target's chain when the
        // target is a vault too).
        chains = chainsListing(limits, call->party);
        // The ids come from limits.chains, so at() finds each of them. A party listed on 1 and 56
        // with a target listed on 56 leaves 56.
        if (!targetChains.empty())
            std::erase_if(chains, [&](uint64_t id) { return !limits.chains.at(id).vaults.count(TextCase::lower(target)); });
        if (chains.empty() && call->kind == PreparedTransaction::TokenCall::Kind::approve)
            refuse("Vantri asked Kovra to let " + call->party + " spend " + call->amountText() + " of the token " + target +
                   ", and only the portal's vault contracts may, so Kovra signs nothing.");
        if (chains.empty())
            refuse("Vantri asked Kovra to send a token to " + call->party +
                   ", which is not one of the portal's vault contracts, so Kovra signs nothing.");
    } else if (chains.empty()) {
        refuse("Vantri asked Kovra to call " + target +
               ", which is not one of the portal's vault contracts, so Kovra signs nothing.");
    }
    if (chains.size() > 1)
        refuse("Kovra's settings name this vault on more than one chain, so Kovra cannot tell where to sign and signs "
               "nothing.");
    const uint64_t chainId = chains.front();
    // Coin may go only to a contract that is itself a listed vault, and only with an action
    // declared as paying. A token contract outside the list gets none even under Pays::coin.
    if (!value.isZero()) {
        const std::string paid = coins(value, textOf(catalogueRecord(ChainCatalog::chains("EVM"), chainId), "symbol"));
        if (targetChains.empty())
            refuse("Vantri asked Kovra to pay " + paid + " to the token contract " + target + ", so Kovra signs nothing.");
        if (pays == Pays::nothing)
            refuse("Vantri asked Kovra to pay " + paid + " with an action that pays nothing in, so Kovra signs nothing.");
    }
    return chainId;
}

// Serves new and stored broadcasts alike, so both are held to the current settings.
std::shared_ptr<EVMClient> VantriPreparedActions::connect(uint64_t chainId)
{
    const std::string chain = std::to_string(chainId);
    auto allowed = limits_.chains.find(chainId);
    if (allowed == limits_.chains.end()) refuse("Kovra does not sign portal transactions on chain " + chain + ".");
    // The node tells the nonce and the fees of what is signed and whether it was mined: the
    // wallet's own, never one reached in the clear over a network.
    const std::string& node = allowed->second.node;
    if (!WebAddress::isHTTPSOrLoopback(node))
        refuse("Kovra has no secure node of its own for chain " + chain + ", so it signs nothing.");
    auto client = std::make_shared<EVMClient>(node, chainId, session_, *clock_);
    // The node is asked which chain it serves before its nonce and fees are used; a wrong
    // catalogue address would otherwise supply those of another chain.
    if (const uint64_t answered = client->nodeChainId(); answered != chainId)
        refuse("Kovra's node for chain " + chain + " answers for chain " + std::to_string(answered) +
               ", so Kovra signs nothing.");
    return client;
}

PreparedActionResult VantriPreparedActions::prepareAndSend(const std::string& key, const std::string& from,
                                                           const std::string& path, const JsonObject& payload,
                                                           BytesView privateKey, const Confirm& confirm, Pays pays)
{
    JsonObject first = client_->envelopeJSON(Method::post, portalPrefix + path, {}, Json(payload));
    const Json* answered = first.find("data");
    // Data that is missing or no object reads as an empty one, so the lookups below simply find
    // nothing.
    const Json prepared = answered && answered->isObject() ? *answered : Json::emptyObject();
    // Only the boolean true counts, not a text such as "true".
    if (const Json* funding = prepared.find("requires_funding"); funding && funding->isBool() && *funding->boolean()) {
        const Json* message = prepared.find("message");
        throw VantriError(0, "requires_funding",
                          message && message->string() ? *message->string()
                                                       : "Action requires funding before it can continue.");
    }

    const Json* request = prepared.find("tx_request");
    const Json* to = request && request->isObject() ? request->find("to") : nullptr;
    const Json* data = request && request->isObject() ? request->find("data") : nullptr;
    std::optional<Bytes> callData;
    if (data && data->string()) {
        const std::string& text = *data->string();
        // The first two characters are dropped before decoding: "0xa9059cbb" becomes the four
        // bytes of a9059cbb.
        callData = fromHex(std::string_view(text).substr(Graphemes::prefix(text, 2).size()));
    }
    // Without a target and decoded call data there is nothing to sign; the portal's answer goes
    // back as it came and no record is made.
    if (!to || !to->string() || !callData) return {Status::answered, prepared, std::nullopt, {}};

    // Everything about the request is checked before the chain is asked anything.
    std::string target = *to->string();
    if (target.substr(0, 2) == "0X") target[1] = 'x';
    if (!Accounts::isEVMAddress(target)) throw Ethereum::SigningError::invalidAddress(*to->string());
    const UIntBytes gas = gasLimit(request->find("gas"));
    if (limits_.gasCap == 0)
        throw VantriError(0, std::nullopt, "Kovra has no gas limit for portal transactions in its settings, so it signs none.");
    // More than 8 bytes exceed any cap that fits 64 bits, so the size alone settles that case. A
    // limit equal to the cap passes.
    if (gas.bytes().size() > 8 || BigUInt(gas) > BigUInt(limits_.gasCap))
        throw VantriError(0, std::nullopt,
                          "Vantri asked for a gas limit of " + gas.description() + "; Kovra signs at most " +
                              std::to_string(limits_.gasCap) + ".");
    // Only a text amount is read; otherwise the value stays zero. This parsed value, not the
    // portal's text, is what gets checked, shown and signed.
    UIntBytes value;
    if (const Json* amount = request->find("value"); amount && amount->string())
        value = UIntBytes::fromText(*amount->string()).value_or(UIntBytes());
    const uint64_t chainId = vaultChain(limits_, target, *callData, value, pays);

    auto chain = connect(chainId);
    using Read = std::variant<uint64_t, EVMClient::FeeData>;
    // The nonce and the fees do not depend on each other, so they are read at once; the results
    // are taken by position, nonce first. "pending" counts the wallet's unmined transactions too,
    // so the new one lines up behind them.
    auto reads = TaskKit::runParallel<Read>({
        [&]() -> Read { return chain->nonce(from, "pending"); },
        [&]() -> Read { return chain->feeData(); },
    });
    const auto& fees = std::get<EVMClient::FeeData>(reads[1]);
    // Fees of the EIP-1559 kind need both figures; with either missing, a gas price makes it a
    // legacy transaction, and without that nothing is signed.
    Ethereum::Transaction transaction;
    if (fees.maxFeePerGas && fees.maxPriorityFeePerGas)
        transaction.fees = Ethereum::Transaction::EIP1559{*fees.maxFeePerGas, *fees.maxPriorityFeePerGas};
    else if (fees.gasPrice) transaction.fees = Ethereum::Transaction::Legacy{*fees.gasPrice};
    else throw RPCError::badResponse("no fee data from the network");
    transaction.chainId = chain->chainId();
    transaction.nonce = std::get<uint64_t>(reads[0]);
    transaction.gasLimit = gas;
    transaction.to = target;
    transaction.value = value;
    transaction.data = std::move(*callData);

    const Json* network = catalogueRecord(ChainCatalog::chains("EVM"), chainId);
    // Built from the very transaction that is signed below, so the user confirms those figures. A
    // field changed after this point would be signed unseen.
    const PreparedTransaction review =
        PreparedTransaction::of(transaction, from, textOf(network, "symbol"), textOf(network, "name"));
    // The chain's own ceiling from the settings: with 5000000000000000 wei, a possible fee of
    // 6000000000000000 is refused before the user is asked, and an equal one passes.
    const UIntBytes& maxFee = limits_.chains.at(chainId).maxFee;
    if (BigUInt(review.maximumFee) > BigUInt(maxFee))
        refuse("The network fee could reach " + coins(review.maximumFee, review.coinSymbol) + "; Kovra pays at most " +
               coins(maxFee, review.coinSymbol) + " for a portal transaction, so it signs nothing.");
    // Nothing has been signed or stored yet, so a declined action can be started afresh.
    if (!confirm(review)) return {Status::declined, Json(), std::nullopt, {}};

    // Signing fixes the hash, which is why the record can be complete before any byte is sent.
    const Ethereum::SignedTransaction signedTransaction = Ethereum::sign(transaction, privateKey);
    PreparedBroadcast record{path,           signedTransaction.hash, signedTransaction.raw, transaction.chainId,
                             from,           transaction.nonce,      clock_->nowMilliseconds()};
    // Kept before it is sent: a run that ends anywhere after this finds it.
    try {
        broadcasts_->put(key, record);
    } catch (...) {
        // Nothing was sent. An entry left by the failed write would make the next run send these
        // bytes through resume, which asks for no confirmation.
        forget(*broadcasts_, key);
        throw;
    }
    // A request that surely never left fails as it is; the record stays, so a later run sends
    // these very bytes.
    Broadcast::Outcome sent;
    try {
        sent = Broadcast::send([&] { return sendRaw(*chain, record.raw); });
    } catch (const RPCError&) {
        forget(*broadcasts_, key); // the node refused it: nothing was sent
        throw;
    }
    // The record is kept here, so the next run checks on this transaction instead of preparing
    // another.
    if (sent.pendingReason) return pending(record.hash, *sent.pendingReason);
    return finish(key, *chain, record, payload);
}

// Takes up a stored broadcast without a key or a confirmation, since nothing new is signed. The
// same bytes carry the same nonce, so sending them again cannot pay twice.
PreparedActionResult VantriPreparedActions::resume(const std::string& key, const PreparedBroadcast& record,
                                                   const JsonObject& payload)
{
    std::shared_ptr<EVMClient> chain;
    try {
        // Connecting is inside the try because an unreachable node says nothing about the
        // transaction: the result is pending, not a failure.
        chain = connect(record.chainId);
        // A node that lost the transaction (or never got it) gets the very same bytes again; a
        // refusal only means it has them or they are spent.
        if (!chain->receipt(record.hash) &&
            chain->rpc().call("eth_getTransactionByHash", Json(JsonArray{Json(record.hash)})).isNull()) {
            try {
                sendRaw(*chain, record.raw);
            } catch (const RPCError&) {
            }
        }
    } catch (const std::exception& error) {
        if (isCancellation(error)) throw;
        return pending(record.hash, error.what());
    }
    return finish(key, *chain, record, payload);
}

// The common end of new and resumed runs. Whenever it returns pending or is cancelled, the record
// is still stored, so a later run waits or reports again.
PreparedActionResult VantriPreparedActions::finish(const std::string& key, EVMClient& chain,
                                                   const PreparedBroadcast& record, const JsonObject& payload)
{
    EVMClient::Receipt receipt;
    try {
        receipt = chain.waitForReceipt(record.hash, receiptTimeoutSeconds, receiptIntervalSeconds);
    } catch (const EthersErrors::Reverted&) {
        forget(*broadcasts_, key); // mined and failed: a new run may try again
        throw;
    } catch (const std::exception& error) {
        if (isCancellation(error)) throw;
        // Running out of time lands here as well; the transaction may yet be mined.
        return pending(record.hash, error.what());
    }

    // The report goes to the path that prepared the action, with the same payload plus the hash.
    JsonObject report = payload;
    report.set("tx_hash", receipt.transactionHash);
    JsonObject answer;
    try {
        answer = client_->envelopeJSON(Method::post, portalPrefix + record.path, {}, Json(std::move(report)));
    } catch (const std::exception& error) {
        if (isCancellation(error)) throw;
        // The transaction is mined but the portal has not accepted the report. With the record
        // kept, the next run finds the receipt and repeats the report alone.
        return pending(receipt.transactionHash, std::string("Vantri has not taken the transaction yet: ") + error.what());
    }
    // Removed only after the portal has answered; any earlier, a failed report could not be
    // repeated.
    forget(*broadcasts_, key);
    const Json* data = answer.find("data");
    return {Status::completed, data ? *data : Json(), receipt.transactionHash, {}};
}

} // namespace kovra
