#pragma once
// Stores of keychain-style items addressed by a service and an account, and the keychain's error.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Base/Bytes.hpp"
#include "Base/Error.hpp"

namespace kovra {

// A keychain failure with the status code of the earlier macOS keychain, so stored and logged
// texts keep their meaning. what() is the status's message, or "unknown", then " (status)".
class KeychainError : public Error {
public:
    static constexpr int32_t itemNotFound = -25300;        // never thrown: not found is no error
    static constexpr int32_t notAvailable = -25291;        // no Secret Service (no session bus, …)
    static constexpr int32_t interactionNotAllowed = -25308; // the item or collection is locked
    static constexpr int32_t authFailed = -25293;           // the user refused to unlock
    static constexpr int32_t ioError = -36;                 // the service answered with an error
    // The Secret Service did not answer in time (the keychain had no such status: the platform's
    // "timed out" code).
    static constexpr int32_t noAnswer = -1001;

    explicit KeychainError(int32_t status, std::string detail = {});

    int32_t status() const noexcept { return status_; }
    // What the Secret Service said, for the log; never part of what() (it may name items).
    const std::string& detail() const noexcept { return detail_; }

    // The message of a status, or "unknown" when there is none.
    static std::string message(int32_t status);

private:
    int32_t status_;
    std::string detail_;
};

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The item's value, or none when there is no such item. Without an account, an item of
    // the service with any account. Throws KeychainError when the store cannot answer.
    virtual std::optional<SecretBytes> read(std::string_view service, std::optional<std::string_view> account) = 0;
    // Replaces the item's value, or adds the item.
    virtual void write(std::string_view service, std::string_view account, BytesView value) = 0;
    // True when something was deleted; a missing item is no error.
    virtual bool remove(std::string_view service, std::string_view account) = 0;
    // Never throws: a store that cannot answer reads as false.
    virtual bool exists(std::string_view service, std::string_view account) = 0;
};

} // namespace kovra
