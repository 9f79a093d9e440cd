#pragma once
// A session operation refused to protect stored data or keys; what() is the sentence shown to the
// user.
#include <string>
#include <string_view>

#include "Base/Error.hpp"

namespace kovra {

class SessionError : public Error {
public:
    static constexpr std::string_view walletExists =
        "A wallet is already stored on this device. Unlock it, or reset it from the unlock screen, "
        "before creating or importing another.";
    // The signer's refusals: nothing was signed.
    static constexpr std::string_view locked = "The wallet is locked. Unlock it to sign.";
    static constexpr std::string_view noSuchAccount = "No account on this device has that address, so nothing was signed.";
    static constexpr std::string_view foreignKey =
        "The key stored for this account is not the key of its address, so nothing was signed.";

    static constexpr std::string_view unreadablePhrase = "The stored recovery phrase could not be read.";
    static constexpr std::string_view unreadableLogin = "The stored wallet password could not be read.";

    explicit SessionError(std::string_view message) : Error(std::string(message)) {}
};

} // namespace kovra
