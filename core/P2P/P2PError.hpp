#pragma once
// The error of every market operation: what() is the sentence for the user; the code is the
// market's own code or one of the client's ("NETWORK", "P2P_AUTH_REQUIRED", "NO_KEY", …); the
// status is the HTTP status of the answer that failed (0 when it was not HTTP).
#include <optional>
#include <string>

#include "Base/Error.hpp"
#include "Encoding/Json.hpp"

namespace kovra {

class P2PError : public Error {
public:
    P2PError(std::string message, std::optional<std::string> code = std::nullopt, std::optional<int> status = std::nullopt,
             JsonObject data = {})
        : Error(message), message_(std::move(message)), code_(std::move(code)), status_(status), data_(std::move(data))
    {
    }

    static constexpr std::string_view signInText = "Please sign in to P2P.";
    static P2PError signInRequired() { return P2PError(std::string(signInText), "P2P_AUTH_REQUIRED", 401); }

    const std::string& message() const noexcept { return message_; }
    const std::optional<std::string>& code() const noexcept { return code_; }
    const std::optional<int>& status() const noexcept { return status_; }
    const JsonObject& data() const noexcept { return data_; }
    // The market wants the user to sign in (again).
    bool isAuthError() const noexcept { return code_ == "P2P_AUTH_REQUIRED" || code_ == "P2P_AUTH_INVALID"; }

private:
    std::string message_;
    std::optional<std::string> code_;
    std::optional<int> status_;
    JsonObject data_;
};

} // namespace kovra
