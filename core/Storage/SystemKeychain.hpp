#pragma once
// The desktop keychain: Secret Service items (gnome-keyring, KWallet, …) through libsecret, with
// the schema "com.vantri.kovra-desktop.Secret" and the string attributes `service` and `account`,
// labelled "service:account", in the default collection. Values are binary-safe.
//
// Calls are synchronous D-Bus round trips: call them from worker threads, never the UI thread.
// An item that exists but is locked, and a missing Secret Service, are errors, never "not found".
#include "Storage/SecretStore.hpp"

namespace kovra {

class SystemKeychain final : public SecretStore {
public:
    std::optional<SecretBytes> read(std::string_view service, std::optional<std::string_view> account) override;
    void write(std::string_view service, std::string_view account, BytesView value) override;
    bool remove(std::string_view service, std::string_view account) override;
    bool exists(std::string_view service, std::string_view account) override;
};

} // namespace kovra
