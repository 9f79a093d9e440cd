#pragma once
// The Tesmo release-pool programme's client on the maker's backend. It signs in through the shared
// backend sign-in and signs stakes on the Ulvar node; two providers name the accounts for each,
// with the signer that signs for them (the unlocked session). Building it sends nothing.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Network/HTTPClient.hpp"
#include "Signing/AccountSigner.hpp"

namespace kovra {

class UlvarBackendAuth;
class UlvarClient;

class TesmoClient {
public:
    struct Account {
        std::string address;
        std::shared_ptr<const AccountSigner> signer; // holds the address's key
    };
    // Gives none when no account qualifies; may throw.
    using AccountProvider = std::function<std::optional<Account>()>;

    TesmoClient(std::string baseURL, std::shared_ptr<URLSession> session, std::shared_ptr<UlvarBackendAuth> auth,
                std::shared_ptr<UlvarClient> ulvar, AccountProvider authAccount, AccountProvider stakeAccount);
    TesmoClient(const TesmoClient&) = delete;
    TesmoClient& operator=(const TesmoClient&) = delete;

    const std::string& baseURL() const noexcept { return http_.baseURL(); }
    const std::shared_ptr<UlvarBackendAuth>& auth() const noexcept { return auth_; }
    const std::shared_ptr<UlvarClient>& ulvar() const noexcept { return ulvar_; }
    // The account that signs in to the backend, and the one that signs stakes.
    std::optional<Account> authAccount() const { return authAccount_ ? authAccount_() : std::nullopt; }
    std::optional<Account> stakeAccount() const { return stakeAccount_ ? stakeAccount_() : std::nullopt; }

private:
    HTTPClient http_;
    std::shared_ptr<UlvarBackendAuth> auth_;
    std::shared_ptr<UlvarClient> ulvar_;
    AccountProvider authAccount_;
    AccountProvider stakeAccount_;
};

} // namespace kovra
