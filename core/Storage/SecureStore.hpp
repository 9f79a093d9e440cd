#pragma once
// The keychain store of the sensitive values ("wallets", "mnemonic", "login", "appPassword"). Each
// value is one item of the service whose data is a "v3:" envelope of its JSON text under the
// installation's master secret, itself the item "corqik-yaxfwmo-ykufwz" of the same service.
//
// The master secret is created only by a write, and only when the store cleanly answers that
// there is none and holds no item sealed under one: a read never creates it, a keychain that
// cannot answer (an error, a locked item) makes the write fail instead of replacing a secret that
// still exists, and items whose secret is gone make it fail with KeysMissingError. Outside a
// KeyScope nothing is cached: every read and write derives its key anew (100,000 rounds of PBKDF2).
//
// Safe to use from several threads: calls to the secret store are serialised, key derivation
// runs outside the lock.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Base/Bytes.hpp"
#include "Encoding/Json.hpp"
#include "Storage/WalletCrypto.hpp"

namespace kovra {

class SecretStore;

class SecureStore {
public:
    SecureStore(std::shared_ptr<SecretStore> keychain, std::string service);
    SecureStore(const SecureStore&) = delete;
    SecureStore& operator=(const SecureStore&) = delete;

    const std::string& service() const noexcept { return service_; }

    // One operation of the calling thread that reads items and writes them back: while the scope
    // lives, each envelope key is derived once, and an item written after it was read is sealed
    // under the salt it was read with (and a fresh IV), so the write derives nothing. The keys are
    // wiped when the scope ends. Scopes of one thread nest; the outermost one keeps the keys.
    class KeyScope {
    public:
        explicit KeyScope(SecureStore& store);
        ~KeyScope();
        KeyScope(const KeyScope&) = delete;
        KeyScope& operator=(const KeyScope&) = delete;

    private:
        friend class SecureStore;
        SecureStore& store_;
        KeyScope* outer_;
        WalletCrypto::KeyCache keys_;
        std::vector<std::pair<std::string, Bytes>> salts_; // item, salt of its envelope
    };

    // The value's JSON text; none only when the store cleanly has no such item. Throws
    // KeychainError when the store cannot answer, and CryptoError when the item is there but does
    // not open (no master secret, a damaged envelope): callers that would act on "none" use this.
    std::optional<SecretBytes> read(std::string_view key);
    // The same, with every failure read as none: for display, never for deciding to write.
    std::optional<SecretBytes> json(std::string_view key);
    // Whether the store holds the item, readable or not. Throws KeychainError when it cannot
    // answer (exists() would read that as false).
    bool contains(std::string_view key);
    // Throws CryptoError "JSON is not UTF-8", the secret store's errors and WalletCrypto's.
    void setJSON(std::string_view key, BytesView json);

    std::optional<Json> object(std::string_view key);
    void setObject(std::string_view key, const Json& value);

    // Records with `static T fromJson(const Json&)` (throwing on a bad shape) and `Json toJson()`.
    // The JSON tree between the record and its text is wiped both ways: it holds the secrets too.
    template <typename T>
    std::optional<T> get(std::string_view key);
    template <typename T>
    void set(std::string_view key, const T& value)
    {
        Json tree = value.toJson();
        JsonWipe wipe(tree);
        setObject(key, tree);
    }

    // True also when the item cannot be decrypted.
    bool exists(std::string_view key);
    void remove(std::string_view key);
    // Removes the keys in order, stopping at the first error, then the master secret.
    void clear(const std::vector<std::string>& keys);

    // The master secret, created when the store cleanly has none and holds no sealed item.
    SecretString masterSecret();

private:
    // Whether an item sealed under a master secret ("wallets", "mnemonic", "login", "appPassword")
    // is stored; throws when the store cannot answer. The caller holds the lock.
    bool holdsSealedItems();
    // Read-only: none only on a clean "not found". Throws the store's error, and CryptoError for an
    // item that is not UTF-8 text (it is kept, never replaced).
    std::optional<SecretString> existingMasterSecret();
    // The calling thread's innermost scope over this store, if any.
    KeyScope* scope() const;

    std::mutex mutex_;
    std::shared_ptr<SecretStore> keychain_;
    std::string service_;
};

template <typename T>
std::optional<T> SecureStore::get(std::string_view key)
{
    auto value = object(key);
    if (!value) return std::nullopt;
    JsonWipe wipe(*value);
    try {
        return T::fromJson(*value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace kovra
