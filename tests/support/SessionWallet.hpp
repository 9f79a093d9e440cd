#pragma once
// Wallet sessions for code that signs only while the wallet is unlocked: a password's login record
// stored through a storage stack and the session over it unlocked, and a whole wallet session in a
// folder of its own holding given account lists (over an in-memory keychain unless given one).
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "Accounts/WalletAccount.hpp"
#include "Crypto/PasswordHash.hpp"
#include "Session/AuthSession.hpp"
#include "StorageSupport.hpp"

namespace kovra::test {

inline constexpr std::string_view sessionPassword = "Session p4ss!";

// Stores the login record of sessionPassword.
inline void storeLogin(const Stack& stack)
{
    // One derivation for every wallet of the run: the stored form of the password.
    static const std::string login = PasswordHash::hash(SecretString(sessionPassword), asBytes("0123456789abcdef"));
    Json record = Json::emptyObject();
    record.set("email", Json(""));
    record.set("password", Json(login));
    stack.secure->setObject("login", record);
}

// Unlocks the session over the stack with sessionPassword (storing its login record), unless it
// is unlocked already. Its state hooks run as an unlock's do.
inline void unlockSession(const Stack& stack, AuthSession& session)
{
    if (session.state() == AuthSession::State::unlocked) return;
    storeLogin(stack);
    session.load();
    if (!session.unlock(SecretString(sessionPassword))) ADD_FAILURE() << "the session did not unlock";
}

class SessionWallet {
public:
    explicit SessionWallet(const std::optional<Wallets>& wallets,
                           std::shared_ptr<SecretStore> keychain = std::make_shared<MemorySecretStore>())
        : keychain_(std::move(keychain)), stack_(openStack(dir_.path(), keychain_))
    {
        if (wallets) stack_.storage->set("wallets", *wallets);
        session_ = std::make_shared<AuthSession>(stack_.storage);
        unlockSession(stack_, *session_);
    }

    const std::shared_ptr<AuthSession>& session() const { return session_; }
    // Stores other account lists in place of the ones held.
    void store(const Wallets& wallets) { stack_.storage->set("wallets", wallets); }
    void lock() { session_->lock(); }
    void unlock() { unlockSession(stack_, *session_); }

private:
    TempDir dir_;
    std::shared_ptr<SecretStore> keychain_;
    Stack stack_;
    std::shared_ptr<AuthSession> session_;
};

} // namespace kovra::test
