#pragma once
// Keychain items held in memory, for running the storage stack where the real keychain must not
// be touched. Never fails. Not locked: callers serialise their use.
#include <map>

#include "Storage/SecretStore.hpp"

namespace kovra {

class MemorySecretStore final : public SecretStore {
public:
    std::optional<SecretBytes> read(std::string_view service, std::optional<std::string_view> account) override;
    void write(std::string_view service, std::string_view account, BytesView value) override;
    bool remove(std::string_view service, std::string_view account) override;
    bool exists(std::string_view service, std::string_view account) override;

    using Items = std::map<std::string, SecretBytes, std::less<>>;

    std::size_t size() const noexcept { return items_.size(); }
    // Every item under its key: service, NUL, account.
    const Items& items() const noexcept { return items_; }

private:
    // Key: service, NUL, account — a service that is a prefix of another is never confused with it.
    static std::string itemKey(std::string_view service, std::string_view account);
    Items items_;
};

} // namespace kovra
