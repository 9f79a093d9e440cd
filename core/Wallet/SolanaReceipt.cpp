// The Solana engine's reads of sent transactions: one transaction as the node gives it, the fee
// the chain charged, and the later lookups of transfers the history holds as pending.
#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "Base/CancelToken.hpp"
#include "Base/DiagnosticLog.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Network/SolanaClient.hpp"
#include "Wallet/AskedOnce.hpp"
#include "Wallet/SolanaCluster.hpp"
#include "Wallet/SolanaWallet.hpp"
#include "Wallet/WalletError.hpp"

namespace kovra {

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
        const std::string signature = SolanaWallet::textOf(record, "hash");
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
            std::string signature = SolanaWallet::textOf(record, "hash");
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

} // namespace kovra
