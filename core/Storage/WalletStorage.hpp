#pragma once
// The single entry point for persisted values. A key in LegacyStorage::sensitiveKeys ("wallets",
// "mnemonic", "login", compared exactly) goes to the keychain store, every other key to the
// settings file, where a "." in the key nests the value. "appPassword" lives in the keychain
// store but is not routed there: its owner uses `secure()` directly.
//
// Reads never fail (every problem reads as none); writes report the chosen store's error.
// Safe to use from several threads: each store guards its own file and keychain calls, so a slow
// key derivation for a sensitive value never holds up a settings read.
#include <memory>
#include <optional>
#include <string_view>

#include "Storage/AppStore.hpp"
#include "Storage/SecureStore.hpp"

namespace kovra {

class WalletStorage {
public:
    WalletStorage(std::shared_ptr<AppStore> app, std::shared_ptr<SecureStore> secure);

    AppStore& app() const noexcept { return *app_; }
    SecureStore& secure() const noexcept { return *secure_; }

    static bool isSensitive(std::string_view key);

    std::optional<SecretBytes> json(std::string_view key) const;
    void setJSON(std::string_view key, BytesView json) const;
    std::optional<Json> object(std::string_view key) const;
    void setObject(std::string_view key, const Json& value) const;
    // A sensitive key deletes its keychain item (a missing one is no error); any other key
    // removes the member and saves the file, also when there was none.
    void remove(std::string_view key) const;

    // Records with `static T fromJson(const Json&)` (throwing on a bad shape) and `Json toJson()`.
    template <typename T>
    std::optional<T> get(std::string_view key) const
    {
        return isSensitive(key) ? secure_->get<T>(key) : app_->get<T>(key);
    }
    // The JSON tree between a record and its text is wiped: it may hold the record's secrets.
    template <typename T>
    void set(std::string_view key, const T& value) const
    {
        Json tree = value.toJson();
        JsonWipe wipe(tree);
        setObject(key, tree);
    }

private:
    std::shared_ptr<AppStore> app_;
    std::shared_ptr<SecureStore> secure_;
};

} // namespace kovra
