#include "Storage/KeychainWithFallback.hpp"

#include "Crypto/CryptoError.hpp"
#include "Encoding/Hex.hpp"
#include "Storage/LegacyStorage.hpp"
#include "Storage/StorageKeys.hpp"

namespace kovra {

std::unique_ptr<KeychainWithFallback> KeychainWithFallback::open(const std::filesystem::path& folder,
                                                                 std::shared_ptr<SecretStore> keychain)
{
    ElectronStoreFile fallback(folder / LegacyStorage::keychainFallbackFileName);
    SafeStorage cipher(StorageKeys::safeStoragePassword(*keychain, {folder, nullptr, &fallback}));
    return std::make_unique<KeychainWithFallback>(std::move(keychain), std::move(fallback), std::move(cipher));
}

KeychainWithFallback::KeychainWithFallback(std::shared_ptr<SecretStore> keychain, ElectronStoreFile fallback,
                                           SafeStorage safeStorage)
    : keychain_(std::move(keychain))
    , fallback_(std::move(fallback))
    , safeStorage_(std::move(safeStorage))
{
}

std::string KeychainWithFallback::entryName(std::string_view service, std::string_view account)
{
    return std::string(service) + ":" + std::string(account);
}

std::optional<SecretBytes> KeychainWithFallback::read(std::string_view service,
                                                      std::optional<std::string_view> account)
{
    std::lock_guard lock(mutex_);
    // Every write the keychain accepts removes the item's file entry, so an entry that exists
    // holds the newer value: it answers before the keychain, whose item may be older.
    if (account) {
        auto entry = fallback_.value(entryName(service, *account));
        // A member that is not text is a folder of nested entries, not an item.
        if (entry && entry->isString()) {
            try {
                return safeStorage_.decodeValue(*entry->string());
            } catch (const CryptoError& e) {
                throw CryptoError::badFormat("keychain fallback entry cannot be decoded (" + e.message() + ")");
            }
        }
    }
    if (LegacyStorage::keychainFallbackOnly()) return std::nullopt;
    return keychain_->read(service, account);
}

void KeychainWithFallback::writeFallback(const std::string& name, BytesView value)
{
    fallback_.set(name, "enc:" + hex(safeStorage_.encrypt(value)));
    fallback_.save();
}

void KeychainWithFallback::write(std::string_view service, std::string_view account, BytesView value)
{
    std::lock_guard lock(mutex_);
    const std::string name = entryName(service, account);
    if (LegacyStorage::keychainFallbackOnly()) return writeFallback(name, value);
    // An entry in the file is read before the keychain: it takes the new value first, so that no
    // moment (a failed save, a crash) leaves it older than the keychain's item. When that save
    // fails, neither store has changed.
    const bool inFile = fallback_.value(name).has_value();
    if (inFile) writeFallback(name, value);
    try {
        keychain_->write(service, account, value);
    } catch (const Error&) {
        if (!inFile) writeFallback(name, value);
        return;
    }
    if (!inFile) return;
    fallback_.remove(name);
    try {
        fallback_.save();
    } catch (const Error&) {
        // The entry stays, holding the value the keychain holds: both say the same.
    }
}

bool KeychainWithFallback::remove(std::string_view service, std::string_view account)
{
    std::lock_guard lock(mutex_);
    const std::string name = entryName(service, account);
    bool removed = false;
    if (fallback_.value(name)) {
        fallback_.remove(name);
        fallback_.save();
        removed = true;
    }
    // A keychain that cannot answer may still hold the item: saying it is gone would let a reset
    // report success over a wallet that is still stored.
    return keychain_->remove(service, account) || removed;
}

bool KeychainWithFallback::exists(std::string_view service, std::string_view account)
{
    std::lock_guard lock(mutex_);
    return keychain_->exists(service, account) || fallback_.value(entryName(service, account)).has_value();
}

} // namespace kovra
