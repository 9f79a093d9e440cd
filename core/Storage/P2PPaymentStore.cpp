/*
 * Keeps pending payment records in one stored JSON object and decodes them one at a time, so a
 * damaged record does not hide the others. Under the mutex, load turns the stored bytes into raw
 * members and a readable flag; the operations decode the members they need, and the changing ones
 * write the whole object back. Members that were not touched go back as they were loaded. A
 * separate set of mutexes, one per payment, lets callers serialise longer work without blocking
 * the store's own operations.
 */
#include "Storage/P2PPaymentStore.hpp"

#include <map>

#include "Storage/AppStore.hpp"

namespace kovra::P2PPayment {

namespace {

const Json& required(const JsonObject& object, std::string_view key)
{
    const Json* value = object.find(key);
    if (!value) throw JsonError("pending payment: missing " + std::string(key));
    return *value;
}

std::string text(const JsonObject& object, std::string_view key)
{
    const std::string* value = required(object, key).string();
    if (!value) throw JsonError("pending payment: " + std::string(key) + " is not a text");
    return *value;
}

int64_t integer(const JsonObject& object, std::string_view key)
{
    auto value = required(object, key).exactInt64();
    if (!value) throw JsonError("pending payment: " + std::string(key) + " is not an integer");
    return *value;
}

bool boolean(const JsonObject& object, std::string_view key)
{
    auto value = required(object, key).boolean();
    if (!value) throw JsonError("pending payment: " + std::string(key) + " is not a Boolean");
    return *value;
}

// The record of a stored member; none when it does not decode.
std::optional<Pending> decoded(const Json& member)
{
    // Turning the error into none lets each caller decide: listing skips such a record, while put,
    // update and remove refuse to touch it.
    try {
        return Pending::fromJson(member);
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

} // namespace

Pending Pending::fromJson(const Json& json)
{
    const JsonObject* object = json.object();
    if (!object) throw JsonError("pending payment: not an object");
    Pending pending;
    pending.paymentUuid = text(*object, "paymentUuid");
    pending.buyer = text(*object, "buyer");
    pending.token = text(*object, "token");
    pending.payTo = text(*object, "payTo");
    pending.chainId = integer(*object, "chainId");
    pending.grossWei = text(*object, "grossWei");
    pending.txHash = text(*object, "txHash");
    pending.signedTx = text(*object, "signedTx");
    pending.createdAt = integer(*object, "createdAt");
    pending.broadcast = boolean(*object, "broadcast");
    pending.registered = boolean(*object, "registered");
    pending.done = boolean(*object, "done");
    // Null is treated like an absent member; a value of another type fails the whole record.
    if (const Json* lastError = object->find("lastError"); lastError && !lastError->isNull()) {
        if (!lastError->string()) throw JsonError("pending payment: lastError is not a text");
        pending.lastError = *lastError->string();
    }
    return pending;
}

Json Pending::toJson() const
{
    JsonObject object;
    object.set("paymentUuid", paymentUuid);
    object.set("buyer", buyer);
    object.set("token", token);
    object.set("payTo", payTo);
    object.set("chainId", chainId);
    object.set("grossWei", grossWei);
    object.set("txHash", txHash);
    object.set("signedTx", signedTx);
    object.set("createdAt", createdAt);
    object.set("broadcast", broadcast);
    object.set("registered", registered);
    object.set("done", done);
    if (lastError) object.set("lastError", *lastError);
    return Json(std::move(object));
}

Store::Store(Read read, Write write) : read_(std::move(read)), write_(std::move(write)) {}

Store::Store(std::shared_ptr<AppStore> app)
    : Store(
          [app]() -> std::optional<Bytes> {
              auto json = app->json(storeKey);
              if (!json) return std::nullopt;
              return Bytes(json->begin(), json->end());
          },
          [app](const Bytes& bytes) { app->setJSON(storeKey, bytes); })
{
}

std::shared_ptr<Store> Store::memory()
{
    // Starts without bytes, which load reports as readable and empty, so a first put succeeds.
    auto held = std::make_shared<std::optional<Bytes>>();
    return std::make_shared<Store>([held] { return *held; }, [held](const Bytes& bytes) { *held = bytes; });
}

// Separates nothing stored (readable, no members) from a value that cannot be used (not readable,
// no members). Because members stays empty in the second case, get, update and remove find no
// record and need no check of the flag; put and keepUnfinished must check it, or they would treat
// the value as an empty map.
Store::Stored Store::load() const
{
    Stored stored;
    std::optional<Bytes> bytes;
    try {
        bytes = read_();
    } catch (const std::exception&) {
        stored.readable = false;
        return stored;
    }
    if (!bytes) return stored;
    try {
        Json json = Json::parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        if (JsonObject* object = json.object()) stored.members = std::move(*object);
        else stored.readable = false;
    } catch (const JsonError&) {
        stored.readable = false;
    }
    return stored;
}

// Reports a failed write as false instead of throwing. The caller must hold the mutex from its
// load to this call, or a change stored in between would be overwritten.
bool Store::save(const JsonObject& members)
{
    try {
        write_(toBytes(Json(members).dump()));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<Pending> Store::get(const std::string& paymentUuid) const
{
    std::lock_guard lock(mutex_);
    const Stored stored = load();
    const Json* member = stored.members.find(paymentUuid);
    return member ? decoded(*member) : std::nullopt;
}

std::vector<Pending> Store::all() const
{
    std::lock_guard lock(mutex_);
    std::vector<Pending> records;
    // The loop's range is a member of the temporary that load returns, which keeps the whole
    // temporary alive until the loop ends.
    for (const JsonMember& member : load().members)
        if (auto record = decoded(member.value)) records.push_back(std::move(*record));
    return records;
}

std::vector<Pending> Store::resumable() const
{
    // all takes the mutex itself, and it is not recursive, so it must not be held here. The filter
    // works on the returned copies.
    std::vector<Pending> records = all();
    std::erase_if(records, [](const Pending& record) { return record.done; });
    return records;
}

bool Store::put(const Pending& pending)
{
    std::lock_guard lock(mutex_);
    Stored stored = load();
    if (!stored.readable) return false;
    // A member that exists but does not decode blocks the put, since setting it would destroy what
    // is stored there.
    if (const Json* there = stored.members.find(pending.paymentUuid); there && !decoded(*there)) return false;
    stored.members.set(pending.paymentUuid, pending.toJson());
    return save(stored.members);
}

std::optional<Pending> Store::update(const std::string& paymentUuid, const Change& change)
{
    std::lock_guard lock(mutex_);
    Stored stored = load();
    const Json* there = stored.members.find(paymentUuid);
    auto record = there ? decoded(*there) : std::nullopt;
    if (!record) return std::nullopt;
    // Runs with the mutex held, so a change that called the store would deadlock. If it throws,
    // nothing has been written. The record goes back under the key passed in, even if the change
    // altered its paymentUuid.
    change(*record);
    stored.members.set(paymentUuid, record->toJson());
    if (!save(stored.members)) return std::nullopt;
    return record;
}

bool Store::remove(const std::string& paymentUuid)
{
    std::lock_guard lock(mutex_);
    Stored stored = load();
    const Json* there = stored.members.find(paymentUuid);
    // An unreadable record is kept: only a record that was read can be known to be finished.
    if (!there || !decoded(*there)) return false;
    stored.members.erase(paymentUuid);
    return save(stored.members);
}

int Store::keepUnfinished()
{
    std::lock_guard lock(mutex_);
    Stored stored = load();
    if (!stored.readable) return -1;
    JsonObject kept;
    for (const JsonMember& member : stored.members) {
        auto record = decoded(member.value);
        // Copies the stored value rather than re-encoding the record, which also works for one
        // that does not decode. Of four members, one done, one unsigned, one signed and open, one
        // undecodable, the last two are kept.
        if (!record || (!record->done && !record->signedTx.empty())) kept.set(member.key, member.value);
    }
    int count = static_cast<int>(kept.size());
    // Calls write_ directly because save would swallow the error that the caller is to receive.
    if (kept.size() != stored.members.size()) write_(toBytes(Json(std::move(kept)).dump()));
    return count;
}

// holdsMutex_ covers only the lookup and is released before the payment's mutex is awaited;
// otherwise one long payment would stall hold for every other uuid. Slots are not erased, so later
// calls for a uuid meet the same mutex. The returned lock must be released before the store is
// destroyed.
std::unique_lock<std::mutex> Store::hold(const std::string& paymentUuid)
{
    std::shared_ptr<std::mutex> held;
    {
        std::lock_guard lock(holdsMutex_);
        auto& slot = holds_[paymentUuid];
        if (!slot) slot = std::make_shared<std::mutex>();
        held = slot;
    }
    // The map keeps the mutex alive for the store's life; the lock refers to it there.
    return std::unique_lock<std::mutex>(*held);
}

} // namespace kovra::P2PPayment
