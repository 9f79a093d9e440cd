#pragma once
// The one error of the cryptographic and storage code: the input has the wrong form
// (badFormat) or a cryptographic operation refused or failed (failed).
#include <string>

#include "Base/Error.hpp"

namespace kovra {

class CryptoError : public Error {
public:
    enum class Kind { badFormat, failed };

    static CryptoError badFormat(std::string message) { return {Kind::badFormat, std::move(message)}; }
    static CryptoError failed(std::string message) { return {Kind::failed, std::move(message)}; }

    Kind kind() const noexcept { return kind_; }
    const std::string& message() const noexcept { return message_; }

    bool operator==(const CryptoError& other) const noexcept
    {
        return kind_ == other.kind_ && message_ == other.message_;
    }

private:
    CryptoError(Kind kind, std::string message)
        : Error((kind == Kind::badFormat ? "bad format: " : "crypto failed: ") + message)
        , kind_(kind)
        , message_(std::move(message))
    {
    }

    Kind kind_;
    std::string message_;
};

} // namespace kovra
