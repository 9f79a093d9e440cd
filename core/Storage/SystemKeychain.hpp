#pragma once
// The desktop keychain: Secret Service items (gnome-keyring, KWallet, …) through libsecret, with
// the schema "com.vantri.kovra-desktop.Secret" and the string attributes `service` and `account`,
// labelled "service:account", in the default collection. Values are binary-safe.
//
// Calls are synchronous D-Bus round trips: call them from worker threads, never the UI thread.
// An item that exists but is locked, and a missing Secret Service, are errors, never "not found".
// Every call is bounded: a Secret Service that does not answer (or an unlock prompt nobody can
// see) fails the call with KeychainError::noAnswer once its bound has passed, and every call
// still waiting ends at once when the process ends (CancelToken::process()).
#include <chrono>

#include "Storage/SecretStore.hpp"

namespace kovra {

class SystemKeychain final : public SecretStore {
public:
    struct Bounds {
        // A plain call: reaching the service, searching, reading, storing, deleting.
        std::chrono::milliseconds answer{15'000};
        // An unlock, which may wait for the user to answer the keyring's password prompt.
        std::chrono::milliseconds prompt{60'000};
    };

    SystemKeychain() = default;
    explicit SystemKeychain(Bounds bounds) : bounds_(bounds) {}

    std::optional<SecretBytes> read(std::string_view service, std::optional<std::string_view> account) override;
    void write(std::string_view service, std::string_view account, BytesView value) override;
    bool remove(std::string_view service, std::string_view account) override;
    bool exists(std::string_view service, std::string_view account) override;

private:
    Bounds bounds_;
};

} // namespace kovra
