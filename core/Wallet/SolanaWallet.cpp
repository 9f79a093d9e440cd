#include "Wallet/SolanaWallet.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "Accounts/ChainCatalog.hpp"
#include "Accounts/TokenTables.hpp"
#include "Base/CancelToken.hpp"
#include "Base/DiagnosticLog.hpp"
#include "Encoding/Base58.hpp"
#include "Encoding/Blanks.hpp"
#include "Encoding/TextCase.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Network/SolanaClient.hpp"
#include "Network/URLSession.hpp"
#include "Session/SessionError.hpp"
#include "Signing/Solana.hpp"
#include "Storage/WalletStorage.hpp"
#include "Wallet/AskedOnce.hpp"
#include "Wallet/NetworkSwitch.hpp"
#include "Wallet/PriceCache.hpp"
#include "Wallet/SolanaCluster.hpp"
#include "Wallet/TransactionStore.hpp"
#include "Wallet/WalletEngines.hpp"
#include "Wallet/WalletError.hpp"

namespace kovra {
namespace {

constexpr std::string_view invalidAmount = "Invalid amount.";

std::string textOf(const Json& record, std::string_view key)
{
    const Json* value = record.find(key);
    const std::string* text = value ? value->string() : nullptr;
    return text ? *text : std::string();
}

std::optional<Bytes> publicKeyBytes(std::string_view text)
{
    auto bytes = Base58::decode(text);
    if (!bytes || bytes->size() != 32) return std::nullopt;
    return bytes;
}

// Spaces and tabs: what a transfer's addresses lose before they are read.
std::string trimSpacesAndTabs(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return std::string(text);
}

// Blanks and line breaks (a pasted address often ends with one).
std::string_view trimWhitespace(std::string_view text)
{
    auto lineBreakAtFront = [](std::string_view t) -> std::size_t {
        if (t.empty()) return 0;
        if (t[0] == '\n' || t[0] == '\r' || t[0] == '\v' || t[0] == '\f') return 1;
        if (t.starts_with("\xC2\x85")) return 2;
        if (t.starts_with("\xE2\x80\xA8") || t.starts_with("\xE2\x80\xA9")) return 3;
        return 0;
    };
    auto lineBreakAtBack = [](std::string_view t) -> std::size_t {
        if (t.empty()) return 0;
        char last = t.back();
        if (last == '\n' || last == '\r' || last == '\v' || last == '\f') return 1;
        if (t.ends_with("\xC2\x85")) return 2;
        if (t.ends_with("\xE2\x80\xA8") || t.ends_with("\xE2\x80\xA9")) return 3;
        return 0;
    };
    for (;;) {
        std::string_view before = text;
        text = Blanks::trim(text);
        if (std::size_t n = lineBreakAtFront(text)) text.remove_prefix(n);
        if (std::size_t n = lineBreakAtBack(text)) text.remove_suffix(n);
        if (text.size() == before.size()) return text;
    }
}

const Json* step(const Json* value, std::string_view key)
{
    return value && value->isObject() ? value->find(key) : nullptr;
}

// The record of a token that cannot be read; an empty "symbol" means no token.
Json emptyTokenRecord()
{
    JsonObject record;
    record.set("name", "");
    record.set("symbol", "");
    record.set("decimals", 0);
    record.set("total_supply", 0);
    record.set("balance", 0);
    record.set("tokenAddress", "");
    record.set("icon", "");
    record.set("isNative", false);
    record.set("usdRate", 0);
    return Json(std::move(record));
}

// The native coin's "decimals" as stored; 9 (lamports) when missing or not an integer.
int64_t nativeDecimals(const Json& nativeToken)
{
    const Json* value = nativeToken.find("decimals");
    auto exact = value ? value->exactInt64() : std::nullopt;
    return exact ? *exact : 9;
}

} // namespace

SolanaWallet::SolanaWallet(std::shared_ptr<WalletStorage> storage, std::string publicKey, std::string_view chainId,
                           std::shared_ptr<URLSession> session, std::shared_ptr<PriceCache> prices, const Clock& clock,
                           std::optional<std::string> rpcOverride)
    : storage_(std::move(storage))
    , publicKey_(std::move(publicKey))
    , chains_(ChainCatalog::chains("NON-EVM"))
    , session_(session ? std::move(session) : URLSession::shared())
    , prices_(std::move(prices))
    , clock_(&clock)
{
    activeNetwork_ = chains_.empty() ? Json::emptyObject() : chains_[WalletEngines::networkIndex(chains_, chainId)];
    // Another address than the catalogue's serves a cluster of its own, learned on first use.
    if (!rpcOverride) genesisHash_ = SolanaCluster::expected(activeNetwork_);
    if (rpcOverride) activeNetwork_.set("rpc", Json(std::move(*rpcOverride)));
}

std::string SolanaWallet::rpc() const { return textOf(activeNetwork_, "rpc"); }
std::string SolanaWallet::symbol() const { return textOf(activeNetwork_, "symbol"); }
std::string SolanaWallet::explorer() const { return textOf(activeNetwork_, "exploreruri"); }

Json SolanaWallet::nativeToken() const
{
    const Json* token = activeNetwork_.find("nativeToken");
    return token && token->isObject() ? *token : Json::emptyObject();
}

std::string SolanaWallet::tokenTableName() const
{
    return TokenTables::key(publicKey_, symbol(), rpc());
}

std::unique_ptr<JSONRPCClient> SolanaWallet::connection() const
{
    std::string url = rpc();
    bool usable = url.starts_with("http://") || url.starts_with("https://");
    return std::make_unique<JSONRPCClient>(usable ? url : std::string(placeholderRPC), session_);
}

std::unique_ptr<SolanaClient> SolanaWallet::client() const
{
    std::string url = rpc();
    bool usable = url.starts_with("http://") || url.starts_with("https://");
    return std::make_unique<SolanaClient>(usable ? url : std::string(placeholderRPC), "confirmed", session_, *clock_);
}

JsonArray SolanaWallet::storedTokens() const
{
    return TokenTables::read(*storage_, tokenTableName());
}

double SolanaWallet::nativeBalance()
{
    if (!publicKeyBytes(publicKey_)) return 0;
    try {
        Json result = connection()->call("getBalance", JsonArray{Json(publicKey_)});
        const Json* lamports = step(&result, "value");
        auto number = lamports ? lamports->number() : std::nullopt;
        return number ? *number / 1e9 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

double SolanaWallet::tokenBalance(std::string_view mint)
{
    auto owner = publicKeyBytes(publicKey_);
    auto mintKey = owner ? publicKeyBytes(mint) : std::nullopt;
    if (!mintKey) return 0;
    try {
        Bytes account = Solana::associatedTokenAddress(*mintKey, *owner);
        JsonObject options;
        options.set("encoding", "jsonParsed");
        Json result = connection()->call("getAccountInfo", JsonArray{Json(Base58::encode(account)), Json(std::move(options))});
        const Json* value = &result;
        for (std::string_view key : {"value", "data", "parsed", "info", "tokenAmount", "uiAmount"}) value = step(value, key);
        auto number = value ? value->number() : std::nullopt;
        return number ? *number : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

JsonArray SolanaWallet::listToken()
{
    JsonArray rows = storedTokens();
    for (Json& row : rows) {
        double balance = 0;
        if (TokenTables::isNative(row)) balance = nativeBalance();
        else balance = tokenBalance(textOf(row, "tokenAddress"));
        row.set("balance", balance);
        row.set("usdRate", prices_ ? prices_->rate(textOf(row, "symbol")) : 0.0);
    }
    return rows;
}

SolanaWallet::Mint SolanaWallet::mint(std::string_view address)
{
    JsonObject options;
    options.set("encoding", "base64");
    Json result = connection()->call("getAccountInfo", JsonArray{Json(address), Json(std::move(options))});
    const Json* value = step(&result, "value");
    if (!value || !value->isObject()) throw WalletError("TokenAccountNotFoundError");
    const Json* owner = value->find("owner");
    if (!owner || !owner->string() || *owner->string() != tokenProgramAddress)
        throw WalletError("TokenInvalidAccountOwnerError");
    const Json* data = value->find("data");
    const Json* encoded = data && data->isArray() ? data->at(0) : nullptr;
    auto bytes = encoded && encoded->string() ? solanaBase64Decode(*encoded->string()) : std::nullopt;
    if (!bytes || bytes->size() < 82) throw WalletError("TokenInvalidAccountSizeError");
    Mint mint;
    for (int i = 7; i >= 0; --i) mint.supply = (mint.supply << 8) | (*bytes)[36 + static_cast<std::size_t>(i)];
    mint.decimals = (*bytes)[44];
    return mint;
}

Json SolanaWallet::tokenDetails(const std::string& address)
{
    auto key = publicKeyBytes(address);
    if (!key) return emptyTokenRecord();
    Mint found;
    try {
        found = mint(address);
    } catch (const std::exception&) {
        return emptyTokenRecord();
    }
    std::string symbol = TextCase::upper(Base58::encode(*key).substr(0, 4));
    JsonObject record;
    record.set("name", "Solana Token " + symbol);
    record.set("symbol", symbol);
    record.set("decimals", static_cast<int>(found.decimals));
    record.set("total_supply", static_cast<double>(found.supply));
    record.set("balance", tokenBalance(address));
    record.set("tokenAddress", address);
    record.set("icon", ChainCatalog::accountIcon("NON-EVM"));
    record.set("isNative", false);
    record.set("usdRate", 0);
    return Json(std::move(record));
}

Json SolanaWallet::nativeTokenDetails()
{
    Json token = nativeToken();
    token.set("usdRate", prices_ ? prices_->rate(textOf(token, "symbol")) : 0.0);
    token.set("balance", nativeBalance());
    return token;
}

void SolanaWallet::importToken(const std::string& address)
{
    (void)TokenTables::readToChange(*storage_, tokenTableName());
    try {
        auto key = publicKeyBytes(trimWhitespace(address));
        if (!key) throw WalletError(std::string(importFailed));
        std::string canonical = Base58::encode(*key);
        Json details = tokenDetails(canonical);
        if (textOf(details, "symbol").empty()) throw WalletError(std::string(importFailed));
        const std::string wanted = TextCase::lower(canonical);
        TokenTables::update(*storage_, tokenTableName(), [&](JsonArray& table) {
            for (const Json& row : table)
                if (TextCase::lower(textOf(row, "tokenAddress")) == wanted) return false;
            table.push_back(std::move(details));
            return true;
        });
    } catch (const std::exception&) {
        throw WalletError(std::string(importFailed));
    }
}

std::pair<uint64_t, uint64_t> SolanaWallet::feeAndRent(const std::optional<FeeRequest>& request, bool withRent)
{
    // The fee does not depend on the amount: an amount not given yet (empty or zero) is estimated
    // as one base unit. Nothing is signed here; the transfers refuse such amounts.
    auto units = [](const std::string& text) -> uint64_t {
        try {
            return integer(text);
        } catch (const WalletError& error) {
            if (error.what() == invalidAmount) return 1;
            throw;
        }
    };
    try {
        auto owner = publicKeyBytes(publicKey_);
        if (!owner) throw WalletError(std::string(estimateFailed));
        auto solana = client();
        SolanaClient::Blockhash recent = solana->latestBlockhash();
        std::vector<Solana::Instruction> instructions;
        uint64_t rent = 0;
        if (request && request->kind == FeeRequest::Kind::transfer) {
            auto recipient = publicKeyBytes(request->to);
            if (!recipient) throw WalletError(std::string(estimateFailed));
            instructions.push_back(Solana::transfer(*owner, *recipient, units(request->amount)));
        } else if (request) {
            auto mintKey = publicKeyBytes(request->address);
            auto recipient = publicKeyBytes(request->to);
            if (!mintKey || !recipient) throw WalletError(std::string(estimateFailed));
            Bytes source = Solana::associatedTokenAddress(*mintKey, *owner);
            Bytes destination = Solana::associatedTokenAddress(*mintKey, *recipient);
            JsonObject options;
            options.set("encoding", "base64");
            Json answer =
                connection()->call("getAccountInfo", JsonArray{Json(Base58::encode(destination)), Json(std::move(options))});
            const Json* value = step(&answer, "value");
            if (!value || value->isNull()) {
                instructions.push_back(Solana::createAssociatedTokenAccount(*owner, destination, *recipient, *mintKey));
                // The sender funds the new account: its rent is as much part of the cost as the fee.
                if (withRent) rent = solana->minimumBalanceForRentExemption(tokenAccountSize);
            }
            instructions.push_back(Solana::tokenTransfer(source, destination, *owner, units(request->amount)));
        }
        Bytes message = Solana::compileMessage(*owner, recent.blockhash, instructions);
        return {solana->feeForMessage(message).value_or(0), rent};
    } catch (const std::exception&) {
        throw WalletError(std::string(estimateFailed));
    }
}

std::string SolanaWallet::estimateFee(const std::optional<FeeRequest>& request)
{
    return std::to_string(feeAndRent(request, false).first);
}

TransferCost SolanaWallet::transferCost(const FeeRequest& request)
{
    const auto [fee, rent] = feeAndRent(request, true);
    TransferCost cost;
    cost.estimate = std::to_string(fee);
    cost.networkFee = cost.estimate;
    cost.accountCreation = std::to_string(rent);
    cost.coinDecimals = 9;
    try {
        cost.coinBalance = std::to_string(client()->balance(publicKey_));
    } catch (const std::exception&) {
        // Unread: the review cannot tell, and the node still refuses an overdraft.
    }
    return cost;
}

std::optional<std::string> SolanaWallet::estimate(const std::optional<FeeRequest>& request)
{
    return estimateFee(request);
}

std::string SolanaWallet::currentNonce()
{
    return client()->latestBlockhash().blockhash;
}

uint64_t SolanaWallet::baseUnits(const TransferAmount& amount, int64_t decimals)
{
    // The amount was reviewed in the token's own units: with other decimals the chain would move
    // another amount than the one shown.
    if (amount.decimals != decimals) throw WalletError(std::string(invalidAmount));
    std::string digits = amount.baseUnits().description();
    uint64_t units = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), units);
    if (error != std::errc() || end != digits.data() + digits.size()) throw WalletError(std::string(invalidAmount));
    return units;
}

TransferRecord SolanaWallet::transferRecord(std::string type, const std::string& signature, bool confirmed, std::string recipient,
                                           uint64_t units, std::string symbol, int64_t decimals) const
{
    TransferRecord entry;
    entry.type = std::move(type);
    entry.hash = signature;
    entry.timestamp = static_cast<long long>(clock_->nowMilliseconds());
    entry.networkType = "NON-EVM";
    entry.from = publicKey_;
    entry.to = std::move(recipient);
    entry.amount = std::to_string(units);
    entry.usdValue = static_cast<double>(units) / std::pow(10.0, static_cast<double>(decimals)) *
                     (prices_ ? prices_->rate(symbol) : 0.0);
    entry.symbol = std::move(symbol);
    entry.decimals = decimals;
    entry.chainId = chainId();
    entry.rpc = rpc();
    entry.txStatus = confirmed ? "confirmed" : "pending";
    return entry;
}

SentTransfer SolanaWallet::record(std::string signature, bool confirmed, Json record) const
{
    SentTransfer sent;
    try {
        sent = recordSent(signature, TransactionStore(storage_), std::move(record), rpc());
    } catch (const std::exception& error) {
        // Only a failure to build the record gets here; the transfer is on chain all the same.
        sent = SentTransfer{signature, std::string("The transfer could not be saved in the history: ") + error.what()};
    }
    sent.hash = std::move(signature);
    sent.pending = !confirmed;
    return sent;
}

SentTransfer SolanaWallet::sendNative(const std::string& to, const TransferAmount& amount, const AccountSigner& signer)
{
    const Json native = nativeToken();
    const int64_t decimals = nativeDecimals(native);
    const uint64_t lamports = baseUnits(amount, decimals);
    const std::string recipient = trimSpacesAndTabs(to);
    SolanaClient::Sent sent;
    try {
        sent = signer.withSolanaKey(publicKey_, [&](std::string_view key) { return client()->sendSOL(key, recipient, lamports); });
    } catch (const SessionError&) {
        throw;
    } catch (const std::exception&) {
        throw WalletError(std::string(solTransferFailed));
    }

    TransferRecord entry = transferRecord("transfer-native-token", sent.signature, sent.confirmed, recipient, lamports,
                                          textOf(native, "symbol"), decimals);
    if (!sent.confirmed) entry.lastValidBlockHeight = sent.lastValidBlockHeight;
    else recordFee(entry, native);
    return record(sent.signature, sent.confirmed, entry.json());
}

SentTransfer SolanaWallet::sendToken(const std::string& mint, const std::string& to, const TransferAmount& amount,
                                     const AccountSigner& signer)
{
    Json details;
    try {
        details = tokenDetails(mint);
    } catch (const std::exception&) {
        throw WalletError(std::string(tokenTransferFailed));
    }
    const std::string tokenSymbol = textOf(details, "symbol");
    if (tokenSymbol.empty()) throw WalletError(std::string(tokenTransferFailed));
    const Json* decimalsValue = details.find("decimals");
    const int64_t decimals = decimalsValue && decimalsValue->exactInt64() ? *decimalsValue->exactInt64() : 0;
    const uint64_t units = baseUnits(amount, decimals);
    const std::string trimmedMint = trimSpacesAndTabs(mint);
    const std::string recipient = trimSpacesAndTabs(to);
    SolanaClient::Sent sent;
    try {
        sent = signer.withSolanaKey(publicKey_,
                                    [&](std::string_view key) { return client()->sendToken(key, trimmedMint, recipient, units); });
    } catch (const SessionError&) {
        throw;
    } catch (const std::exception&) {
        throw WalletError(std::string(tokenTransferFailed));
    }

    TransferRecord entry =
        transferRecord("transfer-token", sent.signature, sent.confirmed, recipient, units, tokenSymbol, decimals);
    entry.tokenAddress = mint;
    if (!sent.confirmed) entry.lastValidBlockHeight = sent.lastValidBlockHeight;
    else recordFee(entry, nativeToken());
    return record(sent.signature, sent.confirmed, entry.json());
}

void SolanaWallet::recordFee(TransferRecord& entry, const Json& native)
{
    try {
        const std::optional<uint64_t> lamports = chargedFee(*connection(), entry.hash);
        if (!lamports) return;
        entry.fee = std::to_string(*lamports);
        entry.feeSymbol = textOf(native, "symbol");
        entry.feeDecimals = nativeDecimals(native);
    } catch (const std::exception&) {
        // The transfer is on chain whatever the node answers now; its fee stays unknown.
    }
}

std::optional<Json> SolanaWallet::receipt(std::string_view signature)
{
    return receiptOn(*connection(), signature);
}

std::optional<Json> SolanaWallet::receiptOn(JSONRPCClient& node, std::string_view signature)
{
    JsonObject options;
    options.set("commitment", "confirmed");
    options.set("maxSupportedTransactionVersion", 0);
    options.set("encoding", "jsonParsed");
    Json result = node.call("getTransaction", JsonArray{Json(signature), Json(std::move(options))});
    if (!result.isObject()) return std::nullopt;
    return result;
}

std::optional<uint64_t> SolanaWallet::chargedFee(JSONRPCClient& node, std::string_view signature)
{
    const std::optional<Json> found = receiptOn(node, signature);
    const Json* meta = found ? found->find("meta") : nullptr;
    const Json* fee = meta ? meta->find("fee") : nullptr;
    return fee ? fee->exactUInt64() : std::nullopt;
}

TransferLookup::Status SolanaWallet::settledBy(const Json& status)
{
    const Json* level = status.find("confirmationStatus");
    const Json* confirmations = status.find("confirmations");
    const std::string* levelText = level ? level->string() : nullptr;
    // Nodes without confirmation levels mark a rooted transaction with null confirmations.
    const bool reached = levelText ? (*levelText == "confirmed" || *levelText == "finalized")
                                   : (!level || level->isNull()) && confirmations && confirmations->isNull();
    if (!reached) return TransferLookup::Status::pending;
    const Json* err = status.find("err");
    return err && !err->isNull() ? TransferLookup::Status::failed : TransferLookup::Status::confirmed;
}

namespace {

// A round of lookups on one Solana node. The statuses of all the round's signatures are asked
// together (a request per maxStatusesPerRequest), each searched among the node's recent statuses
// and then in its ledger. A signature without a status, past its blockhash's last valid height on
// the finalized chain (asked once), is asked once more: had it landed, its block is below that
// height, so the node knows it now, also if it landed since the first question. Before any answer
// counts, the node must serve the network's cluster (asked once).
class SolanaLookupRound {
public:
    SolanaLookupRound(std::unique_ptr<SolanaClient> node, std::shared_ptr<WalletStorage> storage, std::string rpc,
                      std::string genesisHash, JsonArray records, std::string feeSymbol, int64_t feeDecimals)
        : node_(std::move(node)), storage_(std::move(storage)), rpc_(std::move(rpc)), genesisHash_(std::move(genesisHash)),
          records_(std::move(records)), feeSymbol_(std::move(feeSymbol)), feeDecimals_(feeDecimals)
    {
    }

    TransferLookup lookUp(const Json& record)
    {
        const std::string signature = textOf(record, "hash");
        if (signature.empty()) return {};
        checkCluster();
        const auto& verdicts = verdicts_.get([this] { return evaluate(); });
        // Every record the round began with has its verdict; a round is asked of no other.
        const auto found = verdicts.find(signature);
        if (found == verdicts.end()) return {};
        if (const auto* error = std::get_if<std::exception_ptr>(&found->second)) std::rethrow_exception(*error);
        TransferLookup lookup = std::get<TransferLookup>(found->second);
        if (lookup.status == TransferLookup::Status::confirmed || lookup.status == TransferLookup::Status::failed)
            learnFee(record, signature, lookup);
        return lookup;
    }

private:
    // A landed transfer (a failed one too) paid its fee: the record learns it, as a transfer seen
    // confirmed at once records it. A node that cannot tell now leaves it unknown.
    void learnFee(const Json& record, const std::string& signature, TransferLookup& lookup)
    {
        if (record.find("fee")) return;
        try {
            if (const auto lamports = SolanaWallet::chargedFee(node_->rpc(), signature)) {
                lookup.learned.set("fee", Json(std::to_string(*lamports)));
                lookup.learned.set("feeSymbol", Json(feeSymbol_));
                lookup.learned.set("feeDecimals", Json(static_cast<long long>(feeDecimals_)));
            }
        } catch (const CancelledError&) {
            throw;
        } catch (const std::exception&) {
            // The status stands; the fee stays unknown.
        }
    }

    using Answer = std::variant<std::optional<Json>, std::exception_ptr>;
    using Verdict = std::variant<TransferLookup, std::exception_ptr>;
    using Verdicts = std::map<std::string, Verdict>; // by signature

    // A node of another cluster, or one that cannot say, decides nothing in the round.
    void checkCluster()
    {
        const auto& refusal = refusal_.get([this] {
            auto reason = SolanaCluster::refusal(*node_, genesisHash_, *storage_, rpc_);
            if (reason) DiagnosticLog::info("Pending transfers stay pending this round: " + *reason);
            return reason;
        });
        if (refusal) throw WalletError("Pending transfers not looked up: " + *refusal);
    }

    // The statuses of the signatures, searched in the ledger too, a request per chunk the node
    // takes; a chunk's failure is the answer of each of its signatures.
    std::map<std::string, Answer> statuses(const std::vector<std::string>& signatures)
    {
        std::map<std::string, Answer> out;
        for (std::size_t at = 0; at < signatures.size(); at += SolanaClient::maxStatusesPerRequest) {
            const std::size_t end = std::min(signatures.size(), at + SolanaClient::maxStatusesPerRequest);
            const std::vector<std::string> chunk(signatures.begin() + static_cast<std::ptrdiff_t>(at),
                                                 signatures.begin() + static_cast<std::ptrdiff_t>(end));
            try {
                auto answers = node_->signatureStatuses(chunk, true);
                for (std::size_t i = 0; i < chunk.size(); ++i) out.emplace(chunk[i], std::move(answers[i]));
            } catch (const CancelledError&) {
                throw;
            } catch (const std::exception&) {
                for (const std::string& signature : chunk) out.emplace(signature, std::current_exception());
            }
        }
        return out;
    }

    // What an answer decides: its error, or what its status settles; none without a status.
    static std::optional<Verdict> decided(const Answer& answer)
    {
        if (const auto* error = std::get_if<std::exception_ptr>(&answer)) return Verdict(*error);
        if (const auto& status = std::get<std::optional<Json>>(answer))
            return Verdict(TransferLookup{SolanaWallet::settledBy(*status), {}});
        return std::nullopt;
    }

    // Whether the finalized chain is past that last valid height; the height is asked once.
    bool expired(uint64_t lastValid)
    {
        return finalized_.get([this] { return node_->blockHeight("finalized"); }) > lastValid;
    }

    Verdicts evaluate()
    {
        std::vector<std::string> signatures; // in the records' order, each once
        std::map<std::string, const Json*> recordOf;
        for (const Json& record : records_) {
            std::string signature = textOf(record, "hash");
            if (!signature.empty() && recordOf.emplace(signature, &record).second) signatures.push_back(std::move(signature));
        }

        Verdicts verdicts;
        std::vector<std::string> unknown; // no status and past the last valid height
        const std::map<std::string, Answer> answers = statuses(signatures);
        for (const std::string& signature : signatures) {
            if (auto verdict = decided(answers.at(signature))) {
                verdicts.emplace(signature, std::move(*verdict));
                continue;
            }
            const Json* stored = recordOf.at(signature)->find("lastValidBlockHeight");
            const auto lastValid = stored ? stored->exactUInt64() : std::nullopt;
            try {
                if (lastValid && expired(*lastValid)) {
                    unknown.push_back(signature);
                    continue;
                }
                verdicts.emplace(signature, TransferLookup{});
            } catch (const CancelledError&) {
                throw;
            } catch (const std::exception&) {
                verdicts.emplace(signature, std::current_exception());
            }
        }
        for (const auto& [signature, answer] : statuses(unknown))
            verdicts.emplace(signature, decided(answer).value_or(Verdict(TransferLookup{TransferLookup::Status::lapsed, {}})));
        return verdicts;
    }

    std::unique_ptr<SolanaClient> node_;
    std::shared_ptr<WalletStorage> storage_;
    std::string rpc_;
    std::string genesisHash_;
    JsonArray records_;
    AskedOnce<std::optional<std::string>> refusal_;
    AskedOnce<uint64_t> finalized_; // the finalized block height
    AskedOnce<Verdicts> verdicts_;
    std::string feeSymbol_;
    int64_t feeDecimals_;
};

} // namespace

TransferLookups SolanaWallet::startLookups(const JsonArray& records)
{
    const Json native = nativeToken();
    auto round = std::make_shared<SolanaLookupRound>(client(), storage_, rpc(), genesisHash_, records, textOf(native, "symbol"),
                                                     nativeDecimals(native));
    return [round](const Json& record) { return round->lookUp(record); };
}

void SolanaWallet::changeActiveNetwork(const Json& network)
{
    const Json* target = NetworkSwitch::find(chains_, network);
    if (!target) return;
    // This engine keeps its network; the model follows the switch with a clone.
    NetworkSwitch::apply(*storage_, *target);
}

std::shared_ptr<WalletEngine> SolanaWallet::clone() const
{
    return std::make_shared<SolanaWallet>(storage_, publicKey_, chainId(), session_, prices_, *clock_);
}

std::shared_ptr<WalletEngine> SolanaWallet::cloneOn(const Json& network) const
{
    const Json* target = NetworkSwitch::find(chains_, network);
    const std::string chain = target ? chainIdText(target->find("chainId")) : chainId();
    return std::make_shared<SolanaWallet>(storage_, publicKey_, chain, session_, prices_, *clock_);
}

uint64_t SolanaWallet::integer(std::string_view text)
{
    const char* end = text.data() + text.size();
    bool digitsOnly = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    if (digitsOnly) {
        uint64_t value = 0;
        auto [stop, error] = std::from_chars(text.data(), end, value);
        if (error == std::errc::result_out_of_range) throw WalletError("RangeError");
        if (error != std::errc() || stop != end) throw WalletError(std::string(invalidAmount));
        if (value == 0) throw WalletError(std::string(invalidAmount));
        return value;
    }
    std::string_view number = text;
    bool negative = !number.empty() && number.front() == '-';
    if (!number.empty() && (number.front() == '+' || negative)) number.remove_prefix(1);
    // from_chars reads no sign of its own beyond '-', and no second sign after ours.
    if (number.empty() || number.front() == '+' || number.front() == '-') throw WalletError(std::string(invalidAmount));
    double value = 0;
    auto [stop, error] = std::from_chars(number.data(), end, value);
    if (error == std::errc::result_out_of_range) throw WalletError("RangeError");
    if (error != std::errc() || stop != end) throw WalletError(std::string(invalidAmount));
    if (negative) value = -value;
    if (value == 0) throw WalletError(std::string(invalidAmount));
    if (!std::isfinite(value) || value < 0 || std::floor(value) != value || value >= 18446744073709551616.0)
        throw WalletError("RangeError");
    return static_cast<uint64_t>(value);
}

} // namespace kovra
