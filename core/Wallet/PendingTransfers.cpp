#include "Wallet/PendingTransfers.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Base/CancelToken.hpp"
#include "Encoding/TextCase.hpp"
#include "Wallet/TransactionStore.hpp"
#include "Wallet/WalletEngine.hpp"

namespace kovra::PendingTransfers {
namespace {

std::string textOf(const Json& record, std::string_view key)
{
    const Json* value = record.find(key);
    const std::string* text = value ? value->string() : nullptr;
    return text ? *text : std::string();
}

bool isTransfer(const Json& record)
{
    const std::string type = textOf(record, "type");
    return type == "transfer-native-token" || type == "transfer-token";
}

// What a round learned of one record, found again by its id and hash when it is stored.
struct Change {
    std::string id;
    std::string hash;
    TransferLookup lookup;
};

// The engine that asks the record's network: the account's own on its active network, else one
// on the network of the same chain id it offers; none when it offers no such network.
std::shared_ptr<WalletEngine> engineFor(WalletEngine& engine, const std::string& chainId)
{
    if (chainId.empty()) return nullptr;
    for (const Json& network : engine.chains()) {
        if (WalletEngine::chainIdText(network.find("chainId")) != chainId) continue;
        auto other = engine.cloneOn(network);
        if (other && other->chainId() == chainId) return other;
    }
    return nullptr;
}

} // namespace

JsonArray list(const TransactionStore& store, std::string_view from, std::string_view networkType)
{
    const std::string sender = TextCase::lower(from);
    const std::string type = TextCase::lower(networkType);
    JsonArray out;
    for (Json& record : store.all()) {
        if (!isTransfer(record) || textOf(record, "txStatus") != "pending" || textOf(record, "hash").empty()) continue;
        if (TextCase::lower(textOf(record, "from")) != sender || TextCase::lower(textOf(record, "networkType")) != type) continue;
        out.push_back(std::move(record));
    }
    return out;
}

Outcome settle(WalletEngine& engine, const TransactionStore& store)
{
    Outcome outcome;
    const std::string account = engine.publicKey();
    const JsonArray pending = list(store, account, engine.networkType());
    if (pending.empty()) return outcome;

    std::map<std::string, std::shared_ptr<WalletEngine>> engines; // by chain id; none when not offered
    std::vector<Change> changes;
    for (const Json& record : pending) {
        CancelToken::current().throwIfCancelled();
        const std::string chainId = WalletEngine::chainIdText(record.find("chainId"));
        WalletEngine* asker = nullptr;
        if (chainId == engine.chainId()) {
            asker = &engine;
        } else {
            auto [entry, added] = engines.try_emplace(chainId);
            if (added) entry->second = engineFor(engine, chainId);
            asker = entry->second.get();
        }
        if (!asker) continue;
        TransferLookup lookup;
        try {
            lookup = asker->lookUpTransfer(record);
        } catch (const CancelledError&) {
            throw;
        } catch (const std::exception&) {
            ++outcome.unanswered;
            ++outcome.pending;
            continue;
        }
        if (lookup.status == TransferLookup::Status::pending) ++outcome.pending;
        if (lookup.status != TransferLookup::Status::pending || !lookup.learned.empty())
            changes.push_back({textOf(record, "id"), textOf(record, "hash"), std::move(lookup)});
    }
    if (changes.empty()) return outcome;
    // A round given up (the account or network changed meanwhile) changes nothing.
    CancelToken::current().throwIfCancelled();

    std::size_t settled = 0;
    const std::string sender = TextCase::lower(account);
    try {
        store.update([&](JsonArray& records) {
            settled = 0;
            for (Json& record : records) {
                if (!record.isObject() || !isTransfer(record) || textOf(record, "txStatus") != "pending") continue;
                if (TextCase::lower(textOf(record, "from")) != sender) continue;
                for (const Change& change : changes) {
                    if (textOf(record, "id") != change.id || textOf(record, "hash") != change.hash) continue;
                    for (const JsonMember& field : change.lookup.learned) record.set(field.key, field.value);
                    if (change.lookup.status != TransferLookup::Status::pending) {
                        record.set("txStatus", std::string(change.lookup.text()));
                        ++settled;
                    }
                    break;
                }
            }
        });
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception&) {
        // Nothing stored: every looked-up record is still pending for the next round.
        ++outcome.unanswered;
        for (const Change& change : changes)
            if (change.lookup.status != TransferLookup::Status::pending) ++outcome.pending;
        return outcome;
    }
    outcome.settled = settled;
    return outcome;
}

} // namespace kovra::PendingTransfers
