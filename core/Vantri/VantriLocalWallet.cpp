/*
 * A wallet that signs with a local account and talks to EVM chains over RPC, together with the
 * endpoint tables and fee ceilings it can be set up with. sendTransaction() checks the parameters,
 * gets a client whose endpoint has confirmed its chain id, lets prepare() settle gas and fees
 * under the ceilings, then signs and broadcasts. estimateFee() goes the same way up to prepare()
 * and signs nothing. The current chain, endpoints, clients, confirmed chains and next nonces are
 * shared state under one mutex, which is not held during the network calls.
 */
#include "Vantri/VantriLocalWallet.hpp"

#include "Accounts/WalletAddress.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Keys/Accounts.hpp"
#include "Network/Broadcast.hpp"
#include "Network/WebAddress.hpp"
#include "Settings/BundleNetworks.hpp"
#include "Settings/BundleSettings.hpp"
#include "Signing/Ethereum.hpp"
#include "Vantri/VantriDeposit.hpp"
#include "Vantri/VantriNewPositionCatalogue.hpp"
#include "Vantri/VantriNewPositionEncoding.hpp"

namespace kovra::VantriNewPosition {

namespace {

constexpr int64_t avalancheChainId = 43114;
// With both defaults in force a fee can reach 10,000,000 × 5,000 gwei, which is 50 whole coins at
// 18 decimals.
constexpr uint64_t defaultGasLimitCap = 10'000'000;
const char* const defaultMaxFeePerGas = "5000000000000"; // 5,000 gwei

// A positive integer chain id of a loose value (a number or its decimal text); none otherwise.
std::optional<int64_t> chainIdOf(const Json* value)
{
    const double id = JS::number(value);
    // Written as !(id > 0) so that NaN is refused too. The bound of 2^53 is tested before the
    // cast, which keeps the cast in range. A fraction fails the last test: 1.5 becomes 1, which
    // differs.
    if (!(id > 0) || id >= 9007199254740992.0 || id != static_cast<double>(static_cast<int64_t>(id))) return std::nullopt;
    return static_cast<int64_t>(id);
}

std::string trimmed(std::string text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.back())) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && blank(text[start])) ++start;
    return text.substr(start);
}

std::optional<UIntBytes> quantityOf(const std::optional<std::string>& text)
{
    if (!text) return std::nullopt;
    return UIntBytes::fromText(*text);
}

// Call data: absent or empty is none; otherwise "0x" and an even number of hex digits exactly.
Bytes callData(const std::optional<std::string>& data)
{
    if (!data || data->empty() || *data == "0x") return {};
    auto bytes = data->starts_with("0x") ? fromHex(std::string_view(*data).substr(2)) : std::nullopt;
    if (!bytes) throw Failure("Transaction data is not valid hex.");
    return *bytes;
}

// An empty recipient fails here as well, so no contract creation can be sent.
void checkRecipient(const std::string& to)
{
    if (!isPayableAddress(to)) throw Failure("Transaction recipient is not a valid address.");
}

// The transaction to sign from the provider form: the given gas limit or the node's estimate, the
// given legacy price or the node's current fees, each checked against the ceilings.
struct Prepared {
    Ethereum::Transaction transaction;
    NetworkFee fee;
};

// Shared by estimateFee() and sendTransaction(), so a quoted fee and a signed transaction are
// worked out alike and meet the same ceilings.
Prepared prepare(EVMClient& chain, const TxParams& params, const Bytes& data, uint64_t chainId, uint64_t nonce,
                 const std::string& from, const SendLimits& limits)
{
    Prepared prepared;
    Ethereum::Transaction& transaction = prepared.transaction;
    const Json value(toHexQuantity(params.value ? &*params.value : nullptr));
    transaction.chainId = chainId;
    transaction.nonce = nonce;
    transaction.to = params.to;
    transaction.value = UIntBytes::fromText(*value.string()).value_or(UIntBytes());
    transaction.data = data;
    const auto gasPrice = quantityOf(params.gasPrice);
    auto gasLimit = quantityOf(params.gas);
    if (!gasLimit) {
        Json estimate = Json::objectOf({{"chainId", Quantity::encode(UIntBytes(transaction.chainId))},
                                        {"nonce", Quantity::encode(UIntBytes(nonce))},
                                        {"value", Quantity::encode(transaction.value)},
                                        {"from", TextCase::lower(from)},
                                        {"to", TextCase::lower(params.to)},
                                        {"data", "0x" + hex(data)}});
        // A given gas price makes the transaction a legacy one, so the estimate is asked for in
        // that form.
        if (gasPrice) {
            estimate.set("gasPrice", Quantity::encode(*gasPrice));
            estimate.set("type", "0x0");
        }
        // A failed or null estimate stops here with the node's reason: a call the node expects
        // to revert is never signed with a guessed limit.
        gasLimit = Quantity::decode(chain.rpc().call("eth_estimateGas", Json(JsonArray{std::move(estimate)})));
    }
    // The cap itself still passes: by default 10,000,000 gas is accepted and 10,000,001 refused. A
    // limit given by the caller is held to it just like the node's estimate.
    if (BigUInt(*gasLimit) > BigUInt(limits.gasLimit))
        throw Failure("The transaction needs " + gasLimit->description() + " gas, more than the " +
                      limits.gasLimit.description() + " allowed.");
    transaction.gasLimit = *gasLimit;
    UIntBytes feePerGas;
    if (gasPrice) {
        transaction.fees = Ethereum::Transaction::Legacy{*gasPrice};
        feePerGas = *gasPrice;
    } else {
        const EVMClient::FeeData fees = chain.feeData();
        // EIP-1559 needs both figures; with one missing the node's legacy price is used. feePerGas
        // takes the maximum fee, not the expected one, so the ceiling below and the reported fee
        // cover the worst case.
        if (fees.maxFeePerGas && fees.maxPriorityFeePerGas) {
            transaction.fees = Ethereum::Transaction::EIP1559{*fees.maxFeePerGas, *fees.maxPriorityFeePerGas};
            feePerGas = *fees.maxFeePerGas;
        } else if (fees.gasPrice) {
            transaction.fees = Ethereum::Transaction::Legacy{*fees.gasPrice};
            feePerGas = *fees.gasPrice;
        } else {
            throw RPCError::badResponse("no fee data from the network");
        }
    }
    if (BigUInt(feePerGas) > BigUInt(limits.feePerGas))
        throw Failure("The network fee of " + feePerGas.description() + " wei per gas is above the " +
                      limits.feePerGas.description() + " allowed.");
    prepared.fee = {*gasLimit, feePerGas};
    return prepared;
}

} // namespace

// The 42 characters are "0x" and 40 hex digits, or 20 bytes. Letter case is free and no checksum
// is verified, but an "0X" prefix is refused.
bool isPayableAddress(std::string_view text)
{
    const bool hexAddress = text.size() == 42 && text.starts_with("0x") && fromHex(text.substr(2));
    return hexAddress && TextCase::lower(text) != "0x" + std::string(40, '0');
}

Json TxParams::json() const
{
    Json out = Json::objectOf({{"to", to}});
    if (data) out.set("data", *data);
    if (from) out.set("from", *from);
    if (gas) out.set("gas", *gas);
    if (gasPrice) out.set("gasPrice", *gasPrice);
    if (value) out.set("value", *value);
    return out;
}

const RpcTable& defaultRpcs()
{
    static const RpcTable table = [] {
        RpcTable rpcs = BundleSettings::evmRpcs();
        // rpcMap() skips intake rows for chains in its defaults, so with this table as defaults
        // the erased chain can take its endpoint from the intake.
        rpcs.erase(avalancheChainId);
        return rpcs;
    }();
    return table;
}

const std::map<std::string, std::string, std::less<>>& addChainRpc()
{
    static const std::map<std::string, std::string, std::less<>> table = [] {
        std::map<std::string, std::string, std::less<>> rows;
        const int64_t id = ulvarChainId();
        auto rpcs = BundleSettings::evmRpcs();
        // Gives one row at most, keyed by the id as a hex quantity (43114 would be "0xa86a"). The
        // table stays empty without a positive id or an endpoint for it.
        if (auto rpc = rpcs.find(id); id > 0 && rpc != rpcs.end())
            rows[Quantity::encode(UIntBytes(static_cast<uint64_t>(id)))] = rpc->second;
        return rows;
    }();
    return table;
}

const BigUInt& maxUint()
{
    // 64 hex digits of 4 bits each: 2^256 - 1, the largest uint256.
    static const BigUInt value = *BigUInt::fromHex(std::string(64, 'f'));
    return value;
}

RpcTable rpcMap(const JsonArray& intakeChains, const RpcTable& defaults)
{
    RpcTable table = defaults;
    static const Json empty("");
    for (const Json& chain : intakeChains) {
        const auto id = chainIdOf(chain.find("chain_id"));
        const std::string url = trimmed(JS::string(JS::logicalOr({chain.find("rpc_url"), &empty})));
        // Tested against the defaults, not the growing table: a default endpoint cannot be
        // replaced, while of two acceptable intake rows for one chain the later wins.
        if (!id || defaults.contains(*id)) continue;
        const std::string scheme = TextCase::lower(url.substr(0, 8));
        const std::string canonical = scheme.starts_with("https://") ? "https://" + url.substr(8)
                                      : scheme.starts_with("http://") ? "http://" + url.substr(7)
                                                                      : std::string();
        if (canonical.empty() || !WebAddress::isHTTPSOrLoopback(canonical)) continue;
        table[*id] = url;
    }
    return table;
}

SendLimits SendLimits::fromSettings()
{
    const Json& settings = BundleSettings::all();
    // Each ceiling is replaced on its own: a gas cap of zero or less, or a fee text that does not
    // parse, leaves just that default in place.
    SendLimits limits{UIntBytes(defaultGasLimitCap), *UIntBytes::fromText(defaultMaxFeePerGas)};
    if (const Json* gas = settings.find("depositGasLimitCap"); gas && gas->exactInt64() && *gas->exactInt64() > 0)
        limits.gasLimit = UIntBytes(static_cast<uint64_t>(*gas->exactInt64()));
    if (const Json* fee = settings.find("depositMaxFeePerGas"); fee && fee->string())
        if (auto read = UIntBytes::fromText(*fee->string())) limits.feePerGas = *read;
    return limits;
}

LocalWallet::LocalWallet(std::shared_ptr<const AccountSigner> signer, const std::string& address, int64_t initialChainId,
                         RpcTable rpcs, std::shared_ptr<URLSession> session, SendLimits limits)
    : signer_(std::move(signer)), session_(std::move(session)), limits_(std::move(limits)), rpcs_(std::move(rpcs)),
      currentChainId_(initialChainId)
{
    // The tests run left to right, so holds() is reached only with a signer and a well-formed
    // address.
    if (!signer_ || !Accounts::isEVMAddress(address) || !signer_->holds(address)) throw Failure("invalid private key");
    address_ = Accounts::checksum(TextCase::lower(address));
}

// 4902 is the code by which wallet providers report a chain that has to be added before switching
// to it.
ChainError LocalWallet::unknownChain(int64_t chainId)
{
    return ChainError(4902, "Unrecognized chain " + std::to_string(chainId) + ".");
}

int64_t LocalWallet::currentChainId() const
{
    std::lock_guard lock(mutex_);
    return currentChainId_;
}

std::string LocalWallet::chainIdHex() const
{
    return Quantity::encode(UIntBytes(static_cast<uint64_t>(currentChainId())));
}

std::shared_ptr<EVMClient> LocalWallet::client(int64_t chainId)
{
    std::lock_guard lock(mutex_);
    auto rpc = rpcs_.find(chainId);
    // A negative id is refused before the cast below could wrap it. An endpoint that yields no web
    // origin is reported as an unknown chain too.
    if (chainId < 0 || rpc == rpcs_.end() || !WebAddress::originOf(rpc->second)) throw unknownChain(chainId);
    auto& client = clients_[chainId];
    // Made on first use and kept. addChain() leaves the endpoint of a chain already in the table
    // alone, so a kept client still matches its URL.
    if (!client) client = std::make_shared<EVMClient>(rpc->second, static_cast<uint64_t>(chainId), session_);
    return client;
}

void LocalWallet::switchChain(int64_t chainId)
{
    std::lock_guard lock(mutex_);
    // Throws before the assignment, so a refused switch leaves the current chain as it was.
    if (!rpcs_.contains(chainId)) throw unknownChain(chainId);
    currentChainId_ = chainId;
}

void LocalWallet::addChain(int64_t chainId, const std::optional<std::string>& rpcUrl)
{
    {
        std::lock_guard lock(mutex_);
        // A known endpoint wins over the given one. With neither, switchChain() throws. The block
        // ends before that call because switchChain() locks the mutex itself.
        if (!rpcs_.contains(chainId) && rpcUrl) rpcs_[chainId] = *rpcUrl;
    }
    switchChain(chainId);
}

Json LocalWallet::send(std::string_view method, JsonArray params)
{
    return client(currentChainId())->rpc().call(method, Json(std::move(params)));
}

// Asks the endpoint for its chain id until it has once confirmed it; a mismatch or failed request
// is not remembered and is asked again next time. Without this, a wrong endpoint could supply the
// nonce and fees of another chain.
std::shared_ptr<EVMClient> LocalWallet::verifiedClient(int64_t chainId)
{
    auto chain = client(chainId);
    {
        std::lock_guard lock(mutex_);
        if (verified_.contains(chainId)) return chain;
    }
    const uint64_t reported = chain->nodeChainId();
    if (reported != static_cast<uint64_t>(chainId))
        throw Failure("The network endpoint for chain " + std::to_string(chainId) + " reports chain " +
                      std::to_string(reported) + ".");
    std::lock_guard lock(mutex_);
    verified_.insert(chainId);
    return chain;
}

void LocalWallet::checkParams(const TxParams& params) const
{
    if (!params.from || !WalletAddress::same(*params.from, address_))
        throw Failure("Transaction sender does not match the active wallet.");
    checkRecipient(params.to);
}

NetworkFee LocalWallet::estimateFee(const TxParams& params)
{
    checkParams(params);
    const Bytes data = callData(params.data);
    const int64_t chainId = currentChainId();
    auto chain = verifiedClient(chainId);
    // The node's count is enough here: nothing is sent, so the kept next nonce is neither read nor
    // changed.
    const uint64_t nonce = chain->nonce(address_, "pending");
    return prepare(*chain, params, data, static_cast<uint64_t>(chainId), nonce, address_, limits_).fee;
}

std::string LocalWallet::sendTransaction(const TxParams& params, const std::function<void(const NetworkFee&)>& beforeSigning)
{
    checkParams(params);
    const Bytes data = callData(params.data);
    // Read once, so that a switchChain() from another thread cannot move this transaction to
    // another chain halfway.
    const int64_t chainId = currentChainId();
    auto chain = verifiedClient(chainId);

    uint64_t nonce = chain->nonce(address_, "pending");
    {
        std::lock_guard lock(mutex_);
        // The node's pending count can lag behind a transaction just sent. If nonce 7 went out and
        // the node still answers 7, the kept value 8 wins; if the node already says 9, that wins.
        if (auto known = nextNonce_.find(chainId); known != nextNonce_.end()) nonce = std::max(nonce, known->second);
    }
    auto forgetNonce = [&] {
        std::lock_guard lock(mutex_);
        nextNonce_.erase(chainId);
    };
    try {
        const Prepared prepared = prepare(*chain, params, data, static_cast<uint64_t>(chainId), nonce, address_, limits_);
        const Ethereum::Transaction& transaction = prepared.transaction;
        // The last point to stop: when the callback throws, nothing has been signed or sent, and
        // the exception reaches the caller.
        if (beforeSigning) beforeSigning(prepared.fee);

        const Ethereum::SignedTransaction signed_ = signer_->withEVMKey(
            address_, [&](BytesView key) { return Ethereum::sign(transaction, key); });
        const Broadcast::Outcome outcome =
            Broadcast::send([&] { return chain->rpc().call("eth_sendRawTransaction", Json(JsonArray{Json(signed_.raw)})); });
        bool known = !outcome.pendingReason;
        if (!known) {
            // The answer was lost: the node may hold the transaction. Asking it by the hash we
            // computed decides; either way the hash is given, never a failure that invites a
            // second send.
            try {
                known = JS::truthy(chain->rpc().call("eth_getTransactionByHash", Json(JsonArray{Json(signed_.hash)})));
            } catch (const std::exception&) {
                known = false;
            }
        }
        std::lock_guard lock(mutex_);
        // Only a transaction the node is known to hold advances the count. Otherwise nonce + 1
        // could leave a gap that blocks later transactions, so the next send starts from the
        // node's count again.
        if (known) nextNonce_[chainId] = nonce + 1;
        else nextNonce_.erase(chainId);
        return signed_.hash;
    } catch (...) {
        // A failure at any step above drops the kept nonce for the same reason, then passes the
        // original exception on.
        forgetNonce();
        throw;
    }
}

} // namespace kovra::VantriNewPosition
