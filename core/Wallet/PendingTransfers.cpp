#include "Wallet/PendingTransfers.hpp"

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Base/CancelToken.hpp"
#include "Base/Clock.hpp"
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

// What a round learned of one record, found again by its key when it is stored.
struct Change {
    Key key;
    TransferLookup lookup;
};

// The engine that asks the record's network: one on the network of that chain id the engine
// offers; none when it offers no such network.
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

// The round's lookups of `records` on the network of that chain id: the account's own engine on
// its active network, else a clone's; none when the engine offers no such network. A round that
// cannot start answers each record with its error.
TransferLookups lookupsOn(WalletEngine& engine, const std::string& chainId, const JsonArray& records)
{
    std::shared_ptr<WalletEngine> other;
    if (chainId != engine.chainId()) {
        other = engineFor(engine, chainId);
        if (!other) return nullptr;
    }
    try {
        if (!other) return engine.startLookups(records);
        return [other, lookups = other->startLookups(records)](const Json& record) { return lookups(record); };
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception&) {
        return [error = std::current_exception()](const Json&) -> TransferLookup { std::rethrow_exception(error); };
    }
}

} // namespace

Key keyOf(const Json& record)
{
    return {textOf(record, "id"), textOf(record, "hash")};
}

bool judgeable(const Json& record, std::chrono::system_clock::time_point now)
{
    const Json* stored = record.find("timestamp");
    const std::optional<int64_t> sent = stored ? stored->exactInt64() : std::nullopt;
    if (!sent) return false;
    const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const int64_t window = std::chrono::duration_cast<std::chrono::milliseconds>(judgeWindow).count();
    // Compared with bounds, not a difference: a far-off stored time must not overflow it.
    return *sent >= nowMs - window && *sent <= nowMs + window;
}

JsonArray list(const TransactionStore& store, std::string_view from, std::string_view networkType)
{
    const std::string type = TextCase::lower(networkType);
    const std::string sender = TextCase::lower(from);
    JsonArray out;
    // Only the pending records are read: a round costs the same whatever the history's length.
    for (Json& record : store.pending()) {
        if (!isTransfer(record) || textOf(record, "hash").empty()) continue;
        const Json* sentBy = record.find("from");
        const std::string* address = sentBy ? sentBy->string() : nullptr;
        if (!address || TextCase::lower(*address) != sender) continue;
        if (TextCase::lower(textOf(record, "networkType")) != type) continue;
        out.push_back(std::move(record));
    }
    return out;
}

Round settle(WalletEngine& engine, const TransactionStore& store, const Clock& clock, const Lapsed& earlier)
{
    Round round;
    Outcome& outcome = round.outcome;
    const std::string account = engine.publicKey();
    const JsonArray pending = list(store, account, engine.networkType());
    if (pending.empty()) return round;

    // Each network's round is started with all of its records, so that it may ask for them at once.
    std::map<std::string, JsonArray> byNetwork;
    for (const Json& record : pending) byNetwork[WalletEngine::chainIdText(record.find("chainId"))].push_back(record);
    std::map<std::string, TransferLookups> networks; // by chain id; empty when not offered
    std::vector<Change> changes;
    Lapsed concluded; // lapsed again: failed once stored
    const auto now = clock.now();
    for (const Json& record : pending) {
        CancelToken::current().throwIfCancelled();
        auto [entry, added] = networks.try_emplace(WalletEngine::chainIdText(record.find("chainId")));
        if (added) entry->second = lookupsOn(engine, entry->first, byNetwork[entry->first]);
        if (!entry->second) continue;
        const auto key = keyOf(record);
        TransferLookup lookup;
        try {
            lookup = entry->second(record);
        } catch (const CancelledError&) {
            throw;
        } catch (const std::exception&) {
            ++outcome.unanswered;
            ++outcome.pending;
            if (earlier.contains(key)) round.lapsed.insert(key);
            continue;
        }
        if (lookup.status == TransferLookup::Status::lapsed && !judgeable(record, now)) {
            // Its node may no longer keep what landed that long ago: its word decides nothing.
            lookup.status = TransferLookup::Status::pending;
            ++outcome.undecided;
        }
        if (lookup.status == TransferLookup::Status::lapsed) {
            if (earlier.contains(key)) {
                lookup.status = TransferLookup::Status::failed;
                concluded.insert(key);
            } else {
                lookup.status = TransferLookup::Status::pending;
                round.lapsed.insert(key);
            }
        }
        if (lookup.status == TransferLookup::Status::pending) ++outcome.pending;
        if (lookup.status != TransferLookup::Status::pending || !lookup.learned.empty())
            changes.push_back({key, std::move(lookup)});
    }
    if (changes.empty()) return round;
    // A round given up (the account or network changed meanwhile) changes nothing.
    CancelToken::current().throwIfCancelled();

    std::size_t settled = 0;
    const std::string sender = TextCase::lower(account);
    try {
        store.revise(TransactionStore::Scope::pending, [&](const JsonArray& records) {
            settled = 0;
            round.settled.clear();
            std::vector<TransactionStore::Revision> revisions;
            for (std::size_t i = 0; i < records.size(); ++i) {
                const Json& record = records[i];
                if (!record.isObject() || !isTransfer(record) || textOf(record, "txStatus") != "pending") continue;
                if (TextCase::lower(textOf(record, "from")) != sender) continue;
                for (const Change& change : changes) {
                    if (keyOf(record) != change.key) continue;
                    TransactionStore::Revision revision{.record = i};
                    for (const JsonMember& field : change.lookup.learned) revision.fields.set(field.key, field.value);
                    if (change.lookup.status != TransferLookup::Status::pending) {
                        revision.fields.set("txStatus", std::string(change.lookup.text()));
                        Json stored = record;
                        for (const JsonMember& field : *revision.fields.object()) stored.set(field.key, field.value);
                        round.settled.push_back(std::move(stored));
                        ++settled;
                    }
                    revisions.push_back(std::move(revision));
                    break;
                }
            }
            return revisions;
        });
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception&) {
        // Nothing stored: every looked-up record is still pending for the next round, and what
        // was found lapsed twice is still known lapsed.
        ++outcome.unanswered;
        for (const Change& change : changes)
            if (change.lookup.status != TransferLookup::Status::pending) ++outcome.pending;
        round.lapsed.insert(concluded.begin(), concluded.end());
        round.settled.clear();
        return round;
    }
    outcome.settled = settled;
    return round;
}

} // namespace kovra::PendingTransfers
