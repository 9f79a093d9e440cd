#pragma once
// The settings file "kovra-desktop-store.json": every value that is not a secret, each kept as the
// safe-storage "enc:" text of its JSON text (the format of the earlier application, which also
// kept some values as "plain:" text or bare text; those are read too). Keys are key paths of the
// file. Reads never fail: a missing or undecodable value reads as none. Every change is saved at
// once. Safe to use from several threads.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Encoding/Json.hpp"
#include "Storage/ElectronStoreFile.hpp"
#include "Storage/KeyedLog.hpp"
#include "Storage/RecordLog.hpp"
#include "Storage/SafeStorage.hpp"

namespace kovra {

class SecretStore;

class AppStore {
public:
    // Loads "kovra-desktop-store.json" from the folder, then the safe-storage password from the
    // keychain (StorageKeys: created only for a folder that holds nothing made with one). A file
    // that cannot be read or parsed fails before the keychain is touched, and is left as it is.
    static std::unique_ptr<AppStore> open(const std::filesystem::path& folder, SecretStore& keychain);

    AppStore(ElectronStoreFile file, SafeStorage safeStorage);
    AppStore(const AppStore&) = delete;
    AppStore& operator=(const AppStore&) = delete;

    // The stored JSON text (not checked to be JSON), or none.
    std::optional<SecretBytes> json(std::string_view key) const;
    // Encrypts, stores and saves. When the save fails, nothing changes, in memory either.
    void setJSON(std::string_view key, BytesView json);

    // The stored value parsed, a bare string, number, Boolean or null included.
    std::optional<Json> object(std::string_view key) const;
    void setObject(std::string_view key, const Json& value);
    // Stores every value and saves once: all of them, or none when one is refused or the save fails.
    void setObjects(const std::vector<std::pair<std::string, Json>>& values);

    // Records with `static T fromJson(const Json&)` (throwing on a bad shape) and `Json toJson()`.
    template <typename T>
    std::optional<T> get(std::string_view key) const;
    template <typename T>
    void set(std::string_view key, const T& value)
    {
        setObject(key, value.toJson());
    }

    // Whether anything is stored at the key, readable or not: tells a missing value from one that
    // json() cannot decode, so that its owner does not write over it.
    bool contains(std::string_view key) const;
    // A stored list for its owner to change: empty when none (or null) is stored; none when what is
    // stored does not decode as a list whose every element `fits`, which its owner then must not
    // write over.
    std::optional<JsonArray> listToChange(std::string_view key, bool (*fits)(const Json& element)) const;

    // The key paths of every stored value, sorted.
    std::vector<std::string> keys() const;
    void remove(std::string_view key);
    // Removes every value whose key path, or whose decoded JSON text (none when it cannot be
    // decoded), matches, with the objects this leaves empty; saves once. The number removed.
    using Match = std::function<bool(std::string_view key, const std::optional<SecretBytes>& json)>;
    std::size_t removeWhere(const Match& matches);
    void clear();

    // The data folder the settings file is in.
    std::filesystem::path folder() const { return file_.url().parent_path(); }

    // The transaction history's file beside the settings file, under the same cipher: a list
    // that grows by appends and is never held up by the settings file's lock (nor holds it up).
    RecordLog& history() const noexcept { return *history_; }
    // The token tables' file beside the settings file, under the same cipher: a change appends
    // only what it changes, so that its cost does not grow with the number of accounts.
    KeyedLog& tables() const noexcept { return *tables_; }

private:
    mutable std::mutex mutex_;
    ElectronStoreFile file_;
    SafeStorage safeStorage_;
    std::unique_ptr<RecordLog> history_;
    std::unique_ptr<KeyedLog> tables_;
};

template <typename T>
std::optional<T> AppStore::get(std::string_view key) const
{
    auto value = object(key);
    if (!value) return std::nullopt;
    try {
        return T::fromJson(*value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace kovra
