/*
 * Sends each persisted value to one of two stores, chosen by its key alone. Reads, writes and
 * removals all ask isSensitive(), so a value is looked for where it was put; a call that bypassed
 * it could miss the value or leave a second copy in the other store.
 */
#include "Storage/WalletStorage.hpp"

#include "Storage/LegacyStorage.hpp"

namespace kovra {

WalletStorage::WalletStorage(std::shared_ptr<AppStore> app, std::shared_ptr<SecureStore> secure)
    : app_(std::move(app))
    , secure_(std::move(secure))
{
}

bool WalletStorage::isSensitive(std::string_view key)
{
    // Only the whole key matches: "wallets.main" would go to the settings store.
    return LegacyStorage::sensitiveKeys().contains(key);
}

std::optional<SecretBytes> WalletStorage::json(std::string_view key) const
{
    return isSensitive(key) ? secure_->json(key) : app_->json(key);
}

void WalletStorage::setJSON(std::string_view key, BytesView json) const
{
    if (isSensitive(key)) secure_->setJSON(key, json);
    else app_->setJSON(key, json);
}

std::optional<Json> WalletStorage::object(std::string_view key) const
{
    return isSensitive(key) ? secure_->object(key) : app_->object(key);
}

void WalletStorage::setObject(std::string_view key, const Json& value) const
{
    if (isSensitive(key)) secure_->setObject(key, value);
    else app_->setObject(key, value);
}

void WalletStorage::remove(std::string_view key) const
{
    if (isSensitive(key)) secure_->remove(key);
    else app_->remove(key);
}

} // namespace kovra
