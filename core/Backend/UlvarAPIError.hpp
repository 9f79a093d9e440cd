#pragma once
// The error of the Tesmo programme client, and the rules by which an answer of the maker's Ulvar
// backend becomes a result or this error. `what()` is the sentence for the user; isAuthError
// tells the screens to send the user back to unlocking or signing in.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Base/Bytes.hpp"
#include "Base/Error.hpp"
#include "Encoding/Json.hpp"

namespace kovra {

class UlvarAPIError : public Error {
public:
    // A signed stake whose request went out but got no answer: the backend may have it and may
    // broadcast it, so the screen says what may have been received instead of inviting a retry.
    struct StakeMaybeReceived {
        uint64_t nonce = 0;
        std::string recipient; // "0x" + lower-case hex
        std::string amount;    // base units, decimal digits
        bool operator==(const StakeMaybeReceived&) const = default;
    };

    static constexpr std::string_view noAccountText = "Please unlock a wallet to continue.";
    static constexpr std::string_view noTokenText = "Could not authenticate with Ulvar. Please sign in again.";
    static constexpr std::string_view noStakeAccountText = "No wallet available to sign the stake.";
    static constexpr std::string_view networkText = "Network error. Check your connection and retry.";
    static constexpr std::string_view stakeMayBeReceivedText =
        "Your stake may have been received. Check My Stakes before you stake again.";
    // The account that would sign a stake is no longer the one the user reviewed.
    static constexpr std::string_view stakeAccountChangedText =
        "The staking account changed. Nothing was signed; review the stake again.";
    static constexpr std::string_view stakeAccountChangedCode = "stake-account-changed";
    static constexpr std::string_view expiredText = "Your session has expired. Please sign in again.";

    UlvarAPIError(std::string message, std::optional<std::string> code, std::vector<std::string> fieldErrors,
                  bool isAuthError);

    static UlvarAPIError auth(std::string_view message) { return {std::string(message), std::nullopt, {}, true}; }
    static UlvarAPIError network() { return {std::string(networkText), std::nullopt, {}, false}; }
    static UlvarAPIError stakeMayBeReceived(StakeMaybeReceived stake);

    const std::string& message() const noexcept { return message_; }
    const std::optional<std::string>& code() const noexcept { return code_; }
    const std::vector<std::string>& fieldErrors() const noexcept { return fieldErrors_; }
    bool isAuthError() const noexcept { return isAuthError_; }
    const std::optional<StakeMaybeReceived>& stake() const noexcept { return stake_; }

    // The response rules: the answer's `data` (null when absent) for a success, else throws this
    // error. `status` is 0 for an answer that was not HTTP.
    static Json check(int status, BytesView body);

private:
    std::string message_;
    std::optional<std::string> code_;
    std::vector<std::string> fieldErrors_;
    bool isAuthError_;
    std::optional<StakeMaybeReceived> stake_;
};

} // namespace kovra
