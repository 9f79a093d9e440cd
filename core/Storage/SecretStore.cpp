/*
 * Turns a keychain status into the text of an exception: -25308 gives "The keychain is locked.
 * (-25308)".
 */
#include "Storage/SecretStore.hpp"

namespace kovra {

std::string KeychainError::message(int32_t status)
{
    switch (status) {
    case notAvailable: return "No keychain is available.";
    case authFailed: return "The keychain could not be unlocked.";
    case itemNotFound: return "The specified item could not be found in the keychain.";
    case interactionNotAllowed: return "The keychain is locked.";
    case ioError: return "The keychain reported an error.";
    case noAnswer: return "The keychain did not answer in time.";
    // The constructor still appends the number, so a status without a text stays identifiable: 5
    // gives "unknown (5)".
    default: return "unknown";
    }
}

KeychainError::KeychainError(int32_t status, std::string detail)
    : Error(message(status) + " (" + std::to_string(status) + ")")
    , status_(status)
    , detail_(std::move(detail))
{
}

} // namespace kovra
