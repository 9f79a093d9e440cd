#pragma once
// The one error of the portal client: the HTTP status of the failing answer (0 when the failure is
// not an HTTP status: no sign-in message, no EVM account, an invalid key), an optional machine
// code and the user's sentence, which is what() alone.
#include <optional>
#include <string>
#include <string_view>

#include "Base/Error.hpp"

namespace kovra {

class VantriError : public Error {
public:
    // The code of a wallet that is not on the portal's invitation list.
    static constexpr std::string_view notApprovedCode = "wallet_not_approved";
    // The portal's own words for that refusal.
    static constexpr std::string_view whitelistText = "Wallet is not on the whitelist";

    VantriError(int status, std::optional<std::string> code, std::string message)
        : Error(message), status_(status), code_(std::move(code)), message_(std::move(message))
    {
    }

    int status() const noexcept { return status_; }
    const std::optional<std::string>& code() const noexcept { return code_; }
    const std::string& message() const noexcept { return message_; }

    // The code says so, or the message holds the portal's refusal (case-sensitive).
    bool isWhitelistDenied() const
    {
        if (code_ && *code_ == notApprovedCode) return true;
        return message_.find(whitelistText) != std::string::npos;
    }

    bool operator==(const VantriError& other) const
    {
        return status_ == other.status_ && code_ == other.code_ && message_ == other.message_;
    }

private:
    int status_;
    std::optional<std::string> code_;
    std::string message_;
};

} // namespace kovra
