/*
 * Keeps the transaction history in the application's record log and answers queries through the
 * log's index, so that only the chosen records and their revisions are decoded. A list still held
 * under the settings key is first merged into the log, and until that succeeds the readers work
 * from all(). Writers share one process-wide lock: add() appends a record, and revise() appends
 * revision lines or, when those cannot reach the right record, writes the whole list again. When
 * decoded lines disagree with the index, readers fall back to reading everything. Writers throw on
 * an unreadable history, while readers show an empty result.
 */
#include "Wallet/TransactionStore.hpp"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "Encoding/TextCase.hpp"
#include "Storage/AppStore.hpp"
#include "Storage/HistoryIndex.hpp"
#include "Storage/RecordLog.hpp"
#include "Storage/StoredJson.hpp"
#include "Storage/WalletStorage.hpp"
#include "Wallet/WalletError.hpp"

namespace kovra {
namespace {

// One lock for every writer of the history in the process, whichever store object it uses.
std::mutex& writersLock()
{
    // The mutex is not recursive. Code that holds it must call removePendingLocked() rather than
    // removePending(), and must not call all(), which may lock it too.
    static std::mutex mutex;
    return mutex;
}

bool isListOfObjects(const Json& value)
{
    const JsonArray* list = value.array();
    if (!list) return false;
    // One element that is not an object makes the whole list unreadable, so that no later write
    // drops it silently. An empty list passes.
    for (const auto& element : *list)
        if (!element.isObject()) return false;
    return true;
}

// What a stored value holds: none when nothing is stored (or a JSON null, which holds no records),
// an array of records, or `unreadable`.
struct StoredList {
    bool unreadable = false;
    JsonArray records;
};

StoredList readStored(const WalletStorage& storage, std::string_view key)
{
    auto text = storage.json(key);
    if (!text) {
        // The settings file has a value there that does not decode: not the same as no value.
        if (!WalletStorage::isSensitive(key) && storage.app().contains(key)) return {true, {}};
        return {};
    }
    auto value = StoredJson::parse(text);
    if (!value) return {true, {}};
    if (value->isNull()) return {};
    if (!isListOfObjects(*value)) return {true, {}};
    return {false, std::move(*value->array())};
}

const std::string* textAt(const Json& record, std::string_view name)
{
    const Json* value = record.find(name);
    return value ? value->string() : nullptr;
}

bool hasText(const Json& record, std::string_view name, std::string_view text)
{
    const std::string* value = textAt(record, name);
    return value && *value == text;
}

constexpr const char* unreadableHistory = "The stored transaction history cannot be read, so it was not changed.";

// The history file's records with their revisions folded in, newest first, each with its line's
// place; none when the file cannot be read.
std::optional<std::vector<HistoryIndex::Folded>> foldedLines(const RecordLog& log)
{
    auto lines = log.read();
    if (!lines) return std::nullopt;
    return HistoryIndex::fold(std::move(*lines));
}

std::optional<JsonArray> folded(const RecordLog& log)
{
    auto lines = foldedLines(log);
    if (!lines) return std::nullopt;
    JsonArray records;
    records.reserve(lines->size());
    for (auto& line : *lines) records.push_back(std::move(line.record));
    return records;
}

// The records at the places an index choice gives, with their revisions folded in.
struct Chosen {
    JsonArray records;
    std::vector<std::size_t> places;
    std::vector<bool> latest; // a revision of the record's id reaches it (HistoryIndex::latestOfId)
    // False when what was decoded does not agree with the index (two ids of one key): the caller
    // then reads the whole history.
    bool exact = true;
};

std::optional<Chosen> readFolded(const RecordLog& log, const std::function<std::vector<std::size_t>(const HistoryIndex&)>& choose)
{
    // For each chosen place the log is asked for the record and then its revisions, in one flat
    // list. Places {7, 3}, where 7 has the revisions 9 and 12, give wanted {7, 9, 12, 3} and
    // revisionCounts {2, 0}; the loop below walks the lines by the same counts.
    Chosen out;
    std::vector<std::size_t> revisionCounts;
    auto lines = log.readChosen([&](const HistoryIndex& index) {
        out.places = choose(index);
        // Cleared together with the counts, so that another call of this function would keep the
        // three lists in step.
        out.latest.clear();
        revisionCounts.clear();
        std::vector<std::size_t> wanted;
        for (const std::size_t place : out.places) {
            const auto& revisions = index.revisionsOf(place);
            wanted.push_back(place);
            wanted.insert(wanted.end(), revisions.begin(), revisions.end());
            revisionCounts.push_back(revisions.size());
            out.latest.push_back(index.latestOfId(place));
        }
        return wanted;
    });
    if (!lines) return std::nullopt;
    std::size_t at = 0;
    for (std::size_t i = 0; i < out.places.size(); ++i) {
        Json record = std::move((*lines)[at++]);
        const std::string* idText = textAt(record, "id");
        // Copied, because revise() below changes the record and a pointer into it might not
        // survive that.
        const std::optional<std::string> id = idText ? std::optional<std::string>(*idText) : std::nullopt;
        // The index chooses records, and only those that no revision removed.
        bool kept = !HistoryIndex::revisedId(record);
        for (std::size_t r = 0; r < revisionCounts[i]; ++r) {
            const Json& revision = (*lines)[at++];
            const std::string* revised = HistoryIndex::revisedId(revision);
            // The index matches ids by key, so a revision of another id can turn up here; it is
            // not applied. In the else branch revise() stands on the left of && so that it runs
            // even when kept is already false.
            if (!id || !revised || *revised != *id) out.exact = false;
            else kept = HistoryIndex::revise(record, revision) && kept;
        }
        // The record is still pushed to keep records, places and latest parallel, but the result
        // no longer counts as exact.
        if (!kept) out.exact = false;
        out.records.push_back(std::move(record));
    }
    return out;
}

} // namespace

TransactionStore::TransactionStore(std::shared_ptr<WalletStorage> storage)
    : storage_(std::move(storage))
{
}

// Moves the list in the settings into the history file. True means that nothing is left to move,
// false that one of the two could not be read and neither was changed. The callers hold the
// writers' lock.
bool TransactionStore::migrated() const
{
    AppStore& settings = storage_->app();
    if (!settings.contains(key)) return true;
    auto stored = readStored(*storage_, key);
    if (stored.unreadable) return false;
    if (!stored.records.empty()) {
        auto logged = folded(settings.history());
        if (!logged) return false;
        // The settings value was written after the file (by an earlier version of the
        // application): its records are the newer ones, and win over the file's of the same id.
        std::unordered_set<std::string> ids;
        // The ids are collected first because the next statement moves the records away.
        for (const Json& record : stored.records)
            if (const std::string* id = textAt(record, "id")) ids.insert(*id);
        JsonArray merged = std::move(stored.records);
        for (Json& record : *logged) {
            const std::string* id = textAt(record, "id");
            // Settings {A, B} and file {B, C} become A, B, C, with B from the settings. A record
            // without an id has nothing to be matched by and is kept.
            if (!id || !ids.contains(*id)) merged.push_back(std::move(record));
        }
        settings.history().replace(merged);
    }
    // Removed only after the file is written. If the write throws, the settings list is still
    // there, and the next merge does not double the records that have an id. An empty list or a
    // null is just removed.
    settings.remove(key);
    return true;
}

JsonArray TransactionStore::all() const
{
    // Looked at without the lock, so that reading takes no lock once the list has moved.
    // migrated() looks again under the lock, as another thread may have finished the move
    // meanwhile.
    if (storage_->app().contains(key)) {
        std::lock_guard lock(writersLock());
        // Not moved this time (the history file cannot be read or written): the earlier list is
        // shown, or nothing when it cannot be read either.
        try {
            if (!migrated()) return readStored(*storage_, key).records;
        } catch (const std::exception&) {
            return readStored(*storage_, key).records;
        }
    }
    // An unreadable file shows as an empty list here. Writers must not build on this result, or
    // they would replace the history with nothing; they use folded() and throw.
    return folded(storage_->app().history()).value_or(JsonArray{});
}

void TransactionStore::add(Json record, std::string_view rpc) const
{
    // Checked before the lock is taken and anything is written. A value that is not an object
    // fails in the same way as a missing hash.
    const std::string* hash = record.isObject() ? textAt(record, "hash") : nullptr;
    if (!hash || hash->empty()) throw WalletError("Invalid transaction hash.");
    // Replaces an "rpc" the record may have brought along.
    record.set("rpc", std::string(rpc));
    const std::string* status = textAt(record, "txStatus");
    if (!status || status->empty()) record.set("txStatus", "pending");
    const std::string* idText = textAt(record, "id");
    std::string id = idText ? *idText : std::string();

    std::lock_guard lock(writersLock());
    // A record appended while the older list still waits in the settings would later be merged
    // behind that list as if it were the older one, so the add is refused.
    if (!migrated()) throw WalletError("The stored transaction history cannot be read, so this transaction was not added to it.");
    storage_->app().history().append(record);
    // Comes after the append: if that throws, the pending entry is still there and the transaction
    // is not lost from both places.
    removePendingLocked(id);
}

void TransactionStore::update(const std::function<void(JsonArray&)>& change) const
{
    std::lock_guard lock(writersLock());
    auto list = migrated() ? folded(storage_->app().history()) : std::nullopt;
    if (!list) throw WalletError(unreadableHistory);
    // Runs under the writers' lock, so `change` must not call the store's writers. If it throws,
    // the file keeps its old content, because the replacement comes after it.
    change(*list);
    storage_->app().history().replace(*list);
}

// Shows `decide` the records of the scope, newest first, and carries out the revisions it returns,
// whose `record` is a position in that list. The cheap way appends one line for each revision,
// with `added` in the same append; otherwise the whole list is rewritten. `decide` is called at
// most once, under the writers' lock, so it must not call the store's writers. The result counts
// the revisions, not the added record.
std::size_t TransactionStore::revise(Scope scope, const std::function<std::vector<Revision>(const JsonArray&)>& decide,
                                     const Json* added) const
{
    // Used when the index's choice proved inexact: it picks the scope again from the records' own
    // texts.
    const auto inScope = [scope](const Json& record) {
        return scope == Scope::pending ? hasText(record, "txStatus", "pending") : hasText(record, "type", "swap");
    };
    std::lock_guard lock(writersLock());
    if (!migrated()) throw WalletError(unreadableHistory);
    RecordLog& log = storage_->app().history();
    auto chosen = readFolded(log, [&](const HistoryIndex& index) {
        const auto& places = scope == Scope::pending ? index.pendingPlaces() : index.swapPlaces();
        // The index lists places in stored order, oldest first; reversing them gives the
        // newest-first order of all().
        return std::vector<std::size_t>(places.rbegin(), places.rend());
    });
    if (!chosen) throw WalletError(unreadableHistory);
    std::vector<Revision> revisions;
    if (chosen->exact) {
        revisions = decide(chosen->records);
        // Each revision reaches its record by the record's id: one without an id, or with a later
        // record of the same id (the added one too), is revised by writing the list again.
        const std::string* addedId = added ? textAt(*added, "id") : nullptr;
        std::vector<Json> lines;
        if (added) lines.push_back(*added);
        bool appendable = true;
        for (const Revision& revision : revisions) {
            const std::string* id = textAt(chosen->records.at(revision.record), "id");
            // A revision line names only an id and reaches the latest record that has it. With the
            // same id at places 4 and 9, a line meant for 4 would change 9, so that case leaves
            // for the rewrite. An added record with the id would become the latest one in the same
            // way.
            if (!id || id->empty() || !chosen->latest[revision.record] || (addedId && *addedId == *id)) {
                appendable = false;
                break;
            }
            lines.push_back(revision.remove ? HistoryIndex::removal(*id) : HistoryIndex::revision(*id, revision.fields));
        }
        // Nothing has been written before this point, so leaving the loop early leaves no half of
        // the revisions in the log. No revisions at all also end here, with just the added record,
        // if there is one.
        if (appendable) {
            log.append(lines);
            return revisions.size();
        }
    }
    // Read under the same lock as the choice above, so no writer of this process has moved the
    // lines and the places still hold.
    auto whole = foldedLines(log);
    if (!whole) throw WalletError(unreadableHistory);
    std::vector<std::size_t> targets; // in `whole`, one for each revision
    if (chosen->exact) {
        // Turns a place in the file into a position in `whole`, which differ because revision
        // lines take up places too. at() throws on a place that is missing, rather than letting
        // another record be changed.
        std::unordered_map<std::size_t, std::size_t> byPlace;
        for (std::size_t i = 0; i < whole->size(); ++i) byPlace.emplace((*whole)[i].place, i);
        for (const Revision& revision : revisions) targets.push_back(byPlace.at(chosen->places.at(revision.record)));
    } else {
        // The first choice is dropped and `decide` sees the scope for the first time here; `at`
        // leads from a position in its list back to one in `whole`.
        JsonArray scoped;
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < whole->size(); ++i)
            if (inScope((*whole)[i].record)) {
                scoped.push_back((*whole)[i].record);
                at.push_back(i);
            }
        revisions = decide(scoped);
        for (const Revision& revision : revisions) targets.push_back(at.at(revision.record));
        // Saves rewriting the file when there is nothing to change.
        if (revisions.empty() && !added) return 0;
    }
    // Removals are only marked at first, because erasing at once would shift the positions that
    // later targets refer to.
    std::vector<bool> removed(whole->size(), false);
    for (std::size_t k = 0; k < revisions.size(); ++k) {
        // The target is known by its position, so the revision needs no id. Several revisions of
        // one record are applied in their order, and a removal among them wins.
        if (revisions[k].remove) removed[targets[k]] = true;
        else HistoryIndex::revise((*whole)[targets[k]].record, HistoryIndex::revision("", revisions[k].fields));
    }
    JsonArray list;
    list.reserve(whole->size() + 1);
    // Goes to the front because the list is newest first.
    if (added) list.push_back(*added);
    for (std::size_t i = 0; i < whole->size(); ++i)
        if (!removed[i]) list.push_back(std::move((*whole)[i].record));
    log.replace(list);
    return revisions.size();
}

void TransactionStore::removePending(std::string_view id) const
{
    std::lock_guard lock(writersLock());
    removePendingLocked(id);
}

// The caller holds the writers' lock. The pending list is a value of its own in the wallet
// storage, apart from the history log. Only the first record with the id goes, and an id that is
// not found causes no write.
void TransactionStore::removePendingLocked(std::string_view id) const
{
    auto stored = readStored(*storage_, pendingKey);
    // An unreadable list is left alone; writing here would replace it with an empty one.
    if (stored.unreadable) return;
    auto& records = stored.records;
    for (auto it = records.begin(); it != records.end(); ++it) {
        const std::string* recordId = textAt(*it, "id");
        if (recordId && *recordId == id) {
            records.erase(it);
            // The records are moved out here, so the loop must end at once: its iterators no
            // longer hold.
            storage_->setObject(pendingKey, Json(std::move(records)));
            return;
        }
    }
}

JsonArray TransactionStore::list(std::string_view from, int64_t chainId) const
{
    // Addresses are compared in lower case on both sides, so a checksummed and a plain spelling of
    // one address match.
    const std::string address = TextCase::lower(from);
    JsonArray out;
    for (auto& record : all()) {
        const std::string* sender = textAt(record, "from");
        if (!sender || TextCase::lower(*sender) != address) continue;
        auto chain = number(record.find("chainId"));
        // A record without a readable chain id is left out, whatever chain is asked for.
        if (chain && *chain == static_cast<double>(chainId)) out.push_back(std::move(record));
    }
    return out;
}

JsonArray TransactionStore::listAll(const std::vector<std::string>& from) const
{
    // No addresses match no records, so the history is not read at all.
    if (from.empty()) return {};
    std::unordered_set<std::string> addresses;
    for (const auto& address : from) addresses.insert(TextCase::lower(address));
    JsonArray out;
    for (auto& record : all()) {
        const std::string* sender = textAt(record, "from");
        if (sender && addresses.contains(TextCase::lower(*sender))) out.push_back(std::move(record));
    }
    return out;
}

std::optional<double> TransactionStore::number(const Json* value)
{
    return HistoryIndex::number(value);
}

bool TransactionStore::unmoved() const
{
    // While the settings still hold a list, the log's index does not know its records. The queries
    // then go through all(), which also tries the move again.
    return storage_->app().contains(key);
}

// Gives one part of the owners' records, sorted by time, and the total of all that match. The
// index supplies owner, chain and time, so only the records of the requested part are decoded.
TransactionStore::Page TransactionStore::page(const std::vector<std::string>& from, std::optional<int64_t> chainId,
                                              std::size_t first, std::size_t count) const
{
    if (from.empty()) return {};
    std::vector<std::string> owners;
    for (const auto& address : from) owners.push_back(TextCase::lower(address));
    // Without a chain asked for, every record passes, also one that has no chain id; with one,
    // such a record is left out.
    const auto onChain = [&](bool known, double chain) { return !chainId || (known && chain == static_cast<double>(*chainId)); };
    // Places newest first, sorted as the activity list is (stable by time, largest first), and
    // the part of them asked for.
    const auto cut = [&](std::vector<std::size_t>& places, auto timeAt) {
        // Written so that first + count cannot overflow. With 50 places, first 40 and count 20,
        // end is 40 + min(20, 10) = 50. With first 60, end is 50 and the last erase empties the
        // list, so a page past the end has a total but no records.
        const std::size_t end = first < places.size() ? first + std::min(count, places.size() - first) : places.size();
        // Only the part up to `end` is put in order. partial_sort is not stable, so equal times
        // are settled by the smaller number, which must therefore stand for the newer record.
        std::partial_sort(places.begin(), places.begin() + static_cast<std::ptrdiff_t>(end), places.end(),
                          [&](std::size_t a, std::size_t b) {
                              const double ta = timeAt(a), tb = timeAt(b);
                              return ta > tb || (ta == tb && a < b);
                          });
        // The tail goes first; erasing the head before it would shift the position of `end`.
        places.erase(places.begin() + static_cast<std::ptrdiff_t>(end), places.end());
        places.erase(places.begin(), places.begin() + static_cast<std::ptrdiff_t>(std::min(first, end)));
    };
    // The same page made from the full list, for when the index cannot be used.
    const auto whole = [&] {
        Page out;
        JsonArray records = all();
        std::vector<std::size_t> places;
        for (std::size_t i = 0; i < records.size(); ++i) {
            const std::string* sender = textAt(records[i], "from");
            if (!sender || std::find(owners.begin(), owners.end(), TextCase::lower(*sender)) == owners.end()) continue;
            const auto chain = number(records[i].find("chainId"));
            if (onChain(chain.has_value(), chain.value_or(0))) places.push_back(i);
        }
        // Counted before the cut, so it covers every match and not just this page.
        out.total = places.size();
        cut(places, [&](std::size_t i) { return HistoryIndex::time(records[i]); });
        for (std::size_t i : places) out.records.push_back(std::move(records[i]));
        return out;
    };
    if (unmoved()) return whole();
    Page out;
    auto chosen = readFolded(storage_->app().history(), [&](const HistoryIndex& index) {
        // Owners are compared by the index's numbers. An address the index does not know has no
        // entries there and adds no number.
        std::vector<uint32_t> ids;
        for (const auto& owner : owners)
            if (auto id = index.ownerId(owner)) ids.push_back(*id);
        const auto& entries = index.entries();
        // Newest first, as all() gives them; the place in `places` is the stored order.
        std::vector<std::size_t> places;
        for (std::size_t i = entries.size(); i-- > 0;) {
            const auto& entry = entries[i];
            if (!entry.shown() || !entry.hasOwner || std::find(ids.begin(), ids.end(), entry.owner) == ids.end()) continue;
            if (onChain(entry.hasChain, entry.chain)) places.push_back(i);
        }
        out.total = places.size();
        // In stored order a larger place is newer, the reverse of what cut() needs for equal
        // times. Places {9, 5, 2} of one time get the ranks 0, 1, 2 and stay in that order,
        // whereas sorting the places themselves would give 2, 5, 9.
        std::vector<std::size_t> ranks(places.size());
        for (std::size_t rank = 0; rank < places.size(); ++rank) ranks[rank] = rank;
        cut(ranks, [&](std::size_t rank) { return entries[places[rank]].time; });
        // Each rank is overwritten by the place it stands for, so `ranks` leaves as the list of
        // places to read.
        for (std::size_t& rank : ranks) rank = places[rank];
        return ranks;
    });
    if (!chosen) return {};
    // Starts over with the full list, and the total counted from the index is dropped with the
    // rest of `out`.
    if (!chosen->exact) return whole();
    out.records = std::move(chosen->records);
    return out;
}

// Records whose "txStatus" is "pending", newest first. These come from the history, not from the
// separate list that removePending() edits.
JsonArray TransactionStore::pending() const
{
    const auto whole = [&] {
        JsonArray out;
        for (Json& record : all())
            if (hasText(record, "txStatus", "pending")) out.push_back(std::move(record));
        return out;
    };
    if (unmoved()) return whole();
    auto chosen = readFolded(storage_->app().history(), [](const HistoryIndex& index) {
        const auto& places = index.pendingPlaces();
        return std::vector<std::size_t>(places.rbegin(), places.rend());
    });
    if (!chosen) return {};
    // Inexact means that some decoded line did not fit the index, so the status is checked again
    // on every record.
    return chosen->exact ? std::move(chosen->records) : whole();
}

JsonArray TransactionStore::swaps(std::string_view from) const
{
    const std::string owner = TextCase::lower(from);
    const auto whole = [&] {
        JsonArray out;
        for (Json& record : all()) {
            const std::string* sender = textAt(record, "from");
            // A missing sender counts as "", so that this path and the index path below select the
            // same records.
            if (hasText(record, "type", "swap") && TextCase::lower(sender ? *sender : std::string()) == owner)
                out.push_back(std::move(record));
        }
        return out;
    };
    if (unmoved()) return whole();
    auto chosen = readFolded(storage_->app().history(), [&](const HistoryIndex& index) {
        // None when no indexed record has this sender; then only records without a sender can
        // match, and only for an empty `from`.
        const auto id = index.ownerId(owner);
        std::vector<std::size_t> places;
        const auto& swaps = index.swapPlaces();
        for (auto place = swaps.rbegin(); place != swaps.rend(); ++place) {
            const auto& entry = index.entries()[*place];
            // A record without a sender's text is sent from "" as far as this match goes.
            if (entry.hasOwner ? id && entry.owner == *id : owner.empty()) places.push_back(*place);
        }
        return places;
    });
    if (!chosen) return {};
    return chosen->exact ? std::move(chosen->records) : whole();
}

JsonArray TransactionStore::withHash(std::string_view hash) const
{
    return withText("hash", hash);
}

JsonArray TransactionStore::withId(std::string_view id) const
{
    return withText("id", id);
}

// Serves "hash" and "id" only: in the index path any other field would be looked up as an id. The
// index narrows the search by key, and matching() then compares the texts themselves.
JsonArray TransactionStore::withText(std::string_view field, std::string_view text) const
{
    // The comparison is exact, letter case included, unlike that of addresses.
    const auto matching = [&](JsonArray records) {
        JsonArray out;
        for (Json& record : records)
            if (hasText(record, field, text)) out.push_back(std::move(record));
        return out;
    };
    if (unmoved()) return matching(all());
    const bool byHash = field == "hash";
    // The one key function serves hashes as well as ids, so the result can be compared with either
    // key of an entry.
    const uint64_t wanted = HistoryIndex::idKey(text);
    auto chosen = readFolded(storage_->app().history(), [&](const HistoryIndex& index) {
        std::vector<std::size_t> places;
        const auto& entries = index.entries();
        for (std::size_t i = entries.size(); i-- > 0;) {
            const auto& entry = entries[i];
            // Entries that are not shown are skipped, and one without the field is passed over
            // before its key is looked at.
            if (entry.shown() && (byHash ? entry.hasHash && entry.hashKey == wanted : entry.hasId && entry.idKey == wanted))
                places.push_back(i);
        }
        return places;
    });
    if (!chosen) return {};
    // Equal keys of other texts are passed over.
    return matching(chosen->exact ? std::move(chosen->records) : all());
}

// Builds the record as it is stored. Optional members are left out when they have no value, rather
// than written as null, so a reader has to expect them to be missing.
Json TransferRecord::json() const
{
    JsonObject fields;
    // The hash doubles as the id, so a later revision by id reaches this record, and adding it
    // clears a pending entry stored under the same text.
    fields.set("id", Json(hash));
    fields.set("timestamp", Json(timestamp));
    fields.set("source", Json("extension"));
    fields.set("type", Json(type));
    fields.set("hash", Json(hash));
    fields.set("networkType", Json(networkType));
    fields.set("from", Json(from));
    fields.set("to", Json(to));
    fields.set("amount", Json(amount));
    if (tokenAddress) fields.set("tokenAddress", Json(*tokenAddress));
    fields.set("symbol", Json(symbol));
    fields.set("decimals", Json(decimals));
    fields.set("chainId", Json(chainId));
    fields.set("rpc", Json(rpc));
    fields.set("txStatus", Json(txStatus));
    fields.set("usdValue", Json(usdValue));
    if (nonce) fields.set("nonce", Json(static_cast<unsigned long long>(*nonce)));
    // The block height after which the transaction can no longer land; a pending record without it
    // cannot be judged as lapsed.
    if (lastValidBlockHeight) fields.set("lastValidBlockHeight", Json(static_cast<unsigned long long>(*lastValidBlockHeight)));
    // The three fee members go together, because the amount means nothing without its coin and
    // decimals.
    if (fee) {
        fields.set("fee", Json(*fee));
        fields.set("feeSymbol", Json(feeSymbol));
        fields.set("feeDecimals", Json(feeDecimals));
    }
    return Json(std::move(fields));
}

} // namespace kovra
