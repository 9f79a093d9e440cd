#include "Storage/MemorySecretStore.hpp"

namespace kovra {

std::string MemorySecretStore::itemKey(std::string_view service, std::string_view account)
{
    std::string key(service);
    key.push_back('\0');
    key.append(account);
    return key;
}

std::optional<SecretBytes> MemorySecretStore::read(std::string_view service, std::optional<std::string_view> account)
{
    if (account) {
        auto it = items_.find(itemKey(service, *account));
        if (it == items_.end()) return std::nullopt;
        return it->second;
    }
    std::string prefix = itemKey(service, "");
    auto it = items_.lower_bound(prefix);
    if (it == items_.end() || it->first.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    return it->second;
}

void MemorySecretStore::write(std::string_view service, std::string_view account, BytesView value)
{
    items_[itemKey(service, account)] = SecretBytes(value.begin(), value.end());
}

bool MemorySecretStore::remove(std::string_view service, std::string_view account)
{
    return items_.erase(itemKey(service, account)) > 0;
}

bool MemorySecretStore::exists(std::string_view service, std::string_view account)
{
    return items_.count(itemKey(service, account)) > 0;
}

} // namespace kovra
