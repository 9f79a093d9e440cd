// The EVM engine's receipt of one transaction, flattened for the transaction-details screen: the
// node's receipt with the parties, the amount moved (the first ERC-20 Transfer event, else the
// coin value of a plain transfer), the token, the block time and the numeric status; and the later
// lookups of transfers the history holds as pending.
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Base/CancelToken.hpp"
#include "Base/DiagnosticLog.hpp"
#include "Encoding/BigUInt.hpp"
#include "Encoding/TextCase.hpp"
#include "Encoding/Units.hpp"
#include "Network/ABI.hpp"
#include "Network/EVMClient.hpp"
#include "Wallet/AskedOnce.hpp"
#include "Wallet/EVMWallet.hpp"
#include "Wallet/WalletError.hpp"

namespace kovra {
namespace {

// keccak256("Transfer(address,address,uint256)")
constexpr std::string_view transferTopic = "0xddf252ad1be2c89b69c2b068fc378daa952ba7f163c4a11628f55a4df523b3ef";
constexpr uint8_t decimalsSelector[] = {0x31, 0x3c, 0xe5, 0x67};
constexpr uint8_t symbolSelector[] = {0x95, 0xd8, 0x9b, 0x41};
// ERC-20 decimals are a uint8; anything larger is no real token's and must not size a text.
constexpr uint64_t maxDecimals = 255;

std::string textField(const Json& record, std::string_view key)
{
    const Json* value = record.find(key);
    const std::string* text = value ? value->string() : nullptr;
    return text ? *text : std::string();
}

// The party of a topic: its last 40 characters as an address.
std::string topicAddress(const std::string& topic)
{
    return EVMWallet::checksum("0x" + (topic.size() > 40 ? topic.substr(topic.size() - 40) : topic));
}

// Whole units, exactly, always with a point ("1.0", "1.5").
std::string amountText(const UIntBytes& raw, int decimals)
{
    return Units::ethersFormat(raw.description(), decimals);
}

Json uint64OrZero(const Json* value)
{
    if (!value) return Json(0);
    try {
        return Json(static_cast<unsigned long long>(Quantity::decodeUInt64(*value)));
    } catch (const std::exception&) {
        return Json(0);
    }
}

// The status a receipt settles: "0x0" is a mined failure; any other receipt (also one from before
// receipts had a status) is a mined transaction.
TransferLookup::Status settledBy(const Json& receipt)
{
    const Json* status = receipt.find("status");
    const bool reverted = status && status->string() && *status->string() == "0x0";
    return reverted ? TransferLookup::Status::failed : TransferLookup::Status::confirmed;
}

// What a mined transaction cost its sender, in base units: gas used × the price it paid. None
// when the node leaves either out (old nodes give no "effectiveGasPrice").
std::optional<std::string> paidFee(const Json& receipt)
{
    const Json* used = receipt.find("gasUsed");
    const Json* price = receipt.find("effectiveGasPrice");
    if (!used || !price) return std::nullopt;
    try {
        return (BigUInt(Quantity::decode(*used)) * BigUInt(Quantity::decode(*price))).description();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

namespace {

// A round of lookups on one EVM-speaking node. The node must report the network's chain id before
// any of its answers counts: a node of another chain (a switched or mistyped RPC address) knows
// nothing of the transfer and would have it lapse.
class LookupRound {
public:
    LookupRound(std::shared_ptr<EVMClient> chain, std::string feeSymbol, int64_t feeDecimals)
        : chain_(std::move(chain)), feeSymbol_(std::move(feeSymbol)), feeDecimals_(feeDecimals)
    {
    }

    TransferLookup lookUp(const Json& record)
    {
        TransferLookup lookup;
        const std::string hash = textField(record, "hash");
        const std::string from = textField(record, "from");
        if (hash.empty()) return lookup;
        checkChain();

        if (const auto receipt = chain_->receiptObject(hash)) return settled(record, *receipt);
        const Json* stored = record.find("nonce");
        const std::optional<uint64_t> nonce = stored ? stored->exactUInt64() : std::nullopt;
        if (const auto transaction = chain_->transaction(hash)) {
            // Waiting in the node's pool: it may still be mined.
            const Json* known = transaction->find("nonce");
            const uint64_t taken = Quantity::decodeUInt64(known ? *known : Json(""));
            if (!nonce) lookup.learned.set("nonce", Json(static_cast<unsigned long long>(taken)));
            return lookup;
        }
        if (!nonce || from.empty() || minedCount(from) <= *nonce) return lookup;
        // The nonce is taken by a mined transaction. Ours may have been that one, mined since the
        // first question: only its receipt tells.
        if (const auto receipt = chain_->receiptObject(hash)) return settled(record, *receipt);
        lookup.status = TransferLookup::Status::lapsed;
        return lookup;
    }

private:
    TransferLookup settled(const Json& record, const Json& receipt) const
    {
        TransferLookup lookup;
        lookup.status = settledBy(receipt);
        // A failed transfer paid its gas too.
        if (!record.find("fee")) {
            if (auto fee = paidFee(receipt)) {
                lookup.learned.set("fee", Json(*fee));
                lookup.learned.set("feeSymbol", Json(feeSymbol_));
                lookup.learned.set("feeDecimals", Json(static_cast<long long>(feeDecimals_)));
            }
        }
        return lookup;
    }

    // A node on another chain, or one that cannot say, decides nothing in the round.
    void checkChain()
    {
        const auto& refusal = refusal_.get([this] {
            std::optional<std::string> reason;
            const std::string network = std::to_string(chain_->chainId());
            try {
                const uint64_t reported = chain_->nodeChainId();
                if (reported != chain_->chainId())
                    reason = "the node reports chain " + std::to_string(reported) + ", the network is chain " + network;
            } catch (const CancelledError&) {
                throw;
            } catch (const std::exception&) {
                reason = "the node's chain id could not be read (network chain " + network + ")";
            }
            if (reason) DiagnosticLog::info("Pending transfers stay pending this round: " + *reason);
            return reason;
        });
        if (refusal) throw WalletError("Pending transfers not looked up: " + *refusal);
    }

    // The sender's transaction count at "latest", asked once a round per sender.
    uint64_t minedCount(const std::string& from)
    {
        const std::string sender = TextCase::lower(from);
        return mined_[sender].get([&] { return chain_->nonce(sender, "latest"); });
    }

    std::shared_ptr<EVMClient> chain_;
    std::string feeSymbol_;
    int64_t feeDecimals_;
    AskedOnce<std::optional<std::string>> refusal_;
    std::map<std::string, AskedOnce<uint64_t>> mined_;
};

} // namespace

TransferLookups EVMWallet::startLookups() const
{
    const Json native = nativeToken();
    const std::string coin = textField(native, "symbol");
    return startLookups(client(), coin.empty() ? symbol() : coin, decimals(&native));
}

TransferLookups EVMWallet::startLookups(std::shared_ptr<EVMClient> chain, std::string feeSymbol, int64_t feeDecimals)
{
    auto round = std::make_shared<LookupRound>(std::move(chain), std::move(feeSymbol), feeDecimals);
    return [round](const Json& record) { return round->lookUp(record); };
}

std::optional<Json> EVMWallet::receipt(const std::string& hash) const
{
    return flatReceipt(*client(), hash, textField(nativeToken(), "symbol"), storedTokens());
}

std::optional<Json> EVMWallet::flatReceipt(EVMClient& chain, const std::string& hash, const std::string& nativeSymbol,
                                           const JsonArray& tokens)
{
    std::optional<Json> found = chain.receiptObject(hash);
    if (!found) return std::nullopt;
    Json& result = *found;
    const std::optional<Json> transactionAnswer = chain.transaction(hash);
    const Json* transaction = transactionAnswer ? &*transactionAnswer : nullptr;
    const Json* blockNumberValue = result.find("blockNumber");
    const Json blockNumber = blockNumberValue && blockNumberValue->isString() ? *blockNumberValue : Json("0x0");
    const Json blockAnswer = chain.rpc().call("eth_getBlockByNumber", Json(JsonArray{blockNumber, Json(false)}));
    const Json* block = blockAnswer.isObject() ? &blockAnswer : nullptr;

    Json amount(nullptr);
    Json tokenAddress(nullptr);
    std::string tokenSymbol = nativeSymbol;
    int decimals = 18;
    bool isNative = true;
    std::string from, to;

    if (transaction) {
        const std::string sender = textField(*transaction, "from");
        const std::string recipient = textField(*transaction, "to");
        from = sender.empty() ? std::string() : checksum(sender);
        to = recipient.empty() ? std::string() : checksum(recipient);
        const Json* input = transaction->find("input");
        const std::string callData = input && input->isString() ? *input->string() : textField(*transaction, "data");
        if (const Json* value = transaction->find("value"); value && callData == "0x") {
            try {
                const UIntBytes wei = Quantity::decode(*value);
                if (!wei.isZero()) amount = Json(amountText(wei, 18));
            } catch (const std::exception&) {
                // An unreadable value leaves the amount unknown.
            }
        }
    }

    const Json* logs = result.find("logs");
    if (const JsonArray* entries = logs ? logs->array() : nullptr) {
        for (const Json& log : *entries) {
            if (!log.isObject()) continue;
            const Json* topicsValue = log.find("topics");
            const JsonArray* topics = topicsValue ? topicsValue->array() : nullptr;
            const Json* addressValue = log.find("address");
            if (!topics || topics->empty() || !(*topics)[0].string() || *(*topics)[0].string() != transferTopic) continue;
            if (!addressValue || !addressValue->string()) continue;
            const std::string& contract = *addressValue->string();

            tokenAddress = Json(checksum(contract));
            if (topics->size() == 3 && (*topics)[1].string() && (*topics)[2].string()) {
                from = topicAddress(*(*topics)[1].string());
                to = topicAddress(*(*topics)[2].string());
            }

            bool known = false;
            const std::string wanted = TextCase::lower(contract);
            for (const Json& row : tokens) {
                if (TextCase::lower(textField(row, "tokenAddress")) != wanted) continue;
                const Json* places = row.find("decimals");
                const double count = places && places->isNumber() ? places->number().value_or(0) : 0;
                const std::string rowSymbol = textField(row, "symbol");
                if (count > 0 && count <= static_cast<double>(maxDecimals) && !rowSymbol.empty()) {
                    decimals = static_cast<int>(count);
                    tokenSymbol = rowSymbol;
                    known = true;
                }
                break;
            }
            if (!known) {
                const UIntBytes places = ABI::uint(chain.call(contract, BytesView(decimalsSelector, sizeof decimalsSelector)));
                const std::string read = ABI::string(chain.call(contract, BytesView(symbolSelector, sizeof symbolSelector)));
                uint64_t count = 18;
                if (places.bytes().size() <= 1) count = places.isZero() ? 0 : places.bytes()[0];
                decimals = static_cast<int>(count <= maxDecimals ? count : 18);
                tokenSymbol = read;
            }

            const Json* data = log.find("data");
            amount = Json(amountText(Quantity::decode(data ? *data : Json("0x0")), decimals));
            isNative = false;
            break;
        }
    }

    JsonObject& record = *result.object();
    record.set("amount", std::move(amount));
    record.set("tokenAddress", std::move(tokenAddress));
    record.set("symbol", Json(tokenSymbol));
    record.set("decimals", Json(decimals));
    record.set("timestamp", block ? uint64OrZero(block->find("timestamp")) : Json(0));
    record.set("isNative", Json(isNative));
    record.set("from", Json(from));
    record.set("to", Json(to));
    const Json* status = result.find("status");
    record.set("status", uint64OrZero(status));
    record.set("blockNumber", uint64OrZero(&blockNumber));
    return found;
}

} // namespace kovra
