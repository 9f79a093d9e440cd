/*
 * Keeps JSON values in one settings file, each encrypted as a string of its own, so that reading
 * one does not decode the others. Writers encrypt first, then hold mutex_ while they change file_
 * and save it. The mutex is not recursive, so code that holds it works on file_ directly and must
 * not call json() or contains(). The history and token-table logs use the same cipher but are
 * reached without this lock.
 */
#include "Storage/AppStore.hpp"

#include <algorithm>

#include "Storage/LegacyStorage.hpp"
#include "Storage/StorageKeys.hpp"
#include "Storage/StoredJson.hpp"

namespace kovra {

std::unique_ptr<AppStore> AppStore::open(const std::filesystem::path& folder, SecretStore& keychain)
{
    ElectronStoreFile file(folder / LegacyStorage::settingsFileName);
    // The password lookup is given &file, so file must be loaded before this and moved from only
    // afterwards.
    SafeStorage cipher(StorageKeys::safeStoragePassword(keychain, {folder, &file, nullptr}));
    return std::make_unique<AppStore>(std::move(file), std::move(cipher));
}

// Members initialize in declaration order, so file_ and safeStorage_ must stay declared before the
// two logs, which take their paths and cipher from them; the parameters are already moved from by
// then.
AppStore::AppStore(ElectronStoreFile file, SafeStorage safeStorage)
    : file_(std::move(file))
    , safeStorage_(std::move(safeStorage))
    , history_(std::make_unique<RecordLog>(file_.url().parent_path() / LegacyStorage::historyFileName, safeStorage_,
                                           file_.url().parent_path() / LegacyStorage::historyIndexFileName))
    , tables_(std::make_unique<KeyedLog>(file_.url().parent_path() / LegacyStorage::tokenTablesFileName, safeStorage_))
{
}

std::optional<SecretBytes> AppStore::json(std::string_view key) const
{
    // Decoded in place: a large value (the transaction history) is not copied first.
    std::lock_guard lock(mutex_);
    const Json* member = file_.find(key);
    if (!member || !member->isString()) return std::nullopt;
    try {
        return safeStorage_.decodeValue(*member->string());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void AppStore::setJSON(std::string_view key, BytesView json)
{
    // Encrypted before locking, so other threads are not held up meanwhile and a failure here
    // leaves file_ untouched.
    std::string value = safeStorage_.encodeValue(json);
    std::lock_guard lock(mutex_);
    file_.set(key, std::move(value));
    file_.save();
}

std::optional<Json> AppStore::object(std::string_view key) const
{
    return StoredJson::parse(json(key));
}

void AppStore::setObject(std::string_view key, const Json& value)
{
    SecretString text = StoredJson::text(value);
    setJSON(key, text.bytes());
}

void AppStore::setObjects(const std::vector<std::pair<std::string, Json>>& values)
{
    if (values.empty()) return;
    // Every value is encoded before the first is set, so one that cannot be encoded stops the call
    // with file_ unchanged.
    std::vector<std::string> encoded;
    encoded.reserve(values.size());
    for (const auto& [key, value] : values) {
        SecretString text = StoredJson::text(value);
        encoded.push_back(safeStorage_.encodeValue(text.bytes()));
    }
    std::lock_guard lock(mutex_);
    try {
        for (std::size_t i = 0; i < values.size(); ++i) file_.set(values[i].first, std::move(encoded[i]));
    } catch (...) {
        // Undoes the values already set when a later one is refused.
        file_.revert();
        throw;
    }
    file_.save();
}

bool AppStore::contains(std::string_view key) const
{
    std::lock_guard lock(mutex_);
    return file_.value(key).has_value();
}

std::optional<JsonArray> AppStore::listToChange(std::string_view key, bool (*fits)(const Json& element)) const
{
    auto text = json(key);
    if (!text) {
        // json() gives none both for a missing value and for an unreadable one; contains() tells
        // them apart. Both lock for themselves, so mutex_ must not be held here.
        if (contains(key)) return std::nullopt;
        return JsonArray{};
    }
    auto stored = StoredJson::parse(text);
    if (!stored) return std::nullopt;
    if (stored->isNull()) return JsonArray{};
    JsonArray* list = stored->array();
    // A stored {} gives none, as does a list with one element that does not fit, whereas [] passes
    // as an empty list.
    if (!list || !std::all_of(list->begin(), list->end(), fits)) return std::nullopt;
    return std::move(*list);
}

std::vector<std::string> AppStore::keys() const
{
    std::vector<std::string> keys;
    std::lock_guard lock(mutex_);
    for (auto& [path, value] : file_.entries()) keys.push_back(path);
    return keys;
}

void AppStore::remove(std::string_view key)
{
    std::lock_guard lock(mutex_);
    file_.remove(key);
    file_.save();
}

// matches runs with mutex_ held, so it must not call back into this store, which would deadlock.
std::size_t AppStore::removeWhere(const Match& matches)
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> doomed;
    for (auto& [key, value] : file_.entries()) {
        // Stays none for a value that is not a string or does not decode; matches is still asked
        // and can decide by the key.
        std::optional<SecretBytes> json;
        if (const std::string* text = value.string()) {
            try {
                json = safeStorage_.decodeValue(*text);
            } catch (const std::exception&) {
            }
        }
        if (matches(key, json)) doomed.push_back(key);
    }
    if (doomed.empty()) return 0;
    // Removal waits until the walk over the entries is done, and a single save covers all of the
    // keys.
    for (const auto& key : doomed) file_.removeWithEmptyParents(key);
    file_.save();
    return doomed.size();
}

void AppStore::clear()
{
    std::lock_guard lock(mutex_);
    file_.removeAll();
    file_.save();
}

} // namespace kovra
