/*
 * Converts pending payment records to and from JSON and keeps them in one stored map, reached only
 * through the store's read and write functions. Each operation takes the mutex, reads the stored
 * bytes afresh and decodes the whole map; put and keepUnfinished then build a new object from it
 * and write that back whole. Decoding is all or nothing: one record that fails makes the whole map
 * undecodable, and then neither of them writes.
 */
#include "Storage/P2PPayment.hpp"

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
    // The test is for a missing result, not for the number itself, so a stored 0 passes.
    if (!value) throw JsonError("pending payment: " + std::string(key) + " is not an integer");
    return *value;
}

bool boolean(const JsonObject& object, std::string_view key)
{
    auto value = required(object, key).boolean();
    // Likewise a stored false passes; it is refused only when the member holds no Boolean.
    if (!value) throw JsonError("pending payment: " + std::string(key) + " is not a Boolean");
    return *value;
}

// None for absent bytes; throws JsonError for bytes that are not an object of records.
std::map<std::string, Pending> decodeMap(const std::optional<Bytes>& bytes)
{
    std::map<std::string, Pending> records;
    if (!bytes) return records;
    Json json = Json::parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    const JsonObject* object = json.object();
    if (!object) throw JsonError("pending payments: not an object");
    // The first record that does not decode throws out of the loop, so a caller gets the full map
    // or nothing.
    for (const auto& member : *object) records.insert_or_assign(member.key, Pending::fromJson(member.value));
    return records;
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
    // An absent member and a null one both leave lastError empty. toJson omits an empty lastError,
    // so such a record reads back equal.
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

// Both functions capture the shared pointer, so the settings store lives as long as they do. A key
// with no value becomes nullopt, which decodeMap takes as no records yet, not as an error.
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
    // The two functions share this one optional, and their captures keep it alive after the call
    // returns.
    auto held = std::make_shared<std::optional<Bytes>>();
    return std::make_shared<Store>([held] { return *held; }, [held](const Bytes& bytes) { *held = bytes; });
}

std::optional<Pending> Store::get(const std::string& paymentUuid) const
{
    std::lock_guard lock(mutex_);
    try {
        auto records = decodeMap(read_());
        auto found = records.find(paymentUuid);
        if (found != records.end()) return found->second;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

int Store::keepUnfinished()
{
    std::lock_guard lock(mutex_);
    std::map<std::string, Pending> records;
    try {
        records = decodeMap(read_());
    } catch (const std::exception&) {
        return -1;
    }
    JsonObject kept;
    for (const auto& [uuid, record] : records)
        if (!record.done && !record.signedTx.empty()) kept.set(uuid, record.toJson());
    int count = static_cast<int>(kept.size());
    // Equal sizes mean nothing was dropped, so the write is skipped. Of five records, two done and
    // one unsigned, two are kept and written. This stands outside the try so that a write error
    // reaches the caller.
    if (count != static_cast<int>(records.size())) write_(toBytes(Json(std::move(kept)).dump()));
    return count;
}

void Store::put(const Pending& pending)
{
    // The lock spans both the read and the write: two puts starting from the same old map would
    // otherwise lose one of the new records.
    std::lock_guard lock(mutex_);
    try {
        auto records = decodeMap(read_());
        records.insert_or_assign(pending.paymentUuid, pending);
        JsonObject object;
        for (const auto& [uuid, record] : records) object.set(uuid, record.toJson());
        write_(toBytes(Json(std::move(object)).dump()));
    } catch (const std::exception&) {
        // Undecodable stored records are kept rather than replaced; write errors are the store's.
    }
}

} // namespace kovra::P2PPayment
