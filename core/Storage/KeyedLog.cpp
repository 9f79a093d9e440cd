#include "Storage/KeyedLog.hpp"

#include <cerrno>

#include "Storage/FileError.hpp"

namespace kovra {

KeyedLog::KeyedLog(std::filesystem::path file, const SafeStorage& cipher)
    : log_(std::move(file), cipher)
{
}

const KeyedLog::Loaded* KeyedLog::loadLocked() const
{
    if (loaded_) return &*loaded_;
    auto records = log_.read();
    if (!records) return nullptr;
    Loaded loaded;
    // Newest first: folded from the oldest, so that the last value of a key wins.
    for (auto record = records->rbegin(); record != records->rend(); ++record) {
        for (const JsonMember& member : *record->object()) {
            if (member.value.isNull()) loaded.values.erase(member.key);
            else loaded.values.insert_or_assign(member.key, member.value);
        }
    }
    loaded.records = records->size();
    loaded_ = std::move(loaded);
    return &*loaded_;
}

std::optional<std::map<std::string, Json, std::less<>>> KeyedLog::values() const
{
    std::lock_guard lock(mutex_);
    const Loaded* loaded = loadLocked();
    if (!loaded) return std::nullopt;
    return loaded->values;
}

std::optional<Json> KeyedLog::value(std::string_view key) const
{
    std::lock_guard lock(mutex_);
    const Loaded* loaded = loadLocked();
    if (!loaded) return std::nullopt;
    auto found = loaded->values.find(key);
    if (found == loaded->values.end()) return std::nullopt;
    return found->second;
}

bool KeyedLog::readable() const
{
    std::lock_guard lock(mutex_);
    return loadLocked() != nullptr;
}

void KeyedLog::set(const std::vector<std::pair<std::string, Json>>& values)
{
    if (values.empty()) return;
    std::lock_guard lock(mutex_);
    if (!loadLocked()) throw FileError("cannot read", log_.file(), EIO);
    auto apply = [&values](std::map<std::string, Json, std::less<>>& map) {
        for (const auto& [key, value] : values) {
            if (value.isNull()) map.erase(key);
            else map.insert_or_assign(key, value);
        }
    };
    if (loaded_->records + 1 > 2 * loaded_->values.size() + 16) {
        // Mostly values that no longer count: the file becomes the one record of what does.
        auto changed = loaded_->values;
        apply(changed);
        JsonObject all;
        for (const auto& [key, value] : changed) all.set(key, value);
        log_.replace(JsonArray{Json(std::move(all))});
        loaded_ = Loaded{std::move(changed), 1};
        return;
    }
    JsonObject record;
    for (const auto& [key, value] : values) record.set(key, value);
    try {
        log_.append(Json(std::move(record)));
    } catch (const FileError&) {
        // The line may be there in whole or in part: what the file holds is read again.
        loaded_.reset();
        throw;
    }
    apply(loaded_->values);
    ++loaded_->records;
}

void KeyedLog::remove()
{
    std::lock_guard lock(mutex_);
    log_.remove();
    loaded_.reset();
}

} // namespace kovra
