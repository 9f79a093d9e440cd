#pragma once
// What the reveal screens are given of the session: the wallet password checked again while
// unlocked, and on a match only, the one secret asked for. The application's session
// (AuthSession) is the one implementation. The checks block (PBKDF2, the keychain): run them on
// workers.
#include <optional>
#include <string_view>

#include "Base/Bytes.hpp"

namespace kovra {

class SecretReveal {
public:
    // `noPassword` when no usable "login" is stored.
    enum class PasswordCheck { noPassword, mismatch, match, lockedOut };
    struct Reveal {
        PasswordCheck check = PasswordCheck::noPassword;
        std::optional<SecretString> secret;
    };

    virtual ~SecretReveal() = default;

    // Seconds until the lockout after failed checks ends, never below 0.
    virtual double lockoutRemaining() const = 0;
    // The key of the account whose public key is given (none when no stored account has it or its
    // key is empty), or the recovery phrase (none when none is stored or it is not a non-empty
    // text). An unreadable record throws (KeychainError, AccountError), never reads as none.
    virtual Reveal revealPrivateKey(const SecretString& password, std::string_view publicKey) = 0;
    virtual Reveal revealRecoveryPhrase(const SecretString& password) = 0;
};

} // namespace kovra
