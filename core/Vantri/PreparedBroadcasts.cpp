/*
 * Keeps signed transactions under an action name so they can be found again, either in the
 * settings store or in memory. In the store all records share one JSON object: each call reads and
 * checks it whole, and a change writes it back. A mutex covers each complete call, so a read and
 * the write that follows it act as one step.
 */
#include "Vantri/PreparedBroadcasts.hpp"

#include "Storage/AppStore.hpp"

namespace kovra {
namespace {

const std::string& text(const Json& value, std::string_view key)
{
    const Json* member = value.find(key);
    // Empty text counts as missing, so a record needs its path, hash, raw and from filled before
    // it is stored, or later reads will fail.
    if (!member || !member->string() || member->string()->empty())
        throw JsonError("prepared broadcast: missing or mistyped \"" + std::string(key) + "\"");
    return *member->string();
}

uint64_t whole(const Json& value, std::string_view key)
{
    const Json* member = value.find(key);
    auto number = member ? member->exactUInt64() : std::nullopt;
    if (!number) throw JsonError("prepared broadcast: missing or mistyped \"" + std::string(key) + "\"");
    return *number;
}

Error unreadable()
{
    return Error("Kovra cannot read its record of sent portal transactions, so it signs nothing now. Try again, "
                 "or check the settings file.");
}

} // namespace

Json PreparedBroadcast::toJson() const
{
    Json out = Json::emptyObject();
    out.set("path", path);
    out.set("hash", hash);
    out.set("raw", raw);
    out.set("chainId", chainId);
    out.set("from", from);
    out.set("nonce", nonce);
    out.set("sentAt", sentAt);
    return out;
}

PreparedBroadcast PreparedBroadcast::fromJson(const Json& value)
{
    if (!value.isObject()) throw JsonError("prepared broadcast: not an object");
    PreparedBroadcast record;
    record.path = text(value, "path");
    record.hash = text(value, "hash");
    record.raw = text(value, "raw");
    record.chainId = whole(value, "chainId");
    record.from = text(value, "from");
    record.nonce = whole(value, "nonce");
    // Read as an unsigned number first, so only times of zero or later can be read back.
    record.sentAt = static_cast<int64_t>(whole(value, "sentAt"));
    return record;
}

AppStorePreparedBroadcasts::AppStorePreparedBroadcasts(std::shared_ptr<AppStore> store) : store_(std::move(store)) {}

// Takes no lock itself; find, put and remove call it while holding the mutex.
JsonObject AppStorePreparedBroadcasts::read() const
{
    if (!store_->contains(key)) return {};
    auto stored = store_->object(key);
    if (!stored || !stored->isObject()) throw unreadable();
    // Every record is checked, not just the one asked for, so a single unreadable entry stops
    // find, put and remove for all actions. Ignoring it could hide a transaction that was already
    // sent.
    for (const auto& member : *stored->object()) {
        try {
            PreparedBroadcast::fromJson(member.value);
        } catch (const JsonError&) {
            throw unreadable();
        }
    }
    return *stored->object();
}

std::optional<PreparedBroadcast> AppStorePreparedBroadcasts::find(std::string_view action) const
{
    std::lock_guard lock(mutex_);
    const JsonObject records = read();
    const Json* record = records.find(action);
    if (!record) return std::nullopt;
    // read() has already parsed this same record without an error.
    return PreparedBroadcast::fromJson(*record);
}

void AppStorePreparedBroadcasts::put(std::string_view action, const PreparedBroadcast& record)
{
    std::lock_guard lock(mutex_);
    // Reading first keeps the records of other actions, and throws before anything is written when
    // the stored data cannot be read. An existing record for this action is replaced.
    JsonObject records = read();
    records.set(std::string(action), record.toJson());
    store_->setObject(key, Json(std::move(records)));
}

void AppStorePreparedBroadcasts::remove(std::string_view action)
{
    std::lock_guard lock(mutex_);
    JsonObject records = read();
    // An unknown action changes nothing, so nothing is written.
    if (!records.erase(action)) return;
    // With the last record gone the key itself is removed, and read() then takes its early return.
    if (records.empty()) store_->remove(key);
    else store_->setObject(key, Json(std::move(records)));
}

std::optional<PreparedBroadcast> MemoryPreparedBroadcasts::find(std::string_view action) const
{
    std::lock_guard lock(mutex_);
    auto found = records_.find(action);
    if (found == records_.end()) return std::nullopt;
    // Returns a copy, so the caller can use it after the lock is released.
    return found->second;
}

void MemoryPreparedBroadcasts::put(std::string_view action, const PreparedBroadcast& record)
{
    std::lock_guard lock(mutex_);
    // Replaces an earlier record for the action, as the version over the settings store does.
    records_.insert_or_assign(std::string(action), record);
}

void MemoryPreparedBroadcasts::remove(std::string_view action)
{
    std::lock_guard lock(mutex_);
    auto found = records_.find(action);
    if (found != records_.end()) records_.erase(found);
}

} // namespace kovra
