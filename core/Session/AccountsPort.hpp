#pragma once
// The wallet's accounts as screens reach them: listed without a key, changed by naming an account
// (its type and public key), and added from the stored phrase or a pasted key. The application's
// session (AuthSession) is the one implementation; a host hands it to its screens as this port,
// never as the session. Calls block on the keychain: run them on workers. Failures are AccountError
// sentences or the storage's own errors; no key or phrase reaches one.
#include <optional>
#include <string_view>

#include "Accounts/AccountInfo.hpp"
#include "Base/Bytes.hpp"

namespace kovra {

class AccountsPort {
public:
    virtual ~AccountsPort() = default;

    // The stored lists, hidden accounts marked; none when none are stored or they cannot be read.
    // Never fails.
    virtual std::optional<AccountInfos> list() const = 0;
    // The same, except that lists stored but unreadable throw (KeychainError, AccountError).
    virtual std::optional<AccountInfos> readableList() const = 0;
    // The account the session treats as active.
    virtual std::optional<AccountInfo> activeAccount() const = 0;

    // Makes the account the active one, in the stored lists and for the session; what the lists
    // cannot record is thrown and the session's choice is then unchanged.
    virtual void activate(const AccountInfo& account) = 0;
    virtual void rename(const AccountInfo& account, std::string_view name) = 0;
    virtual void toggleHidden(const AccountInfo& account) = 0;
    // The only account of the device is refused (AccountError onlyAccount).
    virtual void deleteAccount(const AccountInfo& account) = 0;
    // Each adds the account and makes it the lists' active one (AccountStore).
    virtual void createAccount(std::string_view type, std::string_view name) = 0;
    virtual void importPrivateKey(std::string_view type, const SecretString& privateKey, std::string_view name) = 0;
};

} // namespace kovra
